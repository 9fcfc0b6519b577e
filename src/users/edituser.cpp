/*
 * Runs the add and edit operator dialog. AddUser or EditUser prepares the fields and sets Opt,
 * then exec shows the dialog. Save runs CheckInput, then SaveAddUser or SaveEditUser writes
 * through UserStore and reopens dm->dsQryUser if it is open, so the operator list reflects the
 * change. On success the dialog accepts; on failure it stays open with an error. m_editCode holds
 * the code of the user being edited and is empty while adding.
 */
#include "edituser.h"

#include "formutil.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "userstore.h"
#include "userwidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

const QString Warning = QStringLiteral("系统警告");
const QString StateInUse = QStringLiteral("使用");
const QString StateStopped = QStringLiteral("停用");
// Character limit of the description box, kept by limitNote because QPlainTextEdit has no maximum
// length of its own.
constexpr int NoteLimit = 255;

QLineEdit *makeEdit(const char *name, int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

TfrmEditUser::TfrmEditUser(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditUser"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    // Codes are at most 10 letters or digits. The validator refuses other typed text, the
    // CharFilter reports an illegal character with its message, and input methods are switched off
    // so composed characters cannot be entered.
    edtCode = makeEdit("edtCode", 10, this);
    edtCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), edtCode));
    edtCode->setAttribute(Qt::WA_InputMethodEnabled, false);
    edtCode->installEventFilter(
        new CharFilter(&CharFilter::isCodeChar, QStringLiteral("非法的用户编号。"), edtCode));

    edtName = makeEdit("edtName", 20, this);

    edtPwd1 = makeEdit("edtPwd1", 20, this);
    edtPwd2 = makeEdit("edtPwd2", 20, this);
    for (QLineEdit *e : {edtPwd1, edtPwd2}) {
        e->setEchoMode(QLineEdit::Password);
        // Passwords allow only letters, digits and ! . _ ~, at most 20 characters.
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[!.0-9A-Z_a-z~]*")), e));
        e->installEventFilter(
            new CharFilter(&CharFilter::isPasswordChar, QStringLiteral("非法的密码字符。"), e));
    }

    cbbState = new PickOnlyCombo(false, this);
    cbbState->setObjectName(QStringLiteral("cbbState"));
    // Item 0 is 使用 and item 1 is 停用; prepareEdit and the save methods map these to useState 1 and
    // 0.
    cbbState->addItems({StateInUse, StateStopped});

    cbbWen = new QComboBox(this);
    cbbWen->setObjectName(QStringLiteral("cbbWen"));
    cbbWen->setEditable(true);
    // Editable with NoInsert: the operator may type a question of their own, but it is not added
    // to the list of stock questions.
    cbbWen->setInsertPolicy(QComboBox::NoInsert);
    cbbWen->addItems(UserStore::stockQuestions());

    edtTi = makeEdit("edtTi", 255, this);

    mmNote = new QPlainTextEdit(this);
    mmNote->setObjectName(QStringLiteral("mmNote"));
    mmNote->setTabChangesFocus(true);
    mmNote->setFixedHeight(60);
    connect(mmNote, &QPlainTextEdit::textChanged, this, &TfrmEditUser::limitNote);

    Label4 = new QLabel(QStringLiteral("提示：提示问题、问题答案用于找回密码"), this);
    Label4->setObjectName(QStringLiteral("Label4"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户编码 "), edtCode);
    form->addRow(QStringLiteral("用户名称 "), edtName);
    form->addRow(QStringLiteral("登陆密码 "), edtPwd1);
    form->addRow(QStringLiteral("验证密码 "), edtPwd2);
    form->addRow(QStringLiteral("使用状态 "), cbbState);
    form->addRow(QStringLiteral("提示问题 "), cbbWen);
    form->addRow(QStringLiteral("问题答案"), edtTi);
    form->addRow(QStringLiteral("用户描述 "), mmNote);

    btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Label4, 1);
    for (QPushButton *b : {btnSave, btnExit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);
    // The dialog takes the layout's size and cannot be resized.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnSave, &QPushButton::clicked, this, &TfrmEditUser::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmEditUser::limitNote()
{
    const QString text = mmNote->toPlainText();
    if (text.size() <= NoteLimit)
        return;
    // setPlainText raises textChanged again, and the blocker keeps that from re-entering
    // limitNote. Pasting 300 characters keeps the first 255, and the cursor is moved to the end
    // because replacing the text resets it.
    const QSignalBlocker block(mmNote);
    mmNote->setPlainText(text.left(NoteLimit));
    mmNote->moveCursor(QTextCursor::End);
}

void TfrmEditUser::prepareAdd()
{
    Opt = otAdd;
    // An empty m_editCode marks that no stored user is being edited.
    m_editCode.clear();
    setWindowTitle(QStringLiteral("新增用户"));
    for (QLineEdit *e : {edtCode, edtName, edtPwd1, edtPwd2, edtTi})
        e->clear();
    mmNote->clear();
    // Index −1 with empty edit text leaves the question blank, so CheckInput makes the operator
    // pick or type one.
    cbbWen->setCurrentIndex(-1);
    cbbWen->setEditText(QString());
    cbbState->setCurrentIndex(0);
    edtCode->setFocus();
}

void TfrmEditUser::AddUser()
{
    prepareAdd();
    exec();
}

bool TfrmEditUser::prepareEdit(const QString &AUserCode)
{
    Opt = otEdit;
    setWindowTitle(QStringLiteral("修改用户"));
    // The code is the key of the user being edited and cannot change; it is shown read-only with
    // the button background colour.
    edtCode->setReadOnly(true);
    QPalette pal = edtCode->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    edtCode->setPalette(pal);
    edtName->setFocus();

    QString error;
    const auto user = UserStore::findUser(AUserCode, &error);
    // A non-empty error means the lookup failed; an empty error with no user means the code is not
    // stored. Either way the method returns false and EditUser does not open the dialog.
    if (!error.isEmpty()) {
        ShowError(error, QStringLiteral("错误提示"));
        return false;
    }
    if (!user) {
        ShowWarning(QStringLiteral("没有此用户信息。"), Warning);
        return false;
    }
    m_editCode = user->code;
    edtCode->setText(user->code);
    edtName->setText(user->name);
    // The stored password is a hash: the fields start empty, and left empty
    // they keep it.
    edtPwd1->clear();
    edtPwd2->clear();
    mmNote->setPlainText(user->note);
    // useState 1 selects 使用; any other value selects 停用.
    cbbState->setCurrentIndex(user->useState == 1 ? 0 : 1);
    // The stored question and answer are not loaded into the fields, which start blank.
    cbbWen->setCurrentIndex(-1);
    cbbWen->setEditText(QString());
    edtTi->clear();
    return true;
}

void TfrmEditUser::EditUser(const QString &AUserCode)
{
    if (prepareEdit(AUserCode))
        exec();
}

bool TfrmEditUser::isAdminCode(const QString &code) const
{
    // Case-insensitive and ignoring surrounding blanks, so " Admin " counts as the built-in code.
    return code.trimmed().compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0;
}

bool TfrmEditUser::UserCodeExists(const QString &ACode)
{
    // A failed lookup lets the save go on; the unique key on the code still
    // refuses a duplicate there.
    return UserStore::userCodeExists(ACode);
}

// Checks run in this order and stop at the first failure, focusing the field concerned. The
// question and answer are required only when adding.
bool TfrmEditUser::CheckInput()
{
    const QString code = edtCode->text().trimmed();
    if (code.isEmpty()) {
        ShowWarning(QStringLiteral("用户编码不能为空。"), Warning);
        edtCode->setFocus();
        return false;
    }
    if (edtName->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("用户名称不能为空。"), Warning);
        edtName->setFocus();
        return false;
    }
    if (Opt == otAdd && cbbWen->currentText().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("请输入密码提示问题，用于找回密码。"), Warning);
        cbbWen->setFocus();
        cbbWen->showPopup();
        return false;
    }
    if (Opt == otAdd && edtTi->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("请输入密码提示问题的回答，用于找回客码。"), Warning);
        edtTi->setFocus();
        return false;
    }
    // Both password fields are compared trimmed, and the save methods store the trimmed text, so
    // leading or trailing blanks never become part of a password.
    if (edtPwd1->text().trimmed() != edtPwd2->text().trimmed()) {
        ShowWarning(QStringLiteral("两次输入的用户密码不一致，请重新输入。"), Warning);
        edtPwd2->setFocus();
        return false;
    }
    const QString state = cbbState->currentText().trimmed();
    if (state.isEmpty()) {
        ShowWarning(QStringLiteral("请选择该用户的状态。"), Warning);
        cbbState->setFocus();
        return false;
    }
    // The built-in admin account can never be set to 停用, whether it is being added or edited.
    if (state == StateStopped && isAdminCode(code)) {
        ShowWarning(QStringLiteral("系统内置帐号，不能停用。"), Warning);
        cbbState->setFocus();
        return false;
    }
    // The duplicate check comes before the built-in check, so adding "admin" while it exists
    // reports a duplicate.
    if (Opt == otAdd && UserCodeExists(code)) {
        ShowWarning(QStringLiteral("系统已存在相同的用户编码，请重新输入。"), Warning);
        edtCode->setFocus();
        return false;
    }
    // The name 超级管理员 is refused only on an exact match after trimming.
    if (Opt == otAdd && (isAdminCode(code) || edtName->text().trimmed() == QStringLiteral("超级管理员"))) {
        ShowWarning(QStringLiteral("该用户为系统内置帐户，不能添加，请重新输入。"), Warning);
        edtCode->setFocus();
        return false;
    }
    return true;
}

bool TfrmEditUser::SaveAddUser()
{
    WaitCursor wait;
    UserStore::NewUser user;
    user.code = edtCode->text().trimmed();
    user.name = edtName->text().trimmed();
    user.password = edtPwd1->text().trimmed();
    user.question = cbbWen->currentText().trimmed();
    user.answer = edtTi->text().trimmed();
    user.note = mmNote->toPlainText().trimmed();
    // Any state other than 使用 is stored as 0.
    user.useState = cbbState->currentText().trimmed() == StateInUse ? 1 : 0;
    if (!UserStore::addUser(user))
        return false;
    // The list behind shows the new operator, positioned on him.
    if (dm->dsQryUser->isOpen() && dm->dsQryUser->reopen())
        dm->dsQryUser->locate(QStringLiteral("UserCode"), user.code);
    return true;
}

bool TfrmEditUser::SaveEditUser()
{
    WaitCursor wait;
    UserStore::UserChange change;
    change.name = edtName->text().trimmed();
    change.note = mmNote->toPlainText().trimmed();
    change.useState = cbbState->currentText().trimmed() == StateInUse ? 1 : 0;
    change.password = edtPwd1->text().trimmed();
    change.question = cbbWen->currentText().trimmed();
    change.answer = edtTi->text().trimmed();
    if (!UserStore::updateUser(m_editCode, change))
        return false;
    // Editing oneself: the lock and the password change check against the
    // new password from now on.
    if (!change.password.isEmpty() && m_editCode == SysVar.UserCode) {
        if (const auto user = UserStore::findUser(m_editCode))
            SysVar.UserPWD = user->passwordHash;
    }
    // Reopened only if already open, with UserCode passed to reopen.
    if (dm->dsQryUser->isOpen())
        dm->dsQryUser->reopen(QStringLiteral("UserCode"));
    return true;
}

void TfrmEditUser::btnSaveClick()
{
    if (!CheckInput())
        return;
    // Add and edit differ only in the save call and its messages; on failure the dialog stays
    // open, so the entered values remain.
    if (Opt == otAdd) {
        if (SaveAddUser()) {
            ShowTip(QStringLiteral("添加用户成功，请返回用户帐户管理界面赋予该用户权限。"),
                    QStringLiteral("友情提示"));
            accept();
        } else {
            ShowError(QStringLiteral("添加用户失败，请关闭该窗口重试。"), QStringLiteral("错误提示"));
        }
        return;
    }
    if (SaveEditUser()) {
        ShowTip(QStringLiteral("修改用户成功，请您记住该用户的新信息。"), QStringLiteral("友情提示"));
        accept();
    } else {
        ShowError(QStringLiteral("修改用户失败，请关闭该窗口重试"), QStringLiteral("错误提示"));
    }
}

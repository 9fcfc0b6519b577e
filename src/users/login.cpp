/*
 * A login dialog in which the operator picks a name and types a password. The code field is hidden
 * but still carries the operator's code. btnLoginClick first checks that the code exists, then
 * that the operator is in use and the password matches the stored hash. On success it writes code,
 * name and hash into SysVar and saves the code to the ini file. edtCodeExit and cbbNameChange keep
 * the code field and the name combo in step through UserStore lookups. Each lookup reports
 * database failures through an error string, which is shown and stops the step; this is kept apart
 * from a plain "not found".
 */
#include "login.h"

#include "formutil.h"
#include "getpassword.h"
#include "inifile.h"
#include "passwordhash.h"
#include "prompter.h"
#include "sysvar.h"
#include "userstore.h"
#include "userwidgets.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString DbErrorCaption = QStringLiteral("错误提示");

} // namespace

TfrmLogin::TfrmLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("系统登陆"));
    // A fixed-size dialog with a title and a close button only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setMaxLength(20);
    edtCode->setToolTip(QStringLiteral("请输入您的用户编码"));
    edtCodeLabel = new QLabel(QStringLiteral("登陆用户(&O)"), this);
    edtCodeLabel->setBuddy(edtCode);

    cbbName = new PickOnlyCombo(true, this);
    cbbName->setObjectName(QStringLiteral("cbbName"));
    cbbName->setToolTip(QStringLiteral("请选择您的用户名称"));
    auto *nameLabel = new QLabel(QStringLiteral("操作员"), this);
    nameLabel->setBuddy(cbbName);

    edtPassWord = new QLineEdit(this);
    edtPassWord->setObjectName(QStringLiteral("edtPassWord"));
    edtPassWord->setEchoMode(QLineEdit::Password);
    edtPassWord->setMaxLength(20);
    edtPassWord->setToolTip(QStringLiteral("请正确键入您的验证密码"));
    auto *passwordLabel = new QLabel(QStringLiteral("密    码"), this);
    passwordLabel->setBuddy(edtPassWord);

    Label1 = new QLabel(QStringLiteral("友情提示：默认密码为空，直接点击登陆即可！"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: red;"));

    bitbtn1 = new ClickLabel(QStringLiteral("找回密码"), this);
    bitbtn1->setObjectName(QStringLiteral("bitbtn1"));
    bitbtn1->setStyleSheet(QStringLiteral("color: red; text-decoration: underline;"));

    btnLogin = new QPushButton(QStringLiteral("登 陆(&L)"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("退 出(&C)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(edtCodeLabel, edtCode);
    form->addRow(nameLabel, cbbName);
    form->addRow(passwordLabel, edtPassWord);
    // The hidden field is still filled by the lookups and read by btnLoginClick.
    edtCodeLabel->hide();
    edtCode->hide();

    auto *links = new QHBoxLayout;
    links->addWidget(Label1, 1);
    links->addWidget(bitbtn1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnLogin);
    buttons->addWidget(BitBtn2);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(links);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // The tab order runs from the name to the password and the buttons, past the hidden code
    // field.
    setTabOrder(cbbName, edtPassWord);
    setTabOrder(edtPassWord, btnLogin);
    setTabOrder(btnLogin, BitBtn2);

    // eventFilter handles Return in these two edits.
    edtCode->installEventFilter(this);
    edtPassWord->installEventFilter(this);
    connect(btnLogin, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmLogin::BitBtn2Click);
    connect(bitbtn1, &ClickLabel::clicked, this, &TfrmLogin::bitbtn1Click);
    connect(edtCode, &QLineEdit::editingFinished, this, &TfrmLogin::edtCodeExit);
    // The name list is reloaded each time it is about to open, so operators added meanwhile
    // appear.
    connect(cbbName, &PickOnlyCombo::aboutToDrop, this, &TfrmLogin::fillNames);
    connect(cbbName, &QComboBox::activated, this, &TfrmLogin::cbbNameChange);

    FCanLogin = false;
    edtPassWord->setFocus();
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown limits FormShow to the first show, so later show events do not reset what was typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmLogin::FormShow()
{
    // When SysVar.IfLogin is 1, the last login code is used. In any other case the name list is
    // filled and the code admin is taken. Either way edtCodeExit then fills in the matching name.
    if (SysVar.IfLogin == 1) {
        edtCode->setText(SysVar.LastLoginUser.trimmed());
    } else {
        fillNames();
        edtCode->setText(QStringLiteral("admin"));
    }
    edtCodeExit();
    edtPassWord->setFocus();
}

void TfrmLogin::fillNames()
{
    QString error;
    const QStringList names = UserStore::activeUserNames(&error);
    // On error the combo keeps whatever list it had.
    if (!error.isEmpty()) {
        ShowError(error, DbErrorCaption);
        return;
    }
    cbbName->setItemsKeepText(names);
}

void TfrmLogin::edtCodeExit()
{
    WaitCursor wait;
    QString error;
    const auto user = UserStore::findUser(edtCode->text(), &error);
    if (!error.isEmpty()) {
        ShowError(error, DbErrorCaption);
        return;
    }
    if (!user)
        return;
    // Replaces the typed code with the stored form and shows that operator's name.
    edtCode->setText(user->code);
    cbbName->setEditText(user->name);
}

// Runs when a name is activated in the combo. An empty or unknown name changes nothing.
void TfrmLogin::cbbNameChange()
{
    const QString name = cbbName->currentText().trimmed();
    if (name.isEmpty())
        return;
    QString error;
    const auto user = UserStore::findUserByName(name, &error);
    if (!error.isEmpty()) {
        ShowError(error, DbErrorCaption);
        return;
    }
    if (!user)
        return;
    edtCode->setText(user->code);
    cbbName->setEditText(user->name);
    edtPassWord->setFocus();
}

// An empty code returns false with no error set, which the caller reports as an unknown code.
bool TfrmLogin::CheckUserCode(const QString &code, QString *error)
{
    if (code.trimmed().isEmpty())
        return false;
    return UserStore::findUser(code, error).has_value();
}

bool TfrmLogin::CheckLogin(const QString &code, const QString &password, QString *storedHash, QString *error)
{
    // The stored password is a hash, so the database cannot compare it; the
    // row is fetched by code and the typed password checked against it,
    // letter case counting.
    const auto user = UserStore::findUser(code, error);
    // Also false when the lookup failed, in which case error is filled. An operator whose useState
    // is not 1 is refused like a wrong password.
    if (!user || user->useState != 1)
        return false;
    if (!PasswordHash::verify(user->passwordHash, password))
        return false;
    *storedHash = user->passwordHash;
    return true;
}

void TfrmLogin::refuse(const QString &text)
{
    // The one place of the program with an icon on its boxes.
    prompter().message(Prompter::Kind::WarningIcon, text, QStringLiteral("提示"));
}

void TfrmLogin::btnLoginClick()
{
    // Leading and trailing spaces of the password are dropped before verification.
    const QString code = edtCode->text().trimmed();
    const QString name = cbbName->currentText().trimmed();
    const QString password = edtPassWord->text().trimmed();
    if (code.isEmpty()) {
        refuse(QStringLiteral("请键入用户编码。"));
        edtCode->setFocus();
        return;
    }
    // The name only has to be non-empty; it goes into SysVar.UserName as shown.
    if (name.isEmpty()) {
        refuse(QStringLiteral("用户名称不能为空。"));
        return;
    }
    QString error;
    // A non-empty error means the database failed, and an empty one means the code was not found.
    if (!CheckUserCode(code, &error)) {
        if (!error.isEmpty()) {
            ShowError(error, DbErrorCaption);
            return;
        }
        refuse(QStringLiteral("此用户编码不存在。"));
        edtCode->setFocus();
        return;
    }
    QString storedHash;
    // A disabled operator and a wrong password get the same message.
    if (!CheckLogin(code, password, &storedHash, &error)) {
        if (!error.isEmpty()) {
            ShowError(error, DbErrorCaption);
            return;
        }
        refuse(QStringLiteral("登陆失败，用户名或密码错误，请重新输入您的密码。"));
        edtPassWord->selectAll();
        edtPassWord->setFocus();
        return;
    }
    SysVar.UserCode = code;
    SysVar.UserName = name;
    // The lock screen verifies typed passwords against this hash.
    SysVar.UserPWD = storedHash;
    FCanLogin = true;
    // The code is saved only after a successful login, just before the dialog closes.
    IniFile(SysVar.iniFileName())
        .writeString(QStringLiteral("SysSet"), QStringLiteral("LastLoginUser"), code);
    accept();
}

void TfrmLogin::BitBtn2Click()
{
    FCanLogin = false;
    reject();
}

void TfrmLogin::bitbtn1Click()
{
    // The recovery dialog runs modally and its result is ignored; the operator still has to log in
    // here.
    TfrmGetPassWord dialog(this);
    dialog.exec();
}

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning true consumes the key. Without that, Return in the code field would also reach
        // the default login button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtCode) {
                edtPassWord->setFocus();
                return true;
            }
            if (watched == edtPassWord) {
                btnLogin->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

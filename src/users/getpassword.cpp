/*
 * Recovers an operator's access in two steps. First, btnYesClick checks an operator code, the
 * recovery question and the answer against the stored user. Only after that check passes does the
 * new-password group open, and btnSetPWDClick stores the new password through UserStore.
 * m_verifiedCode joins the two steps: a successful check sets it, and forgetVerification clears it
 * whenever any of the three first-step fields changes. A new password can therefore only be set
 * for the code that was just checked.
 */
#include "getpassword.h"

#include "prompter.h"
#include "sysvar.h"
#include "userstore.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString Warning = QStringLiteral("系统警告");
const QString Info = QStringLiteral("友情提示");
const QString Error = QStringLiteral("错误提示");

// Masked edits hide their text and accept at most 20 characters; plain edits get no length limit.
QLineEdit *makeEdit(const char *name, QWidget *parent, bool masked = false)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (masked) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(20);
    }
    return e;
}
} // namespace

TfrmGetPassWord::TfrmGetPassWord(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmGetPassWord"));
    setWindowTitle(QStringLiteral("找回密码"));

    edtUserCode = makeEdit("edtUserCode", this);
    edtWen = makeEdit("edtWen", this);
    edtTi = makeEdit("edtTi", this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户编码"), edtUserCode);
    form->addRow(QStringLiteral("密码提示问题"), edtWen);
    form->addRow(QStringLiteral("密码提示答案"), edtTi);

    btnYes = new QPushButton(QStringLiteral("提交(&Y)"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    gbNewPWD = new QGroupBox(QStringLiteral("设置新密码"), this);
    gbNewPWD->setObjectName(QStringLiteral("gbNewPWD"));
    edtNewPWD = makeEdit("edtNewPWD", gbNewPWD, true);
    edtNewPWD2 = makeEdit("edtNewPWD2", gbNewPWD, true);
    btnSetPWD = new QPushButton(QStringLiteral("确定新密码(&O)"), gbNewPWD);
    btnSetPWD->setObjectName(QStringLiteral("btnSetPWD"));
    auto *newForm = new QFormLayout(gbNewPWD);
    newForm->addRow(QStringLiteral("新密码"), edtNewPWD);
    newForm->addRow(QStringLiteral("确认新密码"), edtNewPWD2);
    newForm->addRow(QString(), btnSetPWD);
    // The group stays disabled until btnYesClick succeeds, and forgetVerification disables it
    // again.
    gbNewPWD->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // With no button auto-default and none default, Return in a field presses no button of the
    // dialog.
    for (QPushButton *b : {btnYes, btnClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    btnSetPWD->setAutoDefault(false);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);
    outer->addWidget(gbNewPWD);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(edtUserCode, &QLineEdit::editingFinished, this, &TfrmGetPassWord::edtUserCodeExit);
    connect(btnYes, &QPushButton::clicked, this, &TfrmGetPassWord::btnYesClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSetPWD, &QPushButton::clicked, this, &TfrmGetPassWord::btnSetPWDClick);
    // textChanged also fires on setText, so edtUserCodeExit filling edtWen withdraws a
    // confirmation too.
    for (QLineEdit *e : {edtUserCode, edtWen, edtTi})
        connect(e, &QLineEdit::textChanged, this, &TfrmGetPassWord::forgetVerification);

    edtUserCode->setFocus();
}

// Nothing to undo while unverified. Otherwise the typed new passwords are cleared, so they cannot
// be carried over to a different operator.
void TfrmGetPassWord::forgetVerification()
{
    if (m_verifiedCode.isEmpty())
        return;
    m_verifiedCode.clear();
    edtNewPWD->clear();
    edtNewPWD2->clear();
    gbNewPWD->setEnabled(false);
}

// Runs on Return or on focus loss. A lookup error is shown, and an unknown code leaves the
// question field as it is.
void TfrmGetPassWord::edtUserCodeExit()
{
    const QString code = edtUserCode->text().trimmed();
    if (code.isEmpty())
        return;
    QString error;
    const auto user = UserStore::findUser(code, &error);
    if (!error.isEmpty()) {
        ShowError(error, Error);
        return;
    }
    if (user)
        edtWen->setText(user->question);
}

void TfrmGetPassWord::btnYesClick()
{
    const QString code = edtUserCode->text().trimmed();
    const QString question = edtWen->text().trimmed();
    const QString answer = edtTi->text().trimmed();
    if (code.isEmpty()) {
        ShowWarning(QStringLiteral("请输入用户编码。"), Warning);
        edtUserCode->setFocus();
        return;
    }
    if (question.isEmpty()) {
        ShowWarning(QStringLiteral("请输入密码提示问题。"), Warning);
        edtWen->setFocus();
        return;
    }
    if (answer.isEmpty()) {
        ShowWarning(QStringLiteral("请输入密码提示答案。"), Warning);
        edtTi->setFocus();
        return;
    }
    QString error;
    const auto user = UserStore::findUser(code, &error);
    if (!error.isEmpty()) {
        ShowError(QStringLiteral("找回失败：") + error, Error);
        return;
    }
    // An unknown code, a different question and a wrong answer all get this one message. The
    // question must match exactly after trimming, while the answer is checked against its stored
    // hash.
    if (!user || user->question != question || !UserStore::answerMatches(user->answerHash, answer)) {
        ShowWarning(QStringLiteral("密码找回失败，请正确填入您的信息。"), Warning);
        return;
    }
    // The code as stored, not as typed, is what setPassword and the SysVar comparison receive.
    m_verifiedCode = user->code;
    gbNewPWD->setEnabled(true);
    ShowInfo(QStringLiteral("身份验证成功，请输入新的登陆密码并确认。"), Info);
    edtNewPWD->setFocus();
}

void TfrmGetPassWord::btnSetPWDClick()
{
    // Guards against a click while no check stands, although the group is normally disabled then.
    if (m_verifiedCode.isEmpty()) {
        ShowWarning(QStringLiteral("请先提交用户编码、密码提示问题和答案。"), Warning);
        return;
    }
    // Both entries are trimmed before the comparison. An empty pair matches and is passed on to
    // setPassword unchanged.
    const QString password = edtNewPWD->text().trimmed();
    if (password != edtNewPWD2->text().trimmed()) {
        ShowWarning(QStringLiteral("两次输入的新密码不一致，请重新输入。"), Warning);
        edtNewPWD2->setFocus();
        edtNewPWD2->selectAll();
        return;
    }
    QString hash;
    QString error;
    // On success setPassword hands back the new hash through hash.
    if (!UserStore::setPassword(m_verifiedCode, password, &hash, &error)) {
        ShowError(QStringLiteral("设置新密码失败：") + error, Error);
        return;
    }
    // When the recovered operator is the one logged in, the lock screen verifies against
    // SysVar.UserPWD, so it must hold the new hash.
    if (m_verifiedCode == SysVar.UserCode)
        SysVar.UserPWD = hash;
    ShowInfo(QStringLiteral("新密码已设置成功，请您记住新密码。"), Info);
    accept();
}

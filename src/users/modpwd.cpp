/*
 * Lets the logged-in operator change his own password in a fixed-size dialog. The constructor
 * shows the operator's code and name from SysVar in read-only, unfocusable fields and adds three
 * masked entries of at most 20 characters; Save runs btnSaveClick and Close rejects the dialog.
 * btnSaveClick checks the old password against the hash held in SysVar.UserPWD and requires both
 * new entries to agree after trimming. It then writes the new hash through UserStore::setPassword
 * and puts that same hash into SysVar.UserPWD, so a second change in the same session is checked
 * against the new password.
 */
#include "modpwd.h"

#include "passwordhash.h"
#include "prompter.h"
#include "sysvar.h"
#include "userstore.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Masked edits take passwords of up to 20 characters; unmasked ones only display values and stay
// read-only.
QLineEdit *makeEdit(const char *name, QWidget *parent, bool masked)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (masked) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(20);
    } else {
        e->setReadOnly(true);
    }
    return e;
}
} // namespace

TfrmModPWD::TfrmModPWD(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmModPWD"));
    setWindowTitle(QStringLiteral("修改当前用户密码"));

    edtCurUser = makeEdit("edtCurUser", this, false);
    edtUserName = makeEdit("edtUserName", this, false);
    edtOldPWD = makeEdit("edtOldPWD", this, true);
    edtNewPWD = makeEdit("edtNewPWD", this, true);
    edtNewPWD2 = makeEdit("edtNewPWD2", this, true);
    edtCurUser->setText(SysVar.UserCode);
    edtUserName->setText(SysVar.UserName);
    for (QLineEdit *e : {edtCurUser, edtUserName})
        e->setFocusPolicy(Qt::NoFocus);

    auto *user = new QHBoxLayout;
    user->addWidget(edtCurUser);
    user->addWidget(edtUserName);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("当前用户"), user);
    form->addRow(QStringLiteral("旧密码"), edtOldPWD);
    form->addRow(QStringLiteral("新密码"), edtNewPWD);
    form->addRow(QStringLiteral("确认新密码"), edtNewPWD2);

    btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {btnSave, btnClose}) {
        // Neither button becomes the dialog's default when it takes focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnSave, &QPushButton::clicked, this, &TfrmModPWD::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    edtOldPWD->setFocus();
}

void TfrmModPWD::btnSaveClick()
{
    const QString warning = QStringLiteral("系统警告");
    // The code field is filled from SysVar.UserCode, so it is empty only when no operator code is
    // set.
    const QString code = edtCurUser->text().trimmed();
    if (code.isEmpty()) {
        ShowWarning(QStringLiteral("当前用户不能为空。"), warning);
        return;
    }
    // SysVar.UserPWD holds the hash confirmed at login or at the last change.
    if (!PasswordHash::verify(SysVar.UserPWD, edtOldPWD->text().trimmed())) {
        ShowWarning(QStringLiteral("旧密码不正确。"), warning);
        edtOldPWD->setFocus();
        return;
    }
    const QString password = edtNewPWD->text().trimmed();
    if (password != edtNewPWD2->text().trimmed()) {
        ShowWarning(QStringLiteral("两次输入的新密码不一致，请重新输入。"), warning);
        edtNewPWD2->setFocus();
        edtNewPWD2->selectAll();
        return;
    }
    QString hash;
    QString error;
    if (!UserStore::setPassword(code, password, &hash, &error)) {
        ShowError(QStringLiteral("修改失败，错误信息：") + error, QStringLiteral("错误提示"));
        return;
    }
    // The session hash is replaced only after the row was updated; on failure the old password
    // stays valid both in the table and in this session.
    SysVar.UserPWD = hash;
    ShowInfo(QStringLiteral("已成功修改当前用户密码，请您记住新密码。"), QStringLiteral("友情提示"));
    accept();
}

/*
 * Lets the logged-in operator replace his recovery question and answer. The constructor shows code
 * and name joined by ')' in a read-only field and offers the stock questions in two editable combo
 * boxes that start blank. It fills in the old question from the stored user record when that
 * record can be read. btnYesClick takes the code back from before the ')' and reloads the record.
 * It requires the password, the exact old question and the old answer to match before
 * UserStore::setRecovery stores the new question and the hashed answer. Each failure leaves the
 * dialog open with a warning or error message.
 */
#include "modwenti.h"

#include "passwordhash.h"
#include "prompter.h"
#include "sysvar.h"
#include "textutil.h"
#include "userstore.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Editable so that an own question can be typed; NoInsert keeps typed text out of the list, and
// index -1 with empty edit text starts the box blank instead of on the first stock question.
QComboBox *makeQuestionBox(const char *name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(UserStore::stockQuestions());
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    return box;
}

QLineEdit *makeEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}
} // namespace

TfrmModWenTi::TfrmModWenTi(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmModWenTi"));
    setWindowTitle(QStringLiteral("修改当前操作员的密码提示问题"));

    edtCode = makeEdit("edtCode", this);
    edtCode->setReadOnly(true);
    edtCode->setFocusPolicy(Qt::NoFocus);
    // operatorCode reads this back: for 'U01)Clerk' it yields 'U01'.
    edtCode->setText(SysVar.UserCode + QLatin1Char(')') + SysVar.UserName);
    edtPassword = makeEdit("edtPassword", this);
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMaxLength(20);
    cbbOldWenTi = makeQuestionBox("cbbOldWenTi", this);
    edtOldDaan = makeEdit("edtOldDaan", this);
    cbbNewWenTi = makeQuestionBox("cbbNewWenTi", this);
    edtNewDaan = makeEdit("edtNewDaan", this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("当前操作员"), edtCode);
    form->addRow(QStringLiteral("操作员密码"), edtPassword);
    form->addRow(QStringLiteral("旧的密码问题"), cbbOldWenTi);
    form->addRow(QStringLiteral("旧的密码答案"), edtOldDaan);
    form->addRow(QStringLiteral("新的密码问题"), cbbNewWenTi);
    form->addRow(QStringLiteral("新的密码答案"), edtNewDaan);

    btnYes = new QPushButton(QStringLiteral("确定(&Y)"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {btnYes, btnCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnYes, &QPushButton::clicked, this, &TfrmModWenTi::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The stored question is offered; a failed lookup just leaves it empty.
    if (const auto user = UserStore::findUser(operatorCode()))
        cbbOldWenTi->setEditText(user->question);
    edtPassword->setFocus();
}

QString TfrmModWenTi::operatorCode() const
{
    return TextBefore(edtCode->text(), QStringLiteral(")")).trimmed();
}

void TfrmModWenTi::btnYesClick()
{
    // The field always holds the ")" between code and name, so it is the
    // code that must not be empty.
    const QString code = operatorCode();
    if (code.isEmpty()) {
        ShowWarning(QStringLiteral("当前的操作员为空，不能操作，请关闭该窗口或退出软件重新登陆再重试。"),
                    QStringLiteral("系统警告"));
        return;
    }
    QString error;
    const auto user = UserStore::findUser(code, &error);
    // A missing operator gives no record and leaves error empty; only a failed query fills it. So
    // that case is reported here, and a missing record fails the proof below.
    if (!error.isEmpty()) {
        ShowError(error, QStringLiteral("错误提示"));
        return;
    }
    // Evaluation stops at the first part that fails. The question must equal the stored text
    // exactly, and answerMatches accepts an empty typed answer only when no answer hash is stored.
    const bool proven = user && PasswordHash::verify(user->passwordHash, edtPassword->text().trimmed()) &&
                        user->question == cbbOldWenTi->currentText().trimmed() &&
                        UserStore::answerMatches(user->answerHash, edtOldDaan->text().trimmed());
    if (!proven) {
        ShowWarning(QStringLiteral("密码或密码提示问题错误，请重新输入。"), QStringLiteral("系统警告"));
        return;
    }
    if (!UserStore::setRecovery(code, cbbNewWenTi->currentText().trimmed(), edtNewDaan->text().trimmed(),
                                &error)) {
        ShowError(error, QStringLiteral("错误提示"));
        return;
    }
    ShowTip(QStringLiteral("新的密码提示问题修改成功，请您记住新的内容。"), QStringLiteral("友情提示"));
    accept();
}

/*
 * Builds the new account set dialog and creates the set when 确定 is clicked. btnYesClick checks the
 * trimmed name locally and through AccountSets::validateName, then calls AccountSets::create with
 * the trimmed note and a password. On success it records the name for createdName() and accepts. A
 * name failure keeps the dialog open, and any other failure rejects it.
 */
#include "adddb.h"

#include "accountsets.h"
#include "prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAddDB::TfrmAddDB(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmAddDB"));
    setWindowTitle(QStringLiteral("新建账套"));

    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    mmNote = new QPlainTextEdit(this);
    mmNote->setObjectName(QStringLiteral("mmNote"));
    mmNote->setTabChangesFocus(true);
    mmNote->setFixedHeight(80);
    edtPWD = new QLineEdit(this);
    edtPWD->setObjectName(QStringLiteral("edtPWD"));
    edtPWD->setEchoMode(QLineEdit::Password);
    edtPWD->setVisible(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("账套名称："), edtName);
    form->addRow(QStringLiteral("账套说明："), mmNote);

    btnYes = new QPushButton(QStringLiteral("确定(&Y)"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnClose = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {btnYes, btnClose}) {
        // With autoDefault off, neither button becomes the dialog's default button when it takes
        // focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);
    setMinimumWidth(360);

    connect(btnYes, &QPushButton::clicked, this, &TfrmAddDB::btnYesClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    edtName->setFocus();
}

void TfrmAddDB::btnYesClick()
{
    const QString warning = QStringLiteral("系统警告");
    const QString name = edtName->text().trimmed();
    // Warns, then selects the whole name so the operator's next keystrokes replace it; the dialog
    // stays open.
    const auto refuseName = [&](const QString &text) {
        ShowWarning(text, warning);
        edtName->setFocus();
        edtName->selectAll();
    };
    if (name.isEmpty()) {
        refuseName(QStringLiteral("请输入账套名称！"));
        return;
    }
    if (const QString why = AccountSets::validateName(name); !why.isEmpty()) {
        refuseName(why);
        return;
    }
    const QString typed = edtPWD->text().trimmed();
    // A blank field, after trimming, falls back to AccountSets::defaultPassword().
    const QString password = typed.isEmpty() ? AccountSets::defaultPassword() : typed;

    QString error;
    AccountSets::Failure failure = AccountSets::Failure::None;
    if (AccountSets::create(name, mmNote->toPlainText().trimmed(), password, &error, &failure)) {
        m_created = name;
        ShowTip(QStringLiteral("建立账套成功。"), QStringLiteral("友情提示"));
        accept();
        return;
    }
    // A connection failure gets a prefixed message and every other failure the builder's text
    // alone. Both end in reject, leaving createdName() empty.
    switch (failure) {
    case AccountSets::Failure::InvalidName:
    case AccountSets::Failure::Exists:
        // Nothing was written: the operator corrects the name.
        refuseName(error);
        return;
    case AccountSets::Failure::Connection:
        ShowError(QStringLiteral("建立账套失败。") + error, QStringLiteral("错误提示"));
        break;
    default:
        ShowError(error, QStringLiteral("错误提示"));
        break;
    }
    reject();
}

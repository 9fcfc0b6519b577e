/*
 * Specialises MasterEditDialog for customer rows in ZlCustom, reached through dm->dsQryZlCustom.
 * The constructor adds the customer fields beneath the base dialog's code, name and quick-code
 * edits. CheckInput validates the input, fillFromRow copies the current row of the shared dataset
 * into the fields, and rowValues turns the fields into a map from column to value. Red captions
 * mark the fields that CheckInput requires.
 */
#include "editcustom.h"

#include "dataset.h"
#include "formutil.h"
#include "masterwidgets.h"
#include "money.h"
#include "prompter.h"
#include "tdm.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
const QString Warning = QStringLiteral("系统警告");
}

TfrmEditCustom::TfrmEditCustom(QWidget *parent)
    : MasterEditDialog(MasterKind::Customer, dm->dsQryZlCustom, parent)
{
    setObjectName(QStringLiteral("frmEditCustom"));
    setCodeLabel(QStringLiteral("编码"));
    edtCodeLabel->setStyleSheet(QStringLiteral("color: red"));

    // Object names are set on each control because ModuleIfTrue matches refused rights to controls
    // by object name.
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    QFormLayout *form = formLayout();
    // Adds a captioned row. Required fields get a red caption, matching the checks in CheckInput.
    auto row = [&](const QString &caption, QWidget *field, bool required = false) {
        QLabel *label = MakeEditLabel(caption, field, this);
        if (required)
            label->setStyleSheet(QStringLiteral("color: red"));
        form->addRow(label, field);
    };
    row(QStringLiteral("名称"), edtName, true);
    cbbState =
        new KeylessCombo({QStringLiteral("启用"), QStringLiteral("停用")}, QStringLiteral("启用"), this);
    cbbState->setObjectName(QStringLiteral("cbbState"));
    Label1 = new QLabel(QStringLiteral("使用状态 "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: red"));
    form->addRow(Label1, cbbState);
    row(QStringLiteral("拼音"), edtIMCode);
    row(QStringLiteral("联系人"), edtMan = edit("edtMan"));
    row(QStringLiteral("电话"), edtPhone = edit("edtPhone"));
    row(QStringLiteral("电子邮箱"), edtEmail = edit("edtEmail"));
    row(QStringLiteral("传真"), edtFax = edit("edtFax"));
    row(QStringLiteral("联系地址"), edtAddr = edit("edtAddr"));
    row(QStringLiteral("企业网址"), edtUrl = edit("edtUrl"));
    row(QStringLiteral("开户行"), edtBank = edit("edtBank"));
    row(QStringLiteral("帐号"), edtAcc = edit("edtAcc"));
    row(QStringLiteral("税号"), edtTax = edit("edtTax"));
    row(QStringLiteral("备注"), edtRemark = edit("edtRemark"));
    resize(498, 336);
    applyInputMethod();
}

bool TfrmEditCustom::CheckInput()
{
    // The checks run in order and stop at the first failure, moving focus to the field at fault:
    // code, then name, state, code uniqueness, and finally the stop confirmation.
    if (edtCode->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("客户编码不能为空。"), Warning);
        edtCode->setFocus();
        return false;
    }
    if (edtName->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("客户名称不能为空。"), Warning);
        edtName->setFocus();
        return false;
    }
    if (cbbState->currentText().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("使用状态不能为空。"), Warning);
        cbbState->showPopup();
        return false;
    }
    QString error;
    // The code is checked for uniqueness only when adding. An edit treats the code as not found,
    // so a row's existing code is never flagged against itself.
    const Tdm::Lookup taken = FOpt == otAdd
                                  ? dm->HaveValue(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"),
                                                  edtCode->text().trimmed(), &error)
                                  : Tdm::Lookup::NotFound;
    // A failed lookup blocks the save and shows the database error, rather than assuming the code
    // is free.
    if (taken == Tdm::Lookup::Failed) {
        ShowWarning(QStringLiteral("提示：") + error, Warning);
        return false;
    }
    if (taken == Tdm::Lookup::Found) {
        ShowWarning(QStringLiteral("系统已存在相同的客户编码，重新录入。"), Warning);
        edtCode->setFocus();
        edtCode->selectAll();
        return false;
    }
    // Choosing 停用 needs an explicit yes. Answering no returns false without any further warning.
    if (cbbState->currentText().trimmed() == QStringLiteral("停用") &&
        !AskYesNo(QStringLiteral("是否要停用该客户信息？停用后在业务单据中将不能使用本信息，继续吗？"),
                  QStringLiteral("系统询问")))
        return false;
    return true;
}

void TfrmEditCustom::fillFromRow()
{
    DataSet *ds = sharedDataSet();
    edtCode->setText(ds->text(QStringLiteral("CusCode")));
    edtName->setText(ds->text(QStringLiteral("CusName")));
    edtMan->setText(ds->text(QStringLiteral("CusMan")));
    edtPhone->setText(ds->text(QStringLiteral("CusPhone")));
    edtAddr->setText(ds->text(QStringLiteral("CusAddr")));
    edtFax->setText(ds->text(QStringLiteral("CusFax")));
    edtEmail->setText(ds->text(QStringLiteral("CusEmail")));
    edtUrl->setText(ds->text(QStringLiteral("CusUrl")));
    edtBank->setText(ds->text(QStringLiteral("CusBank")));
    edtAcc->setText(ds->text(QStringLiteral("CusAccNo")));
    edtTax->setText(ds->text(QStringLiteral("CusTaxNo")));
    edtRemark->setText(ds->text(QStringLiteral("CusNote")));
    cbbState->setCurrentText(ds->text(QStringLiteral("CusState")));
    // The stored quick code wins over the one the name just produced.
    edtIMCode->setText(ds->text(QStringLiteral("IMCode")));
}

bool TfrmEditCustom::rowValues(bool adding, QVariantMap *values)
{
    // Every text value is trimmed before it goes into the map.
    auto put = [values](const char *column, const QString &text) {
        values->insert(QString::fromLatin1(column), text.trimmed());
    };
    put("CusName", edtName->text());
    put("CusMan", edtMan->text());
    put("CusPhone", edtPhone->text());
    put("CusAddr", edtAddr->text());
    put("CusFax", edtFax->text());
    put("CusEmail", edtEmail->text());
    // CusType is the same fixed text for every row built by this dialog, whatever the operator
    // entered.
    put("CusType", QStringLiteral("我的客户"));
    put("CusUrl", edtUrl->text());
    put("CusBank", edtBank->text());
    put("CusAccNo", edtAcc->text());
    put("CusTaxNo", edtTax->text());
    put("CusNote", edtRemark->text());
    put("CusState", cbbState->currentText());
    if (adding) {
        // A new customer starts without balances; an edit never resets them.
        values->insert(QStringLiteral("YsMoney"), Money().toSqlText());
        values->insert(QStringLiteral("YfMoney"), Money().toSqlText());
    }
    // No field here can fail to convert, so this always returns true.
    return true;
}

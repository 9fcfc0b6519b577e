/*
 * Specialises MasterEditDialog for goods rows in ZlSpInfo via dm->dsQrySp. It adds barcode,
 * specification, class, state, unit, price and note fields to the base dialog. The class,
 * specification and unit fields open picker dialogs from their buttons and copy back the chosen
 * name. The class is shown as text from ClassText and turned back into an id by TextBefore when
 * the row values are built. Prices are loaded through PlainDecimalText and parsed with
 * Money::parse when values are built, so an unparsable price makes rowValues return false.
 */
#include "editsp.h"

#include "dataset.h"
#include "editspclass.h"
#include "formutil.h"
#include "group.h"
#include "masterwidgets.h"
#include "money.h"
#include "prompter.h"
#include "spclasstree.h"
#include "tdm.h"
#include "textutil.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
const QString Warning = QStringLiteral("系统警告");
}

// Takes Money's four-place text and strips trailing zeros and then a bare point, so "12.5000"
// becomes "12.5" and "3.0000" becomes "3".
QString PlainDecimalText(const QVariant &value)
{
    QString text = Money::fromVariant(value).toString(4);
    // Zeros are stripped only when the text has a point; otherwise text such as "100" would lose
    // its zeros.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

TfrmEditSp::TfrmEditSp(QWidget *parent) : MasterEditDialog(MasterKind::Goods, dm->dsQrySp, parent)
{
    setObjectName(QStringLiteral("frmEditSp"));
    setCodeLabel(QStringLiteral("货品编码"));
    edtCodeLabel->setStyleSheet(QStringLiteral("color: red"));
    QFormLayout *form = formLayout();
    auto label = [this](const char *name, const QString &caption, bool required) {
        auto *l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        if (required)
            l->setStyleSheet(QStringLiteral("color: red"));
        return l;
    };
    auto labelled = [&](const QString &caption, QWidget *field, bool required) {
        QLabel *l = MakeEditLabel(caption, field, this);
        if (required)
            l->setStyleSheet(QStringLiteral("color: red"));
        form->addRow(l, field);
    };
    auto buttonEdit = [this](const char *name) {
        auto *e = new ButtonEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edtSn = new QLineEdit(this);
    edtSn->setObjectName(QStringLiteral("edtSn"));
    labelled(QStringLiteral("货品条码"), edtSn, false);
    labelled(QStringLiteral("货品名称"), edtName, true);
    labelled(QStringLiteral("拼音简码"), edtIMCode, false);
    edtKG = buttonEdit("edtKG");
    form->addRow(Label4 = label("Label4", QStringLiteral("商品规格"), false), edtKG);
    cbbCls = buttonEdit("cbbCls");
    // The class field is read-only, so the operator can set it only through the picker.
    cbbCls->setReadOnly(true);
    form->addRow(Label1 = label("Label1", QStringLiteral("所属类别"), true), cbbCls);
    cbbState = new QComboBox(this);
    cbbState->setObjectName(QStringLiteral("cbbState"));
    // The items are listed 停用 then 启用, and the field starts on 启用.
    cbbState->addItems({QStringLiteral("停用"), QStringLiteral("启用")});
    cbbState->setCurrentText(QStringLiteral("启用"));
    form->addRow(Label2 = label("Label2", QStringLiteral("货品状态 "), true), cbbState);
    edtDW = buttonEdit("edtDW");
    form->addRow(Label3 = label("Label3", QStringLiteral("计量单位"), false), edtDW);
    edtOutPrice = new QLineEdit(this);
    edtOutPrice->setObjectName(QStringLiteral("edtOutPrice"));
    edtOutPrice->installEventFilter(new PriceKeyFilter(edtOutPrice));
    edtOutPrice->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    labelled(QStringLiteral("送货单价"), edtOutPrice, false);
    edtRemark = new QLineEdit(this);
    edtRemark->setObjectName(QStringLiteral("edtRemark"));
    labelled(QStringLiteral("备注"), edtRemark, false);
    resize(465, 246);

    connect(cbbCls, &ButtonEdit::buttonClicked, this, &TfrmEditSp::cbbClsButtonClick);
    connect(edtKG, &ButtonEdit::buttonClicked, this, &TfrmEditSp::edtKGButtonClick);
    connect(edtDW, &ButtonEdit::buttonClicked, this, &TfrmEditSp::edtDWButtonClick);
    applyInputMethod();
}

// Returns the same text the class field shows, but without the error out-parameter that
// fillFromRow uses.
QString TfrmEditSp::GetClass(int ClassID)
{
    return ClassText(ClassID);
}

void TfrmEditSp::cbbClsButtonClick()
{
    TfrmEditSpClass picker(this);
    picker.exec();
    // An empty or blank choice leaves the current class text in place.
    if (!picker.FClassName.trimmed().isEmpty())
        cbbCls->setText(picker.FClassName);
}

void TfrmEditSp::edtKGButtonClick()
{
    TfrmGroup picker(this);
    picker.ShowME(3);
    // Only a non-empty name replaces the text. Unlike the class picker, the name is not trimmed
    // before this check.
    if (!picker.FClassName.isEmpty())
        edtKG->setText(picker.FClassName);
}

void TfrmEditSp::edtDWButtonClick()
{
    TfrmGroup picker(this);
    picker.ShowME(5);
    if (!picker.FClassName.isEmpty())
        edtDW->setText(picker.FClassName);
}

bool TfrmEditSp::CheckInput()
{
    if (edtCode->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("货品编码不能为空。"), Warning);
        edtCode->setFocus();
        return false;
    }
    if (edtName->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("货品名称不能为空。"), Warning);
        edtName->setFocus();
        return false;
    }
    // Focus does not move here, because the class field can only be filled through its picker.
    if (cbbCls->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("该货品所属类别不能为空，请检查是否添加了货品分类信息。"), Warning);
        return false;
    }
    if (cbbState->currentText().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("使用状态不能为空。"), Warning);
        cbbState->showPopup();
        return false;
    }
    // An empty price is written back as 0, so rowValues parses "0" instead of rejecting blank
    // text.
    if (edtOutPrice->text().trimmed().isEmpty())
        edtOutPrice->setText(QStringLiteral("0"));
    QString error;
    // The code is looked up only when adding, and the trimmed code is what gets checked.
    const Tdm::Lookup taken = FOpt == otAdd
                                  ? dm->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"),
                                                  edtCode->text().trimmed(), &error)
                                  : Tdm::Lookup::NotFound;
    if (taken == Tdm::Lookup::Failed) {
        ShowWarning(QStringLiteral("提示：") + error, Warning);
        return false;
    }
    if (taken == Tdm::Lookup::Found) {
        ShowWarning(
            QStringLiteral("注：货品编号具有唯一性，不能重复。系统已存在了相同的货品资料编号，重新录入。"),
            Warning);
        edtCode->setFocus();
        edtCode->selectAll();
        return false;
    }
    // Choosing 停用 needs an explicit yes; answering no cancels the save.
    if (cbbState->currentText().trimmed() == QStringLiteral("停用") &&
        !AskYesNo(
            QStringLiteral("是否真的要停用该货品资料？停用后将不能在业务单据中使用本货品资料，继续吗？"),
            QStringLiteral("系统询问")))
        return false;
    return true;
}

void TfrmEditSp::fillFromRow()
{
    DataSet *ds = sharedDataSet();
    edtCode->setText(ds->text(QStringLiteral("SpCode")));
    edtSn->setText(ds->text(QStringLiteral("SpSn")));
    edtName->setText(ds->text(QStringLiteral("SpName")));
    edtKG->setText(ds->text(QStringLiteral("SpKg")));
    QString error;
    // ClassText reports a lookup problem through error. The field still receives whatever text
    // came back, and the error is shown afterwards.
    cbbCls->setText(ClassText(ds->value(QStringLiteral("SpClass")).toInt(), &error));
    if (!error.isEmpty())
        ShowError(error, QStringLiteral("错误提示"));
    edtDW->setText(ds->text(QStringLiteral("SpDw")));
    // The stored price is shown without trailing zeros, for example 8.5 rather than 8.5000.
    edtOutPrice->setText(PlainDecimalText(ds->value(QStringLiteral("SpOutPrice"))));
    edtRemark->setText(ds->text(QStringLiteral("SpNote")));
    cbbState->setCurrentText(ds->text(QStringLiteral("SpState")));
    edtIMCode->setText(ds->text(QStringLiteral("IMCode")));
}

bool TfrmEditSp::rowValues(bool adding, QVariantMap *values)
{
    bool ok = false;
    const QString priceText = edtOutPrice->text().trimmed();
    // The price is parsed before anything goes into the map, so a bad price returns false and
    // leaves the map untouched.
    const Money price = Money::parse(priceText, &ok);
    if (!ok) {
        ShowWarning(QStringLiteral("提示：“%1”不是有效的数值。").arg(priceText), Warning);
        return false;
    }
    auto put = [values](const char *column, const QString &text) {
        values->insert(QString::fromLatin1(column), text.trimmed());
    };
    put("SpSn", edtSn->text());
    put("SpName", edtName->text());
    put("SpKg", edtKG->text());
    // The class id is taken from the class text up to ")" via TextBefore. QString::toInt gives 0
    // when that part is not a number.
    values->insert(QStringLiteral("SpClass"), TextBefore(cbbCls->text(), QStringLiteral(")")).toInt());
    put("SpDw", edtDW->text());
    values->insert(QStringLiteral("SpOutPrice"), price.toSqlText());
    put("SpNote", edtRemark->text());
    put("SpState", cbbState->currentText());
    // A new goods row starts with the default Money as its count; edits leave the stored count
    // alone.
    if (adding)
        values->insert(QStringLiteral("SpCount"), Money().toSqlText());
    return true;
}

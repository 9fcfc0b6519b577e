/*
 * Builds the left-hand filter panels of the report pages and turns their values into a
 * ReportFilter for Reports::build. Filter boxes get lookups that open selection dialogs, or call
 * lookupHook instead when it is set. refresh checks the period, builds the SQL, reopens the kind's
 * data set through the page's openQuery and reapplies column formats. print and viewNote open the
 * report window or the current row's bill form, with viewNoteHook replacing the bill form when
 * set. setUpPeriodPage hides the view button, adds the period filters and shapes the grid, in that
 * order.
 */
#include "reportpages.h"

#include "dataset.h"
#include "dbgrid.h"
#include "editspclass.h"
#include "prompter.h"
#include "reportwindow.h"
#include "selectcustom.h"
#include "selectemp.h"
#include "selectsp.h"
#include "sxchbill.h"
#include "tdm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

// When set, it answers every runLookup call and no dialog opens.
std::function<QString(ReportPages::LookupKind, QWidget *)> ReportPages::lookupHook;
// When set, viewNote passes it the page and the bill code instead of opening the bill form.
std::function<void(QWidget *, const QString &)> ReportPages::viewNoteHook;

QString ReportPages::runLookup(LookupKind kind, QWidget *owner)
{
    if (lookupHook)
        return lookupHook(kind, owner);
    // Each dialog is a local object; its getter is read after the dialog returns and before it is
    // destroyed.
    switch (kind) {
    case LookupKind::Customer: {
        TfrmSelectCustom dialog(owner);
        dialog.exec();
        return dialog.GetCusCode();
    }
    case LookupKind::Handler: {
        TfrmSelectEmp dialog(owner);
        dialog.exec();
        return dialog.GetEmpCode();
    }
    // The goods dialog is started through ShowSpInfo with "SX" rather than exec. What comes back
    // is a goods code, whichever goods box asked.
    case LookupKind::Goods: {
        TfrmSelectSp dialog(owner);
        dialog.ShowSpInfo(QStringLiteral("SX"));
        return dialog.GetSpCode();
    }
    case LookupKind::Class: {
        TfrmEditSpClass dialog(owner);
        dialog.exec();
        return dialog.FClassName.trimmed();
    }
    }
    return QString();
}

void ReportPages::attachCustomerLookup(FilterComboBox *box, QWidget *owner)
{
    // Whatever the lookup returns replaces the box text, an empty result included.
    box->setLookup(true);
    QObject::connect(box, &FilterComboBox::lookupRequested, owner,
                     [box, owner] { box->setEditText(runLookup(LookupKind::Customer, owner)); });
}

void ReportPages::attachHandlerLookup(FilterComboBox *box, QWidget *owner)
{
    box->setLookup(true);
    QObject::connect(box, &FilterComboBox::lookupRequested, owner,
                     [box, owner] { box->setEditText(runLookup(LookupKind::Handler, owner)); });
}

void ReportPages::attachGoodsLookup(FilterComboBox *box, GoodsField field, QWidget *owner)
{
    box->setLookup(true);
    // Name and Kg boxes turn the chosen goods code into that goods' SpName or SpKg through the
    // data module. An empty code clears the box for all three fields without reading the database.
    QObject::connect(box, &FilterComboBox::lookupRequested, owner, [box, field, owner] {
        const QString code = runLookup(LookupKind::Goods, owner).trimmed();
        if (field == GoodsField::Code || code.isEmpty()) {
            box->setEditText(code);
            return;
        }
        QString value, error;
        if (dm->GetSpField(code,
                           field == GoodsField::Name ? QStringLiteral("SpName") : QStringLiteral("SpKg"),
                           &value, &error) == Tdm::Lookup::Failed) {
            // The box keeps what it held.
            ShowError(QStringLiteral("读取货品资料出错：") + error, QStringLiteral("错误提示"));
            return;
        }
        box->setEditText(value);
    });
}

void ReportPages::attachClassLookup(FilterComboBox *box, QWidget *owner)
{
    box->setLookup(true);
    QObject::connect(box, &FilterComboBox::lookupRequested, owner, [box, owner] {
        // Only a chosen category replaces the box's text.
        const QString chosen = runLookup(LookupKind::Class, owner);
        if (!chosen.isEmpty())
            box->setEditText(chosen);
    });
}

ConfirmFilter ReportPages::StateOptions::state() const
{
    // RadioButton1 is never read. Confirmed is the fallback when neither of the other two buttons
    // is checked or present, so a default StateOptions gives Confirmed.
    if (RadioButton2 && RadioButton2->isChecked())
        return ConfirmFilter::Unconfirmed;
    if (RadioButton3 && RadioButton3->isChecked())
        return ConfirmFilter::All;
    return ConfirmFilter::Confirmed;
}

ReportPages::StateOptions ReportPages::addStateOptions(TfrmBaseQueryLeftManager *page)
{
    StateOptions o;
    o.frame = new QGroupBox(QStringLiteral("状态选项"), page->tsLeft);
    o.frame->setObjectName(QStringLiteral("GroupBox1"));
    auto *layout = new QVBoxLayout(o.frame);
    o.RadioButton1 = new QRadioButton(QStringLiteral("统计已审核单据"), o.frame);
    o.RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    o.RadioButton2 = new QRadioButton(QStringLiteral("统计未审核单据"), o.frame);
    o.RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    o.RadioButton3 = new QRadioButton(QStringLiteral("统计全部单据"), o.frame);
    o.RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    // Connected to clicked, not toggled, so this initial setChecked does not trigger a refresh.
    o.RadioButton1->setChecked(true);
    for (QRadioButton *r : {o.RadioButton1, o.RadioButton2, o.RadioButton3}) {
        layout->addWidget(r);
        QObject::connect(r, &QRadioButton::clicked, page, [page] { page->RefreshRecord(); });
    }
    page->addToPanel(o.frame);
    return o;
}

ReportFilter ReportPages::periodFilter(const TfrmBaseQueryLeftManager *page)
{
    // Fills only the dates; the texts stay empty, classId -1 and state All until the caller adds
    // more.
    ReportFilter f;
    f.from = page->beginDate();
    f.to = page->endDate();
    return f;
}

bool ReportPages::refresh(TfrmBaseQueryLeftManager *page, ReportKind kind, const ReportFilter &filter)
{
    // Returns false without touching the data set when the page rejects its period. applyFormats
    // runs whether openQuery succeeded or not, and the result is openQuery's.
    if (!page->checkPeriod())
        return false;
    const ReportDef &def = Reports::definition(kind);
    const ReportSql q = Reports::build(kind, filter, dm->dialect());
    DataSet *ds = Reports::dataSetOf(kind);
    // The grid shows the set again once it has its new rows.
    const bool ok = page->openQuery(ds, q.sql, q.params, def.errorPrefix);
    Reports::applyFormats(page->DBGrid, kind);
    return ok;
}

void ReportPages::print(TfrmBaseQueryLeftManager *page, ReportKind kind)
{
    TfrmReport report(page);
    // Both dates go in as the start of their days. The window gets the definition's bill type and
    // an empty second argument.
    report.FBeginDate = page->beginDate().startOfDay();
    report.FEndDate = page->endDate().startOfDay();
    report.ShowReport(Reports::definition(kind).billType, QString());
}

void ReportPages::viewNote(TfrmBaseQueryManager *page)
{
    // Does nothing when the grid has no data set or the current row's BillCode is empty. A
    // std::exception thrown while building or showing the bill form is shown as an error message.
    DataSet *ds = page->DBGrid->dataSet();
    if (!ds)
        return;
    const QString code = ds->text(QStringLiteral("BillCode"));
    if (code.isEmpty())
        return;
    if (viewNoteHook) {
        viewNoteHook(page, code);
        return;
    }
    try {
        TfrmSXCHBill bill(page);
        bill.ViewRecord(code);
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("打开窗体失败。") + QString::fromUtf8(e.what()), QStringLiteral("错误提示"));
    }
}

ReportFilter ReportPages::PeriodFilters::filter(const TfrmBaseQueryLeftManager *page) const
{
    ReportFilter f = periodFilter(page);
    if (unit.isActive())
        f.customerCode = ReportFilter::customerCodeOf(unit.text());
    if (man.isActive())
        f.handler = man.text();
    // Only active filters fill the result. Index 0 maps to Unconfirmed and 1 to Confirmed,
    // matching the item order in addPeriodFilters. Index -1, the initial no-choice state, keeps
    // All.
    if (sh.isActive() && sh.box->currentIndex() >= 0)
        f.state = sh.box->currentIndex() == 0 ? ConfirmFilter::Unconfirmed : ConfirmFilter::Confirmed;
    return f;
}

ReportPages::PeriodFilters ReportPages::addPeriodFilters(TfrmBaseQueryLeftManager *page, bool typing)
{
    PeriodFilters p;
    p.unit = page->addFilter("btnUnit", QStringLiteral("客户名称"), "cbbUnit", typing);
    attachCustomerLookup(p.unit.box, page);
    p.man = page->addFilter("btnMan", QStringLiteral("经手人"), "cbbMan", typing);
    attachHandlerLookup(p.man.box, page);
    // typing applies to the customer and handler boxes only; the state box always has typing off
    // and starts with no item selected.
    p.sh = page->addFilter("btnSh", QStringLiteral("审核状态"), "cbbSh", false);
    p.sh.box->addItems({QStringLiteral("未审核"), QStringLiteral("已审核")});
    p.sh.box->setCurrentIndex(-1);
    return p;
}

void ReportPages::hideView(TfrmBaseQueryManager *page)
{
    // The button is both hidden and disabled.
    page->btnView->hide();
    page->btnView->setEnabled(false);
    page->btnRefresh->setText(QStringLiteral("    刷新    "));
}

void ReportPages::GoodsFilters::apply(ReportFilter *filter) const
{
    // Fields of inactive boxes keep what filter already held, so this adds to a filter built by
    // PeriodFilters::filter.
    if (code.isActive())
        filter->goodsCode = code.text();
    if (name.isActive())
        filter->goodsName = name.text();
    if (kg.isActive())
        filter->goodsKg = kg.text();
}

ReportPages::GoodsFilters ReportPages::addGoodsFilters(TfrmBaseQueryLeftManager *page)
{
    GoodsFilters g;
    // All three goods boxes accept typing, and each box's lookup fills in code, name or spec, per
    // attachGoodsLookup.
    g.code = page->addFilter("btnSpCode", QStringLiteral("货品编码"), "cbbSpCode", true);
    attachGoodsLookup(g.code.box, GoodsField::Code, page);
    g.name = page->addFilter("btnSpName", QStringLiteral("货品名称"), "cbbSpName", true);
    attachGoodsLookup(g.name.box, GoodsField::Name, page);
    g.kg = page->addFilter("btnSpKg", QStringLiteral("货品规格"), "cbbkg", true);
    attachGoodsLookup(g.kg.box, GoodsField::Kg, page);
    return g;
}

ReportPages::PeriodFilters ReportPages::setUpPeriodPage(TfrmBaseQueryLeftManager *page, ReportKind kind,
                                                        bool typing)
{
    hideView(page);
    const PeriodFilters filters = addPeriodFilters(page, typing);
    // The grid is shaped after the filters are added. The returned boxes are what
    // PeriodFilters::filter reads at each refresh.
    Reports::setUpGrid(page->DBGrid, kind);
    return filters;
}

FilterComboBox *
ReportPages::addPresetBox(TfrmBaseQueryLeftManager *page, const char *boxName, const QStringList &items,
                          const std::function<PeriodPresets::Period(const QString &)> &periodOf)
{
    FilterComboBox *box = page->addChoice("Label3", QStringLiteral("业务日期"), boxName, items);
    // setCurrentIndex does not emit activated, so selecting the first item here leaves the dates
    // unchanged. Only a user's choice sets the period, and an invalid period from periodOf leaves
    // the dates as they were.
    box->setCurrentIndex(0);
    QObject::connect(box, &QComboBox::activated, page, [page, box, periodOf] {
        const PeriodPresets::Period p = periodOf(box->currentText());
        if (p.isValid())
            page->setPeriod(p.begin, p.end);
    });
    return box;
}

/*
 * Builds the delivery-note detail page: customer and handler boxes that are open to typing and
 * backed by their lookups, the goods filters, a category box filled only by its dialog, and the
 * state options. RefreshRecord turns each ticked filter into one field of a single ReportFilter
 * over the page's period and hands it to ReportPages::refresh. Viewing and printing both first
 * require rows in the grid.
 */
#include "sxchdetail.h"

#include "clock.h"
#include "dataset.h"
#include "dbgrid.h"
#include "textutil.h"

TfrmSXCHDetail::TfrmSXCHDetail(QWidget *parent) : TfrmBaseQueryLeftManager(parent)
{
    setObjectName(QStringLiteral("frmSXCHDetail"));
    setWindowTitle(QStringLiteral("送货单明细报表"));
    setModuleName(QStringLiteral("mmSXCHDetail"));
    const Filter unit = addFilter("btnUnit", QStringLiteral("客户名称"), "cbbUnit", true);
    btnUnit = unit.check;
    cbbUnit = unit.box;
    ReportPages::attachCustomerLookup(cbbUnit, this);
    const Filter man = addFilter("btnMan", QStringLiteral("经  手 人"), "cbbMan", true);
    btnMan = man.check;
    cbbMan = man.box;
    ReportPages::attachHandlerLookup(cbbMan, this);
    const ReportPages::GoodsFilters goods = ReportPages::addGoodsFilters(this);
    btnSpCode = goods.code.check;
    cbbSpCode = goods.code.box;
    btnSpName = goods.name.check;
    cbbSpName = goods.name.box;
    btnSpKg = goods.kg.check;
    cbbkg = goods.kg.box;
    // The category comes only from the category dialog.
    const Filter cls = addFilter("btnClass", QStringLiteral("商品类别"), "cbbClass", false);
    btnClass = cls.check;
    cbbClass = cls.box;
    ReportPages::attachClassLookup(cbbClass, this);
    states = ReportPages::addStateOptions(this);
    Reports::setUpGrid(DBGrid, ReportKind::SXCHDetail);
    const QDate today = Clock::today();
    setPeriod(QDate(today.year(), today.month(), 1), MonthLastDay(today));
}

void TfrmSXCHDetail::RefreshRecord()
{
    ReportFilter f = ReportPages::periodFilter(this);
    if (Filter{btnUnit, cbbUnit}.isActive())
        f.customerCode = ReportFilter::customerCodeOf(cbbUnit->currentText());
    if (Filter{btnMan, cbbMan}.isActive())
        f.handler = cbbMan->currentText().trimmed();
    ReportPages::GoodsFilters{{btnSpCode, cbbSpCode}, {btnSpName, cbbSpName}, {btnSpKg, cbbkg}}.apply(&f);
    if (Filter{btnClass, cbbClass}.isActive()) {
        bool ok = false;
        // The category id is the number before ")", so "12)name" gives classId 12. If that part
        // does not read as an integer, the category filter is silently left out even though it is
        // ticked.
        const int id = TextBefore(cbbClass->currentText(), QStringLiteral(")")).trimmed().toInt(&ok);
        if (ok)
            f.classId = id;
    }
    f.state = states.state();
    ReportPages::refresh(this, ReportKind::SXCHDetail, f);
}

void TfrmSXCHDetail::ViewRecord()
{
    // Without rows a message names the empty report and no note opens.
    if (!requireRows(QStringLiteral("当前没有送货单明细报表。")))
        return;
    ReportPages::viewNote(this);
}

void TfrmSXCHDetail::PrintRecord()
{
    if (!requireRows(QStringLiteral("没有数据可打印。")))
        return;
    // Printing also needs a note code on the current row; with an empty BillCode nothing happens
    // and no message is shown.
    if (!DBGrid->dataSet()->text(QStringLiteral("BillCode")).isEmpty())
        ReportPages::print(this, ReportKind::SXCHDetail);
}

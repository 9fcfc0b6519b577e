/*
 * Builds the per-customer totals page in the same way as the handler page, with the customer
 * lookup attached to the box. Refresh sends the period, an optional customer code and the chosen
 * confirm state to ReportPages as ReportKind::KhSum.
 */
#include "khsum.h"

#include "clock.h"
#include "textutil.h"

TfrmKhSum::TfrmKhSum(QWidget *parent) : TfrmBaseQueryLeftManager(parent)
{
    setObjectName(QStringLiteral("frmKhSum"));
    setWindowTitle(QStringLiteral("按客户统计报表"));
    setModuleName(QStringLiteral("mmkhsum"));
    ReportPages::hideView(this);
    const Filter unit = addFilter("btnUnit", QStringLiteral("客户名称"), "cbbUnit", true);
    btnUnit = unit.check;
    cbbUnit = unit.box;
    ReportPages::attachCustomerLookup(cbbUnit, this);
    states = ReportPages::addStateOptions(this);
    Reports::setUpGrid(DBGrid, ReportKind::KhSum);
    const QDate today = Clock::today();
    setPeriod(QDate(today.year(), today.month(), 1), MonthLastDay(today));
}

void TfrmKhSum::RefreshRecord()
{
    ReportFilter f = ReportPages::periodFilter(this);
    // The box holds display text, and customerCodeOf takes the code from it; this happens only
    // when the filter is active.
    if (Filter{btnUnit, cbbUnit}.isActive())
        f.customerCode = ReportFilter::customerCodeOf(cbbUnit->currentText());
    f.state = states.state();
    ReportPages::refresh(this, ReportKind::KhSum, f);
}

void TfrmKhSum::PrintRecord()
{
    ReportPages::print(this, ReportKind::KhSum);
}

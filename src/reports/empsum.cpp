/*
 * Builds the per-handler totals page from a handler box with its lookup, the confirm-state options
 * and the grid, and opens on the current month. Refresh turns the period, the optional handler and
 * the chosen state into one ReportFilter for ReportPages.
 */
#include "empsum.h"

#include "clock.h"
#include "textutil.h"

TfrmEmpSum::TfrmEmpSum(QWidget *parent) : TfrmBaseQueryLeftManager(parent)
{
    setObjectName(QStringLiteral("frmEmpSum"));
    setWindowTitle(QStringLiteral("按经手人统计报表"));
    setModuleName(QStringLiteral("mmempsum"));
    ReportPages::hideView(this);
    const Filter man = addFilter("btnMan", QStringLiteral("经手人"), "cbbMan", true);
    btnMan = man.check;
    cbbMan = man.box;
    ReportPages::attachHandlerLookup(cbbMan, this);
    states = ReportPages::addStateOptions(this);
    Reports::setUpGrid(DBGrid, ReportKind::EmpSum);
    const QDate today = Clock::today();
    setPeriod(QDate(today.year(), today.month(), 1), MonthLastDay(today));
}

void TfrmEmpSum::RefreshRecord()
{
    ReportFilter f = ReportPages::periodFilter(this);
    // The handler is set only while the check box makes the filter active; otherwise f.handler
    // stays as periodFilter left it.
    if (Filter{btnMan, cbbMan}.isActive())
        f.handler = cbbMan->currentText().trimmed();
    f.state = states.state();
    ReportPages::refresh(this, ReportKind::EmpSum, f);
}

void TfrmEmpSum::PrintRecord()
{
    ReportPages::print(this, ReportKind::EmpSum);
}

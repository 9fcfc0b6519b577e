/*
 * Builds the goods summary page. The constructor adds the goods filters and state options and
 * keeps their widgets as members, and RefreshRecord rebuilds a filter from those widgets on every
 * refresh. The period starts as the current month, from its first day to its last.
 */
#include "spsum.h"

#include "clock.h"
#include "textutil.h"

TfrmSpSum::TfrmSpSum(QWidget *parent) : TfrmBaseQueryLeftManager(parent)
{
    setObjectName(QStringLiteral("frmSpSum"));
    setWindowTitle(QStringLiteral("按货品统计报表"));
    setModuleName(QStringLiteral("mmspsum"));
    ReportPages::hideView(this);
    const ReportPages::GoodsFilters goods = ReportPages::addGoodsFilters(this);
    btnSpCode = goods.code.check;
    cbbSpCode = goods.code.box;
    btnSpName = goods.name.check;
    cbbSpName = goods.name.box;
    btnSpKg = goods.kg.check;
    cbbkg = goods.kg.box;
    states = ReportPages::addStateOptions(this);
    Reports::setUpGrid(DBGrid, ReportKind::SpSum);
    const QDate today = Clock::today();
    setPeriod(QDate(today.year(), today.month(), 1), MonthLastDay(today));
}

void TfrmSpSum::RefreshRecord()
{
    ReportFilter f = ReportPages::periodFilter(this);
    // The goods filters are rebuilt from the stored widgets rather than kept, so each refresh
    // reads the boxes as they stand at that moment.
    ReportPages::GoodsFilters{{btnSpCode, cbbSpCode}, {btnSpName, cbbSpName}, {btnSpKg, cbbkg}}.apply(&f);
    f.state = states.state();
    ReportPages::refresh(this, ReportKind::SpSum, f);
}

void TfrmSpSum::PrintRecord()
{
    ReportPages::print(this, ReportKind::SpSum);
}

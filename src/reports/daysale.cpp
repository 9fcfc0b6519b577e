/*
 * Builds the daily sales page. ReportPages sets up the shared period filters, and the period opens
 * on the current month. Refreshing and printing both go through ReportPages as
 * ReportKind::DaySale.
 */
#include "daysale.h"

#include "clock.h"
#include "textutil.h"

TfrmDaySale::TfrmDaySale(QWidget *parent) : TfrmBaseQueryLeftManager(parent)
{
    setObjectName(QStringLiteral("frmDaySale"));
    setWindowTitle(QStringLiteral("日销售报表"));
    setModuleName(QStringLiteral("mmDaySaleReport"));
    // The customer and handler may also be typed.
    filters = ReportPages::setUpPeriodPage(this, ReportKind::DaySale, true);
    const QDate today = Clock::today();
    setPeriod(QDate(today.year(), today.month(), 1), MonthLastDay(today));
}

void TfrmDaySale::RefreshRecord()
{
    ReportPages::refresh(this, ReportKind::DaySale, filters.filter(this));
}

void TfrmDaySale::PrintRecord()
{
    ReportPages::print(this, ReportKind::DaySale);
}

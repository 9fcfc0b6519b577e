/*
 * Builds the receivables ledger page: no viewing, the YsSum grid, and a period that starts as the
 * current month. Refreshing uses only the period and the common boxes, with no filters of its own,
 * and printing goes through the shared print routine.
 */
#include "yssum.h"

#include "clock.h"
#include "textutil.h"

TfrmYsSum::TfrmYsSum(QWidget *parent) : TfrmBaseQueryLeftManager(parent)
{
    setObjectName(QStringLiteral("frmYsSum"));
    setWindowTitle(QStringLiteral("应收客户账款总帐"));
    setModuleName(QStringLiteral("mmYsSum"));
    ReportPages::hideView(this);
    Reports::setUpGrid(DBGrid, ReportKind::YsSum);
    const QDate today = Clock::today();
    setPeriod(QDate(today.year(), today.month(), 1), MonthLastDay(today));
}

void TfrmYsSum::RefreshRecord()
{
    ReportPages::refresh(this, ReportKind::YsSum, ReportPages::periodFilter(this));
}

void TfrmYsSum::PrintRecord()
{
    ReportPages::print(this, ReportKind::YsSum);
}

/*
 * Builds the monthly sales page. It relabels the period edits and adds a month preset box whose
 * choice PeriodPresets turns into a period. It then sets up the period filters without typed text
 * and opens on the current month. Refresh and print go through ReportPages as
 * ReportKind::MonthSale.
 */
#include "monthsale.h"

#include "clock.h"
#include "periodpresets.h"
#include "textutil.h"

#include <QLabel>

TfrmMonthSale::TfrmMonthSale(QWidget *parent) : TfrmBaseQueryLeftManager(parent)
{
    setObjectName(QStringLiteral("frmMonthSale"));
    setWindowTitle(QStringLiteral("月度销售报表"));
    setModuleName(QStringLiteral("mmMonthSaleReport"));
    Label1->setText(QStringLiteral("起日 "));
    Label2->setText(QStringLiteral("止日 "));
    // endDate() is read when an item is picked, so 上月 and 下月 step from whatever period is showing
    // at that moment.
    cbbMonth =
        ReportPages::addPresetBox(this, "cbbMonth", PeriodPresets::monthItems(), [this](const QString &item) {
            return PeriodPresets::forMonthItem(item, endDate(), Clock::today());
        });
    // Every box takes its text from its lookup or its list only.
    filters = ReportPages::setUpPeriodPage(this, ReportKind::MonthSale, false);
    const QDate today = Clock::today();
    setPeriod(QDate(today.year(), today.month(), 1), MonthLastDay(today));
}

void TfrmMonthSale::RefreshRecord()
{
    ReportPages::refresh(this, ReportKind::MonthSale, filters.filter(this));
}

void TfrmMonthSale::PrintRecord()
{
    ReportPages::print(this, ReportKind::MonthSale);
}

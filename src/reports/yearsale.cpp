/*
 * Builds the year-end sales page. A 业务日期 box of year presets sets the dates from PeriodPresets
 * relative to today. The shared period filters are added with typing turned off. The period starts
 * as the whole current year, and refreshing hands the filters' ReportFilter to the shared refresh.
 */
#include "yearsale.h"

#include "clock.h"
#include "periodpresets.h"
#include "textutil.h"

#include <QLabel>

TfrmYearSale::TfrmYearSale(QWidget *parent) : TfrmBaseQueryLeftManager(parent)
{
    setObjectName(QStringLiteral("frmYearSale"));
    setWindowTitle(QStringLiteral("年终销售报表"));
    setModuleName(QStringLiteral("mmYearSaleReport"));
    Label1->setText(QStringLiteral("起日"));
    Label2->setText(QStringLiteral("止日"));
    cbbYear =
        ReportPages::addPresetBox(this, "cbbYear", PeriodPresets::yearItems(), [this](const QString &item) {
            return PeriodPresets::forYearItem(item, Clock::today());
        });
    // Every box takes its text from its lookup or its list only.
    filters = ReportPages::setUpPeriodPage(this, ReportKind::YearSale, false);
    const QDate today = Clock::today();
    setPeriod(QDate(today.year(), 1, 1), QDate(today.year(), 12, 31));
}

void TfrmYearSale::RefreshRecord()
{
    ReportPages::refresh(this, ReportKind::YearSale, filters.filter(this));
}

void TfrmYearSale::PrintRecord()
{
    ReportPages::print(this, ReportKind::YearSale);
}

#pragma once

#include "businessoverview.h"

#include <QDate>
#include <QWidget>

class QBarSet;
class QChartView;
class QLabel;
class QStackedWidget;
class QTableWidget;

// The home page's "经营概况": deliveries of the last twelve months, what
// customers owe by the age of their open notes and the ten who owe most. The
// figures are read again each time the page is shown; a click on a bar or a
// row opens the report page that lists what it sums, filtered to it.
class OverviewSheet : public QWidget {
    Q_OBJECT
public:
    explicit OverviewSheet(QWidget *parent = nullptr);

    // The menu items of the reports the figures open: an operator without
    // the right to all of them is not shown the page.
    static QStringList reportMenuItems();

    // Reads the figures for `today` (the clock's day when invalid) and shows
    // them; a refusal of the database is shown in place of the figures.
    void refresh(const QDate &today = QDate());

    const QList<BusinessOverview::Month> &months() const { return m_months; }
    const QList<BusinessOverview::AgeBand> &ageBands() const { return m_bands; }
    const QList<BusinessOverview::Debtor> &debtors() const { return m_debtors; }
    // The text shown instead of the figures when the database refused them.
    QString errorText() const;

    // What a click opens (also what the bars' and rows' clicks call).
    void openMonth(int index);
    void openAgeBand(int index);
    void openDebtor(int row);

    QBarSet *monthBars() const { return m_monthSet; }
    QBarSet *ageBars() const { return m_ageSet; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QDate m_today;
    QList<BusinessOverview::Month> m_months;
    QList<BusinessOverview::AgeBand> m_bands;
    QList<BusinessOverview::Debtor> m_debtors;

    QStackedWidget *m_monthStack = nullptr, *m_ageStack = nullptr, *m_debtorStack = nullptr;
    QChartView *m_monthView = nullptr, *m_ageView = nullptr;
    QBarSet *m_monthSet = nullptr, *m_ageSet = nullptr;
    QTableWidget *m_debtorGrid = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_monthTitle = nullptr;

    void showMonths();
    void showAgeBands();
    void showDebtors();
};

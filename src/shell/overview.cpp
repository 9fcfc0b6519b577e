/*
 * Shows a business overview sheet made of three parts: a bar chart of delivered amounts per month,
 * a bar chart of unpaid amounts per age band, and a table of the ten customers owing most. Each
 * part switches to a no-data label when it has nothing to show. refresh reads all three from
 * BusinessOverview against dm and is queued from every showEvent; the show functions only redraw
 * from the stored lists. A click on a bar or a debtor row opens the day-sale or receivable page
 * through the main window, provided its menu item is enabled, and then sets that page's filters
 * and period and refreshes it. Click handlers are queued and copy what they need, because opening
 * a page can show this sheet again and rebuild the lists.
 */
#include "overview.h"

#include "clock.h"
#include "daysale.h"
#include "main.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "ysgetcount.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTableWidget>
#include <QValueAxis>

namespace {

const QString NoData = QStringLiteral("暂无数据");

QLabel *noDataLabel(QWidget *parent)
{
    auto *label = new QLabel(NoData, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #808080; font-size: 16px;"));
    return label;
}

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
    return label;
}

// A bar chart of one series whose bars are clicked; the set is the caller's
// to fill.
QChartView *barChart(QBarSet *set, QWidget *parent)
{
    // Each chart gets its own series, chart and two axes; the series and the axes are added to the
    // chart before attachAxis links them.
    auto *series = new QBarSeries;
    series->append(set);
    auto *chart = new QChart;
    chart->addSeries(series);
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    auto *axisX = new QBarCategoryAxis(chart);
    auto *axisY = new QValueAxis(chart);
    // Whole numbers on the value axis.
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisX);
    series->attachAxis(axisY);
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

void setCategories(QChartView *view, const QStringList &categories, double top)
{
    QChart *chart = view->chart();
    const auto xs = chart->axes(Qt::Horizontal);
    // The axis is found by its type each time; a chart without a category axis simply gets no
    // categories.
    if (auto *axisX = xs.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis *>(xs.first())) {
        axisX->clear();
        axisX->append(categories);
    }
    const auto ys = chart->axes(Qt::Vertical);
    if (auto *axisY = ys.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(ys.first())) {
        // Leaves ten percent of headroom above the highest bar, then rounds to nice numbers: a top
        // of 1000 gives 0 to 1100 before rounding. A top of 0 or below gives 0 to 1, so the axis
        // never has an empty range.
        axisY->setRange(0, top > 0 ? top * 1.1 : 1);
        axisY->applyNiceNumbers();
    }
}

// A page of the report library opened (or brought forward) through the main
// window, when the operator may open its menu item.
template <typename Page> Page *openPage(const QString &menuItem)
{
    if (!frmMain)
        return nullptr;
    // A menu item that is not found does not block opening; only an item that exists and is
    // disabled stops it, with a message about missing rights.
    QAction *action = frmMain->menuItem(menuItem);
    if (action && !action->isEnabled()) {
        ShowInfo(QStringLiteral("对不起，您没有查看该应用的权限，请与管理员联系。"),
                 QStringLiteral("友情提示"));
        return nullptr;
    }
    // ShowMPIForm opens one page per class, so repeated clicks reuse the same page and set its
    // filters again.
    return frmMain->ShowMPIForm<Page>();
}

} // namespace

OverviewSheet::OverviewSheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetOverview"));
    auto *grid = new QGridLayout(this);
    grid->setSpacing(12);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("lblOverviewError"));
    m_error->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_error->setWordWrap(true);
    m_error->hide();
    // The error row spans both columns above the charts and stays hidden until a read fails.
    grid->addWidget(m_error, 0, 0, 1, 2);

    m_monthTitle = titleLabel(QStringLiteral("近12个月送货金额（已审核单据的应收金额）"), this);
    m_monthTitle->setObjectName(QStringLiteral("lblMonths"));
    grid->addWidget(m_monthTitle, 1, 0);
    m_monthSet = new QBarSet(QStringLiteral("送货金额"), this);
    m_monthSet->setColor(QColor(0x2f, 0x80, 0xd0));
    m_monthView = barChart(m_monthSet, this);
    m_monthView->setObjectName(QStringLiteral("chartMonths"));
    m_monthStack = new QStackedWidget(this);
    // Index 0 is the chart and index 1 the no-data label; the show functions choose between them.
    m_monthStack->addWidget(m_monthView);
    m_monthStack->addWidget(noDataLabel(this));
    grid->addWidget(m_monthStack, 2, 0);
    // Queued: the chart finishes handling the click before a page opens
    // (which may show this sheet again and rebuild the bars).
    connect(m_monthSet, &QBarSet::clicked, this, &OverviewSheet::openMonth, Qt::QueuedConnection);

    grid->addWidget(titleLabel(QStringLiteral("应收账龄（未收清的已审核单据）"), this), 1, 1);
    m_ageSet = new QBarSet(QStringLiteral("未收金额"), this);
    m_ageSet->setColor(QColor(0xe8, 0x8a, 0x1a));
    m_ageView = barChart(m_ageSet, this);
    m_ageView->setObjectName(QStringLiteral("chartAges"));
    m_ageStack = new QStackedWidget(this);
    m_ageStack->addWidget(m_ageView);
    m_ageStack->addWidget(noDataLabel(this));
    grid->addWidget(m_ageStack, 2, 1);
    connect(m_ageSet, &QBarSet::clicked, this, &OverviewSheet::openAgeBand, Qt::QueuedConnection);

    grid->addWidget(titleLabel(QStringLiteral("欠款最多的十位客户"), this), 3, 0, 1, 2);
    m_debtorGrid = new QTableWidget(0, 4, this);
    m_debtorGrid->setObjectName(QStringLiteral("gridDebtors"));
    m_debtorGrid->setHorizontalHeaderLabels({QStringLiteral("客户编号"), QStringLiteral("客户名称"),
                                             QStringLiteral("欠款金额"), QStringLiteral("单据数")});
    m_debtorGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_debtorGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_debtorGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_debtorGrid->verticalHeader()->hide();
    m_debtorGrid->verticalHeader()->setDefaultSectionSize(22);
    // All ten rows in sight without scrolling.
    m_debtorGrid->setMinimumHeight(m_debtorGrid->horizontalHeader()->sizeHint().height() + 10 * 22 + 4);
    m_debtorGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_debtorGrid->setCursor(Qt::PointingHandCursor);
    m_debtorStack = new QStackedWidget(this);
    m_debtorStack->addWidget(m_debtorGrid);
    m_debtorStack->addWidget(noDataLabel(this));
    grid->addWidget(m_debtorStack, 4, 0, 1, 2);
    // A click, or Enter on the row the keyboard chose.
    connect(
        m_debtorGrid, &QTableWidget::cellClicked, this, [this](int row, int) { openDebtor(row); },
        Qt::QueuedConnection);
    connect(
        m_debtorGrid, &QAbstractItemView::activated, this,
        [this](const QModelIndex &index) { openDebtor(index.row()); }, Qt::QueuedConnection);

    // Any extra height goes to the chart row; the table keeps its minimum height.
    grid->setRowStretch(2, 1);
}

// The two menu items whose pages the sheet opens; the same names are passed to openPage below.
QStringList OverviewSheet::reportMenuItems()
{
    return {QStringLiteral("mmDaySaleReport"), QStringLiteral("mmYs")};
}

void OverviewSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the event: the sheet may be shown from inside a click on it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Skips the refresh if the sheet was hidden again before the queued call ran.
            if (isVisible())
                refresh();
        },
        Qt::QueuedConnection);
}

QString OverviewSheet::errorText() const
{
    // A hidden label counts as no error, whatever text it holds.
    return m_error->isHidden() ? QString() : m_error->text();
}

void OverviewSheet::refresh(const QDate &today)
{
    // An invalid date, which is the default, means the clock's today; a valid date fixes the day
    // the figures are computed for.
    m_today = today.isValid() ? today : Clock::today();
    m_error->hide();
    m_error->clear();
    QString error;
    // Short-circuited: the first failing read stops the rest, and its message is the one shown. A
    // null dm fails with no message, which falls back to the no-open-account-set text.
    bool ok = dm && BusinessOverview::months(*dm, m_today, &m_months, &error) &&
              BusinessOverview::ageBands(*dm, m_today, &m_bands, &error) &&
              BusinessOverview::topDebtors(*dm, 10, &m_debtors, &error);
    if (!ok) {
        // All three lists are emptied on any failure, so no chart keeps figures from a read that
        // only partly succeeded.
        m_months.clear();
        m_bands.clear();
        m_debtors.clear();
        m_error->setText(QStringLiteral("经营概况读取失败：") +
                         (error.isEmpty() ? QStringLiteral("没有打开的账套。") : error));
        m_error->show();
    }
    // All three displays are redrawn in either case, so after a failure the old bars give way to
    // the no-data labels.
    showMonths();
    showAgeBands();
    showDebtors();
}

void OverviewSheet::showMonths()
{
    // Emptied before refilling, so bar indices match m_months indices; openMonth relies on this.
    m_monthSet->remove(0, m_monthSet->count());
    QStringList categories;
    double top = 0;
    bool any = false;
    for (const BusinessOverview::Month &m : std::as_const(m_months)) {
        // The months by number, short enough for a bar's width; the years
        // are in the title.
        categories << QStringLiteral("%1月").arg(m.first.month());
        m_monthSet->append(m.amount.toDouble());
        top = qMax(top, m.amount.toDouble());
        // A month counts as data only when it has notes; twelve months with no notes show the
        // no-data label even though the bars were built.
        any = any || m.notes > 0;
    }
    setCategories(m_monthView, categories, top);
    // The span appears in the title only when months were read; after a failure the title keeps
    // its previous text.
    if (!m_months.isEmpty())
        m_monthTitle->setText(QStringLiteral("近12个月送货金额（%1 至 %2，已审核单据的应收金额）")
                                  .arg(m_months.first().first.toString(QStringLiteral("yyyy年M月")),
                                       m_months.last().first.toString(QStringLiteral("yyyy年M月"))));
    m_monthStack->setCurrentIndex(any ? 0 : 1);
}

void OverviewSheet::showAgeBands()
{
    m_ageSet->remove(0, m_ageSet->count());
    QStringList categories;
    double top = 0;
    bool any = false;
    for (const BusinessOverview::AgeBand &b : std::as_const(m_bands)) {
        categories << b.caption;
        m_ageSet->append(b.owed.toDouble());
        top = qMax(top, b.owed.toDouble());
        any = any || b.notes > 0;
    }
    setCategories(m_ageView, categories, top);
    m_ageStack->setCurrentIndex(any ? 0 : 1);
}

void OverviewSheet::showDebtors()
{
    // Setting the row count first trims or extends the table, so rows left over from a longer
    // earlier list disappear.
    m_debtorGrid->setRowCount(int(m_debtors.size()));
    for (int r = 0; r < m_debtors.size(); ++r) {
        const BusinessOverview::Debtor &d = m_debtors.at(r);
        auto *owed = new QTableWidgetItem(d.owed.format(SysVar.MoneySet));
        owed->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *count = new QTableWidgetItem(QString::number(d.notes));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_debtorGrid->setItem(r, 0, new QTableWidgetItem(d.unitCode));
        m_debtorGrid->setItem(r, 1, new QTableWidgetItem(d.unitName));
        m_debtorGrid->setItem(r, 2, owed);
        m_debtorGrid->setItem(r, 3, count);
    }
    m_debtorStack->setCurrentIndex(m_debtors.isEmpty() ? 1 : 0);
}

void OverviewSheet::openMonth(int index)
{
    // Bars for months with no notes are ignored; the range check covers the list having been
    // reread between the click and this queued call.
    if (index < 0 || index >= m_months.size() || m_months.at(index).notes == 0)
        return;
    // The days of that month, as far as today.
    const QDate first = m_months.at(index).first;
    // The month's last day, cut off at m_today, so for the current month the page runs only up to
    // today.
    const QDate last = qMin(first.addMonths(1).addDays(-1), m_today);
    auto *page = openPage<TfrmDaySale>(QStringLiteral("mmDaySaleReport"));
    if (!page)
        return;
    // The figure counts confirmed notes only, so does the page.
    page->filters.unit.check->setChecked(false);
    page->filters.man.check->setChecked(false);
    page->filters.sh.check->setChecked(true);
    // If the text is not found, findText gives -1 and the box is left with no selection.
    page->filters.sh.box->setCurrentIndex(page->filters.sh.box->findText(QStringLiteral("已审核")));
    page->setPeriod(first, last);
    page->RefreshRecord();
}

void OverviewSheet::openAgeBand(int index)
{
    if (index < 0 || index >= m_bands.size() || m_bands.at(index).notes == 0)
        return;
    // A copy: opening the page may show this one again, which reads the
    // figures anew.
    const BusinessOverview::AgeBand band = m_bands.at(index);
    auto *page = openPage<TfrmYsGetCount>(QStringLiteral("mmYs"));
    if (!page)
        return;
    page->btnUnit->setChecked(false);
    page->btnMan->setChecked(false);
    // The band's from and to dates become the page's period, with btnUnit and btnMan unchecked.
    page->setPeriod(band.from, band.to);
    page->RefreshRecord();
}

void OverviewSheet::openDebtor(int row)
{
    if (row < 0 || row >= m_debtors.size())
        return;
    // Copied for the same reason as the age band: opening the page may trigger a refresh that
    // replaces m_debtors.
    const BusinessOverview::Debtor d = m_debtors.at(row);
    auto *page = openPage<TfrmYsGetCount>(QStringLiteral("mmYs"));
    if (!page)
        return;
    page->btnMan->setChecked(false);
    page->btnUnit->setChecked(true);
    page->cbbUnit->setEnabled(true);
    // The unit box is enabled and its edit text set to the code, a ')' and the name; the debtor's
    // firstOpen and lastOpen dates become the period.
    page->cbbUnit->setEditText(d.unitCode + QLatin1Char(')') + d.unitName);
    page->setPeriod(d.firstOpen, d.lastOpen);
    page->RefreshRecord();
}

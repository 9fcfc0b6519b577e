// The home page's business overview: its three figures checked against sums
// this test makes itself from the raw notes, the pages a click opens and what
// they list, the empty account set and the tab hidden without report rights.

#include "businessoverview.h"
#include "clock.h"
#include "daysale.h"
#include "dbgrid.h"
#include "demodata.h"
#include "main.h"
#include "menuitems.h"
#include "money.h"
#include "overview.h"
#include "prompter.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"
#include "ui.h"
#include "ysgetcount.h"

#include <QBarSet>
#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QDate Today(2025, 3, 15);

struct RawNote {
    QString code, unitCode;
    QDate date;
    bool sh = false;
    Money ys, geted;
    bool open() const { return sh && ys != geted; }
};

QList<RawNote> rawNotes()
{
    QList<RawNote> notes;
    QSqlQuery q(dm->ADOCon());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT BillCode, UnitCode, dDate, IsSH, YsMoney, GetedMoney FROM SXCH")))
        qFatal("%s", qPrintable(q.lastError().text()));
    while (q.next())
        notes << RawNote{
            q.value(0).toString(), q.value(1).toString().trimmed(), SqlDialect::toDateTime(q.value(2)).date(),
            q.value(3).toBool(),   Money::fromVariant(q.value(4)),  Money::fromVariant(q.value(5))};
    return notes;
}

int ageBandOf(const QDate &date)
{
    const qint64 age = date.daysTo(Today);
    return age <= 30 ? 0 : age <= 60 ? 1 : age <= 90 ? 2 : 3;
}

Money gridSum(::DBGrid *grid, const QString &field)
{
    grid->fetchAllRows();
    const int col = grid->columnIndex(field);
    Money sum;
    for (int r = 0; r < grid->rowCount(); ++r)
        sum += Money::fromVariant(grid->cellValue(r, col));
    return sum;
}

} // namespace

class TestOverview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void figuresEqualIndependentSums();
    void figuresReadTheirIndexesAlone();
    void clicksOpenTheReportFilteredToIt();
    void emptyAccountSetShowsNoData();
    void hiddenWithoutReportRights();

private:
    std::unique_ptr<Clock::Override> m_clock;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TestHome> m_home;
    void seed(int notes);
};

void TestOverview::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    RegisterProgramMenuItems();
}

void TestOverview::init()
{
    m_clock = std::make_unique<Clock::Override>(QDateTime(Today, QTime(17, 0)));
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    SysVar.UserCode = QStringLiteral("admin");
    SysVar.FirstRun = 1;
    SysVar.MoneySet = QStringLiteral("0.00");
}

void TestOverview::cleanup()
{
    m_home.reset();
    m_prompter.reset();
    m_clock.reset();
}

void TestOverview::seed(int notes)
{
    QString error;
    QVERIFY2(DemoData::seed(*dm, notes, &error), qPrintable(error));
}

void TestOverview::figuresEqualIndependentSums()
{
    seed(600);
    const QList<RawNote> notes = rawNotes();

    QList<BusinessOverview::Month> months;
    QList<BusinessOverview::AgeBand> bands;
    QList<BusinessOverview::Debtor> debtors;
    QString error;
    QVERIFY2(BusinessOverview::months(*dm, Today, &months, &error), qPrintable(error));
    QVERIFY2(BusinessOverview::ageBands(*dm, Today, &bands, &error), qPrintable(error));
    QVERIFY2(BusinessOverview::topDebtors(*dm, 10, &debtors, &error), qPrintable(error));

    // Twelve months ending with this one, each the confirmed notes' amounts due.
    QCOMPARE(months.size(), 12);
    QCOMPARE(months.first().first, QDate(2024, 4, 1));
    QCOMPARE(months.last().first, QDate(2025, 3, 1));
    for (const BusinessOverview::Month &m : std::as_const(months)) {
        Money amount;
        int count = 0;
        for (const RawNote &n : notes)
            if (n.sh && n.date >= m.first && n.date < m.first.addMonths(1) && n.date <= Today) {
                amount += n.ys;
                ++count;
            }
        QCOMPARE(m.amount, amount);
        QCOMPARE(m.notes, count);
    }
    QVERIFY2(std::any_of(months.cbegin(), months.cend(), [](const auto &m) { return m.notes > 0; }),
             "the demonstration data has notes in the last twelve months");

    // Four age bands of the open confirmed notes.
    QCOMPARE(bands.size(), 4);
    QStringList captions;
    for (const auto &b : std::as_const(bands))
        captions << b.caption;
    QCOMPARE(captions, (QStringList{"0-30天", "31-60天", "61-90天", "90天以上"}));
    Money totalOpen;
    for (int i = 0; i < 4; ++i) {
        Money owed;
        int count = 0;
        for (const RawNote &n : notes)
            if (n.open() && ageBandOf(n.date) == i) {
                owed += n.ys - n.geted;
                ++count;
            }
        QCOMPARE(bands.at(i).owed, owed);
        QCOMPARE(bands.at(i).notes, count);
        totalOpen += owed;
    }
    QVERIFY(!totalOpen.isZero());
    QCOMPARE(bands.at(1).from, QDate(2025, 1, 14));
    QCOMPARE(bands.at(1).to, QDate(2025, 2, 12));

    // The ten customers owing most, largest first.
    QMap<QString, Money> owedBy;
    for (const RawNote &n : notes)
        if (n.open())
            owedBy[n.unitCode] += n.ys - n.geted;
    QList<std::pair<Money, QString>> ranked;
    for (auto it = owedBy.cbegin(); it != owedBy.cend(); ++it)
        if (it.value() > Money())
            ranked << std::pair{it.value(), it.key()};
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QCOMPARE(debtors.size(), int(qMin<qsizetype>(10, ranked.size())));
    QVERIFY(debtors.size() >= 2);
    for (int i = 0; i < debtors.size(); ++i) {
        QCOMPARE(debtors.at(i).unitCode, ranked.at(i).second);
        QCOMPARE(debtors.at(i).owed, ranked.at(i).first);
    }
}

// Each figure reads an index that holds every column it needs instead of
// the notes themselves: on a large account set that is the difference
// between a few milliseconds and a second. The open notes' index serves only
// queries whose condition is written as the index's own, so a change of
// either shows here.
void TestOverview::figuresReadTheirIndexesAlone()
{
    seed(200);
    const bool server = TestBackend::isPostgres();
    // On a table this small the server rightly prefers the plain date
    // index for the months; which index a partial one is, is not a question
    // of size.
    struct Case {
        const char *figure;
        BusinessOverview::Query query;
        const char *index;
        bool onServer;
    };
    const Case cases[] = {
        {"months", BusinessOverview::monthsQuery(dm->dialect(), Today), "ix_SXCH_dDate_IsSH_YsMoney", false},
        {"age bands", BusinessOverview::ageBandsQuery(Today), "ix_SXCH_open", true},
        {"debtors", BusinessOverview::topDebtorsQuery(10), "ix_SXCH_open", true},
    };
    QSqlQuery q(dm->ADOCon());
    // The server reads a table of a few hundred rows whole: plans with
    // indexes only, as on a large set, and with the statistics and
    // visibility its own maintenance would have made by then.
    if (server) {
        QVERIFY2(q.exec(QStringLiteral("VACUUM ANALYZE SXCH")), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("SET enable_seqscan = off")));
    }
    for (const Case &c : cases) {
        if (server && !c.onServer)
            continue;
        if (server) {
            // The server prepares no EXPLAIN: the values go into the text.
            QString sql = c.query.sql;
            for (auto it = c.query.params.cbegin(); it != c.query.params.cend(); ++it)
                sql.replace(it.key(), it.value().typeId() == QMetaType::QString
                                          ? QLatin1Char('\'') + it.value().toString() + QLatin1Char('\'')
                                          : it.value().toString());
            QVERIFY2(q.exec(QStringLiteral("EXPLAIN ") + sql), qPrintable(q.lastError().text()));
        } else {
            QVERIFY2(q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + c.query.sql),
                     qPrintable(q.lastError().text()));
            for (auto it = c.query.params.cbegin(); it != c.query.params.cend(); ++it)
                q.bindValue(it.key(), it.value());
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QStringList plan;
        while (q.next())
            plan << q.value(server ? 0 : 3).toString();
        const QString text = plan.join(QLatin1Char('\n'));
        // The server may still visit the table for rows not yet marked
        // visible to all; SQLite must say the index suffices.
        const QString expected = server ? QString::fromLatin1(c.index).toLower()
                                        : QStringLiteral("COVERING INDEX ") + QLatin1String(c.index);
        QVERIFY2(text.contains(expected), qPrintable(QLatin1String(c.figure) + QStringLiteral(": ") + text));
    }
    if (server)
        QVERIFY(q.exec(QStringLiteral("SET enable_seqscan = on")));
}

// A month's bar opens the daily report of that month; an age band and a
// debtor open the open-notes statement, whose rows then add up to the figure.
void TestOverview::clicksOpenTheReportFilteredToIt()
{
    seed(600);
    TfrmMain w;
    w.show();
    auto *home = w.ShowMPIForm<TfrmUI>();
    home->PageControl->setCurrentWidget(home->overview());
    OverviewSheet *sheet = home->overview();
    QVERIFY(sheet->isVisible());
    sheet->refresh(Today);
    QVERIFY2(sheet->errorText().isEmpty(), qPrintable(sheet->errorText()));
    QCOMPARE(sheet->monthBars()->count(), 12);
    QCOMPARE(sheet->ageBars()->count(), 4);

    Q_EMIT sheet->monthBars()->clicked(11);
    QCoreApplication::processEvents(); // clicks are handled after the chart's event
    auto *day = qobject_cast<TfrmDaySale *>(w.pageOf(QStringLiteral("TfrmDaySale")));
    QVERIFY(day);
    QCOMPARE(day->beginDate(), QDate(2025, 3, 1));
    QCOMPARE(day->endDate(), Today);
    QCOMPARE(gridSum(day->DBGrid, QStringLiteral("应收总金额")), sheet->months().last().amount);

    for (int band = 0; band < 4; ++band) {
        Q_EMIT sheet->ageBars()->clicked(band);
        QCoreApplication::processEvents(); // clicks are handled after the chart's event
        auto *ys = qobject_cast<TfrmYsGetCount *>(w.pageOf(QStringLiteral("TfrmYsGetCount")));
        QVERIFY(ys);
        QVERIFY(!ys->btnUnit->isChecked());
        QCOMPARE(gridSum(ys->DBGrid, QStringLiteral("NoGet")), sheet->ageBands().at(band).owed);
        QCOMPARE(ys->DBGrid->rowCount(), sheet->ageBands().at(band).notes);
    }

    auto *grid = sheet->findChild<QTableWidget *>(QStringLiteral("gridDebtors"));
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), int(sheet->debtors().size()));
    const BusinessOverview::Debtor first = sheet->debtors().first();
    QCOMPARE(grid->item(0, 0)->text(), first.unitCode);
    QCOMPARE(grid->item(0, 2)->text(), first.owed.format(QStringLiteral("0.00")));
    Q_EMIT grid->cellClicked(0, 1);
    QCoreApplication::processEvents(); // clicks are handled after the chart's event
    auto *ys = qobject_cast<TfrmYsGetCount *>(w.pageOf(QStringLiteral("TfrmYsGetCount")));
    QVERIFY(ys->btnUnit->isChecked());
    QVERIFY(ys->cbbUnit->currentText().startsWith(first.unitCode + QLatin1Char(')')));
    QCOMPARE(gridSum(ys->DBGrid, QStringLiteral("NoGet")), first.owed);
    QCOMPARE(ys->DBGrid->rowCount(), first.notes);
    QVERIFY2(m_prompter->entries.isEmpty(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
}

void TestOverview::emptyAccountSetShowsNoData()
{
    OverviewSheet sheet;
    sheet.refresh(Today);
    QVERIFY(sheet.errorText().isEmpty());
    QCOMPARE(sheet.months().size(), 12);
    const auto stacks = sheet.findChildren<QStackedWidget *>();
    QCOMPARE(stacks.size(), 3);
    for (QStackedWidget *stack : stacks) {
        auto *label = qobject_cast<QLabel *>(stack->currentWidget());
        QVERIFY2(label, "an empty figure shows its text instead of a chart");
        QCOMPARE(label->text(), QStringLiteral("暂无数据"));
    }
    // A click on an empty figure's bar opens nothing.
    TfrmMain w;
    Q_EMIT sheet.ageBars()->clicked(0);
    QCoreApplication::processEvents(); // clicks are handled after the chart's event
    QVERIFY(!w.pageOf(QStringLiteral("TfrmYsGetCount")));
}

void TestOverview::hiddenWithoutReportRights()
{
    TfrmMain w;
    auto *home = w.ShowMPIForm<TfrmUI>();
    QTabWidget *tabs = home->PageControl;
    const int at = tabs->indexOf(home->overview());
    QCOMPARE(tabs->tabText(at), QStringLiteral("经营概况"));
    QVERIFY(tabs->isTabVisible(at));

    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.prepare(
        QStringLiteral("UPDATE ZlUserModule SET CanPop=0 WHERE UserCode='admin' AND ModuleEnName=:item")));
    q.bindValue(QStringLiteral(":item"), QStringLiteral("mmYs"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(q.numRowsAffected() > 0);
    home->updateOverviewRight();
    QVERIFY(!tabs->isTabVisible(at));
    QCOMPARE(tabs->currentIndex(), 1);
}

QTEST_MAIN(TestOverview)
#include "tst_overview.moc"

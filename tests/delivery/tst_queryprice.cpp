/*
 * Tests the price history lookup for goods S00001 and customer K00001. init stores five notes and
 * their lines, OpenPriceHistory fills dm->dsQryQueryPrice for the pinned clock's month, and
 * TfrmQueryPrice shows that data set in DBGridEh1. The form lets the period be changed with dt1,
 * dt2 and btnQuery and hands the chosen price back in FstrPrice. history() turns the data set into
 * sorted bill|price strings, so results compare independently of grid order. The prompter's log
 * must stay empty except where a prompt is expected.
 */
#include "clock.h"
#include "lookupfixture.h"
#include "money.h"
#include "queryprice.h"

#include <QDateEdit>
#include <QPushButton>

using namespace LookupTest;

namespace {
// "bill|price" of every row of the price set, sorted.
QStringList history()
{
    // A closed data set gives an empty list rather than an error.
    DataSet *ds = dm->dsQryQueryPrice;
    QStringList out;
    if (!ds->isOpen())
        return out;
    const int n = ds->recordCount();
    for (int r = 0; r < n; ++r)
        out << ds->value(r, "单据编号").toString() + "|" +
                   Money::fromVariant(ds->value(r, "单价")).format("0.00");
    std::sort(out.begin(), out.end());
    return out;
}

QDateTime at(const QString &day)
{
    // Noon of the given day, so the pinned clock sits well inside that day.
    return QDateTime(QDate::fromString(day, "yyyy-MM-dd"), QTime(12, 0));
}

// The customer's notes fall at both ends of March, on the last day of February and on the first of
// April.
const QString March1 = "No.20260303-00001";
const QString March31 = "No.20260331-00001";
const QString February = "No.20260228-00001";
const QString April = "No.20260401-00001";
} // namespace

class TestQueryPrice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { MVSALE_REQUIRE_BACKEND(); }
    void init();
    void cleanup();

    void currentMonth_data();
    void currentMonth();
    void widenPeriod_data();
    void widenPeriod();
    void queryWithoutEarlierOpen();
    void takePrice_data();
    void takePrice();
    void nothingToTake();
    void titleClickSort_data();
    void titleClickSort();

private:
    LookupFixture m_fx;
    ScriptedPrompter &p() { return *m_fx.prompter; }
};

void TestQueryPrice::init()
{
    QVERIFY(m_fx.start());
    const QString note =
        "INSERT INTO SXCH (BillCode, dDate, UnitCode, TheUnit, SXMan, IsSH) VALUES (?, ?, ?, ?, ?, ?)";
    // The March 31 and April notes are unconfirmed, and results still include them, so
    // confirmation does not filter prices.
    exec(note, {March1, "2026-03-03 00:00:00", "K00001", "华东五金", "张三", true});
    exec(note, {March31, "2026-03-31 00:00:00", "K00001", "华东五金", "李四", false});
    // A March note for another customer that never appears in any result.
    exec(note, {"No.20260301-00002", "2026-03-01 00:00:00", "K00002", "别家", "张三", true});
    exec(note, {February, "2026-02-28 00:00:00", "K00001", "华东五金", "张三", true});
    exec(note, {April, "2026-04-01 00:00:00", "K00001", "华东五金", "张三", false});
    const QString line =
        "INSERT INTO SXCH_2 (BillCode, SH, SpCode, SpName, SpQty, SpPrice) VALUES (?, ?, ?, ?, 1, ?)";
    // The same goods twice on one note, and another goods between them.
    exec(line, {March1, 1, "S00001", "扳手", 12.5});
    exec(line, {March1, 2, "S00002", "螺丝钉", 7});
    exec(line, {March1, 3, "S00001", "扳手", 13});
    exec(line, {March31, 1, "S00001", "扳手", 0.05});
    exec(line, {"No.20260301-00002", 1, "S00001", "扳手", 99});
    exec(line, {February, 1, "S00001", "扳手", 11});
    exec(line, {April, 1, "S00001", "扳手", 20});
}

void TestQueryPrice::cleanup()
{
    dm->dsQryQueryPrice->close();
    m_fx.stop();
}

void TestQueryPrice::currentMonth_data()
{
    QTest::addColumn<QString>("today");
    QTest::addColumn<QStringList>("rows");
    // A mid-month day covers March 1 to 31. The end day is included, and the other customer's 99
    // is absent.
    QTest::newRow("two lines of one note, last day of the month included")
        << "2026-03-15" << QStringList{March1 + "|12.50", March1 + "|13.00", March31 + "|0.05"};
    QTest::newRow("first day of the month")
        << "2026-03-01" << QStringList{March1 + "|12.50", March1 + "|13.00", March31 + "|0.05"};
    // The last day of February still selects February only.
    QTest::newRow("last day of the month") << "2026-02-28" << QStringList{February + "|11.00"};
    QTest::newRow("new month without notes") << "2026-05-02" << QStringList{};
}

void TestQueryPrice::currentMonth()
{
    QFETCH(QString, today);
    QFETCH(QStringList, rows);
    Clock::Override clock(at(today));
    QString error;
    QVERIFY2(OpenPriceHistory("S00001", "K00001", &error), qPrintable(error));
    QCOMPARE(history(), rows);
    // The dialog starts on the same month.
    TfrmQueryPrice d;
    QCOMPARE(d.windowTitle(), QStringLiteral("近期价格比较"));
    const QDate day = QDate::fromString(today, "yyyy-MM-dd");
    // The dialog's period runs from the first to the last day of today's month.
    QCOMPARE(d.dt1->date(), QDate(day.year(), day.month(), 1));
    QCOMPARE(d.dt2->date(), QDate(day.year(), day.month(), day.daysInMonth()));
    QVERIFY(d.FstrPrice.isEmpty());
    QCOMPARE(d.DBGridEh1->rowCount(), rows.size());
}

void TestQueryPrice::widenPeriod_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("rows");
    // Widening from February to May picks up all five of the customer's notes.
    QTest::newRow("back to February") << "2026-02-01"
                                      << "2026-05-31"
                                      << QStringList{February + "|11.00", March1 + "|12.50",
                                                     March1 + "|13.00", March31 + "|0.05", April + "|20.00"};
    QTest::newRow("both ends are whole days")
        << "2026-02-28"
        << "2026-03-03" << QStringList{February + "|11.00", March1 + "|12.50", March1 + "|13.00"};
    QTest::newRow("one day") << "2026-03-31"
                             << "2026-03-31" << QStringList{March31 + "|0.05"};
    QTest::newRow("between notes") << "2026-03-04"
                                   << "2026-03-30" << QStringList{};
}

void TestQueryPrice::widenPeriod()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, rows);
    Clock::Override clock(at("2026-05-02"));
    QString error;
    QVERIFY2(OpenPriceHistory("S00001", "K00001", &error), qPrintable(error));
    TfrmQueryPrice d;
    d.setGoodsAndCustomer("S00001", "K00001");
    // Setting goods and customer alone does not query, so the grid shows its empty text.
    QVERIFY(d.DBGridEh1->isShowingEmptyText());
    d.dt1->setDate(QDate::fromString(from, "yyyy-MM-dd"));
    d.dt2->setDate(QDate::fromString(to, "yyyy-MM-dd"));
    d.btnQuery->click();
    QCOMPARE(history(), rows);
    QCOMPARE(d.DBGridEh1->rowCount(), rows.size());
    // Querying again starts from the same base: conditions never pile up.
    d.btnQuery->click();
    QCOMPARE(history(), rows);
    // The query text holds a single WHERE after two queries, so each query rebuilds from the base
    // SQL.
    QCOMPARE(dm->dsQryQueryPrice->sql().count("WHERE", Qt::CaseInsensitive), 1);
    QVERIFY(p().entries.isEmpty());
}

void TestQueryPrice::queryWithoutEarlierOpen()
{
    Clock::Override clock(at("2026-03-10"));
    // Without OpenPriceHistory the data set has no SQL, and btnQuery must build it from goods,
    // customer and the default month.
    QVERIFY(dm->dsQryQueryPrice->sql().isEmpty());
    TfrmQueryPrice d;
    d.setGoodsAndCustomer("S00001", "K00001");
    d.btnQuery->click();
    QCOMPARE(history(), (QStringList{March1 + "|12.50", March1 + "|13.00", March31 + "|0.05"}));
    QVERIFY(p().entries.isEmpty());
}

void TestQueryPrice::takePrice_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QString>("taken");
    // The taken price drops trailing zeros: 12.50 gives 12.5 and 13.00 gives 13.
    QTest::newRow("trailing zero dropped") << "12.50" << false << "12.5";
    QTest::newRow("whole number") << "13.00" << true << "13";
    QTest::newRow("small fraction") << "0.05" << false << "0.05";
}

void TestQueryPrice::takePrice()
{
    QFETCH(QString, price);
    QFETCH(bool, doubleClick);
    QFETCH(QString, taken);
    Clock::Override clock(at("2026-03-10"));
    QString error;
    QVERIFY(OpenPriceHistory("S00001", "K00001", &error));
    TfrmQueryPrice d;
    d.setGoodsAndCustomer("S00001", "K00001");
    // Runs once the dialog is shown modally. It selects the last row with the wanted price and
    // takes it by button or double click, after which the dialog is hidden.
    whenModal([&](QWidget *) {
        DBGrid *g = d.DBGridEh1;
        int found = -1;
        for (int r = 0; r < g->rowCount(); ++r)
            if (Money::fromVariant(g->cellValue(r, g->columnIndex("单价"))) == Money::parse(price))
                found = r;
        QVERIFY(found >= 0);
        g->setCurrentSourceRow(g->sourceRow(found));
        if (doubleClick)
            LookupTest::doubleClick(g->view()->viewport(), cellCenter(g, found));
        else
            d.btnSelect->click();
        QVERIFY(!d.isVisible());
    });
    d.exec();
    QCOMPARE(d.FstrPrice, taken);
    // Taking a price closes the data set.
    QVERIFY(!dm->dsQryQueryPrice->isOpen());
    QVERIFY(p().entries.isEmpty());
}

void TestQueryPrice::nothingToTake()
{
    Clock::Override clock(at("2026-05-02"));
    QString error;
    QVERIFY(OpenPriceHistory("S00001", "K00001", &error));
    TfrmQueryPrice d;
    whenModal([&](QWidget *) {
        d.btnSelect->click();
        // With no rows, selecting only shows a notice and leaves the dialog open, so the callback
        // closes it.
        QCOMPARE(p().log(), QStringList{"友情提示|没有数据可选择。"});
        QVERIFY(d.isVisible());
        d.close();
    });
    d.exec();
    QCOMPARE(d.FstrPrice, QString());
}

void TestQueryPrice::titleClickSort_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("firstClick");
    // The period is February 1 to March 31, giving four rows. The first click sorts text columns Z
    // to A and date and price columns rising, and a second click reverses the order.
    QTest::newRow("bill number: text, Z to A first")
        << "单据编号" << QStringList{March31, March1, March1, February};
    QTest::newRow("date: rising first") << "业务日期" << QStringList{February, March1, March1, March31};
    // Rising by price: 0.05, 11, 12.50, 13.
    QTest::newRow("price: rising first") << "单价" << QStringList{March31, February, March1, March1};
}

void TestQueryPrice::titleClickSort()
{
    QFETCH(QString, field);
    QFETCH(QStringList, firstClick);
    Clock::Override clock(at("2026-03-10"));
    QString error;
    QVERIFY(OpenPriceHistory("S00001", "K00001", &error));
    TfrmQueryPrice d;
    d.setGoodsAndCustomer("S00001", "K00001");
    d.dt1->setDate(QDate(2026, 2, 1));
    d.btnQuery->click();
    d.show();
    clickTitle(d.DBGridEh1, field);
    QCOMPARE(shownColumn(d.DBGridEh1, "单据编号"), firstClick);
    clickTitle(d.DBGridEh1, field);
    QStringList reversed = firstClick;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(shownColumn(d.DBGridEh1, "单据编号"), reversed);
}

QTEST_MAIN(TestQueryPrice)
#include "tst_queryprice.moc"

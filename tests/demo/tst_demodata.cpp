/*
 * Seeds a fresh test data set once with a fixed clock and a fixed note count, then checks the demo
 * data generator against the stored tables: row counts, note totals against their lines, rounding,
 * flags, per-day numbering, copied customer and goods fields, named lists, bar codes, the category
 * tree and master codes. initTestCase must run first because it connects the shared `dm`
 * connection that the helper queries use. Several tests briefly swap that connection to a new
 * TestHome and reconnect `m_home` at the end. The last test drives the executable with
 * `--seed-demo`.
 */
#include "clock.h"
#include "demodata.h"
#include "money.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Note count for the main seed; later tests reuse it to seed again and to size thresholds, e.g.
// fewer than 30 drafts and more than 150 settled notes.
constexpr int Notes = 300;

// A leap day before noon: the notes of "today" must not lie in the future,
// and 24 months back from 29 February is a day that exists.
const QDateTime Now(QDate(2024, 2, 29), QTime(11, 45, 30));

// Runs a statement on the current `dm` connection. Any failure stops the whole test process
// through qFatal, so callers never see a failed query.
QSqlQuery run(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

// Returns the first column of the first row as a 64-bit integer, or -1 when the query yields no
// row.
qint64 count(const QString &sql)
{
    QSqlQuery q = run(sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}

Money money(const QVariant &v)
{
    return Money::fromVariant(v);
}

// The boolean literal depends on the SQL dialect, so every flag comparison in a WHERE clause is
// built through this helper.
QString boolSql(bool v)
{
    return dm->dialect().boolLiteral(v);
}

// Quantity × price, formed exactly and rounded once, half away from zero.
Money exactProduct(const Money &qty, const Money &price, int decimals)
{
    // Each Money unit is 1e-4, so the raw product is in 1e-8. For example, quantity 1.5 (15000) ×
    // price 2.3333 (23333) gives 349995000.
    const __int128 product = __int128(qty.units()) * price.units(); // 1e-8
    // `step` is 10^(8 - decimals): with 2 decimals it is 1000000, the size of one unit of the
    // wanted precision in 1e-8.
    __int128 step = 1;
    for (int i = 0; i < 8 - decimals; ++i)
        step *= 10;
    // Rounds the magnitude and restores the sign afterwards, so -x rounds to the negative of
    // round(x), which gives half away from zero.
    const bool negative = product < 0;
    const __int128 magnitude = negative ? -product : product;
    __int128 q = magnitude / step;
    // Rounds up when the remainder is at least half a step. In the example, 349995000 / 1000000 =
    // 349 with remainder 995000, which doubled is at least 1000000, so the result is 350.
    if ((magnitude % step) * 2 >= step)
        ++q;
    // Scales back from the chosen precision to 1e-4 units. In the example, 350 × 100 = 35000,
    // which is 3.5000.
    qint64 scale = 1;
    for (int i = 0; i < 4 - decimals; ++i)
        scale *= 10;
    return Money::fromUnits(qint64(negative ? -q : q) * scale);
}

// Checks the EAN-13 form: exactly 13 digits, with the first twelve weighted 1,3,1,3… from the
// left. The code is valid when that weighted sum plus the last digit is a multiple of ten.
bool validEan13(const QString &code)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{13}$"));
    if (!digits.match(code).hasMatch())
        return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += code.at(i).digitValue() * (i % 2 ? 3 : 1);
    return (sum + code.at(12).digitValue()) % 10 == 0;
}

// Every row of the note and master tables, in key order.
QByteArray digestOfSet()
{
    // Hashes every column value of every row in a fixed order. Fields end with 0x1f and rows with
    // a newline, so moving a value between neighbouring fields changes the digest.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QStringList queries{
        QStringLiteral("SELECT * FROM SXCH ORDER BY BillCode"),
        QStringLiteral(
            "SELECT BillCode, SH, SpCode, SpName, SpKg, SpDW, SpQty, SpPrice, SpMoney, SpNote FROM SXCH_2 "
            "ORDER BY BillCode, SH"),
        QStringLiteral("SELECT * FROM ZlSpInfo ORDER BY SpCode"),
        QStringLiteral("SELECT * FROM ZlCustom ORDER BY CusCode"),
        QStringLiteral("SELECT * FROM ZlEmployee ORDER BY EmpCode"),
        QStringLiteral("SELECT ParentID, ClsName FROM ZlSpClass ORDER BY MainID"),
    };
    // The ORDER BY in each query makes the digest independent of the order in which rows were
    // inserted.
    for (const QString &sql : queries) {
        QSqlQuery q = run(sql);
        while (q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                hash.addData(q.value(i).toString().toUtf8() + '\x1f');
            hash.addData("\n");
        }
    }
    return hash.result();
}

} // namespace

// Test cases run in declaration order and share the single seed made in initTestCase.
// refusesWhenNotesExist therefore relies on the notes already stored.
class TestDemoData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void summaryMatchesTables();
    void noteTotalsAreTheSumsOfTheirLines();
    void lineAmountsAreQuantityTimesPriceRounded();
    void amountDueSettledAndInvoiceFlags();
    void notesAreAMixOfStates();
    void noteNumbersRunPerDayWithoutGaps();
    void notesCopyTheirCustomerAndGoods();
    void namedListsHoldTheValuesUsed();
    void barCodesAreUniqueValidEan13();
    void categoryTreeHasThreeLevels();
    void masterCodesStatesAndQuickCodes();
    void refusesWhenNotesExist();
    void seedsASetWithMasterDataButNoNotes();
    void sameNumberGivesTheSameData();
    void bulkLoadRestoresTheIndexes();
    void commandLine();

private:
    // Keeps the clock fixed at `Now` for the whole run; cleanupTestCase releases it only after the
    // home is gone.
    std::unique_ptr<Clock::Override> m_clock;
    // Owns the data set seeded in initTestCase. Tests that seed other sets disconnect it first and
    // reconnect it when they are done.
    std::unique_ptr<TestHome> m_home;
    // Counts and totals reported by the main seed, compared against the tables by
    // summaryMatchesTables.
    DemoData::Summary m_summary;
};

void TestDemoData::initTestCase()
{
    // Checks that a database backend is available before anything else runs.
    MVSALE_REQUIRE_BACKEND();
    m_clock = std::make_unique<Clock::Override>(Now);
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    QString error;
    // Seeds the main set once; every read-only test below inspects this data.
    QVERIFY2(DemoData::seed(*dm, Notes, &error, &m_summary), qPrintable(error));
}

void TestDemoData::cleanupTestCase()
{
    // Releases the home before the clock override, reversing the order in which initTestCase
    // created them.
    m_home.reset();
    m_clock.reset();
}

void TestDemoData::summaryMatchesTables()
{
    QCOMPARE(m_summary.notes, Notes);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH")), qint64(Notes));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH_2")), qint64(m_summary.lines));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlSpInfo")), qint64(m_summary.goods));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlCustom")), qint64(m_summary.customers));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlEmployee")), qint64(m_summary.employees));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlSpClass")), qint64(m_summary.categories));
    // The goods count may vary within 180–220, while customers and employees are exact.
    QVERIFY2(m_summary.goods >= 180 && m_summary.goods <= 220, qPrintable(QString::number(m_summary.goods)));
    QCOMPARE(m_summary.customers, 80);
    QCOMPARE(m_summary.employees, 10);

    QSqlQuery q = run(QStringLiteral("SELECT SUM(BillMoney), SUM(YsMoney), SUM(GetedMoney) FROM SXCH"));
    QVERIFY(q.next());
    QCOMPARE(money(q.value(0)), m_summary.billMoney);
    QCOMPARE(money(q.value(1)), m_summary.receivable);
    QCOMPARE(money(q.value(2)), m_summary.received);
}

void TestDemoData::noteTotalsAreTheSumsOfTheirLines()
{
    // LEFT JOIN keeps notes without lines, so COUNT(b.BillCode) would be 0 for them and fail the
    // 1..30 line check.
    QSqlQuery q = run(QStringLiteral(
        "SELECT a.BillCode, a.BillQty, a.BillMoney, COUNT(b.BillCode), SUM(b.SpQty), SUM(b.SpMoney), "
        "MIN(b.SH), "
        "MAX(b.SH), COUNT(DISTINCT b.SH), COUNT(DISTINCT b.SpCode) FROM SXCH a LEFT JOIN SXCH_2 b "
        "ON a.BillCode=b.BillCode GROUP BY a.BillCode, a.BillQty, a.BillMoney"));
    int notes = 0;
    while (q.next()) {
        ++notes;
        const QString code = q.value(0).toString();
        const int lines = q.value(3).toInt();
        QVERIFY2(lines >= 1 && lines <= 30, qPrintable(code));
        QCOMPARE(money(q.value(4)), money(q.value(1)));
        QCOMPARE(money(q.value(5)), money(q.value(2)));
        // SH runs 1..n and no goods item appears twice on a note.
        QCOMPARE(q.value(6).toInt(), 1);
        QCOMPARE(q.value(7).toInt(), lines);
        QCOMPARE(q.value(8).toInt(), lines);
        QCOMPARE(q.value(9).toInt(), lines);
    }
    QCOMPARE(notes, Notes);
    // Finds orphan lines whose BillCode has no note.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH_2 b LEFT JOIN SXCH a ON a.BillCode=b.BillCode "
                                  "WHERE a.BillCode IS NULL")),
             qint64(0));
    // Both short and long notes occur.
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT BillCode FROM SXCH_2 GROUP BY BillCode "
                                 "HAVING COUNT(*) >= 20) t")) > 0);
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT BillCode FROM SXCH_2 GROUP BY BillCode "
                                 "HAVING COUNT(*) <= 3) t")) > 0);
}

void TestDemoData::lineAmountsAreQuantityTimesPriceRounded()
{
    // The pattern in SysVar.PriceSet sets how many decimals line amounts are rounded to before the
    // exact comparison.
    const int decimals = Money::decimalsOfPattern(SysVar.PriceSet);
    QSqlQuery q = run(QStringLiteral("SELECT BillCode, SH, SpQty, SpPrice, SpMoney FROM SXCH_2"));
    int fractionalQty = 0;
    while (q.next()) {
        const Money qty = money(q.value(2));
        const Money price = money(q.value(3));
        QVERIFY(qty > Money());
        QVERIFY(price > Money());
        // A quantity whose unit count is not a multiple of Money::Scale has a fractional part; at
        // least one such line must exist.
        if (qty.units() % Money::Scale)
            ++fractionalQty;
        QVERIFY2(money(q.value(4)) == exactProduct(qty, price, decimals),
                 qPrintable(QStringLiteral("%1/%2: %3 × %4 = %5")
                                .arg(q.value(0).toString(), q.value(1).toString(), qty.toSqlText(),
                                     price.toSqlText(), money(q.value(4)).toSqlText())));
    }
    QVERIFY(fractionalQty > 0);
    // List prices come with two, three and four decimals.
    QSqlQuery p = run(QStringLiteral("SELECT SpOutPrice FROM ZlSpInfo"));
    QSet<int> decimalsSeen;
    while (p.next()) {
        const qint64 u = money(p.value(0)).units();
        // Classifies by the last nonzero decimal of the 1e-4 units. For example, 12.3450 is 123450
        // units; u%10 is 0 and u%100 is 50, so it counts as 3. Whole prices fall into 2.
        decimalsSeen.insert(u % 10 ? 4 : u % 100 ? 3 : 2);
    }
    QCOMPARE(decimalsSeen, (QSet<int>{2, 3, 4}));
}

void TestDemoData::amountDueSettledAndInvoiceFlags()
{
    QSqlQuery q =
        run(QStringLiteral("SELECT BillCode, BillMoney, YhMoney, YsMoney, GetedMoney, IsOver, IsFp, FpCode, "
                           "IsSH, SHMan, IsPrint, WlUnit, WLMoney FROM SXCH"));
    while (q.next()) {
        const QString code = q.value(0).toString();
        const Money bill = money(q.value(1)), discount = money(q.value(2)), due = money(q.value(3)),
                    received = money(q.value(4));
        // The amount due is the bill minus the discount, and the discount must stay below the
        // bill.
        QVERIFY2(due == bill - discount, qPrintable(code));
        QVERIFY2(discount >= Money() && discount < bill, qPrintable(code));
        QVERIFY2(received >= Money(), qPrintable(code));
        // IsOver must equal "received covers due", so overpayment also counts as settled.
        QVERIFY2(q.value(5).toBool() == (due <= received), qPrintable(code));
        // Each flag must match whether its companion text field is non-blank, after trimming.
        QVERIFY2(q.value(6).toBool() == !q.value(7).toString().trimmed().isEmpty(), qPrintable(code));
        QVERIFY2(q.value(8).toBool() == !q.value(9).toString().trimmed().isEmpty(), qPrintable(code));
        // A draft has received nothing yet.
        QVERIFY2(q.value(8).toBool() || received.isZero(), qPrintable(code));
        // No seeded note is marked printed.
        QVERIFY2(!q.value(10).toBool(), qPrintable(code));
        // Freight only with a carrier.
        QVERIFY2(q.value(11).toString().isEmpty() == money(q.value(12)).isZero(), qPrintable(code));
    }
}

void TestDemoData::notesAreAMixOfStates()
{
    const QString t = boolSql(true), f = boolSql(false);
    const qint64 drafts = count(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE IsSH=") + f);
    QVERIFY(drafts > 0);
    // Drafts must exist but stay under a tenth of the notes, i.e. fewer than 30 of 300.
    QVERIFY(drafts < Notes / 10);
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE IsOver=") + t) > Notes / 2);
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE GetedMoney>0 AND GetedMoney<YsMoney")) > 0);
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE GetedMoney=0 AND IsSH=") + t) > 0);
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE YhMoney>0")) > 0);
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE WLMoney>0")) > 0);
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE IsFp=") + t) > 0);
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE DBillCode<>''")) > 0);

    // Notes older than three months are nearly all settled.
    QSqlQuery q(dm->ADOCon());
    q.prepare(
        QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN IsOver=%1 THEN 1 ELSE 0 END) FROM SXCH WHERE dDate<:d")
            .arg(t));
    // Bound as a day-start parameter so that dDate, stored at midnight, compares correctly on each
    // backend. Three months before 29 Feb 2024 is 29 Nov 2023.
    q.bindValue(QStringLiteral(":d"), SqlDialect::dayStartParam(Now.date().addMonths(-3)));
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    QVERIFY(q.value(0).toInt() > Notes / 2);
    // More than 80 % of those older notes must be settled; the counts are printed on failure.
    QVERIFY2(q.value(1).toDouble() > 0.8 * q.value(0).toDouble(),
             qPrintable(q.value(1).toString() + QLatin1Char('/') + q.value(0).toString()));
}

void TestDemoData::noteNumbersRunPerDayWithoutGaps()
{
    // Bill codes have the form No.<yyyyMMdd>-<five-digit sequence>, and the date part must equal
    // the note's day.
    static const QRegularExpression form(QStringLiteral("^No\\.(\\d{8})-(\\d{5})$"));
    const QDate today = Now.date();
    // addMonths clamps 29 Feb to 28 Feb 2022, and one day later is 1 Mar 2022. The window is
    // therefore the 24 calendar months from March 2022 through February 2024.
    const QDate first = today.addMonths(-24).addDays(1);
    QCOMPARE(first, QDate(2022, 3, 1));
    QMap<QDate, QList<QPair<int, QDateTime>>> byDay;
    QSet<QString> months;
    QSqlQuery q = run(QStringLiteral("SELECT BillCode, dDate, InputDate, LastDate FROM SXCH"));
    while (q.next()) {
        const QString code = q.value(0).toString();
        const QRegularExpressionMatch m = form.match(code);
        QVERIFY2(m.hasMatch(), qPrintable(code));
        const QDateTime dDate = SqlDialect::toDateTime(q.value(1));
        const QDateTime input = SqlDialect::toDateTime(q.value(2));
        const QDateTime last = SqlDialect::toDateTime(q.value(3));
        // dDate carries only the day; the time of entry is in InputDate, which must fall on the
        // same day.
        QCOMPARE(dDate.time(), QTime(0, 0));
        QCOMPARE(QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")), dDate.date());
        QVERIFY2(dDate.date() >= first && dDate.date() <= today, qPrintable(code));
        QCOMPARE(input.date(), dDate.date());
        QVERIFY2(input <= Now && last >= input && last <= Now, qPrintable(code));
        byDay[dDate.date()].append({m.captured(2).toInt(), input});
        months.insert(m.captured(1).left(6));
    }
    // For each day, sorting by sequence number must give 1..n, with entry times that never
    // decrease along the sequence.
    for (auto it = byDay.begin(); it != byDay.end(); ++it) {
        auto numbers = it.value();
        std::sort(numbers.begin(), numbers.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        for (int i = 0; i < numbers.size(); ++i) {
            QCOMPARE(numbers.at(i).first, i + 1);
            // Numbered in the order the notes were entered.
            if (i > 0)
                QVERIFY(numbers.at(i - 1).second <= numbers.at(i).second);
        }
    }
    // At least 22 of the 24 calendar months in the window must hold notes.
    QVERIFY2(months.size() >= 22, qPrintable(QString::number(months.size())));
}

void TestDemoData::notesCopyTheirCustomerAndGoods()
{
    // Each note's customer fields must equal the current values in ZlCustom, so the seed copies
    // them and never alters customers afterwards.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH a LEFT JOIN ZlCustom c ON c.CusCode=a.UnitCode "
                                  "WHERE c.CusCode IS NULL OR a.TheUnit<>c.CusName OR a.UnitAddr<>c.CusAddr "
                                  "OR a.UnitPhone<>c.CusPhone OR a.UnitMan<>c.CusMan")),
             qint64(0));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH_2 b LEFT JOIN ZlSpInfo g ON g.SpCode=b.SpCode "
                                  "WHERE g.SpCode IS NULL OR b.SpName<>g.SpName OR b.SpKg<>g.SpKg "
                                  "OR b.SpDW<>g.SpDw")),
             qint64(0));
    // The handler is an employee who had joined by then.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH a WHERE NOT EXISTS (SELECT 1 FROM ZlEmployee e "
                                  "WHERE e.EmpName=a.SXMan AND e.EmpInDate<=a.dDate)")),
             qint64(0));
    // Carriers are customers, and no note is written to a carrier.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH a WHERE a.WlUnit IS NOT NULL AND NOT EXISTS "
                                  "(SELECT 1 FROM ZlCustom c WHERE c.CusName=a.WlUnit)")),
             qint64(0));
    // No note's customer name may appear as any note's carrier.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH a WHERE a.TheUnit IN (SELECT WlUnit FROM SXCH "
                                  "WHERE WlUnit IS NOT NULL)")),
             qint64(0));
    // Goods taken off the list are not sold after the day they were stopped.
    QCOMPARE(count(QStringLiteral(
                 "SELECT COUNT(*) FROM SXCH_2 b JOIN SXCH a ON a.BillCode=b.BillCode JOIN ZlSpInfo g "
                 "ON g.SpCode=b.SpCode WHERE g.SpState='停用' AND a.InputDate>g.LastModDate")),
             qint64(0));
}

void TestDemoData::namedListsHoldTheValuesUsed()
{
    // Each query counts values used in notes or goods that are missing from their named list;
    // every count must be 0. An empty colour is allowed.
    const QStringList checks{
        QStringLiteral("SELECT COUNT(*) FROM SXCH a WHERE NOT EXISTS (SELECT 1 FROM ZlMoneyType l "
                       "WHERE l.MoneyType=a.MoneyType)"),
        QStringLiteral("SELECT COUNT(*) FROM SXCH a WHERE NOT EXISTS (SELECT 1 FROM ZlShType l WHERE "
                       "l.ShType=a.ShType)"),
        QStringLiteral(
            "SELECT COUNT(*) FROM ZlSpInfo g WHERE NOT EXISTS (SELECT 1 FROM ZlDW l WHERE l.DWName=g.SpDw)"),
        QStringLiteral(
            "SELECT COUNT(*) FROM ZlSpInfo g WHERE NOT EXISTS (SELECT 1 FROM ZlKg l WHERE l.SpKg=g.SpKg)"),
        QStringLiteral("SELECT COUNT(*) FROM ZlSpInfo g WHERE NOT EXISTS (SELECT 1 FROM ZlSpPinPai l "
                       "WHERE l.SpPinPai=g.SpPinPai)"),
        QStringLiteral(
            "SELECT COUNT(*) FROM ZlSpInfo g WHERE g.SpColor<>'' AND NOT EXISTS (SELECT 1 FROM ZlSpColor l "
            "WHERE l.SpColor=g.SpColor)"),
    };
    for (const QString &sql : checks)
        QVERIFY2(count(sql) == 0, qPrintable(sql));
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM ZlSpColor")) > 5);
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM ZlSpPinPai")) > 5);
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM ZlKg")) > 50);
}

void TestDemoData::barCodesAreUniqueValidEan13()
{
    // SpSn is unique when the distinct count equals the row count.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(DISTINCT SpSn) FROM ZlSpInfo")),
             count(QStringLiteral("SELECT COUNT(*) FROM ZlSpInfo")));
    QSqlQuery q = run(QStringLiteral("SELECT SpCode, SpSn FROM ZlSpInfo"));
    while (q.next())
        QVERIFY2(validEan13(q.value(1).toString()),
                 qPrintable(q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString()));
    // Checks the generator's own check-digit function on two known 12-digit prefixes.
    QCOMPARE(DemoData::ean13CheckDigit(QStringLiteral("690123456789")), 2);
    QCOMPARE(DemoData::ean13CheckDigit(QStringLiteral("400638133393")), 1);
}

void TestDemoData::categoryTreeHasThreeLevels()
{
    QHash<int, int> parentOf;
    QSet<int> hasChildren;
    QSqlQuery q = run(QStringLiteral("SELECT MainID, ParentID, ClsName FROM ZlSpClass"));
    while (q.next()) {
        QVERIFY(!q.value(2).toString().trimmed().isEmpty());
        parentOf.insert(q.value(0).toInt(), q.value(1).toInt());
        // Collects every parent id, so an id absent from this set is a leaf.
        hasChildren.insert(q.value(1).toInt());
    }
    // Counts the nodes from id up to a root (parent 0), so a root has depth 1. The cap of 10 stops
    // the walk on a cycle.
    auto depth = [&](int id) {
        int d = 0;
        for (int at = id; at != 0 && d < 10; at = parentOf.value(at, 0))
            ++d;
        return d;
    };
    QMap<int, int> perDepth;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        // A parent exists and comes first, as the tree is loaded in id order.
        QVERIFY(it.value() == 0 || (parentOf.contains(it.value()) && it.value() < it.key()));
        ++perDepth[depth(it.key())];
    }
    // Depths must be exactly 1, 2 and 3, with at least three root categories.
    QCOMPARE(perDepth.keys(), (QList<int>{1, 2, 3}));
    QVERIFY(perDepth.value(1) >= 3);
    // Goods hang on the leaves of the third level.
    QSqlQuery g = run(QStringLiteral("SELECT SpCode, SpClass FROM ZlSpInfo"));
    while (g.next()) {
        const int cls = g.value(1).toInt();
        // Each goods item must sit in a category that has depth 3 and no children.
        QVERIFY2(depth(cls) == 3 && !hasChildren.contains(cls), qPrintable(g.value(0).toString()));
    }
}

void TestDemoData::masterCodesStatesAndQuickCodes()
{
    struct Table {
        QString sql;
        QString prefix;
    };
    const QList<Table> tables{
        {QStringLiteral("SELECT SpCode, IMCode FROM ZlSpInfo ORDER BY SpCode"), QStringLiteral("S")},
        {QStringLiteral("SELECT CusCode, IMCode FROM ZlCustom ORDER BY CusCode"), QStringLiteral("K")},
        {QStringLiteral("SELECT EmpCode, IMCode FROM ZlEmployee ORDER BY EmpCode"), QStringLiteral("E")}};
    static const QRegularExpression quick(QStringLiteral("^[A-Z0-9]{1,20}$"));
    for (const Table &t : tables) {
        QSqlQuery q = run(t.sql);
        int n = 0;
        while (q.next()) {
            // Sorted codes must be prefix + 00001, 00002, … with no gaps, e.g. S00001, K00001,
            // E00001.
            QCOMPARE(q.value(0).toString(),
                     t.prefix + QStringLiteral("%1").arg(++n, 5, 10, QLatin1Char('0')));
            QVERIFY2(quick.match(q.value(1).toString()).hasMatch(), qPrintable(q.value(1).toString()));
        }
        QVERIFY(n > 0);
    }
    // Exactly one employee is the default; seedsASetWithMasterDataButNoNotes checks this still
    // holds after a second seed.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlEmployee WHERE IfDefault=") + boolSql(true)),
             qint64(1));
    QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM ZlEmployee WHERE EmpState='离职'")) > 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlEmployee WHERE EmpState NOT IN ('在职','离职')")),
             qint64(0));
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM ZlCustom WHERE CusState<>'启用' OR CusType<>'我的客户'")),
        qint64(0));
    const qint64 stopped = count(QStringLiteral("SELECT COUNT(*) FROM ZlSpInfo WHERE SpState='停用'"));
    // Some goods are stopped, but fewer than 20.
    QVERIFY(stopped > 0 && stopped < 20);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlSpInfo WHERE SpState NOT IN ('启用','停用')")),
             qint64(0));
}

void TestDemoData::refusesWhenNotesExist()
{
    // Records counts before the refused seed so the test can prove that nothing was written,
    // including the named lists.
    const qint64 goods = count(QStringLiteral("SELECT COUNT(*) FROM ZlSpInfo"));
    const qint64 lists = count(QStringLiteral("SELECT COUNT(*) FROM ZlKg"));
    QString error;
    DemoData::Summary s;
    QVERIFY(!DemoData::seed(*dm, 10, &error, &s));
    QCOMPARE(error, QStringLiteral("当前账套中已有送货单，演示数据只能填入没有送货单的账套。"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH")), qint64(Notes));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlSpInfo")), goods);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlKg")), lists);

    // A negative count and one above DemoData::MaxNotes are both rejected.
    QVERIFY(!DemoData::seed(*dm, -1, &error));
    QVERIFY(!DemoData::seed(*dm, DemoData::MaxNotes + 1, &error));
}

// A set that holds goods, customers and employees but no notes is filled;
// the new codes follow the stored ones and the named lists get no doubles.
void TestDemoData::seedsASetWithMasterDataButNoNotes()
{
    // Switches `dm` to a new empty home; `m_home` is reconnected at the end.
    m_home->disconnect();
    TestHome home;
    QVERIFY2(home.isValid(), qPrintable(home.error()));
    QVERIFY(home.connect());
    QString error;
    DemoData::Summary first, second;
    // A seed of 0 notes fills only master data, which makes this set one with master data but no
    // notes for the second call.
    QVERIFY2(DemoData::seed(*dm, 0, &error, &first), qPrintable(error));
    QCOMPARE(first.notes, 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH")), qint64(0));
    const qint64 kg = count(QStringLiteral("SELECT COUNT(*) FROM ZlKg"));

    QVERIFY2(DemoData::seed(*dm, 40, &error, &second), qPrintable(error));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH")), qint64(40));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlSpInfo")), qint64(first.goods + second.goods));
    // The cross join yields the maximum of each column. S + 2×first.goods means the second run
    // added as many goods as the first, numbered after them; K00160 is two runs of 80 customers.
    QSqlQuery q = run(QStringLiteral("SELECT MAX(SpCode), MAX(CusCode) FROM ZlSpInfo, ZlCustom"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("S%1").arg(2 * first.goods, 5, 10, QLatin1Char('0')));
    QCOMPARE(q.value(1).toString(), QStringLiteral("K00160"));
    // The second run adds no duplicates to the ZlKg list.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlKg")), kg);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlEmployee WHERE IfDefault=") + boolSql(true)),
             qint64(1));
    // The notes of the second run use its own goods.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH_2 WHERE SpCode<=") +
                   QStringLiteral("'S%1'").arg(first.goods, 5, 10, QLatin1Char('0'))),
             qint64(0));
    home.disconnect();
    QVERIFY(m_home->connect());
}

void TestDemoData::sameNumberGivesTheSameData()
{
    // Digest of the main set, taken before switching connections.
    const QByteArray digest = digestOfSet();
    m_home->disconnect();
    {
        TestHome again;
        QVERIFY2(again.isValid(), qPrintable(again.error()));
        QVERIFY(again.connect());
        QString error;
        // A fresh set seeded with the same count must hash identically, which shows the output
        // depends only on the count and the fixed clock.
        QVERIFY2(DemoData::seed(*dm, Notes, &error), qPrintable(error));
        QCOMPARE(digestOfSet(), digest);
    }
    {
        TestHome other;
        QVERIFY(other.connect());
        QString error;
        // One more note must change the data.
        QVERIFY2(DemoData::seed(*dm, Notes + 1, &error), qPrintable(error));
        QVERIFY(digestOfSet() != digest);
    }
    QVERIFY(m_home->connect());
}

// Large loads run without the plain indexes of the note tables and build
// them again before the commit.
void TestDemoData::bulkLoadRestoresTheIndexes()
{
    // Lists the index names of both note tables from the backend catalog in lower case. The SQLite
    // branch skips the automatic indexes whose names start with "sqlite".
    const QString sql =
        TestBackend::isPostgres()
            ? QStringLiteral("SELECT lower(indexname) FROM pg_indexes WHERE lower(tablename) IN "
                             "('sxch','sxch_2') ORDER BY 1")
            : QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type='index' AND "
                             "lower(tbl_name) IN ('sxch','sxch_2') AND name NOT LIKE 'sqlite%' ORDER BY 1");
    auto indexes = [&] {
        QStringList names;
        QSqlQuery q = run(sql);
        while (q.next())
            names << q.value(0).toString();
        return names;
    };
    m_home->disconnect();
    {
        TestHome big;
        QVERIFY2(big.isValid(), qPrintable(big.error()));
        QVERIFY(big.connect());
        const QStringList before = indexes();
        QVERIFY(before.contains(QStringLiteral("ix_sxch_2_spcode")));
        QString error;
        DemoData::Summary s;
        // 12000 notes is large enough for the bulk path described above; the index list afterwards
        // must equal the one before.
        QVERIFY2(DemoData::seed(*dm, 12000, &error, &s), qPrintable(error));
        QCOMPARE(s.notes, 12000);
        QCOMPARE(indexes(), before);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH")), qint64(12000));
        // Today holds the notes of the morning so far, none from later on.
        QSqlQuery q(dm->ADOCon());
        q.prepare(QStringLiteral("SELECT COUNT(*), MIN(InputDate), MAX(InputDate), MAX(LastDate) FROM SXCH "
                                 "WHERE dDate>=:d"));
        q.bindValue(QStringLiteral(":d"), SqlDialect::dayStartParam(Now.date()));
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        const int today = q.value(0).toInt();
        // 12000 notes over about 730 days gives under 16 per day, so today's count must be
        // positive and below that.
        QVERIFY2(today > 0 && today < 12000 / 730, qPrintable(QString::number(today)));
        // Today's notes start at 08:00 or later and neither entry nor last change is after `Now`
        // (11:45:30).
        QVERIFY(SqlDialect::toDateTime(q.value(1)) >= QDateTime(Now.date(), QTime(8, 0)));
        QVERIFY(SqlDialect::toDateTime(q.value(2)) <= Now);
        QVERIFY(SqlDialect::toDateTime(q.value(3)) <= Now);
    }
    QVERIFY(m_home->connect());
}

// mvsale --seed-demo N installs the folder when needed, fills the default
// set and refuses a second time.
void TestDemoData::commandLine()
{
    if (TestBackend::isPostgres())
        QSKIP("the command line is tested on the single-user edition");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.path() + QStringLiteral("/home");
    // Runs the executable with `--home` set to the temporary folder. It returns -1 on a timeout
    // after 120 s or a crash, and otherwise the exit code. Standard output and standard error are
    // merged for the text checks.
    auto mvsale = [&](const QStringList &args, QString *output) {
        QProcess p;
        p.start(QStringLiteral(MVSALE_EXE), QStringList{QStringLiteral("--home"), home} + args);
        if (!p.waitForFinished(120000))
            return -1;
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString out;
    // A non-numeric count exits with code 2 and must not create the data folder.
    QCOMPARE(mvsale({QStringLiteral("--seed-demo"), QStringLiteral("abc")}, &out), 2);
    QVERIFY2(out.contains(QStringLiteral("--seed-demo 需要")), qPrintable(out));
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/data")));

    // A valid count installs the home, writes the default set's database file and exits with code
    // 0.
    QCOMPARE(mvsale({QStringLiteral("--seed-demo"), QStringLiteral("25")}, &out), 0);
    QVERIFY2(out.contains(QStringLiteral("送货单 25 张")), qPrintable(out));
    QVERIFY(QFileInfo::exists(home + QStringLiteral("/data/默认账套.db")));

    // The `=` form of the option is also accepted; it fails with code 1 because the default set
    // now holds notes.
    QCOMPARE(mvsale({QStringLiteral("--seed-demo=5")}, &out), 1);
    QVERIFY2(out.contains(QStringLiteral("已有送货单")), qPrintable(out));
}

QTEST_GUILESS_MAIN(TestDemoData)
#include "tst_demodata.moc"

/*
 * Tests how QuickCodes turns a name into every quick code its readings allow, and that each write
 * path fills IMCodeAll next to an IMCode it leaves as given. The pure tests call
 * QuickCodes::variants and columnText directly. They compare the first variant with QuickCodeOf
 * and the column text with the variant list. Each database test first calls start(), which opens a
 * new TestHome on the global dm connection. It then goes through a reconnect (the upgrade),
 * MasterStore inserts, updates and regeneration, MasterImport, or a SearchFilter query. Results
 * are read back with the helper queries below.
 */
#include "accountsetfile.h"
#include "clock.h"
#include "imcode.h"
#include "importer.h"
#include "masterstore.h"
#include "prompter.h"
#include "quickcodes.h"
#include "schema.h"
#include "searchfilter.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

// Binds values positionally, in list order. On failure it logs the statement with the driver's
// error and returns false, so callers can wrap it in QVERIFY and still see why it failed.
bool exec(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// Returns column 0 of the first row. A failed query and a query with no rows both give an invalid
// QVariant, whose toString() is empty.
QVariant value(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

// Splits on single spaces and drops empty pieces, so "ZQ  CQ" still gives two codes. The blank-run
// check is done separately, by rejoining the pieces.
QStringList words(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// WHERE 1=0 reads no rows, but the result record still carries every column name. A missing table
// also gives false, because exec fails. The table name is pasted into the SQL unbound.
bool hasColumn(const QString &table, const QString &column)
{
    QSqlQuery q(dm->ADOCon());
    return q.exec(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table)) && q.record().indexOf(column) >= 0;
}

} // namespace

// The quick codes of every reading: which codes a name has, how many, and
// that every way a row is written or brought up to date keeps IMCodeAll
// beside an unchanged IMCode.
class TestQuickCodes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void variants_data();
    void variants();
    void manyPolyphonesAreCapped();
    void columnTextKeepsTheStoredCode_data();
    void columnTextKeepsTheStoredCode();

    void upgradeFillsOldRows_data();
    void upgradeFillsOldRows();
    void saveAndRegenerateWriteThem();
    void importWritesThem();
    void listSearchMatchesEveryReading_data();
    void listSearchMatchesEveryReading();

private:
    bool start();
    // Replaced on every start(), so each database test works on the home created for it.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

// Registration happens once, before any start(), so every connection the tests open is made after
// it.
void TestQuickCodes::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    QuickCodes::registerWithSchema();
}

// The prompter is created before the home, so its log can be printed with the home's error when
// validation or connecting fails. The user name is set only after a successful connect.
bool TestQuickCodes::start()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    if (!m_home->isValid() || !m_home->connect()) {
        qWarning("%s %s", qPrintable(m_home->error()), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
        return false;
    }
    SysVar.UserName = QStringLiteral("张三");
    return true;
}

void TestQuickCodes::variants_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("including");
    QTest::addColumn<QStringList>("excluding");

    // Each row lists codes that must appear and codes that must not. When "including" holds a
    // single code, the whole result must equal it.
    QTest::newRow("重庆") << "重庆" << QStringList{"ZQ", "CQ"} << QStringList{"ZX"};
    QTest::newRow("长沙") << "长沙" << QStringList{"ZS", "CS"} << QStringList{};
    QTest::newRow("银行") << "银行" << QStringList{"YH", "YX"} << QStringList{};
    QTest::newRow("会计") << "会计" << QStringList{"HJ", "KJ"} << QStringList{};
    QTest::newRow("readings sharing an initial give one code")
        << "中国" << QStringList{"ZG"} << QStringList{};
    // The stored code carries "?" for this character, and the variants put each of its readings in
    // that place.
    QTest::newRow("a hanzi without a fixed reading: ? and its readings")
        << "给力" << QStringList{"?L", "GL", "JL"} << QStringList{};
    QTest::newRow("letters, digits and dropped signs before it")
        << "A重-1庆" << QStringList{"AZ1Q", "AC1Q"} << QStringList{};
    QTest::newRow("a number form of two letters before it")
        << "Ⅻ重" << QStringList{"12Z", "12C"} << QStringList{};
    QTest::newRow("characters outside GBK give nothing")
        << "한😀重x" << QStringList{"ZX", "CX"} << QStringList{};
    // Expects exactly one empty code, not an empty list; variants() must never return an empty
    // list.
    QTest::newRow("only outside GBK") << "😀한" << QStringList{""} << QStringList{};
    QTest::newRow("empty") << "" << QStringList{""} << QStringList{};
    // Twenty copies of one character fill the 20-letter code, so 重 in 21st place adds no second
    // variant. The list must be exactly one code of twenty S letters.
    QTest::newRow("a polyphone past the 20th letter changes nothing")
        << QString(20, QChar(0x9001)) + QStringLiteral("重") << QStringList{QString(20, QLatin1Char('S'))}
        << QStringList{};
}

void TestQuickCodes::variants()
{
    QFETCH(QString, name);
    QFETCH(QStringList, including);
    QFETCH(QStringList, excluding);
    const QStringList v = QuickCodes::variants(name);
    QVERIFY(!v.isEmpty());
    // The stored code is always the first, untouched.
    QCOMPARE(v.first(), QuickCodeOf(name));
    for (const QString &code : including)
        QVERIFY2(v.contains(code), qPrintable(v.join(QLatin1Char(','))));
    for (const QString &code : excluding)
        QVERIFY2(!v.contains(code), qPrintable(v.join(QLatin1Char(','))));
    // Rows such as 中国 and the empty name expect exactly one code. This equality proves no extra
    // variants were produced.
    if (including.size() == 1)
        QCOMPARE(v, including);
    // The set drops repeats, so equal sizes mean no code is listed twice.
    QCOMPARE(QSet<QString>(v.cbegin(), v.cend()).size(), v.size());
    // Every variant has the stored code's length, so each character contributes exactly one letter
    // in every reading.
    for (const QString &code : v)
        QCOMPARE(code.size(), v.first().size());
}

// Builds the largest power of k that does not exceed MaxVariants and expects exactly that many
// codes. It also times 50 runs, which must average under 1 ms each, so the full k^40 product
// cannot be enumerated.
void TestQuickCodes::manyPolyphonesAreCapped()
{
    // 重 alone has k codes; forty of them would have k^40.
    const int k = int(QuickCodes::variants(QStringLiteral("重")).size());
    QVERIFY(k >= 2);
    int varying = 0;
    int expected = 1;
    // For example, with k = 3 and MaxVariants = 64: expected goes 1, 3, 9, 27. Then 81 would
    // exceed 64, so 27 codes are expected and the first 3 letters vary.
    while (expected * k <= QuickCodes::MaxVariants) {
        expected *= k;
        ++varying;
    }
    const QString name(40, QChar(0x91CD));
    QElapsedTimer timer;
    timer.start();
    QStringList v;
    constexpr int Runs = 50;
    for (int i = 0; i < Runs; ++i)
        v = QuickCodes::variants(name);
    // nsecsElapsed divided by 1e6 gives milliseconds for all runs, divided by Runs for one call.
    const double msEach = double(timer.nsecsElapsed()) / 1e6 / Runs;
    QVERIFY2(msEach < 1.0, qPrintable(QStringLiteral("%1 ms").arg(msEach)));

    QCOMPARE(v.size(), expected);
    QCOMPARE(v.first(), QuickCodeOf(name));
    QCOMPARE(QSet<QString>(v.cbegin(), v.cend()).size(), v.size());
    // The first characters take every reading; the rest keep their first.
    const QString tail = v.first().mid(varying);
    for (const QString &code : std::as_const(v)) {
        // The name has forty characters, but each code stops at twenty letters.
        QCOMPARE(code.size(), 20);
        QCOMPARE(code.mid(varying), tail);
    }
}

// storedAdded is true only when the stored code is none of the name's variants. Only then is it
// put in front; otherwise the variants keep their own order.
void TestQuickCodes::columnTextKeepsTheStoredCode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("storedAdded");

    QTest::newRow("stored code is the name's") << "重庆"
                                               << "ZQ"
                                               << "ZQ" << false;
    QTest::newRow("stored code is another of its readings, not listed twice") << "重庆"
                                                                              << "CQ"
                                                                              << "ZQ" << false;
    QTest::newRow("stored code made otherwise comes first") << "重庆"
                                                            << "CHQ"
                                                            << "CHQ" << true;
    QTest::newRow("nothing stored") << "重庆"
                                    << ""
                                    << "ZQ" << false;
    QTest::newRow("no name, no code") << ""
                                      << ""
                                      << "" << false;
}

// Rebuilds the expected word list from variants() itself. So columnText must equal the variants,
// minus empty ones, with the stored code prepended only when it is foreign to them.
void TestQuickCodes::columnTextKeepsTheStoredCode()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QString, first);
    QFETCH(bool, storedAdded);
    const QString text = QuickCodes::columnText(name, stored);
    const QStringList codes = words(text);
    // value(0) returns an empty string when there are no words, which covers the "no name, no
    // code" row.
    QCOMPARE(codes.value(0), first);
    QCOMPARE(text, codes.join(QLatin1Char(' '))); // single blanks only
    QStringList expected = QuickCodes::variants(name);
    // QString() compares equal to "", so this drops the empty code that an empty or unreadable
    // name yields.
    expected.removeAll(QString());
    if (storedAdded)
        expected.prepend(stored);
    QCOMPARE(codes, expected);
    // 64 codes of at most 20 letters plus 63 separating blanks: 64 × 20 + 63 = 1343 = 64 × 21 − 1.
    QVERIFY(text.size() <= 64 * 21 - 1);
}

void TestQuickCodes::upgradeFillsOldRows_data()
{
    QTest::addColumn<bool>("columnMissing");
    QTest::newRow("account set made before the column") << true;
    QTest::newRow("rows written by a program that does not know it") << false;
}

// Writes rows with only IMCode set, then reconnects to run the upgrade. Every row, including one
// with NULL name and code, must get IMCodeAll equal to columnText(name, stored IMCode), and IMCode
// must stay the same. A second connect must leave a filled value alone.
void TestQuickCodes::upgradeFillsOldRows()
{
    QFETCH(bool, columnMissing);
    QVERIFY(start());
    if (columnMissing) {
        // Unprepared: the server does not prepare DDL.
        for (const char *table : {"ZlSpInfo", "ZlCustom", "ZlEmployee"}) {
            QSqlQuery q(dm->ADOCon());
            QVERIFY2(q.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN IMCodeAll").arg(QLatin1String(table))),
                     qPrintable(q.lastError().text()));
        }
        QVERIFY(!hasColumn(QStringLiteral("ZlSpInfo"), QStringLiteral("IMCodeAll")));
        // Such a set is still one of this program's.
        QString why;
        QVERIFY2(AccountSetFile::checkOpen(*dm, &why), qPrintable(why));
    }
    // IMCode as an older table made it, kept as it is.
    QVERIFY(
        exec(QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName, IMCode) VALUES ('S1', '重庆', 'CQQ')")));
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName, IMCode) VALUES ('S2', NULL, NULL)")));
    QVERIFY(
        exec(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName, IMCode) VALUES ('K1', '长沙', 'ZS')")));
    QVERIFY(exec(
        QStringLiteral("INSERT INTO ZlEmployee (EmpCode, EmpName, IMCode) VALUES ('E1', '会计', 'HJ')")));
    for (int i = 0; i < 600; ++i) // more than one batch
        QVERIFY(exec(QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName, IMCode) VALUES (?, '银行', 'YH')"),
                     {QStringLiteral("B%1").arg(i)}));

    // Reconnecting is what triggers the column check and the fill. Schema problems must be empty
    // after it.
    QVERIFY(m_home->connect());
    QVERIFY2(dm->schemaProblems().isEmpty(), qPrintable(dm->schemaProblems().join(QLatin1Char('\n'))));
    QVERIFY(hasColumn(QStringLiteral("ZlSpInfo"), QStringLiteral("IMCodeAll")));
    const auto all = [](const QString &table, const QString &codeColumn, const QString &code) {
        return value(QStringLiteral("SELECT IMCodeAll FROM %1 WHERE %2 = ?").arg(table, codeColumn), {code});
    };
    // CQQ is not a reading of 重庆, so it comes first in the column text. The name's own code ZQ
    // must still be among the words.
    QCOMPARE(all("ZlSpInfo", "SpCode", "S1").toString(), QuickCodes::columnText("重庆", "CQQ"));
    QVERIFY(words(all("ZlSpInfo", "SpCode", "S1").toString()).contains("ZQ"));
    QCOMPARE(value("SELECT IMCode FROM ZlSpInfo WHERE SpCode = 'S1'").toString(), QStringLiteral("CQQ"));
    // A row without name or code is filled too, so it is not looked at again.
    QVERIFY(!all("ZlSpInfo", "SpCode", "S2").isNull());
    QCOMPARE(all("ZlCustom", "CusCode", "K1").toString(), QuickCodes::columnText("长沙", "ZS"));
    QCOMPARE(all("ZlEmployee", "EmpCode", "E1").toString(), QuickCodes::columnText("会计", "HJ"));
    // All 600 bulk rows share one name and code, so all must hold the same text; a skipped batch
    // would lower the count.
    QCOMPARE(
        value("SELECT COUNT(*) FROM ZlSpInfo WHERE IMCodeAll = ?", {QuickCodes::columnText("银行", "YH")})
            .toInt(),
        600);
    // Covers S2 and any row a batch might have missed.
    QCOMPARE(value("SELECT COUNT(*) FROM ZlSpInfo WHERE IMCodeAll IS NULL").toInt(), 0);

    // A connection later finds nothing to do and changes nothing.
    QVERIFY(exec(QStringLiteral("UPDATE ZlSpInfo SET IMCodeAll = 'KEPT' WHERE SpCode = 'S1'")));
    QVERIFY(m_home->connect());
    QCOMPARE(all("ZlSpInfo", "SpCode", "S1").toString(), QStringLiteral("KEPT"));
}

// Follows one customer through insert, two kinds of name update, an unrelated update, and
// regeneration. Each step checks what IMCode and IMCodeAll hold afterwards.
void TestQuickCodes::saveAndRegenerateWriteThem()
{
    QVERIFY(start());
    QString code;
    QString error;
    QVERIFY2(
        MasterStore::insertRecord(MasterKind::Customer,
                                  {{"CusCode", "K9"}, {"CusName", "重庆"}, {"IMCode", QuickCodeOf("重庆")}},
                                  false, &code, &error),
        qPrintable(error));
    QCOMPARE(value("SELECT IMCode FROM ZlCustom WHERE CusCode = 'K9'").toString(), QStringLiteral("ZQ"));
    QCOMPARE(value("SELECT IMCodeAll FROM ZlCustom WHERE CusCode = 'K9'").toString(),
             QuickCodes::columnText("重庆", "ZQ"));

    // Re-read before every update, so the record passed as the seen row includes the previous
    // write.
    auto seen = [] {
        QSqlQuery q(dm->ADOCon());
        q.exec(QStringLiteral("SELECT * FROM ZlCustom WHERE CusCode = 'K9'"));
        q.next();
        return q.record();
    };
    // A new name with its code.
    QCOMPARE(MasterStore::updateRecord(MasterKind::Customer, "K9", seen(),
                                       {{"CusName", "银行"}, {"IMCode", QuickCodeOf("银行")}}, nullptr,
                                       &error),
             MasterStore::WriteResult::Written);
    QCOMPARE(value("SELECT IMCodeAll FROM ZlCustom WHERE CusCode = 'K9'").toString(),
             QuickCodes::columnText("银行", "YH"));
    // Only the name: the stored code stays first.
    QCOMPARE(
        MasterStore::updateRecord(MasterKind::Customer, "K9", seen(), {{"CusName", "会计"}}, nullptr, &error),
        MasterStore::WriteResult::Written);
    QCOMPARE(value("SELECT IMCodeAll FROM ZlCustom WHERE CusCode = 'K9'").toString(),
             QuickCodes::columnText("会计", "YH"));
    // Other columns leave it alone.
    QVERIFY(exec(QStringLiteral("UPDATE ZlCustom SET IMCodeAll = 'KEPT' WHERE CusCode = 'K9'")));
    QCOMPARE(
        MasterStore::updateRecord(MasterKind::Customer, "K9", seen(), {{"CusMan", "李四"}}, nullptr, &error),
        MasterStore::WriteResult::Written);
    QCOMPARE(value("SELECT IMCodeAll FROM ZlCustom WHERE CusCode = 'K9'").toString(), QStringLiteral("KEPT"));

    int count = 0;
    // Regeneration derives IMCode again from the current name (HJ for 会计) and rewrites IMCodeAll
    // from it. The count reports the one row changed.
    QVERIFY2(MasterStore::regenerateQuickCodes(MasterKind::Customer, {"K9"}, &count, &error),
             qPrintable(error));
    QCOMPARE(count, 1);
    QCOMPARE(value("SELECT IMCode FROM ZlCustom WHERE CusCode = 'K9'").toString(), QStringLiteral("HJ"));
    QCOMPARE(value("SELECT IMCodeAll FROM ZlCustom WHERE CusCode = 'K9'").toString(),
             QuickCodes::columnText("会计", "HJ"));
}

// The mapping covers only code and name; IMCode is not mapped. The ZS result shows that import
// derives it from the name and then fills IMCodeAll.
void TestQuickCodes::importWritesThem()
{
    QVERIFY(start());
    // The first grid row is the header; the column indexes in the mapping refer to positions in
    // it.
    const WorkbookSheet sheet =
        WorkbookSheet::fromGrid(QStringLiteral("Sheet1"), {{"编码", "名称"}, {"K1", "长沙"}, {"K2", "重庆"}});
    ImportMapping m;
    m.columns = {{"CusCode", 0}, {"CusName", 1}};
    const ImportOutcome o = MasterImport::run(dm->ADOCon(), ImportKind::Customers, sheet, m);
    QVERIFY2(o.status == ImportOutcome::Status::Imported, qPrintable(o.message));
    QCOMPARE(value("SELECT IMCode FROM ZlCustom WHERE CusCode = 'K1'").toString(), QStringLiteral("ZS"));
    QCOMPARE(value("SELECT IMCodeAll FROM ZlCustom WHERE CusCode = 'K1'").toString(),
             QuickCodes::columnText("长沙", "ZS"));
    QVERIFY(words(value("SELECT IMCodeAll FROM ZlCustom WHERE CusCode = 'K2'").toString()).contains("CQ"));
}

// Expected SpCodes are listed in SpCode order. Non-exact searches ignore letter case and match
// parts of any code. Exact searches must equal one whole code in its stored case.
void TestQuickCodes::listSearchMatchesEveryReading_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("codes");

    QTest::newRow("stored code") << "zq" << false << QStringList{"S1"};
    QTest::newRow("other reading") << "cq" << false << QStringList{"S1"};
    // X is part of no stored code; only another reading of 银行 contains it.
    QTest::newRow("part of another reading") << "X" << false << QStringList{"S3"};
    QTest::newRow("other reading, exact") << "CS" << true << QStringList{"S2"};
    QTest::newRow("exact keeps letter case") << "cs" << true << QStringList{};
    QTest::newRow("exact is a whole code, not a part") << "C" << true << QStringList{};
    QTest::newRow("exact across two codes is nothing") << "ZS CS" << true << QStringList{};
    QTest::newRow("row never filled: its IMCode still counts") << "OLD" << false << QStringList{"S4"};
    QTest::newRow("no reading gives it") << "qq" << false << QStringList{};
}

void TestQuickCodes::listSearchMatchesEveryReading()
{
    QFETCH(QString, value);
    QFETCH(bool, exact);
    QFETCH(QStringList, codes);
    QVERIFY(start());
    QString error;
    QString stored;
    const QStringList names{"重庆", "长沙", "银行"};
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(MasterStore::insertRecord(MasterKind::Goods,
                                           {{"SpCode", QStringLiteral("S%1").arg(i + 1)},
                                            {"SpName", names.at(i)},
                                            {"IMCode", QuickCodeOf(names.at(i))}},
                                           false, &stored, &error),
                 qPrintable(error));
    // Written with raw SQL, so IMCodeAll stays NULL; a match here must come from IMCode.
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName, IMCode) VALUES ('S4', '旧', 'OLD')")));

    SqlFilter filter;
    bool invalid = false;
    // The filter is built for the IMCode field. Its returned where text is appended after the
    // table name, so it carries its own leading keyword and spacing.
    QVERIFY(SearchFilter::masterDataFilter(dm->dialect(),
                                           {QStringLiteral("IMCode"), QStringLiteral("拼音简码")}, value,
                                           exact, &filter, &invalid));
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.prepare(QStringLiteral("SELECT SpCode FROM ZlSpInfo") + filter.where +
                      QStringLiteral(" ORDER BY SpCode")));
    // The filter's parameters are named, so they are bound by key rather than by position.
    for (auto it = filter.params.cbegin(); it != filter.params.cend(); ++it)
        q.bindValue(it.key(), it.value());
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QStringList found;
    while (q.next())
        found << q.value(0).toString();
    QCOMPARE(found, codes);
}

QTEST_MAIN(TestQuickCodes)
#include "tst_quickcodes.moc"

/*
 * Runs the data module `dm` against whichever backend the test home brings up, SQLite for the
 * embedded edition or PostgreSQL for the network one. Every test slot gets a fresh
 * ScriptedPrompter and TestHome in init and drops both in cleanup, and the tests rely on each new
 * home starting with empty tables. The helpers in the anonymous namespace run SQL on dm's own
 * connection, so their writes share any transaction dm has open. Clock::Override fixes the time
 * that bill numbering reads, and the SysVar fields are set or reloaded through InitVar before the
 * calls that depend on them.
 */
#include "clock.h"
#include "dberror.h"
#include "inifile.h"
#include "money.h"
#include "prompter.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"
#include "transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Prepares the text, binds every map entry by its key (keys carry the leading colon, e.g. ":c")
// and executes it. On failure it logs the SQL and the driver's text and returns false, so callers
// can wrap it in QVERIFY.
bool exec(const QString &sql, const QVariantMap &params = {})
{
    // Uses dm's connection rather than a separate one, so a row written here commits or rolls back
    // with a Transaction opened on dm->ADOCon(); conflictDrawsAgain depends on this.
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(it.key(), it.value());
    if (!q.exec()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// A statement without parameters, not prepared (the server does not prepare
// schema changes).
bool execDirect(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    // QSqlQuery::exec(QString) runs the text as given, with no prepare step in between.
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// Same steps as exec, but the outcome is ignored and lastError is returned; that error is invalid
// when the statement succeeded, which is why callers check isValid before classifying it through
// the dialect.
QSqlError execError(const QString &sql, const QVariantMap &params = {})
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(it.key(), it.value());
    q.exec();
    return q.lastError();
}

// Inserts one row per code with only the given column set, so the other columns take their
// defaults. A failing QVERIFY here returns from this helper and still marks the calling test
// failed.
void insertCodes(const QString &table, const QString &field, const QStringList &codes)
{
    // Table and column names are spliced in with arg because only values can be bound; the code
    // itself stays a parameter.
    for (const QString &c : codes)
        QVERIFY(exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (:c)").arg(table, field),
                     {{QStringLiteral(":c"), c}}));
}

// Prepared statements of dm's session on the server; 0 on SQLite.
int serverStatements()
{
    // On SQLite this returns 0, so the before/after comparisons in callers always agree there.
    if (dm->dialect().backend() != SqlDialect::Backend::PostgreSQL)
        return 0;
    QSqlQuery q(dm->ADOCon());
    // Gives -1 when the count cannot be read, which no real count equals.
    return q.exec(QStringLiteral("SELECT count(*) FROM pg_prepared_statements")) && q.next()
               ? q.value(0).toInt()
               : -1;
}

// Adds a note with the given bill code and a fixed note date of 30 June 2017, passed through
// SqlDialect::dateParam so each backend receives the form it stores.
void insertNote(const QString &code)
{
    QVERIFY(exec(
        QStringLiteral("INSERT INTO SXCH (BillCode, dDate) VALUES (:c, :d)"),
        {{QStringLiteral(":c"), code}, {QStringLiteral(":d"), SqlDialect::dateParam(QDate(2017, 6, 30))}}));
}

} // namespace

// The data module's operations, run on the embedded and on the network
// edition alike.
class TestTdm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void connectsAndLoadsTheRunState();
    void autoCode_data();
    void autoCode();
    void autoCodeUsedUp();
    void billCode_data();
    void billCode();
    void billCodeFollowsTheClockNotTheNoteDate();
    void billCodeUsedUpAndUnreadable();
    void conflictDrawsAgain();
    void drawingWaitsForOtherSaves();
    void haveValueAndFieldLookup();
    void lookupFailureIsNotAbsence_data();
    void lookupFailureIsNotAbsence();
    void defaultHandler_data();
    void defaultHandler();
    void checksForRows();
    void keysAreUniqueAndWidthsEnforced();
    void moneyAndDatesRoundTrip();
    void sharedDataSetsRun();
    void dataSetNavigationAndLocate();
    void dataSetKeepsListedRows();

private:
    // Owns the test home and dm's connection; it is rebuilt for every test slot, so no table rows
    // carry over between tests.
    std::unique_ptr<TestHome> m_home;
    // Records prompts raised while connecting; its log becomes the failure text in init, and
    // connectsAndLoadsTheRunState expects it to stay empty.
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestTdm::initTestCase()
{
    // QtTest calls this once, before the first test slot.
    MVSALE_REQUIRE_BACKEND();
}

void TestTdm::init()
{
    // The prompter is made before the home and released after it in cleanup, so the home never
    // outlives it.
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    // When connecting fails, the prompter's log lines joined by newlines become the failure
    // message.
    QVERIFY2(m_home->connect(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
}

void TestTdm::cleanup()
{
    m_home.reset();
    m_prompter.reset();
}

void TestTdm::connectsAndLoadsTheRunState()
{
    QVERIFY(dm->isConnected());
    QCOMPARE(dm->dialect().backend(),
             TestBackend::isPostgres() ? SqlDialect::Backend::PostgreSQL : SqlDialect::Backend::SQLite);
    // A clean connect raises no prompt at all.
    QVERIFY(m_prompter->entries.isEmpty());

    // Company profile and settings come in trimmed, with their defaults.
    QVERIFY(exec(QStringLiteral("UPDATE ZlCompany SET CompanyName=:n, CompanyPhone=:p"),
                 {{QStringLiteral(":n"), QStringLiteral("  宏达五金商行 ")},
                  {QStringLiteral(":p"), QStringLiteral(" 0571-1234 ")}}));
    // The settings are written after the connect, so they take effect only through the InitVar
    // call below.
    IniFile ini(m_home->iniFile());
    QVERIFY(
        ini.writeString(QStringLiteral("floatset"), QStringLiteral("pricEset"), QStringLiteral("0.0000")));
    QVERIFY(ini.writeString(QStringLiteral("SYSSET"), QStringLiteral("FontSize"), QStringLiteral("十二")));
    QVERIFY(ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("ManType"), 1));
    // Reloads SysVar from the company row and the ini file. The checks below show that surrounding
    // spaces are trimmed from the company fields, for example " 0571-1234 " becomes "0571-1234".
    dm->InitVar();
    QCOMPARE(SysVar.CompanyName, QStringLiteral("宏达五金商行"));
    QCOMPARE(SysVar.CompanyPhone, QStringLiteral("0571-1234"));
    QCOMPARE(SysVar.PriceSet, QStringLiteral("0.0000"));
    QCOMPARE(SysVar.FontSize, 8); // not a number: the default
    QCOMPARE(SysVar.ManType, 1);
    // appPath is joined to "Backup" with no separator added, so the expected path needs appPath to
    // end in one.
    QCOMPARE(SysVar.AutoDir, m_home->appPath() + QStringLiteral("Backup"));
    // The expected value after InitVar in a freshly made home.
    QCOMPARE(SysVar.LastLoginUser, QStringLiteral("admin"));
}

// Each row gives the table and column, the prefix asked for, the codes stored first and the
// expected next code, where an empty string means GetAutoCode returns nothing. The rows trace one
// rule: take the highest number among codes that carry the prefix in any letter case, add one, and
// pad it to five digits after the prefix as asked. For example, S00003, S00041 and S00007 give 41
// + 1, which is S00042.
void TestTdm::autoCode_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first goods") << "ZlSpInfo"
                                 << "SpCode"
                                 << "S" << QStringList() << "S00001";
    QTest::newRow("goods after S00041") << "ZlSpInfo"
                                        << "SpCode"
                                        << "S" << QStringList{"S00003", "S00041", "S00007"} << "S00042";
    QTest::newRow("customer after K00009") << "ZlCustom"
                                           << "CusCode"
                                           << "K" << QStringList{"K00009"} << "K00010";
    QTest::newRow("employee after E00120") << "ZlEmployee"
                                           << "EmpCode"
                                           << "E" << QStringList{"E00120"} << "E00121";
    // L99999 and J00500 are ignored because their letter is not K, so only K00002 counts, giving
    // K00003.
    QTest::newRow("other prefixes do not count")
        << "ZlCustom"
        << "CusCode"
        << "K" << QStringList{"L99999", "J00500", "K00002"} << "K00003";
    // A code is the same code whatever its letter case: the highest one in
    // any case is followed, in the case of the prefix asked for.
    QTest::newRow("lower-case code counts") << "ZlCustom"
                                            << "CusCode"
                                            << "K" << QStringList{"k00050", "K00002"} << "K00051";
    QTest::newRow("next after s00050 is S00051") << "ZlSpInfo"
                                                 << "SpCode"
                                                 << "S" << QStringList{"S00041", "s00050"} << "S00051";
    // The stored "E00120" counts for the prefix "e", and the result keeps the lower case that was
    // asked for: e00121.
    QTest::newRow("lower-case prefix asked for") << "ZlEmployee"
                                                 << "EmpCode"
                                                 << "e" << QStringList{"E00120", "e00007"} << "e00121";
    // With "KZ-1" stored next to K00002, the row expects an empty result rather than K00003.
    QTest::newRow("hand-typed code highest, not five digits") << "ZlCustom"
                                                              << "CusCode"
                                                              << "K" << QStringList{"K00002", "KZ-1"} << "";
    // "K7" is read as the number 7, and the next code is padded to five digits: K00008.
    QTest::newRow("hand-typed short number") << "ZlCustom"
                                             << "CusCode"
                                             << "K" << QStringList{"K7"} << "K00008";
    QTest::newRow("prefix trimmed") << "ZlSpInfo"
                                    << "SpCode"
                                    << " S " << QStringList{"S00001"} << "S00002";
    // A prefix that is empty after trimming gives no code.
    QTest::newRow("empty prefix") << "ZlSpInfo"
                                  << "SpCode"
                                  << " " << QStringList() << "";
    QTest::newRow("unknown table") << "NoSuchTable"
                                   << "SpCode"
                                   << "S" << QStringList() << "";
}

// The stored codes go in first; no error pointer is passed, so only the returned code is checked.
void TestTdm::autoCode()
{
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QString, prefix);
    QFETCH(QStringList, stored);
    QFETCH(QString, expected);
    insertCodes(table, field, stored);
    QCOMPARE(dm->GetAutoCode(table, field, prefix), expected);
}

// S99998 leads to S99999, the last five-digit number; once that is stored, nothing comes back and
// the error mentions 99999.
void TestTdm::autoCodeUsedUp()
{
    insertCodes(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), {QStringLiteral("S99998")});
    QCOMPARE(dm->GetAutoCode(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S")),
             QStringLiteral("S99999"));
    insertCodes(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), {QStringLiteral("S99999")});
    QString error;
    QCOMPARE(
        dm->GetAutoCode(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S"), &error),
        QString());
    QVERIFY(error.contains(QStringLiteral("99999")));
}

// Codes take the form prefix + yyyyMMdd of the clock time + "-" + five digits, counted per day.
// For example, a clock on 30 June 2017 with 00001 and 00007 stored gives No.20170630-00008. Codes
// from earlier or later days are ignored, and a clock at 00:00:00 on 1 March 2016 starts again at
// 00001 even when 29 February has codes.
void TestTdm::billCode_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("expected");

    const QDateTime june30(QDate(2017, 6, 30), QTime(10, 0));
    QTest::newRow("empty table") << QDateTime(QDate(2018, 3, 1), QTime(8, 0)) << QStringList()
                                 << "No.20180301-00001";
    QTest::newRow("after 00007") << june30 << QStringList{"No.20170630-00001", "No.20170630-00007"}
                                 << "No.20170630-00008";
    QTest::newRow("earlier days do not count")
        << june30 << QStringList{"No.20170629-00031"} << "No.20170630-00001";
    QTest::newRow("later days do not count")
        << june30 << QStringList{"No.20170701-00005"} << "No.20170630-00001";
    QTest::newRow("last second of the day") << QDateTime(QDate(2016, 2, 29), QTime(23, 59, 59))
                                            << QStringList{"No.20160229-00002"} << "No.20160229-00003";
    QTest::newRow("midnight starts a new day") << QDateTime(QDate(2016, 3, 1), QTime(0, 0, 0))
                                               << QStringList{"No.20160229-00002"} << "No.20160301-00001";
    QTest::newRow("beyond 5 digits of ordering")
        << june30 << QStringList{"No.20170630-00099", "No.20170630-00100"} << "No.20170630-00101";
    // "NO." and "no." codes count as the same prefix, so 12 is the highest and 13 follows; the
    // result uses the prefix exactly as it was asked for.
    QTest::newRow("number stored in other letter case")
        << june30 << QStringList{"No.20170630-00003", "NO.20170630-00012", "no.20170630-00007"}
        << "No.20170630-00013";
}

// The notes are stored before the clock is pinned; their own dDate is always 30 June 2017.
void TestTdm::billCode()
{
    QFETCH(QDateTime, now);
    QFETCH(QStringList, stored);
    QFETCH(QString, expected);
    for (const QString &c : stored)
        insertNote(c);
    Clock::Override clock(now);
    QString error;
    QCOMPARE(
        dm->GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No."), &error),
        expected);
    // A successful draw leaves the error string empty.
    QVERIFY(error.isEmpty());
}

// The stored note is numbered for 30 June but dated 25 June. The next code is still
// No.20170630-00002, so the date part of the code comes from the clock and not from dDate.
void TestTdm::billCodeFollowsTheClockNotTheNoteDate()
{
    // A note entered on 30 June with a delivery date of 25 June.
    QVERIFY(exec(QStringLiteral("INSERT INTO SXCH (BillCode, dDate) VALUES ('No.20170630-00001', :d)"),
                 {{QStringLiteral(":d"), SqlDialect::dateParam(QDate(2017, 6, 25))}}));
    Clock::Override clock(QDateTime(QDate(2017, 6, 30), QTime(9, 0)));
    QCOMPARE(dm->GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No.")),
             QStringLiteral("No.20170630-00002"));
}

// Three ways to get no code: the day's 99999 is used up, the highest code for the day has a
// non-numeric tail, or the table name is empty.
void TestTdm::billCodeUsedUpAndUnreadable()
{
    Clock::Override clock(QDateTime(QDate(2017, 6, 30), QTime(9, 0)));
    insertNote(QStringLiteral("No.20170630-99999"));
    QString error;
    QCOMPARE(
        dm->GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No."), &error),
        QString());
    QVERIFY(error.contains(QStringLiteral("99999")));

    // Clears the table so that only the unreadable code is there for the clock's day.
    QVERIFY(exec(QStringLiteral("DELETE FROM SXCH")));
    insertNote(QStringLiteral("No.20170630-ABCDE"));
    error.clear();
    QCOMPARE(
        dm->GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No."), &error),
        QString());
    QVERIFY(!error.isEmpty());
    // No error pointer is passed here, and only the empty result is checked.
    QCOMPARE(dm->GetBillCode(QString(), QStringLiteral("BillCode"), QStringLiteral("No.")), QString());
}

void TestTdm::conflictDrawsAgain()
{
    // A code drawn that is stored already (typed elsewhere, here in another
    // letter case) is drawn again, within the same transaction as the rest
    // of the save.
    insertCodes(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"), {QStringLiteral("K00001")});
    const QString stale = QStringLiteral("k00001");
    int draws = 0;
    // The first draw returns "k00001", which clashes with the stored K00001 in another letter
    // case; the test expects that insert to be refused as a taken code. The second draw asks
    // GetAutoCode, which sees 00001 as the highest and yields K00002.
    const auto draw = [&](QString *error) {
        ++draws;
        return draws == 1 ? stale
                          : dm->GetAutoCode(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"),
                                            QStringLiteral("K"), error);
    };
    QString name = QStringLiteral("新客户");
    // insertWithFreshCode supplies the query and the drawn code. The name is captured by
    // reference, so the later change to a 60-character name applies to the second run.
    const auto insert = [&](QSqlQuery &q, const QString &code) {
        q.prepare(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName) VALUES (:c, :n)"));
        q.bindValue(QStringLiteral(":c"), code);
        q.bindValue(QStringLiteral(":n"), name);
        return q.exec();
    };
    // Taken before the transaction, so the check after commit shows that the refused insert left
    // no extra prepared statement.
    const int statementsBefore = serverStatements();
    Transaction tx(dm->ADOCon());
    QVERIFY(tx.begin());
    // Goes through exec on dm's connection, so it belongs to tx. Finding E00001 after the commit
    // shows that the retry did not roll back the earlier work in the same transaction.
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlEmployee (EmpCode, EmpName) VALUES ('E00001', '同一事务')")));
    QString code, error;
    QVERIFY2(dm->insertWithFreshCode(draw, insert, &code, &error), qPrintable(error));
    QCOMPARE(code, QStringLiteral("K00002"));
    // Exactly two draws: the stale code, then the fresh one.
    QCOMPARE(draws, 2);
    QVERIFY(tx.commit(&error));
    QCOMPARE(dm->HaveValue(QStringLiteral("ZlEmployee"), QStringLiteral("EmpCode"), QStringLiteral("E00001"),
                           &error),
             Tdm::Lookup::Found);
    QCOMPARE(dm->HaveValue(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"), QStringLiteral("K00002"),
                           &error),
             Tdm::Lookup::Found);
    // The refused attempt left no prepared statement on the server.
    QCOMPARE(serverStatements(), statementsBefore);

    // Errors other than a taken code are not retried, and leave nothing
    // behind either once the transaction has rolled back.
    {
        // This transaction is never committed; it ends when the block closes.
        Transaction tx2(dm->ADOCon());
        QVERIFY(tx2.begin());
        draws = 0;
        name = QString(60, QLatin1Char('x')); // wider than CusName
        error.clear();
        QVERIFY(!dm->insertWithFreshCode(draw, insert, &code, &error));
        // Only one draw is made: a value too wide for its column is not treated as a taken code,
        // so nothing is retried and the call returns false with an error.
        QCOMPARE(draws, 1);
        QVERIFY(!error.isEmpty());
    }
    // Checked after tx2 has ended.
    QCOMPARE(serverStatements(), statementsBefore);
}

void TestTdm::drawingWaitsForOtherSaves()
{
    // Inside a save, drawing a code holds the table's drawing for the other
    // workstations until the save ends: on the server an advisory lock per
    // table, on SQLite the write transaction holding the whole file.
    Tdm *other = m_home->otherWorkstation();
    QVERIFY(other);
    const auto drawInSave = [] {
        return dm->GetAutoCode(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S"));
    };
    if (!TestBackend::isPostgres()) {
        QSqlQuery pragma(other->ADOCon());
        // With a 50 ms busy timeout, the other connection's begin gives up quickly instead of
        // waiting for dm's write transaction.
        QVERIFY(pragma.exec(QStringLiteral("PRAGMA busy_timeout=50")));
        Transaction tx(dm->ADOCon());
        QVERIFY(tx.begin());
        QCOMPARE(drawInSave(), QStringLiteral("S00001"));
        {
            Transaction otherSave(other->ADOCon());
            QString error;
            // While dm's save has drawn a code, the other workstation cannot start a save, and the
            // error is the Busy message.
            QVERIFY(!otherSave.begin(&error));
            QCOMPARE(error, DbError::message(DbError::Kind::Busy));
        }
        // Once dm rolls back, the other workstation can begin again.
        tx.rollback();
        Transaction otherSave(other->ADOCon());
        QVERIFY(otherSave.begin());
        return;
    }
    // Counts granted advisory locks in the current database as seen from the other connection, so
    // dm's locks are included; it gives -1 if the count cannot be read.
    const auto heldLocks = [other] {
        QSqlQuery q(other->ADOCon());
        return q.exec(QStringLiteral(
                   "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND "
                   "database = (SELECT oid FROM pg_database WHERE datname = current_database())")) &&
                       q.next()
                   ? q.value(0).toInt()
                   : -1;
    };
    QCOMPARE(heldLocks(), 0);
    {
        Transaction tx(dm->ADOCon());
        QVERIFY(tx.begin());
        QCOMPARE(drawInSave(), QStringLiteral("S00001"));
        // The first draw in a save takes one lock, for ZlSpInfo.
        QCOMPARE(heldLocks(), 1);
        // Another table is held on its own; drawing again from a table the
        // save holds does not wait for itself.
        QCOMPARE(dm->GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No."))
                     .left(3),
                 QStringLiteral("No."));
        // Still S00001 because nothing was inserted. The count stays at 2 after this draw, so
        // drawing from SXCH added one lock and drawing from ZlSpInfo a second time added none.
        QCOMPARE(drawInSave(), QStringLiteral("S00001"));
        QCOMPARE(heldLocks(), 2);
        tx.rollback();
    }
    // The rollback released both locks.
    QCOMPARE(heldLocks(), 0);
    // Outside a save (a code shown in a dialog) nothing is held.
    QCOMPARE(drawInSave(), QStringLiteral("S00001"));
    QCOMPARE(heldLocks(), 0);
}

void TestTdm::haveValueAndFieldLookup()
{
    // The name contains an apostrophe and is bound as a parameter.
    QVERIFY(
        exec(QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName, SpOutPrice) VALUES ('S00001', :n, 12.5)"),
             {{QStringLiteral(":n"), QStringLiteral("O'Neil 扳手")}}));
    using L = Tdm::Lookup;
    QString error;
    // The value is matched without its surrounding spaces.
    QCOMPARE(dm->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("  S00001 "),
                           &error),
             L::Found);
    // Table and field names are accepted with surrounding spaces as well.
    QCOMPARE(dm->HaveValue(QStringLiteral(" ZlSpInfo "), QStringLiteral(" SpName "),
                           QStringLiteral("O'Neil 扳手"), &error),
             L::Found);
    QCOMPARE(
        dm->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S00002"), &error),
        L::NotFound);
    // A value shaped like SQL is compared as plain text and simply is not found.
    QCOMPARE(dm->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"),
                           QStringLiteral("' OR '1'='1"), &error),
             L::NotFound);
    // NotFound sets no error; only Failed does.
    QVERIFY(error.isEmpty());
    // A name outside the schema never reaches SQL, and is no answer either.
    QCOMPARE(dm->HaveValue(QStringLiteral("ZlSpInfo; DROP TABLE SXCH"), QStringLiteral("SpCode"),
                           QStringLiteral("S00001"), &error),
             L::Failed);
    // The error names the table and the field joined by a dot, exactly as they were passed.
    QCOMPARE(error, QStringLiteral("未知的表或字段：ZlSpInfo; DROP TABLE SXCH.SpCode"));

    // Preset so each call below shows that it overwrites the output.
    QString value = QStringLiteral("留下的");
    error.clear();
    QCOMPARE(dm->GetSpField(QStringLiteral("S00001"), QStringLiteral("SpName"), &value, &error), L::Found);
    QCOMPARE(value, QStringLiteral("O'Neil 扳手"));
    QCOMPARE(dm->GetSpField(QStringLiteral("S00001"), QStringLiteral("SpOutPrice"), &value, &error),
             L::Found);
    // The price comes back as text, and Money compares it by amount rather than by spelling.
    QCOMPARE(Money::fromVariant(value), Money::parse(QStringLiteral("12.5")));
    // Found with nothing in it is not "no such goods".
    QCOMPARE(dm->GetSpField(QStringLiteral("S00001"), QStringLiteral("SpKg"), &value, &error), L::Found);
    QCOMPARE(value, QString());
    value = QStringLiteral("留下的");
    // NotFound clears the output value instead of leaving the earlier value there.
    QCOMPARE(dm->GetSpField(QStringLiteral("S00002"), QStringLiteral("SpName"), &value, &error), L::NotFound);
    QCOMPARE(value, QString());
    QVERIFY(error.isEmpty());
    QCOMPARE(
        dm->GetSpField(QStringLiteral("S00001"), QStringLiteral("1; DELETE FROM ZlSpInfo"), &value, &error),
        L::Failed);
    // Failed also clears the output value.
    QCOMPARE(error, QStringLiteral("未知的表或字段：ZlSpInfo.1; DELETE FROM ZlSpInfo"));
    QCOMPARE(value, QString());
    // The refused names left the connection able to answer.
    QCOMPARE(
        dm->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S00001"), &error),
        L::Found);
}

// Each row names a fault to cause and the table and field to query while it lasts; "table missing"
// renames the table, and "connection closed" closes dm's connection.
void TestTdm::lookupFailureIsNotAbsence_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::newRow("goods table missing, code") << "table missing"
                                               << "ZlSpInfo"
                                               << "SpCode";
    QTest::newRow("goods table missing, name") << "table missing"
                                               << "ZlSpInfo"
                                               << "SpName";
    QTest::newRow("notes table missing") << "table missing"
                                         << "SXCH"
                                         << "BillCode";
    QTest::newRow("connection closed") << "connection closed"
                                       << "ZlSpInfo"
                                       << "SpCode";
}

void TestTdm::lookupFailureIsNotAbsence()
{
    // A question the database did not answer must not read as "not there":
    // a save that checks a code first would go ahead on it.
    QFETCH(QString, fault);
    QFETCH(QString, table);
    QFETCH(QString, field);
    // S00001 is there, so any answer other than Found comes from the fault.
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName) VALUES ('S00001', '扳手')")));
    const bool pg = TestBackend::isPostgres();
    const QString away = table + QStringLiteral("_away");
    QString expected;
    if (fault == QLatin1String("table missing")) {
        // dm's pending reads are finished before the rename runs on the same connection.
        dm->finishReads();
        QVERIFY(execDirect(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(table, away)));
        expected = DbError::message(DbError::Kind::MissingObject);
    } else {
        // Closes dm's connection; the expected error depends on the backend, as noted below.
        dm->closeConnection();
        // The network edition reconnects quietly and answers; the embedded
        // edition's file does not come back by itself.
        expected =
            pg ? QString() : QStringLiteral("账套文件已经关闭，刚才的操作未能完成。请重新启动程序后再试。");
    }
    // True for a missing table on both backends, and for a closed connection only on SQLite.
    const bool fails = !expected.isEmpty();
    // Taken after the fault is in place, so only statements left by the look-ups below would
    // change it.
    const int statements = serverStatements();

    QString error;
    QString value = QStringLiteral("留下的");
    const Tdm::Lookup have = dm->HaveValue(table, field, QStringLiteral("S00001"), &error);
    QCOMPARE(have, fails ? Tdm::Lookup::Failed : Tdm::Lookup::Found);
    QCOMPARE(error, expected);
    error.clear();
    // GetSpField always reads ZlSpInfo, so it is checked only in the goods rows.
    if (table == QLatin1String("ZlSpInfo")) {
        const Tdm::Lookup got = dm->GetSpField(QStringLiteral("S00001"), field, &value, &error);
        QCOMPARE(got, fails ? Tdm::Lookup::Failed : Tdm::Lookup::Found);
        QCOMPARE(error, expected);
        // On success the field is SpCode (only the connection-closed row can succeed), so the
        // value read is "S00001".
        QCOMPARE(value, fails ? QString() : QStringLiteral("S00001"));
    }
    // A failed look-up leaves nothing behind on the server.
    if (pg && fails)
        QCOMPARE(serverStatements(), statements);

    // Once the fault is gone the same questions are answered again.
    if (fault == QLatin1String("table missing")) {
        QVERIFY(execDirect(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(away, table)));
    } else {
        // Both backends need the reopen call here; on PostgreSQL the connection has already come
        // back by itself.
        QVERIFY(dm->reopenConnection(&error));
    }
    error.clear();
    // After recovery, both answers come back correctly with no error: Found for S00001 and
    // NotFound for S00009.
    QCOMPARE(
        dm->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S00001"), &error),
        Tdm::Lookup::Found);
    QCOMPARE(
        dm->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S00009"), &error),
        Tdm::Lookup::NotFound);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// ManType 1 makes the operator's user name the handler whatever the default employee is. With 0,
// the default employee is returned after trimming if a row with that name exists; otherwise, or
// when there is no default, the result is empty.
void TestTdm::defaultHandler_data()
{
    QTest::addColumn<int>("manType");
    QTest::addColumn<QString>("defaultEmp");
    QTest::addColumn<QString>("expected");
    QTest::newRow("operator stands as handler") << 1 << "张三"
                                                << "操作员甲";
    QTest::newRow("default employee exists") << 0 << " 张三 "
                                             << "张三";
    QTest::newRow("default employee renamed since") << 0 << "张三丰"
                                                    << "";
    QTest::newRow("no default") << 0 << ""
                                << "";
}

// SysVar is set directly with no InitVar, and the table holds a single employee row.
void TestTdm::defaultHandler()
{
    QFETCH(int, manType);
    QFETCH(QString, defaultEmp);
    QFETCH(QString, expected);
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlEmployee (EmpCode, EmpName) VALUES ('E00001', '张三')")));
    SysVar.ManType = manType;
    SysVar.DefaultEmp = defaultEmp;
    SysVar.UserName = QStringLiteral("操作员甲");
    QCOMPARE(dm->GetDefaultEmp(), expected);
}

// Each check is false on its empty table and true once a single row exists.
void TestTdm::checksForRows()
{
    QVERIFY(!dm->CheckCus());
    QVERIFY(!dm->CheckSp());
    QVERIFY(!dm->CheckEmp());
    insertCodes(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"), {QStringLiteral("K00001")});
    insertCodes(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), {QStringLiteral("S00001")});
    insertCodes(QStringLiteral("ZlEmployee"), QStringLiteral("EmpCode"), {QStringLiteral("E00001")});
    QVERIFY(dm->CheckCus());
    QVERIFY(dm->CheckSp());
    QVERIFY(dm->CheckEmp());
}

void TestTdm::keysAreUniqueAndWidthsEnforced()
{
    insertCodes(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), {QStringLiteral("S00001")});
    // A second identical SpCode is refused, and the dialect classifies the error as a unique
    // violation.
    QSqlError e = execError(QStringLiteral("INSERT INTO ZlSpInfo (SpCode) VALUES ('S00001')"));
    QVERIFY(e.isValid());
    QVERIFY(dm->dialect().isUniqueViolation(e));

    insertNote(QStringLiteral("No.20170630-00001"));
    QVERIFY(exec(QStringLiteral(
        "INSERT INTO SXCH_2 (BillCode, SH, SpCode) VALUES ('No.20170630-00001', 1, 'S00001')")));
    // Inserting the identical SXCH_2 row a second time is also refused as a unique violation.
    e = execError(QStringLiteral(
        "INSERT INTO SXCH_2 (BillCode, SH, SpCode) VALUES ('No.20170630-00001', 1, 'S00001')"));
    QVERIFY(dm->dialect().isUniqueViolation(e));

    // A code longer than its column is refused by both editions alike.
    e = execError(QStringLiteral("INSERT INTO ZlUserInfo (UserCode) VALUES (:c)"),
                  {{QStringLiteral(":c"), QStringLiteral("abcdefghijk")}});
    QVERIFY(e.isValid());
    QVERIFY(!dm->dialect().isUniqueViolation(e));
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlUserInfo (UserCode) VALUES (:c)"),
                 {{QStringLiteral(":c"), QStringLiteral("操作员一二三四五六七")}})); // ten characters fit
}

void TestTdm::moneyAndDatesRoundTrip()
{
    // Twelve integer digits and four decimals, bound as the text from toSqlText.
    const Money big = Money::parse(QStringLiteral("123456789012.3456"));
    QVERIFY(exec(QStringLiteral("INSERT INTO SXCH (BillCode, dDate, YsMoney, GetedMoney, IsSH, InputDate) "
                                "VALUES ('No.20170630-00001', :d, :ys, :get, :sh, :in)"),
                 {{QStringLiteral(":d"), SqlDialect::dateParam(QDate(2017, 6, 30))},
                  {QStringLiteral(":ys"), big.toSqlText()},
                  {QStringLiteral(":get"), Money::parse(QStringLiteral("0.0001")).toSqlText()},
                  {QStringLiteral(":sh"), true},
                  {QStringLiteral(":in"),
                   SqlDialect::dateTimeParam(QDateTime(QDate(2017, 6, 30), QTime(23, 59, 59)))}}));
    DataSet *ds = dm->dsQrySXCH1;
    // The dialect gives the true literal in its own spelling for each backend.
    ds->setSql(ds->baseSql() + QStringLiteral(" WHERE dDate >= :b AND dDate <= :e AND IsSH = ") +
               dm->dialect().boolLiteral(true));
    // The note date is compared between the start and the end of 30 June.
    ds->bindValue(QStringLiteral(":b"), SqlDialect::dayStartParam(QDate(2017, 6, 30)));
    ds->bindValue(QStringLiteral(":e"), SqlDialect::dayEndParam(QDate(2017, 6, 30)));
    QVERIFY2(ds->open(), qPrintable(ds->lastError()));
    QCOMPARE(ds->recordCount(), 1);
    QCOMPARE(Money::fromVariant(ds->value(QStringLiteral("YsMoney"))), big);
    // NoGet is not stored by the insert; it comes from the set's base SQL and must equal YsMoney
    // less GetedMoney, that is 123456789012.3456 − 0.0001 = 123456789012.3455.
    QCOMPARE(Money::fromVariant(ds->value(QStringLiteral("NoGet"))),
             big - Money::parse(QStringLiteral("0.0001")));
    QCOMPARE(SqlDialect::toDateTime(ds->value(QStringLiteral("InputDate"))),
             QDateTime(QDate(2017, 6, 30), QTime(23, 59, 59)));
    // A date-only column comes back as midnight of its day.
    QCOMPARE(SqlDialect::toDateTime(ds->value(QStringLiteral("dDate"))), QDate(2017, 6, 30).startOfDay());
    QVERIFY(ds->value(QStringLiteral("IsSH")).toBool());
    QVERIFY(!ds->value(QStringLiteral("IsOver")).toBool());                      // defaults to false
    QCOMPARE(Money::fromVariant(ds->value(QStringLiteral("WLMoney"))), Money()); // defaults to 0
    ds->close();
}

void TestTdm::sharedDataSetsRun()
{
    // Every shared set with a base text runs on this edition as it stands.
    for (DataSet *ds : dm->dataSets()) {
        // Sets with no base text have nothing to run and are skipped.
        if (ds->baseSql().isEmpty())
            continue;
        ds->setSql(ds->baseSql());
        QVERIFY2(ds->open(), qPrintable(ds->name() + QStringLiteral(": ") + ds->lastError()));
        ds->close();
    }
    // A failing text reports the database's error and leaves the set closed:
    // the operator reads an explanation, the driver's own words are kept
    // apart (for the log and the SQL console).
    dm->dsQryShare->setSql(QStringLiteral("SELECT * FROM NoSuchTable"));
    QVERIFY(!dm->dsQryShare->open());
    QVERIFY(!dm->dsQryShare->lastError().isEmpty());
    QVERIFY(dm->dsQryShare->lastSqlError().isValid());
    QVERIFY(!dm->dsQryShare->lastSqlError().databaseText().isEmpty());
    // The operator-facing text must contain neither the driver's text nor the table name in any
    // letter case; the driver's words are kept in lastSqlError.
    QVERIFY2(!dm->dsQryShare->lastError().contains(dm->dsQryShare->lastSqlError().databaseText()),
             qPrintable(dm->dsQryShare->lastError()));
    QVERIFY2(!dm->dsQryShare->lastError().contains(QLatin1String("nosuchtable"), Qt::CaseInsensitive),
             qPrintable(dm->dsQryShare->lastError()));
    QVERIFY(!dm->dsQryShare->isOpen());
    // A set opened again clears the earlier failure.
    dm->dsQryShare->setSql(QStringLiteral("SELECT * FROM ZlCompany"));
    // A successful open clears both lastError and lastSqlError.
    QVERIFY(dm->dsQryShare->open());
    QVERIFY(dm->dsQryShare->lastError().isEmpty());
    QVERIFY(!dm->dsQryShare->lastSqlError().isValid());
    dm->dsQryShare->close();
}

void TestTdm::dataSetNavigationAndLocate()
{
    insertCodes(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"),
                {QStringLiteral("K00001"), QStringLiteral("K00002"), QStringLiteral("K00003")});
    DataSet *ds = dm->dsQryZlCustom;
    ds->setSql(ds->baseSql() + QStringLiteral(" ORDER BY CusCode"));
    QVERIFY(ds->open());
    // Opening lands on row 0, where Bof holds and prior fails.
    QCOMPARE(ds->currentRow(), 0);
    QVERIFY(ds->isBof());
    QVERIFY(!ds->prior());
    // Eof is true on the last row itself, and next fails from there.
    QVERIFY(ds->last());
    QVERIFY(ds->isEof());
    QVERIFY(!ds->next());
    QCOMPARE(ds->text(QStringLiteral("cuscode")),
             QStringLiteral("K00003")); // names found whatever their case
    // A successful locate moves to row 1; a failed one leaves the current row unchanged.
    QVERIFY(ds->locate(QStringLiteral("CusCode"), QStringLiteral("K00002")));
    QCOMPARE(ds->currentRow(), 1);
    QVERIFY(!ds->locate(QStringLiteral("CusCode"), QStringLiteral("K00009")));
    QCOMPARE(ds->currentRow(), 1);

    // Reopening keeps the row by its key even when rows before it appear.
    insertCodes(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"), {QStringLiteral("K00000")});
    // K00000 now sorts first, so K00002 has moved to row 2, yet the reopen keyed on CusCode keeps
    // it current.
    QVERIFY(ds->reopen(QStringLiteral("CusCode")));
    QCOMPARE(ds->text(QStringLiteral("CusCode")), QStringLiteral("K00002"));
    ds->close();
    // A closed set reports itself empty.
    QVERIFY(ds->isEmpty());
}

void TestTdm::dataSetKeepsListedRows()
{
    insertCodes(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"),
                {QStringLiteral("K00001"), QStringLiteral("K00002"), QStringLiteral("K00003")});
    DataSet *ds = dm->dsQryZlCustom;
    // Reads every row by index, without moving the current row.
    const auto codes = [ds] {
        QStringList out;
        for (int r = 0; r < ds->recordCount(); ++r)
            out << ds->value(r, QStringLiteral("CusCode")).toString();
        return out;
    };
    // A kept row joins a condition that leaves it out, with the condition's
    // own parts (AND before OR) and its ORDER BY intact.
    ds->setSql(ds->baseSql() + QStringLiteral(" WHERE CusCode>=:lo AND CusCode<=:hi ORDER BY CusCode DESC"));
    ds->bindValue(QStringLiteral(":lo"), QStringLiteral("K00002"));
    ds->bindValue(QStringLiteral(":hi"), QStringLiteral("K00002"));
    // Registered before open: K00001 falls outside the bound range but is listed anyway.
    ds->keepListed(QStringLiteral("CusCode"), QStringLiteral("K00001"));
    QVERIFY2(ds->open(), qPrintable(ds->lastError()));
    // With DESC order, the kept K00001 comes after K00002.
    QCOMPARE(codes(), (QStringList{QStringLiteral("K00002"), QStringLiteral("K00001")}));
    // Reopening keeps it; a new text forgets it.
    QVERIFY(ds->reopen(QStringLiteral("CusCode")));
    QCOMPARE(codes().size(), 2);
    // A new text drops the kept row, so only K00003 is listed.
    ds->setSql(ds->baseSql() + QStringLiteral(" WHERE CusCode='K00003'"));
    QVERIFY(ds->open());
    QCOMPARE(codes(), QStringList{QStringLiteral("K00003")});
    ds->close();
}

// Runs the tests under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTdm)
#include "tst_tdm.moc"

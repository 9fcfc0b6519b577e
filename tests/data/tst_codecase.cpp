/*
 * Tests that code columns for goods, customers, employees and note numbers refuse a second row
 * that differs only in letter case, while the stored row keeps the spelling it was typed with.
 * Helpers in the anonymous namespace write rows on the shared connection from `dm->ADOCon()`, read
 * a row back through RowCheck, and count PostgreSQL prepared statements so a test can check that a
 * refused write left none behind. Every slot gets a fresh ScriptedPrompter and TestHome from init,
 * and init requires that they connect with no schema problems. The upgrade test drops the
 * case-insensitive indexes to imitate an older account set, reconnects, and checks the twins
 * reported, the log, and the index once the twins are renamed.
 */
#include "applog.h"
#include "dberror.h"
#include "masterstore.h"
#include "prompter.h"
#include "rowcheck.h"
#include "schema.h"
#include "sqldialect.h"
#include "tdm.h"
#include "testhome.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the statement's last error so callers can compare its `type()` or pass it to the
// dialect. With parameters, the text is prepared and each map key is bound as a named placeholder.
QSqlError run(const QString &sql, const QVariantMap &params = {})
{
    QSqlQuery q(dm->ADOCon());
    if (params.isEmpty()) { // DDL is not prepared on the server
        q.exec(sql);
        return q.lastError();
    }
    q.prepare(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(it.key(), it.value());
    q.exec();
    return q.lastError();
}

// Stores one row holding `code` in table.column (a note needs its date).
QSqlError storeCode(const QString &table, const QString &column, const QString &code)
{
    // A note row also needs dDate, so note numbers get a fixed date converted by
    // SqlDialect::dateParam. Every other table receives only its code column, whose table and
    // column names are put into the statement text with arg.
    if (table == QLatin1String("SXCH"))
        return run(QStringLiteral("INSERT INTO SXCH (BillCode, dDate) VALUES (:c, :d)"),
                   {{QStringLiteral(":c"), code},
                    {QStringLiteral(":d"), SqlDialect::dateParam(QDate(2017, 6, 30))}});
    return run(QStringLiteral("INSERT INTO %1 (%2) VALUES (:c)").arg(table, column),
               {{QStringLiteral(":c"), code}});
}

// Reads the row whose code column equals code. On a failed read or no match it only warns and
// returns an empty record, so the caller's later comparison is what fails.
QSqlRecord storedRow(const MasterTable &t, const QString &code)
{
    QSqlRecord row;
    bool found = false;
    QString error;
    if (!RowCheck::read(dm->ADOCon(), t.table, t.codeColumn, code, &row, &found, &error) || !found)
        qWarning("no row %s: %s", qPrintable(code), qPrintable(error));
    return row;
}

// Returns 0 on any backend other than PostgreSQL and -1 if the count query fails. Tests compare
// the value before and after refused writes.
int serverStatements()
{
    if (dm->dialect().backend() != SqlDialect::Backend::PostgreSQL)
        return 0;
    QSqlQuery q(dm->ADOCon());
    return q.exec(QStringLiteral("SELECT count(*) FROM pg_prepared_statements")) && q.next()
               ? q.value(0).toInt()
               : -1;
}

} // namespace

// Codes (goods, customers, employees, note numbers) are the same code
// whatever their letter case, on both editions; the stored ones keep the
// case they were typed with.
class TestCodeCase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void twinsRefused_data();
    void twinsRefused();
    void masterCodesIgnoreCase();
    void upgradeReportsTwinsAndKeepsWorking();

private:
    // Rebuilt in init and destroyed in cleanup; the upgrade test calls connect() again after
    // changing the schema.
    std::unique_ptr<TestHome> m_home;
    // Created before m_home so its log can explain a failed connect. The upgrade test requires
    // that it recorded no entries.
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestCodeCase::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
}

void TestCodeCase::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY2(m_home->connect(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
    QVERIFY(dm->schemaProblems().isEmpty());
}

void TestCodeCase::cleanup()
{
    // The upgrade test points AppLog at a QTemporaryDir that is deleted when the slot returns, so
    // the directory is cleared before the next slot.
    AppLog::setDirectory(QString());
    m_home.reset();
    m_prompter.reset();
}

void TestCodeCase::twinsRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("twin");

    // In each row the twin differs from the stored code only in letter case: upper case stored
    // first, lower case first, mixed case with a hyphen, and a note number with a dot.
    QTest::newRow("goods") << "ZlSpInfo"
                           << "SpCode"
                           << "S00050"
                           << "s00050";
    QTest::newRow("customers, lower case first") << "ZlCustom"
                                                 << "CusCode"
                                                 << "k00001"
                                                 << "K00001";
    QTest::newRow("employees, mixed") << "ZlEmployee"
                                      << "EmpCode"
                                      << "Ab-7"
                                      << "aB-7";
    QTest::newRow("note numbers") << "SXCH"
                                  << "BillCode"
                                  << "No.20170630-00001"
                                  << "NO.20170630-00001";
}

void TestCodeCase::twinsRefused()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    QFETCH(QString, twin);

    QCOMPARE(storeCode(table, column, stored).type(), QSqlError::NoError);
    // The exact duplicate is refused as well as the twin, so each table is checked for uniqueness
    // as a whole and not only for case folding.
    for (const QString &refused : {twin, stored}) {
        const QSqlError e = storeCode(table, column, refused);
        QVERIFY2(dm->dialect().isUniqueViolation(e), qPrintable(refused + QLatin1String(": ") + e.text()));
    }
    // Stored as typed; found whatever the case it is asked in.
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec(QStringLiteral("SELECT %1 FROM %2").arg(column, table)));
    QVERIFY(q.next());
    // Exactly one row, holding the spelling that was stored, not the twin.
    QCOMPARE(q.value(0).toString(), stored);
    QVERIFY(!q.next());
    // The twin's spelling finds the stored row through HaveValue.
    QCOMPARE(dm->HaveValue(table, column, twin, nullptr), Tdm::Lookup::Found);
    QVERIFY(Schema::ignoresCase(table, column));
    // A code that differs otherwise is another code.
    QCOMPARE(storeCode(table, column, stored + QLatin1Char('9')).type(), QSqlError::NoError);
}

void TestCodeCase::masterCodesIgnoreCase()
{
    const MasterTable &goods = masterTable(MasterKind::Goods);
    QString code, error;
    QVERIFY2(MasterStore::insertRecord(MasterKind::Goods,
                                       {{QStringLiteral("SpCode"), QStringLiteral("s00050")},
                                        {QStringLiteral("SpName"), QStringLiteral("扳手")}},
                                       false, &code, &error),
             qPrintable(error));
    QVERIFY2(MasterStore::insertRecord(MasterKind::Goods,
                                       {{QStringLiteral("SpCode"), QStringLiteral("S00007")},
                                        {QStringLiteral("SpName"), QStringLiteral("钳子")}},
                                       false, &code, &error),
             qPrintable(error));

    struct Case {
        QString code;
        QString ownCode;
        bool found;
    };
    // ownCode is the code of the record being edited. Per these cases, a different spelling of
    // ownCode is not a clash, but ownCode spelled exactly is a clash, and so is another record's
    // code in any case.
    const Case cases[] = {
        {QStringLiteral("S00050"), QString(), true},
        {QStringLiteral("s00050"), QString(), true},
        {QStringLiteral("S00051"), QString(), false},
        // Changing the case of a record's own code is no clash with itself,
        {QStringLiteral("S00050"), QStringLiteral("s00050"), false},
        // its very code is,
        {QStringLiteral("s00050"), QStringLiteral("s00050"), true},
        // and another record's code in any case is.
        {QStringLiteral("s00007"), QStringLiteral("s00050"), true},
    };
    for (const Case &c : cases) {
        // Starts opposite to the expected result, so a codeExists that never writes found fails
        // the check.
        bool found = !c.found;
        QVERIFY2(MasterStore::codeExists(MasterKind::Goods, c.code, &found, &error, c.ownCode),
                 qPrintable(error));
        QVERIFY2(found == c.found, qPrintable(c.code + QLatin1Char('/') + c.ownCode));
    }

    // A typed twin is refused with the operator's text, and leaves nothing
    // behind on the server.
    const int statements = serverStatements();
    error.clear();
    // S00050 differs from the stored s00050 only in case, so the insert fails with DbError's
    // unique-violation text, and the prepared-statement count stays as it was.
    QVERIFY(!MasterStore::insertRecord(MasterKind::Goods,
                                       {{QStringLiteral("SpCode"), QStringLiteral("S00050")},
                                        {QStringLiteral("SpName"), QStringLiteral("双胞胎")}},
                                       false, &code, &error));
    QCOMPARE(error, DbError::message(DbError::Kind::UniqueViolation));
    QCOMPARE(serverStatements(), statements);

    // A drawn code follows the highest in any case.
    QVERIFY2(MasterStore::insertRecord(MasterKind::Goods,
                                       {{QStringLiteral("SpName"), QStringLiteral("锤子")}}, true, &code,
                                       &error),
             qPrintable(error));
    // The stored codes are s00050 and S00007. The highest number is 50 whatever the case, so the
    // drawn code is S00051.
    QCOMPARE(code, QStringLiteral("S00051"));

    // A record may change the case of its code; not to another's code.
    QCOMPARE(MasterStore::changeCode(MasterKind::Goods, QStringLiteral("s00050"), QStringLiteral("S00050"),
                                     storedRow(goods, QStringLiteral("s00050")), &error),
             MasterStore::WriteResult::Written);
    QCOMPARE(dm->HaveValue(goods.table, goods.codeColumn, QStringLiteral("S00050"), nullptr),
             Tdm::Lookup::Found);
    QCOMPARE(storedRow(goods, QStringLiteral("S00050")).value(QStringLiteral("SpName")).toString(),
             QStringLiteral("扳手"));
    // s00051 is a twin of the S00051 drawn above, so the change fails and S00007 remains. The
    // statement count still matches the count taken before the refused insert.
    QCOMPARE(MasterStore::changeCode(MasterKind::Goods, QStringLiteral("S00007"), QStringLiteral("s00051"),
                                     storedRow(goods, QStringLiteral("S00007")), &error),
             MasterStore::WriteResult::Failed);
    QCOMPARE(error, DbError::message(DbError::Kind::UniqueViolation));
    QCOMPARE(dm->HaveValue(goods.table, goods.codeColumn, QStringLiteral("S00007"), nullptr),
             Tdm::Lookup::Found);
    QCOMPARE(serverStatements(), statements);
}

void TestCodeCase::upgradeReportsTwinsAndKeepsWorking()
{
    // An account set of an earlier version: codes unique by bytes alone,
    // with goods twins that differ in letter case.
    for (const char *index : {"ux_ZlSpInfo_SpCode_nocase", "ux_SXCH_BillCode_nocase"})
        QCOMPARE(run(QStringLiteral("DROP INDEX ") + QLatin1String(index)).type(), QSqlError::NoError);
    // With the case-insensitive indexes dropped, both spellings of S00050 and of S00031 can be
    // stored.
    for (const char *c : {"S00050", "s00050", "S00031", "s00031", "S00007"})
        QCOMPARE(storeCode(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QLatin1String(c)).type(),
                 QSqlError::NoError);
    QCOMPARE(
        storeCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No.20170630-00001"))
            .type(),
        QSqlError::NoError);

    QTemporaryDir logDir;
    AppLog::setDirectory(logDir.path());
    // Reconnecting checks the schema again, with AppLog writing into the temporary directory.
    QVERIFY2(m_home->connect(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
    const QStringList problems = dm->schemaProblems();
    // A single problem is reported, for goods: the twins listed in pairs, S00031 before S00050.
    // The note numbers have no twins, so they add no problem.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(
        problems.first().startsWith(QStringLiteral("货品编码中有只是字母大小写不同的重复：S00031、s00031；"
                                                   "S00050、s00050。")),
        qPrintable(problems.first()));
    QFile log(AppLog::fileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The same text is also written to the log file.
    QVERIFY(QString::fromUtf8(log.readAll()).contains(problems.first()));

    // The set works: the notes' index was made (no twins there), the goods
    // keep their byte-unique index, and codes are drawn past the twins.
    QVERIFY(dm->dialect().isUniqueViolation(
        storeCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("no.20170630-00001"))));
    // The goods twins block the case-insensitive index, but an exact duplicate is still refused.
    QVERIFY(dm->dialect().isUniqueViolation(
        storeCode(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S00050"))));
    QString code, error;
    QVERIFY2(MasterStore::insertRecord(MasterKind::Goods,
                                       {{QStringLiteral("SpName"), QStringLiteral("新货品")}}, true, &code,
                                       &error),
             qPrintable(error));
    // The twins S00050 and s00050 both count as number 50, so the next drawn code is S00051.
    QCOMPARE(code, QStringLiteral("S00051"));
    // Another workstation starting meanwhile finds the same.
    Tdm *other = m_home->otherWorkstation();
    QVERIFY(other);
    // A second workstation connecting to the same set reports the identical problem list.
    QCOMPARE(other->schemaProblems(), problems);

    // Once the twins are told apart, the next start makes the index.
    QCOMPARE(run(QStringLiteral("UPDATE ZlSpInfo SET SpCode='S00060' WHERE SpCode='s00050'")).type(),
             QSqlError::NoError);
    QCOMPARE(run(QStringLiteral("UPDATE ZlSpInfo SET SpCode='S00061' WHERE SpCode='s00031'")).type(),
             QSqlError::NoError);
    // With the twins renamed, this start finds no problems and creates the goods index.
    QVERIFY(m_home->connect());
    QVERIFY2(dm->schemaProblems().isEmpty(), qPrintable(dm->schemaProblems().join(QLatin1Char('\n'))));
    // s00007 is now refused as a twin of S00007.
    QVERIFY(dm->dialect().isUniqueViolation(
        storeCode(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("s00007"))));
    // Neither the twin report nor the later reconnect asked the operator anything.
    QVERIFY(m_prompter->entries.isEmpty());
}

QTEST_GUILESS_MAIN(TestCodeCase)
#include "tst_codecase.moc"

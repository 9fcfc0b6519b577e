/*
 * Tests that database failures from the PostgreSQL and SQLite editions are sorted into DbError
 * kinds and turned into operator text that contains Chinese and none of the driver's or server's
 * own words, while the raw detail goes to a one-line-per-entry log written by AppLog. Each test
 * function gets a fresh temporary log directory in init() and a connected data module. cleanup()
 * switches logging off, restores the log limits and removes every connection whose name starts
 * with "dberror-", so tests that open their own connections must use that prefix. Table-driven
 * rows build QSqlError values by hand; other tests provoke real errors through live connections, a
 * closed port, a killed backend and held locks. The last group checks that the message-box helpers
 * never show empty text.
 */
#include "applog.h"
#include "company.h"
#include "dberror.h"
#include "prompter.h"
#include "schema.h"
#include "sqldialect.h"
#include "tdm.h"
#include "testhome.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

// Registers DbError::Kind with the meta-type system so QTest data columns can hold it and QFETCH
// can read it back.
Q_DECLARE_METATYPE(DbError::Kind)

namespace {

using Kind = DbError::Kind;

// Fallback text the message helpers must show when given nothing to say; the lead-in rows expect
// its tail after their own colon.
const QString UnknownFailure = QStringLiteral("操作未能完成，原因不明。详细情况已记入日志。");

// What a person can read: Chinese, and not one word of the server's or
// driver's own text.
void verifyReadable(const QString &text, const QSqlError &raw)
{
    // At least one character must come from the CJK Unified Ideographs block.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(text));
    // Any run of four or more Latin letters fails, which rejects English sentences but lets a
    // shown SQLSTATE such as "P0001" through, since it has only one letter.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))), qPrintable(text));
    // Both raw texts are pooled, and the space keeps the last word of one from running into the
    // first word of the other.
    const QString own = raw.databaseText() + QLatin1Char(' ') + raw.driverText();
    // Every run of three or more letters from the raw texts must be absent from the shown text,
    // case-insensitively; for example "locked" from "database is locked".
    auto words = QRegularExpression(QStringLiteral("[A-Za-z]{3,}")).globalMatch(own);
    while (words.hasNext()) {
        const QString word = words.next().captured();
        QVERIFY2(!text.contains(word, Qt::CaseInsensitive), qPrintable(word + QStringLiteral(" in ") + text));
    }
}

// Reads the current log file as UTF-8 and splits it into non-empty lines; if the file is absent or
// cannot be opened, the result is an empty list, which the tests count as zero lines.
QStringList logLines()
{
    QFile f(AppLog::fileName());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A connection of its own to the test's account set, so that closing or
// losing it leaves the data module alone.
QSqlDatabase ownConnection(const QString &name, const QString &options = QString())
{
    // On PostgreSQL this uses the server account from TestBackend and the data module's database
    // name; on SQLite it opens the same file under a separate connection name.
    QSqlDatabase db;
    if (TestBackend::isPostgres()) {
        const ServerSetup::Server s = TestBackend::server();
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(dm->ADOCon().databaseName());
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dm->ADOCon().databaseName());
    }
    // Options are set before open() because the driver reads them when connecting; the SQLite busy
    // timeout in busyDatabase depends on this order.
    db.setConnectOptions(options);
    // The result of open() is not checked here; callers test isOpen() and report lastError()
    // themselves.
    db.open();
    return db;
}

} // namespace

// Database errors as the operator reads them, on both editions; the log
// that keeps their raw text; message boxes that always have something to
// say.
class TestDbError : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Each *_data slot fills the table that QTest then runs its namesake against, once per row.
    void classifies_data();
    void classifies();
    void unknownErrorsShowTheirCodeOnly();
    void everyExplanationIsLoggedOnOneLine();

    void provokedErrorsReadInChinese_data();
    void provokedErrorsReadInChinese();
    void closedConnectionIsLost();
    void droppedConnectionIsLost();
    void busyDatabase();
    void closedPortIsUnreachable();
    void missingDatabaseIsNotLost();
    void dataFunctionsExplainInChinese();

    void logWritesOneTimeStampedLine();
    void logRotatesBySize();
    void logWithoutDirectoryWritesNothing();

    void messagesAlwaysHaveText_data();
    void messagesAlwaysHaveText();

private:
    // Account-set home shared by the whole case: built once in initTestCase and destroyed in
    // cleanupTestCase.
    std::unique_ptr<TestHome> m_home;
    // A fresh directory for each test function, so logLines() only sees lines that this test
    // wrote.
    std::unique_ptr<QTemporaryDir> m_logDir;
};

void TestDbError::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    m_home = std::make_unique<TestHome>();
    // An invalid home stops the whole case, and its error text becomes the failure message.
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
}

void TestDbError::init()
{
    m_logDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_logDir->isValid());
    // Only the path is set; the Log subfolder is created by the first write, as
    // logWritesOneTimeStampedLine checks.
    AppLog::setDirectory(m_logDir->filePath(QStringLiteral("Log")));
    // dataFunctionsExplainInChinese leaves the data module disconnected, so the next test
    // reconnects it here.
    if (!dm || !dm->isConnected())
        QVERIFY(m_home->connect());
}

void TestDbError::cleanup()
{
    // Logging is switched off before the directory is deleted, so nothing writes into a removed
    // folder.
    AppLog::setDirectory(QString());
    // Puts back limits of 1 MiB per file and three kept files after logRotatesBySize lowers them
    // to 300 bytes and two.
    AppLog::setLimits(1024 * 1024, 3);
    m_logDir.reset();
    // Only connections named "dberror-..." were added by these tests. Each one is closed and
    // removed so its name can be reused. Passing false to database() avoids reopening one that is
    // already closed.
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(QLatin1String("dberror-"))) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
}

void TestDbError::cleanupTestCase()
{
    m_home.reset();
}

void TestDbError::classifies_data()
{
    QTest::addColumn<QString>("driverText");
    QTest::addColumn<QString>("databaseText");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("code");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("lost");

    // Kept as int because the "type" column is declared int; classifies() casts it back to
    // QSqlError::ErrorType.
    const int conn = QSqlError::ConnectionError;
    const int stmt = QSqlError::StatementError;
    const QString pgConnect = QStringLiteral("QPSQL: Unable to connect");
    const QString pgQuery = QStringLiteral("QPSQL: Unable to create query");

    // PostgreSQL: libpq's own messages when connecting (no SQLSTATE comes with them).
    QTest::newRow("pg refused")
        << pgConnect
        << "connection to server at \"127.0.0.1\", port 5432 failed: Connection refused\n\tIs the server "
           "running on that host and accepting TCP/IP connections?\n"
        << conn << "" << Kind::ServerUnreachable << true;
    QTest::newRow("pg refused, older libpq")
        << pgConnect << "could not connect to server: Connection refused\n\tIs the server running on host"
        << conn << "" << Kind::ServerUnreachable << true;
    // "timeout expired" names no host or reason, yet a connection time-out is still expected to
    // read as unreachable and lost.
    QTest::newRow("pg time-out") << pgConnect << "timeout expired\n"
                                 << conn << "" << Kind::ServerUnreachable << true;
    QTest::newRow("pg no route") << pgConnect
                                 << "connection to server at \"10.0.0.9\", port 5432 failed: No route to host"
                                 << conn << "" << Kind::ServerUnreachable << true;
    // A failed name lookup has its own kind, HostNotFound, separate from an address that cannot be
    // reached.
    QTest::newRow("pg host unknown")
        << pgConnect
        << "could not translate host name \"srv.invalid\" to address: Name or service not known\n"
        << conn << "" << Kind::HostNotFound << true;
    // Authentication rows expect lost to be false: they arrive as connection errors but do not
    // count as a lost connection.
    QTest::newRow("pg password")
        << pgConnect
        << "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication "
           "failed for user \"postgres\"\n"
        << conn << "" << Kind::AuthenticationFailed << false;
    QTest::newRow("pg pg_hba")
        << pgConnect
        << "connection to server at \"10.0.0.2\", port 5432 failed: FATAL:  no pg_hba.conf entry for host "
           "\"10.0.0.7\", user \"postgres\", database \"x\", no encryption\n"
        << conn << "" << Kind::AuthenticationFailed << false;
    QTest::newRow("pg no such role")
        << pgConnect
        << "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  role \"clerk\" does not exist\n"
        << conn << "" << Kind::AuthenticationFailed << false;
    QTest::newRow("pg no password") << pgConnect << "fe_sendauth: no password supplied\n"
                                    << conn << "" << Kind::AuthenticationFailed << false;
    // The database name here is in Chinese, so recognition must rest on the surrounding message,
    // not on the name.
    QTest::newRow("pg database missing")
        << pgConnect
        << "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  database \"账套\" does not "
           "exist\n"
        << conn << "" << Kind::DatabaseMissing << false;
    // "Starting up" counts as lost, while "too many clients" in the next row does not.
    QTest::newRow("pg starting up")
        << pgConnect
        << "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  the database system is "
           "starting up\n"
        << conn << "" << Kind::ServerStarting << true;
    QTest::newRow("pg too many clients")
        << pgConnect
        << "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  sorry, too many clients "
           "already\n"
        << conn << "" << Kind::TooManyConnections << false;
    // From here on the failures come after connecting: the driver text is pgQuery, and some rows
    // use the type StatementError.
    QTest::newRow("pg closed unexpectedly")
        << pgQuery
        << "server closed the connection unexpectedly\n\tThis probably means the server terminated "
           "abnormally\n\tbefore or while processing the request.\n"
        << stmt << "" << Kind::ConnectionLost << true;
    QTest::newRow("pg no connection") << pgQuery << "no connection to the server\n"
                                      << stmt << "" << Kind::ConnectionLost << true;
    QTest::newRow("pg reset by peer")
        << pgQuery << "could not receive data from server: Connection reset by peer" << stmt << ""
        << Kind::ConnectionLost << true;

    // PostgreSQL: errors of the server, by SQLSTATE.
    QTest::newRow("57P01 admin shutdown")
        << pgQuery
        << "FATAL:  terminating connection due to administrator command\nserver closed the connection "
           "unexpectedly\n(57P01)"
        << stmt << "57P01" << Kind::ConnectionLost << true;
    QTest::newRow("57P02 crash")
        << pgQuery << "FATAL:  terminating connection because of crash of another server process" << stmt
        << "57P02" << Kind::ConnectionLost << true;
    // The text says "shutting down", but code 57P03 still gives ServerStarting, so for coded
    // errors the SQLSTATE decides.
    QTest::newRow("57P03 cannot connect now") << pgQuery << "FATAL:  the database system is shutting down"
                                              << stmt << "57P03" << Kind::ServerStarting << true;
    QTest::newRow("08006 connection failure")
        << pgQuery << "ERROR:  connection failure" << stmt << "08006" << Kind::ConnectionLost << true;
    QTest::newRow("08001 unable to connect")
        << pgQuery << "could not establish connection" << stmt << "08001" << Kind::ServerUnreachable << true;
    // A code with the connection-error type: authentication failure is recognised by its code,
    // whatever the driver text.
    QTest::newRow("28P01 password") << pgQuery << "FATAL:  password authentication failed for user \"x\""
                                    << conn << "28P01" << Kind::AuthenticationFailed << false;
    QTest::newRow("28000 authorization") << pgQuery << "FATAL:  no pg_hba.conf entry" << conn << "28000"
                                         << Kind::AuthenticationFailed << false;
    QTest::newRow("3D000 database") << pgQuery << "FATAL:  database \"x\" does not exist" << conn << "3D000"
                                    << Kind::DatabaseMissing << false;
    QTest::newRow("53100 disk full")
        << pgQuery << "ERROR:  could not extend file \"base/16384/16385\": No space left on device" << stmt
        << "53100" << Kind::DiskFull << false;
    QTest::newRow("53200 memory") << pgQuery << "ERROR:  out of memory" << stmt << "53200"
                                  << Kind::OutOfMemory << false;
    // 55P03 and 57014 share the same text; both give Busy. The statement-timeout row shows that
    // for 57014 the message decides between Busy and Canceled.
    QTest::newRow("55P03 lock timeout") << pgQuery << "ERROR:  canceling statement due to lock timeout"
                                        << stmt << "55P03" << Kind::Busy << false;
    QTest::newRow("57014 lock timeout") << pgQuery << "ERROR:  canceling statement due to lock timeout"
                                        << stmt << "57014" << Kind::Busy << false;
    QTest::newRow("57014 statement timeout")
        << pgQuery << "ERROR:  canceling statement due to statement timeout" << stmt << "57014"
        << Kind::Canceled << false;
    QTest::newRow("40P01 deadlock") << pgQuery << "ERROR:  deadlock detected" << stmt << "40P01"
                                    << Kind::Conflict << false;
    QTest::newRow("40001 serialization")
        << pgQuery << "ERROR:  could not serialize access" << stmt << "40001" << Kind::Conflict << false;
    QTest::newRow("25006 read-only") << pgQuery << "ERROR:  cannot execute INSERT in a read-only transaction"
                                     << stmt << "25006" << Kind::ReadOnly << false;
    QTest::newRow("23505 unique")
        << pgQuery
        << "ERROR:  duplicate key value violates unique constraint \"zlspinfo_spcode\"\nDETAIL:  Key "
           "(spcode)=(S00001) already exists.\n(23505)"
        << stmt << "23505" << Kind::UniqueViolation << false;
    QTest::newRow("22001 too long") << pgQuery
                                    << "ERROR:  value too long for type character varying(10)\n(22001)"
                                    << stmt << "22001" << Kind::ValueTooLong << false;
    QTest::newRow("22003 out of range")
        << pgQuery << "ERROR:  numeric field overflow" << stmt << "22003" << Kind::NumberOutOfRange << false;
    QTest::newRow("22007 bad date") << pgQuery << "ERROR:  invalid input syntax for type timestamp" << stmt
                                    << "22007" << Kind::InvalidValue << false;
    QTest::newRow("42P01 missing table") << pgQuery << "ERROR:  relation \"nosuch\" does not exist" << stmt
                                         << "42P01" << Kind::MissingObject << false;
    QTest::newRow("42601 syntax") << pgQuery << "ERROR:  syntax error at or near \"SELEC\"" << stmt << "42601"
                                  << Kind::SyntaxError << false;
    QTest::newRow("25P02 aborted") << pgQuery
                                   << "ERROR:  current transaction is aborted, commands ignored until end of "
                                      "transaction block"
                                   << stmt << "25P02" << Kind::TransactionAborted << false;
    QTest::newRow("XX001 damaged") << pgQuery << "ERROR:  invalid page in block 3 of relation" << stmt
                                   << "XX001" << Kind::Damaged << false;
    // P0001 has no fixed message, so classifies() skips the message comparison for this Unknown
    // row.
    QTest::newRow("P0001 unknown") << pgQuery << "ERROR:  custom failure" << stmt << "P0001" << Kind::Unknown
                                   << false;

    // SQLite: result codes (extended ones included); QSQLITE reports many
    // statement failures with the type ConnectionError, which says nothing
    // about the connection.
    const QString fetch = QStringLiteral("Unable to fetch row");
    // The extended codes 2067 and 1555, the primary code 19 and a row with no code all give
    // UniqueViolation; in the last case only the text carries the meaning.
    QTest::newRow("sqlite unique 2067") << fetch << "UNIQUE constraint failed: ZlSpInfo.SpCode" << conn
                                        << "2067" << Kind::UniqueViolation << false;
    QTest::newRow("sqlite primary key 1555")
        << fetch << "UNIQUE constraint failed: t.id" << conn << "1555" << Kind::UniqueViolation << false;
    QTest::newRow("sqlite unique, primary code")
        << fetch << "UNIQUE constraint failed: t.a" << conn << "19" << Kind::UniqueViolation << false;
    QTest::newRow("sqlite unique, no code")
        << fetch << "UNIQUE constraint failed: t.a" << stmt << "" << Kind::UniqueViolation << false;
    // Both rows have code 275. A check of the form length(...)<=N gives ValueTooLong, and any
    // other check gives CheckViolation.
    QTest::newRow("sqlite width check") << fetch << "CHECK constraint failed: length(UserCode)<=10" << conn
                                        << "275" << Kind::ValueTooLong << false;
    QTest::newRow("sqlite other check")
        << fetch << "CHECK constraint failed: a > 0" << conn << "275" << Kind::CheckViolation << false;
    QTest::newRow("sqlite not null") << fetch << "NOT NULL constraint failed: t.a" << conn << "1299"
                                     << Kind::NotNullViolation << false;
    // Codes 5, 517 and 6 all give Busy: an extended busy code and a locked table are treated the
    // same as a plain locked database.
    QTest::newRow("sqlite busy 5") << fetch << "database is locked" << conn << "5" << Kind::Busy << false;
    QTest::newRow("sqlite busy snapshot 517")
        << fetch << "database is locked" << conn << "517" << Kind::Busy << false;
    QTest::newRow("sqlite locked 6") << fetch << "database table is locked" << conn << "6" << Kind::Busy
                                     << false;
    QTest::newRow("sqlite memory 7") << fetch << "out of memory" << conn << "7" << Kind::OutOfMemory << false;
    QTest::newRow("sqlite read-only 8")
        << fetch << "attempt to write a readonly database" << conn << "8" << Kind::ReadOnly << false;
    QTest::newRow("sqlite read-only 1032")
        << fetch << "attempt to write a readonly database" << conn << "1032" << Kind::ReadOnly << false;
    QTest::newRow("sqlite i/o 10") << fetch << "disk I/O error" << conn << "10" << Kind::IoError << false;
    QTest::newRow("sqlite corrupt 11")
        << fetch << "database disk image is malformed" << conn << "11" << Kind::Damaged << false;
    QTest::newRow("sqlite full 13") << fetch << "database or disk is full" << conn << "13" << Kind::DiskFull
                                    << false;
    // Failing to open the file is CannotOpen, not lost, unlike the PostgreSQL connect failures.
    QTest::newRow("sqlite cannot open 14")
        << "Error opening database"
        << "unable to open database file" << conn << "14" << Kind::CannotOpen << false;
    QTest::newRow("sqlite not a database 26")
        << "Unable to execute statement"
        << "file is not a database" << stmt << "26" << Kind::NotADatabase << false;
    // These three rows share the generic code 1, so the text alone chooses MissingObject,
    // SyntaxError or Unknown.
    QTest::newRow("sqlite no such table")
        << "Unable to execute statement"
        << "no such table: NoSuchTable" << stmt << "1" << Kind::MissingObject << false;
    QTest::newRow("sqlite syntax") << "Unable to execute statement"
                                   << "near \"SELEC\": syntax error" << stmt << "1" << Kind::SyntaxError
                                   << false;
    QTest::newRow("sqlite other error")
        << "Unable to execute statement"
        << "something else went wrong" << stmt << "1" << Kind::Unknown << false;

    // Qt's own.
    QTest::newRow("driver not loaded") << "Driver not loaded"
                                       << "Driver not loaded" << conn << "" << Kind::DriverMissing << false;
}

void TestDbError::classifies()
{
    QFETCH(QString, driverText);
    QFETCH(QString, databaseText);
    QFETCH(int, type);
    QFETCH(QString, code);
    QFETCH(Kind, kind);
    QFETCH(bool, lost);

    // Built by hand, so every row runs on either backend without a server or a file.
    const QSqlError e(driverText, databaseText, QSqlError::ErrorType(type), code);
    QCOMPARE(DbError::kind(e), kind);
    // The lost flag is checked next to the kind because a kind alone does not settle it;
    // ServerStarting, for example, is lost.
    QCOMPARE(DbError::isConnectionLost(e), lost);
    const QString text = DbError::text(e);
    verifyReadable(text, e);
    // Every known kind must map to exactly the fixed message for that kind; Unknown text may add a
    // code, which the next test covers.
    if (kind != Kind::Unknown)
        QCOMPARE(text, DbError::message(kind));
}

void TestDbError::unknownErrorsShowTheirCodeOnly()
{
    const QSqlError withCode(QStringLiteral("QPSQL: Unable to create query"),
                             QStringLiteral("ERROR:  custom failure\n(P0001)"), QSqlError::StatementError,
                             QStringLiteral("P0001"));
    const QString coded = DbError::text(withCode);
    // An unknown error shows its code so the operator has something to quote.
    QVERIFY2(coded.contains(QStringLiteral("P0001")), qPrintable(coded));
    verifyReadable(coded, withCode);

    const QSqlError noCode(QStringLiteral("Unable to execute statement"),
                           QStringLiteral("a brand new failure"), QSqlError::StatementError, QString());
    const QString plain = DbError::text(noCode);
    verifyReadable(plain, noCode);
    // The two unknown errors differ only in having a code, so the shown texts must differ too.
    QVERIFY(plain != coded);
    // Something that is not a code is never shown as one.
    const QSqlError oddCode(QString(), QStringLiteral("odd"), QSqlError::UnknownError,
                            QStringLiteral("some words"));
    // A native code that is made of words is not shown as a code.
    QVERIFY2(!DbError::text(oddCode).contains(QStringLiteral("some")), qPrintable(DbError::text(oddCode)));
}

void TestDbError::everyExplanationIsLoggedOnOneLine()
{
    const QSqlError e(QStringLiteral("QPSQL: Unable to create query"),
                      QStringLiteral("ERROR:  duplicate key value violates unique constraint \"k\"\nDETAIL:  "
                                     "Key (a)=(x) already exists.\n(23505)"),
                      QSqlError::StatementError, QStringLiteral("23505"));
    // The returned text is ignored here; only the log line written as a side effect is checked.
    DbError::text(e);
    // An empty QSqlError is still explained, and it also adds a log line.
    DbError::text(QSqlError()); // the closed connection, which Qt reports as no error
    const QStringList lines = logLines();
    // One line per text() call, even though the first error's database text spans three lines.
    QCOMPARE(lines.size(), 2);
    // The entry holds a "[数据库]" tag, the driver name and the code, and the newlines of the
    // database text become " | ", which keeps the entry on a single line.
    QVERIFY2(lines.at(0).contains(
                 QStringLiteral("[数据库] QPSQL 23505 ERROR:  duplicate key value violates "
                                "unique constraint \"k\" | DETAIL:  Key (a)=(x) already exists.")),
             qPrintable(lines.at(0)));
    // The driver's own text is also kept in the log.
    QVERIFY2(lines.at(0).contains(QStringLiteral("QPSQL: Unable to create query")), qPrintable(lines.at(0)));
    // The empty error is logged with a note that the connection was not open, not as an empty
    // entry.
    QVERIFY2(lines.at(1).contains(QStringLiteral("连接没有打开")), qPrintable(lines.at(1)));
}

void TestDbError::provokedErrorsReadInChinese_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("value");
    QTest::addColumn<Kind>("kind");

    // The setup inserts S00001 first, so inserting it again breaks the unique key.
    QTest::newRow("unique violation") << "INSERT INTO ZlSpInfo (SpCode) VALUES ('S00001')"
                                      << "INSERT INTO ZlSpInfo (SpCode) VALUES (:v)"
                                      << "S00001" << Kind::UniqueViolation;
    QTest::newRow("missing table") << ""
                                   << "SELECT * FROM NoSuchTable WHERE 1 = :v"
                                   << "1" << Kind::MissingObject;
    // Eleven characters, one more than the limit that the SQLite check row names for UserCode.
    QTest::newRow("value too long") << ""
                                    << "INSERT INTO ZlUserInfo (UserCode) VALUES (:v)"
                                    << "abcdefghijk" << Kind::ValueTooLong;
    // A misspelt keyword; the server may refuse it at prepare(), and the test then checks the
    // error from prepare().
    QTest::newRow("syntax") << ""
                            << "SELEC 1 WHERE :v"
                            << "1" << Kind::SyntaxError;
}

void TestDbError::provokedErrorsReadInChinese()
{
    QFETCH(QString, setup);
    QFETCH(QString, sql);
    QFETCH(QString, value);
    QFETCH(Kind, kind);

    // Runs on the data module's own connection, so text() can log this statement with the error.
    QSqlQuery q(dm->ADOCon());
    if (!setup.isEmpty())
        QVERIFY2(q.exec(setup), qPrintable(q.lastError().text()));
    // A statement the server refuses to prepare fails there; exec() would
    // replace that error with one of its own.
    if (q.prepare(sql)) {
        // Bound rather than inlined, so the rejected value reaches the database as a parameter.
        q.bindValue(QStringLiteral(":v"), value);
        QVERIFY(!q.exec());
    }
    // The query overload and the QSqlError overload must agree on the kind.
    QCOMPARE(DbError::kind(q), kind);
    QCOMPARE(DbError::kind(q.lastError()), kind);
    QVERIFY(!DbError::isConnectionLost(q));
    QVERIFY(!DbError::isConnectionLost(q.lastError()));
    const QString text = DbError::text(q);
    QCOMPARE(text, DbError::message(kind));
    verifyReadable(text, q.lastError());
    // The log keeps what the operator is not shown, and the statement.
    const QStringList lines = logLines();
    // Exactly one log line per text() call, because init() gave this row a fresh log.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(q.lastError().nativeErrorCode()), qPrintable(lines.first()));
    // Only the first line of the database text, trimmed, is searched for, because later lines are
    // joined with " | " in the log.
    QVERIFY2(lines.first().contains(q.lastError().databaseText().section(QLatin1Char('\n'), 0, 0).trimmed()),
             qPrintable(lines.first()));
    // The query overload also logs the SQL of the statement.
    QVERIFY2(lines.first().contains(sql), qPrintable(lines.first()));
    // Empties the table so the unique row's setup insert does not affect later rows; the result is
    // not checked.
    q.exec(QStringLiteral("DELETE FROM ZlSpInfo"));
}

void TestDbError::closedConnectionIsLost()
{
    // A separate connection, so closing it leaves the data module's connection open.
    QSqlDatabase db = ownConnection(QStringLiteral("dberror-closed"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QSqlQuery ok(db);
    QVERIFY(ok.exec(QStringLiteral("SELECT 1")));
    QVERIFY(!DbError::isConnectionLost(ok));

    db.close();
    QSqlQuery q(db);
    QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
    QVERIFY(!q.lastError().isValid()); // Qt says nothing: the box would be empty
    // Qt reports no error here, so the kind comes from the query's closed connection, which counts
    // as ConnectionLost.
    QCOMPARE(DbError::kind(q), Kind::ConnectionLost);
    QVERIFY(DbError::isConnectionLost(q));
    // Even the bare invalid QSqlError counts as lost, matching the connection-not-open log entry
    // tested above.
    QVERIFY(DbError::isConnectionLost(q.lastError()));
    const QString text = DbError::text(q);
    verifyReadable(text, q.lastError());
    // The text names the server on PostgreSQL and the account-set file on SQLite.
    QVERIFY2(text.contains(TestBackend::isPostgres() ? QStringLiteral("服务器") : QStringLiteral("账套文件")),
             qPrintable(text));
}

void TestDbError::droppedConnectionIsLost()
{
    if (!TestBackend::isPostgres())
        QSKIP("only a server drops a connection");
    QSqlDatabase victim = ownConnection(QStringLiteral("dberror-victim"));
    QVERIFY2(victim.isOpen(), qPrintable(victim.lastError().text()));
    QSqlQuery q(victim);
    // Reads the victim session's backend process id so another session can end it.
    QVERIFY(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
    const int pid = q.value(0).toInt();
    // Releases the result set so q can run another statement on the same connection.
    q.finish();
    {
        // What a server restart or an administrator does to every session.
        QSqlQuery kill(dm->ADOCon());
        // Issued from the data module's session; ending your own backend would not reproduce an
        // outside disconnect.
        QVERIFY(kill.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
    }

    QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
    // The server reports 57P01 on the victim's next statement, which the classification rows map
    // to ConnectionLost.
    QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("57P01"));
    QCOMPARE(DbError::kind(q), Kind::ConnectionLost);
    QVERIFY(DbError::isConnectionLost(q.lastError()));
    verifyReadable(DbError::text(q), q.lastError());

    // The driver has closed the connection; the next statement fails without an error.
    QSqlQuery next(victim);
    QVERIFY(!next.exec(QStringLiteral("SELECT 1")));
    QVERIFY(DbError::isConnectionLost(next));
    // After the driver has closed the connection, the next statement fails with no error at all
    // but must still read as the lost-connection message.
    QCOMPARE(DbError::text(next), DbError::message(Kind::ConnectionLost));
}

void TestDbError::busyDatabase()
{
    QSqlDatabase holder = ownConnection(QStringLiteral("dberror-holder"));
    // On SQLite a 100 ms busy timeout makes the second BEGIN IMMEDIATE fail quickly instead of
    // waiting for the driver's default.
    QSqlDatabase waiter =
        ownConnection(QStringLiteral("dberror-waiter"),
                      TestBackend::isPostgres() ? QString() : QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
    QVERIFY(holder.isOpen() && waiter.isOpen());
    QSqlQuery hold(holder);
    QSqlQuery wait(waiter);
    if (TestBackend::isPostgres()) {
        // The holder keeps an exclusive table lock inside an open transaction; with lock_timeout
        // at 100 ms, the waiter's SELECT fails with SQLSTATE 55P03.
        QVERIFY(hold.exec(QStringLiteral("BEGIN")));
        QVERIFY(hold.exec(QStringLiteral("LOCK TABLE ZlCompany IN ACCESS EXCLUSIVE MODE")));
        QVERIFY(wait.exec(QStringLiteral("SET lock_timeout = '100ms'")));
        QVERIFY(!wait.exec(QStringLiteral("SELECT * FROM ZlCompany")));
    } else {
        // BEGIN IMMEDIATE takes the write lock, so the waiter's own BEGIN IMMEDIATE gets a busy
        // result.
        QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(!wait.exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    QCOMPARE(DbError::kind(wait), Kind::Busy);
    QVERIFY(!DbError::isConnectionLost(wait));
    verifyReadable(DbError::text(wait), wait.lastError());
    // Releases the lock so later tests can use the table; the result is not checked.
    hold.exec(QStringLiteral("ROLLBACK"));
}

void TestDbError::closedPortIsUnreachable()
{
    if (!TestBackend::isPostgres())
        QSKIP("the embedded edition has no server");
    // Listening on port 0 gets a free port; closing the server at the end of the block leaves that
    // port with nothing listening, so a connect is refused.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    } // closed again: nothing listens there now
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("dberror-port"));
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(port);
    // No password is set, because the connection is refused before any authentication takes place.
    db.setUserName(TestBackend::server().user);
    db.setDatabaseName(m_home->setName());
    // Limits the wait to five seconds if the port does not refuse at once.
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    QVERIFY(!db.open());
    QCOMPARE(DbError::kind(db.lastError()), Kind::ServerUnreachable);
    QVERIFY(DbError::isConnectionLost(db.lastError()));
    const QString text = DbError::text(db.lastError());
    verifyReadable(text, db.lastError());
    // The port number appears in the raw text but must not reach the operator.
    QVERIFY2(!text.contains(QString::number(port)), qPrintable(text));
    // The raw libpq reason, which the operator does not see, must end up in the log.
    QVERIFY2(logLines().join(QLatin1Char('\n')).contains(QStringLiteral("Connection refused")),
             qPrintable(logLines().join(QLatin1Char('\n'))));
}

void TestDbError::missingDatabaseIsNotLost()
{
    if (!TestBackend::isPostgres())
        QSKIP("the embedded edition has no server");
    const ServerSetup::Server s = TestBackend::server();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("dberror-missing"));
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    // A random name that cannot exist: Id128 gives 32 hex digits without braces, and the first 12
    // are used.
    db.setDatabaseName(QStringLiteral("mvt_none_") + QUuid::createUuid().toString(QUuid::Id128).left(12));
    QVERIFY(!db.open());
    QCOMPARE(DbError::kind(db.lastError()), Kind::DatabaseMissing);
    // The server answered, so a missing database is not treated as a lost connection.
    QVERIFY(!DbError::isConnectionLost(db.lastError()));
    verifyReadable(DbError::text(db.lastError()), db.lastError());
}

// Functions of the data layer hand the operator the explanation.
void TestDbError::dataFunctionsExplainInChinese()
{
    // A table that is there already.
    QSqlDatabase db = ownConnection(QStringLiteral("dberror-schema"));
    QString error;
    const auto dialect = SqlDialect::forDatabase(db);
    // Creates the first account-set table again on a database that already has it, so creation
    // must fail with an error text.
    QVERIFY(!Schema::create(db, *dialect, Schema::accountSetTables().mid(0, 1), &error));
    // An empty QSqlError is passed, so only the checks for Chinese text and long Latin words
    // apply.
    verifyReadable(error, QSqlError());
    // The word "exists" from the raw server or SQLite text must not leak into the explanation.
    QVERIFY2(!error.contains(QStringLiteral("exists"), Qt::CaseInsensitive), qPrintable(error));

    // The data module's connection gone.
    dm->ADOCon().close();
    // With the data module's connection closed, loading the company profile must fail and give an
    // explanation.
    CompanyProfile profile;
    error.clear();
    QVERIFY(!Company::load(&profile, &error));
    QVERIFY2(error.contains(QStringLiteral("未能完成")), qPrintable(error));
    verifyReadable(error, QSqlError());
    // Leaves the home disconnected, so init() of the next test connects it again.
    m_home->disconnect();
}

void TestDbError::logWritesOneTimeStampedLine()
{
    const QString dir = m_logDir->filePath(QStringLiteral("Log"));
    // The folder does not exist before the first line is written.
    QVERIFY(!QFileInfo::exists(dir)); // made by the first line
    // The file name is known before the folder or the file exists.
    QCOMPARE(AppLog::fileName(), QDir(dir).filePath(QStringLiteral("mvsale.log")));
    // CR LF pairs, blank lines and surrounding spaces: each non-empty line is trimmed, and the
    // lines are joined with " | ".
    AppLog::write(QStringLiteral("测试"), QStringLiteral("第一行\r\n第二行\n\n  第三行  "));
    AppLog::write(QStringLiteral("测试"), QStringLiteral("下一条"));
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 2);
    // Each entry starts with a yyyy-MM-dd HH:mm:ss stamp, then the category in brackets.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\[测试\\] "));
    QVERIFY2(stamp.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(0).endsWith(QStringLiteral("] 第一行 | 第二行 | 第三行")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith(QStringLiteral("] 下一条")), qPrintable(lines.at(1)));
}

void TestDbError::logRotatesBySize()
{
    // 300 bytes per file and two older files kept, so rotation happens many times within 40
    // writes.
    AppLog::setLimits(300, 2);
    const QString file = AppLog::fileName();
    // In UTF-8 each entry is about 59 bytes: a 20-byte stamp, 9 bytes for "[测试] ", 9 for the
    // number part, 20 x's and a newline. So each file holds about five lines, and the three files
    // together hold far fewer than 40.
    for (int i = 1; i <= 40; ++i)
        AppLog::write(QStringLiteral("测试"), QStringLiteral("第%1条 ").arg(i, 2, 10, QLatin1Char('0')) +
                                                  QString(20, QLatin1Char('x')));
    // After rotation the current file plus .1 and .2 exist, and the order of reading runs from
    // oldest to newest.
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(QFileInfo::exists(file + QStringLiteral(".1")));
    QVERIFY(QFileInfo::exists(file + QStringLiteral(".2")));
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".3"))); // only two old files are kept
    QStringList all;
    for (const QString &name : {file + QStringLiteral(".2"), file + QStringLiteral(".1"), file}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A file grows past the limit by at most the line that reached it.
        QVERIFY2(f.size() < 300 + 80, qPrintable(QString::number(f.size())));
        all += QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The kept lines are the newest ones, in order, none lost between files.
    QVERIFY(all.size() > 3 && all.size() < 40);
    QVERIFY2(all.last().contains(QStringLiteral("第40条")), qPrintable(all.last()));
    // The kept lines must be the last ones written: for example, 15 kept lines give first = 26, so
    // the lines must read 26 through 40 without gaps.
    const int first = 41 - int(all.size());
    for (int i = 0; i < all.size(); ++i)
        QVERIFY2(all.at(i).contains(QStringLiteral("第%1条").arg(first + i, 2, 10, QLatin1Char('0'))),
                 qPrintable(all.at(i)));
}

void TestDbError::logWithoutDirectoryWritesNothing()
{
    AppLog::setDirectory(QString());
    // An empty directory switches logging off, and fileName() then reports an empty path.
    QCOMPARE(AppLog::fileName(), QString());
    AppLog::write(QStringLiteral("测试"), QStringLiteral("无处可写"));
    // text() still works without a log; it just writes nothing.
    DbError::text(QSqlError());
    // Neither call may create anything in the temporary directory.
    QCOMPARE(QDir(m_logDir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    // A folder that cannot be made (a file stands in its way) loses the line quietly.
    QFile blocker(m_logDir->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path runs through a regular file, so the folder cannot be created.
    AppLog::setDirectory(m_logDir->filePath(QStringLiteral("blocker/Log")));
    AppLog::write(QStringLiteral("测试"), QStringLiteral("写不进去"));
    // The failed write leaves the blocking file as it was and raises no error.
    QVERIFY(QFileInfo(blocker.fileName()).isFile());
}

void TestDbError::messagesAlwaysHaveText_data()
{
    QTest::addColumn<int>("kind"); // 0 error, 1 warning, 2 info, 3 tip
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("logged");

    // Empty or blank text of any kind is replaced by the fallback, and the replacement is logged.
    QTest::newRow("error, empty") << 0 << "" << UnknownFailure << true;
    QTest::newRow("warning, blanks") << 1 << "  \r\n " << UnknownFailure << true;
    QTest::newRow("info, empty") << 2 << "" << UnknownFailure << true;
    QTest::newRow("tip, empty") << 3 << "" << UnknownFailure << true;
    // A lead-in that ends in a full-width colon keeps its own words and gets the reason part of
    // the fallback after the colon.
    QTest::newRow("lead-in without its reason") << 0 << "保存失败："
                                                << "保存失败：原因不明。详细情况已记入日志。" << true;
    // After an ASCII colon the trailing blank is dropped, and the fallback reason follows the
    // colon directly.
    QTest::newRow("lead-in, ascii colon and blank") << 1 << "更新失败: "
                                                    << "更新失败:原因不明。详细情况已记入日志。" << true;
    // A complete message is shown unchanged and writes nothing to the log.
    QTest::newRow("a real message") << 0 << "保存失败：磁盘空间已满。"
                                    << "保存失败：磁盘空间已满。" << false;
    // A colon in the middle of a finished sentence is not taken for a lead-in.
    QTest::newRow("colon inside") << 2 << "提示：已保存。"
                                  << "提示：已保存。" << false;
}

void TestDbError::messagesAlwaysHaveText()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, logged);

    // The scripted prompter records each box as "caption|text" instead of showing it, which the
    // comparison below relies on.
    ScriptedPrompter prompter;
    const QString caption = QStringLiteral("错误提示");
    switch (kind) {
    case 0:
        ShowError(text, caption);
        break;
    case 1:
        ShowWarning(text, caption);
        break;
    case 2:
        ShowInfo(text, caption);
        break;
    default:
        ShowTip(text, caption);
        break;
    }
    QCOMPARE(prompter.log(), QStringList{caption + QLatin1Char('|') + shown});
    const QStringList lines = logLines();
    // Only the cases that fall back to the fallback text write a log line, and that line names the
    // caption.
    QCOMPARE(lines.size(), logged ? 1 : 0);
    if (logged)
        QVERIFY2(lines.first().contains(caption), qPrintable(lines.first()));
}

QTEST_MAIN(TestDbError)
#include "tst_dberror.moc"

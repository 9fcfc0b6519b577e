/*
 * Qt Test suite for the AccountSets functions that create, list, remove and password-check account
 * sets. It runs against either a SQLite single-user catalogue or a PostgreSQL server, chosen by
 * TestBackend. init builds a fresh TestHome and resets the global SysVar for each test, so every
 * case gets its own catalogue, data folder, settings file and log; cleanup undoes this. Helpers in
 * the anonymous namespace open private connections to read the catalogue, set files and server
 * databases directly, apart from the code under test. Tests snapshot file lists, row counts and
 * bytes before a call and compare them after. Two macros skip single-user cases on PostgreSQL and
 * server cases on SQLite; server cases tag their rows and databases with a random suffix and
 * remove them again, because the server catalogue is shared.
 */
#include "accountsets.h"
#include "applog.h"
#include "base64.h"
#include "clock.h"
#include "inifile.h"
#include "installation.h"
#include "passwordhash.h"
#include "prompter.h"
#include "serversetup.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUuid>
#include <QtTest>

#include <functional>

using AccountSets::Failure;

namespace {

// Runs fn on a private connection to a SQLite file.
void withSqlite(const QString &file, const std::function<void(QSqlDatabase &)> &fn)
{
    // A fresh UUID-based connection name never collides with the program's own named connections
    // or with another helper's, since addDatabase replaces any connection already registered under
    // the same name.
    const QString name = QStringLiteral("inspect-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The inner block destroys this QSqlDatabase handle before removeDatabase runs; Qt warns
        // about a connection still in use if a handle outlives the removal.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // If the open fails, the test is marked failed and fn never runs, so callers keep their
        // defaults (catalogueRow returns found == false, catalogueCount returns -1).
        QVERIFY(db.open());
        fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Used for setup statements whose failure would make the rest of a test meaningless; the failure
// message carries both the driver's error text and the statement that caused it.
void execOrFail(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + QStringLiteral(": ") + sql));
}

// One catalogue row as read by catalogueRow; found stays false and the strings stay empty when no
// row has the asked name.
struct Row {
    bool found = false;
    QString created;
    QString password;
    QString note;
};

// The catalogue row of a set in the single-user catalogue.
Row catalogueRow(const QString &name)
{
    Row r;
    // The path is built from SysVar.AppPath at call time, so it follows whichever home init or a
    // test (see installationHashesTheDefaultPassword) has set.
    withSqlite(SysVar.AppPath + QStringLiteral("data/MultiDB.db"), [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // DBData holds the creation time text, DBPwd the stored password (a hash or legacy plain
        // text) and DBNote the note, as the tests below compare them.
        q.prepare(QStringLiteral("SELECT DBData, DBPwd, DBNote FROM MultiDBTable WHERE DBName = :n"));
        q.bindValue(QStringLiteral(":n"), name);
        QVERIFY(q.exec());
        // Only the first matching row is read; duplicate names would go unnoticed here.
        if (q.next()) {
            r.found = true;
            r.created = q.value(0).toString();
            r.password = q.value(1).toString();
            r.note = q.value(2).toString();
        }
    });
    return r;
}

int catalogueCount()
{
    // -1 is kept when the query cannot run, so a later comparison with a real count fails instead
    // of passing by accident.
    int n = -1;
    withSqlite(SysVar.AppPath + QStringLiteral("data/MultiDB.db"), [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM MultiDBTable")));
        QVERIFY(q.next());
        n = q.value(0).toInt();
    });
    return n;
}

// Runs arbitrary SQL on the local catalogue, used by tests to plant rows, install refusing
// triggers or drop the table.
void onCatalogue(const QString &sql)
{
    withSqlite(SysVar.AppPath + QStringLiteral("data/MultiDB.db"),
               [&](QSqlDatabase &db) { execOrFail(db, sql); });
}

QStringList dataFiles()
{
    // The listing is sorted so tests can compare with literal lists: sorting by UTF-16 code units
    // puts "MultiDB.db" before "mvSale.db" (M < m) and both before names in Chinese, e.g. 分
    // (0x5206) before 默 (0x9ED8).
    QStringList files = QDir(SysVar.AppPath + QStringLiteral("data")).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

// Reduces a listing to its names so a whole listing can be compared with one QStringList.
QStringList names(const QList<AccountSets::Entry> &entries)
{
    QStringList out;
    for (const AccountSets::Entry &e : entries)
        out << e.name;
    return out;
}

// The PostgreSQL catalogue MutilDB of the test server; other tests share it,
// so every case adds rows of its own and removes them again.
bool withServerCatalogue(const std::function<void(QSqlDatabase &)> &fn)
{
    // Makes sure the catalogue database exists on the server (creating it with the default set if
    // needed) before connecting to it.
    const ServerSetup::Server s = TestBackend::server();
    bool exists = false;
    QString error;
    // A failed existence check ends here with false, so the caller's QVERIFY fails.
    if (!ServerSetup::databaseExists(s, ServerSetup::CatalogueName, &exists, &error))
        return false;
    // Another test may create it at the same moment; either wins.
    if (!exists && !ServerSetup::createCatalogue(s, Installation::DefaultSetName, &error) &&
        !(ServerSetup::databaseExists(s, ServerSetup::CatalogueName, &exists, &error) && exists))
        return false;
    // Unique connection name for the same reason as in withSqlite.
    const QString name = QStringLiteral("mutil-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(ServerSetup::CatalogueName);
        // fn runs only on an open connection; the returned ok lets the caller's QVERIFY catch an
        // unreachable catalogue.
        ok = db.open();
        if (ok)
            fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// What the program has logged so far (the test home's Log folder).
QString logText()
{
    // An unreadable or missing log yields an empty string, so a contains() check on it simply
    // fails.
    QFile f(AppLog::fileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs fn on a private connection to a database of the test server.
bool withServerDatabase(const QString &database, const std::function<void(QSqlDatabase &)> &fn)
{
    // Like withServerCatalogue but for any database name and without creating the catalogue first.
    const ServerSetup::Server s = TestBackend::server();
    const QString name = QStringLiteral("server-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(database);
        ok = db.open();
        if (ok)
            fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Errors are only logged as warnings; the function then reports false, as if the database did not
// exist.
bool serverHasDatabase(const QString &name)
{
    bool exists = false;
    QString error;
    if (!ServerSetup::databaseExists(TestBackend::server(), name, &exists, &error))
        qWarning("%s", qPrintable(error));
    return exists;
}

// The catalogue rows listed under exactly this name, as "DBData|DBNote".
QStringList serverCatalogueRows(const QString &name)
{
    // Each row is joined as "DBData|DBNote" so a whole result can be compared with one list, and
    // duplicate rows for one name show up as extra entries.
    QStringList rows;
    withServerDatabase(ServerSetup::CatalogueName, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT DBData, DBNote FROM MultiDBTable WHERE DBName = :n"));
        q.bindValue(QStringLiteral(":n"), name);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    });
    return rows;
}

} // namespace

// The do/while(false) wrapper makes the macro a single statement; QSKIP returns from the test
// function, so nothing after it runs.
#define SINGLE_USER_ONLY()                                                                                   \
    do {                                                                                                     \
        if (TestBackend::isPostgres())                                                                       \
            QSKIP("single-user edition only");                                                               \
    } while (false)
#define SERVER_ONLY()                                                                                        \
    do {                                                                                                     \
        if (!TestBackend::isPostgres())                                                                      \
            QSKIP("network edition only");                                                                   \
    } while (false)

// QtTest runs the private slots in declaration order, with init before and cleanup after each;
// data functions feed one run per row to the slot of the same name.
class TestAccountSets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void validateName_data();
    void validateName();
    void defaultPasswordSetting();
    void installationHashesTheDefaultPassword();

    void createCopiesTheTemplateAndListsIt();
    void createWithOwnPassword();
    void createRefusedWritesNothing_data();
    void createRefusedWritesNothing();
    void createWithoutTemplate();
    void createRemovesTheFileWhenTheCatalogueRefuses();
    void createIgnoresALeftoverLogOfTheSameName();

    void removeChecksThePassword();
    void removeRefusesSetsInUse();
    void removeNeverLeavesTheDataFolder();
    void removeKeepsTheFileWhenTheCatalogueRefuses();
    void changePassword();
    void plainTextPasswordIsAcceptedOnceAndHashed();

    void listFailures();

    void serverListsTheCatalogue();
    void serverHostedModeFiltersByKey();
    void serverUnreachable();
    void serverRefusesChanges();
    void validateServerName_data();
    void validateServerName();
    void serverCreateFromEveryState_data();
    void serverCreateFromEveryState();

private:
    // m_home owns the temporary program folder of the current test; resetting it in cleanup
    // removes that folder.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestAccountSets::initTestCase()
{
    // The backend requirement is checked once, before any test runs.
    MVSALE_REQUIRE_BACKEND();
}

void TestAccountSets::init()
{
    // A new scripted prompter for each test, so answers queued by one test never reach the next.
    m_prompter = std::make_unique<ScriptedPrompter>();
    // Reset before the early return, so even the name-rule tests start from default global
    // settings.
    SysVar = TSysVar();
    // The name rules need no program folder (on PostgreSQL each one costs a
    // database on the server).
    if (qstrcmp(QTest::currentTestFunction(), "validateName") == 0 ||
        qstrcmp(QTest::currentTestFunction(), "validateServerName") == 0)
        return;
    // Builds a complete program folder (catalogue, template and default set) for this test alone.
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    // Reset again after the home is built, so only the fields set below carry over into the test.
    SysVar = TSysVar();
    SysVar.AppPath = m_home->appPath();
    // DBType selects the server code path (SwitchOn) or the single-user path (SwitchOff) inside
    // AccountSets.
    SysVar.DBType = TestBackend::isPostgres() ? SwitchOn : SwitchOff;
    // Logging into the home's Log folder is what lets logText() see only this test's messages.
    AppLog::setDirectory(m_home->appPath() + QStringLiteral("Log"));
}

void TestAccountSets::cleanup()
{
    // The log directory is cleared before the home is removed, so later logging cannot target a
    // deleted folder.
    AppLog::setDirectory(QString());
    m_home.reset();
    m_prompter.reset();
    // Leaves the global settings at defaults for the next test and for validateName, whose init
    // skips the home.
    SysVar = TSysVar();
}

void TestAccountSets::validateName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    // Expected reason texts; an empty reason in a row below means the name is accepted.
    const QString badChars = QStringLiteral("账套名称不能包含 \\ / : * ? \" < > | 等字符，也不能是“..”。");
    const QString ends = QStringLiteral("账套名称的开头和结尾不能是空格或“.”，请重新输入。");
    const QString demo = QStringLiteral("系统演示账套，不能建立，请重新输入。");

    QTest::newRow("plain Chinese") << "2024年分公司" << QString();
    QTest::newRow("blank and dot inside") << "分公司 A.旧" << QString();
    // 50 characters pass and 51 (the "too long" row) fail, so the single-user limit counts
    // characters, not bytes.
    QTest::newRow("fifty characters") << QString(50, QChar(0x8D26)) << QString();
    QTest::newRow("empty") << ""
                           << "请输入账套名称！";
    QTest::newRow("blanks only") << "   "
                                 << "请输入账套名称！";
    // The template's name is refused in any letter case, with a .db extension or with the older
    // .mdb extension.
    QTest::newRow("template") << "mvSale" << demo;
    QTest::newRow("template upper case with extension") << "MVSALE.DB" << demo;
    QTest::newRow("template old extension") << "mvsale.mdb" << demo;
    QTest::newRow("slash") << "a/b" << badChars;
    QTest::newRow("backslash") << "a\\b" << badChars;
    // Any ".." is refused, also inside a name ("a..b"), not only as a whole path part.
    QTest::newRow("parent folder") << ".." << badChars;
    QTest::newRow("climbing path") << "../../etc/x" << badChars;
    QTest::newRow("two dots inside") << "a..b" << badChars;
    // One row per forbidden character, each named after that character.
    for (const char *c : {":", "*", "?", "\"", "<", ">", "|"})
        QTest::newRow(qPrintable(QStringLiteral("character ") + QString::fromLatin1(c)))
            << QStringLiteral("a%1b").arg(QString::fromLatin1(c)) << badChars;
    QTest::newRow("tab") << "a\tb" << badChars;
    QTest::newRow("line break") << "a\nb" << badChars;
    // A NUL in the middle must be refused even though C string handling would end the name there.
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << badChars;
    QTest::newRow("leading dot") << ".hidden" << ends;
    QTest::newRow("trailing dot") << "name." << ends;
    QTest::newRow("leading blank") << " name" << ends;
    // U+3000, the full-width blank, counts as a blank at the ends just like an ASCII space.
    QTest::newRow("trailing full-width blank") << QStringLiteral("name\u3000") << ends;
    QTest::newRow("catalogue") << "MultiDB"
                               << "“MultiDB”是系统保留的名称，不能建立，请重新输入。";
    // The reserved-name message quotes the name as typed, so "multidb.db" appears in lower case in
    // the reason.
    QTest::newRow("catalogue file, any case") << "multidb.db"
                                              << "“multidb.db”是系统保留的名称，不能建立，请重新输入。";
    QTest::newRow("too long") << QString(51, QChar(0x8D26)) << "账套名称不能超过50个字符，请重新输入。";
}

void TestAccountSets::validateName()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // validateName returns the reason text itself, so the empty string doubles as "accepted".
    QCOMPARE(AccountSets::validateName(name), reason);
}

void TestAccountSets::defaultPasswordSetting()
{
    // With no settings file written yet the built-in default applies.
    QCOMPARE(AccountSets::defaultPassword(), QStringLiteral("88888888"));
    IniFile ini(SysVar.iniFileName());
    // The value is stored with blanks around it; the expected result shows it is trimmed.
    QVERIFY(ini.writeString(QStringLiteral("SysSet"), QStringLiteral("DefaultDBPwd"),
                            QStringLiteral(" 20240229 ")));
    QCOMPARE(AccountSets::defaultPassword(), QStringLiteral("20240229"));
    // A value of blanks only falls back to the built-in default rather than yielding an empty
    // password.
    QVERIFY(ini.writeString(QStringLiteral("SysSet"), QStringLiteral("DefaultDBPwd"), QStringLiteral("  ")));
    QCOMPARE(AccountSets::defaultPassword(), QStringLiteral("88888888"));
    // An explicitly empty string argument gives the built-in default as well.
    QCOMPARE(AccountSets::defaultPassword(QString()), QStringLiteral("88888888"));
}

void TestAccountSets::installationHashesTheDefaultPassword()
{
    // Checks the hash the installation writes for the default set, on the home that init already
    // installed.
    SINGLE_USER_ONLY();
    // The fresh installation of init(): no settings file yet.
    const Row fresh = catalogueRow(Installation::DefaultSetName);
    QVERIFY(fresh.found);
    // The stored value is an Argon2id encoded hash string, not the password itself.
    QVERIFY(fresh.password.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(PasswordHash::verify(fresh.password, QStringLiteral("88888888")));

    // A settings file laid down before the installation names the password.
    QTemporaryDir dir;
    // AppPath is used with a trailing slash, since paths such as "data/MultiDB.db" are appended to
    // it directly.
    const QString home = dir.path() + QLatin1Char('/');
    QVERIFY(IniFile(home + QStringLiteral("SysSet.ini"))
                .writeString(QStringLiteral("SysSet"), QStringLiteral("DefaultDBPwd"),
                             QStringLiteral("abcdefgh")));
    QString error;
    // Installs into the temporary folder, where the settings file already names "abcdefgh" as the
    // default password.
    QVERIFY2(Installation::install(home, &error), qPrintable(error));
    // Pointing AppPath at the new install makes catalogueRow read its catalogue instead of the
    // test home's.
    SysVar.AppPath = home;
    const Row own = catalogueRow(Installation::DefaultSetName);
    QVERIFY(PasswordHash::verify(own.password, QStringLiteral("abcdefgh")));
    QVERIFY(!PasswordHash::verify(own.password, QStringLiteral("88888888")));
}

void TestAccountSets::createCopiesTheTemplateAndListsIt()
{
    SINGLE_USER_ONLY();
    // The fixed clock lets the stored creation time be compared exactly; 2024-02-29 23:59:59 shows
    // the "yyyy-MM-dd HH:mm:ss" text stored in DBData.
    Clock::Override clock(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    QString error;
    // Preset to a failure value so the test proves that create writes Failure::None on success.
    Failure failure = Failure::Exists;
    QVERIFY2(AccountSets::create(QStringLiteral("分公司"), QStringLiteral("北京分公司的账"), QString(),
                                 &error, &failure),
             qPrintable(error));
    QCOMPARE(failure, Failure::None);
    QVERIFY(error.isEmpty());

    const Row row = catalogueRow(QStringLiteral("分公司"));
    QVERIFY(row.found);
    QCOMPARE(row.created, QStringLiteral("2024-02-29 23:59:59"));
    QCOMPARE(row.note, QStringLiteral("北京分公司的账"));
    QVERIFY(PasswordHash::verify(row.password, QStringLiteral("88888888")));

    // A complete account set: the data module connects to it and finds the
    // template's operator; no scratch file is left beside it.
    const QString file = SysVar.AppPath + QStringLiteral("data/分公司.db");
    QCOMPARE(AccountSets::fileName(QStringLiteral("分公司")), file);
    QVERIFY(AccountSets::fileExists(QStringLiteral("分公司")));
    withSqlite(file, [](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT UserCode FROM ZlUserInfo")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("admin"));
        // integrity_check on the copy proves the template was copied whole, not just opened.
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
    });
    // Exactly four files: no journal, temporary or side file is left beside the new set.
    QCOMPARE(dataFiles(), (QStringList{QStringLiteral("MultiDB.db"), QStringLiteral("mvSale.db"),
                                       QStringLiteral("分公司.db"), QStringLiteral("默认账套.db")}));

    QList<AccountSets::Entry> sets;
    QVERIFY2(AccountSets::list(&sets, &error), qPrintable(error));
    // The expected order puts the installed default set before the new one.
    QCOMPARE(names(sets), (QStringList{Installation::DefaultSetName, QStringLiteral("分公司")}));
    QCOMPARE(sets.at(1).created, QStringLiteral("2024-02-29 23:59:59"));
    QCOMPARE(sets.at(1).note, QStringLiteral("北京分公司的账"));

    // The data module opens the set named in SysVar.DBName, so a successful connection shows the
    // new set is usable by the program.
    SysVar.DBName = QStringLiteral("分公司");
    Tdm data;
    QVERIFY2(data.ConnToAccess(&error), qPrintable(error));
}

void TestAccountSets::createWithOwnPassword()
{
    SINGLE_USER_ONLY();
    // The settings file's default password is used when create is given no password of its own.
    QVERIFY(IniFile(SysVar.iniFileName())
                .writeString(QStringLiteral("SysSet"), QStringLiteral("DefaultDBPwd"),
                             QStringLiteral("11112222")));
    QString error;
    QVERIFY2(AccountSets::create(QStringLiteral("甲"), QString(), QString(), &error), qPrintable(error));
    // An explicit password wins over the configured default; it is matched case-sensitively and
    // never stored as plain text.
    QVERIFY2(AccountSets::create(QStringLiteral("乙"), QString(), QStringLiteral("Secret9"), &error),
             qPrintable(error));
    QVERIFY(PasswordHash::verify(catalogueRow(QStringLiteral("甲")).password, QStringLiteral("11112222")));
    const QString own = catalogueRow(QStringLiteral("乙")).password;
    QVERIFY(PasswordHash::verify(own, QStringLiteral("Secret9")));
    QVERIFY(!PasswordHash::verify(own, QStringLiteral("secret9")));
    QVERIFY(!own.contains(QStringLiteral("Secret9")));
}

void TestAccountSets::createRefusedWritesNothing_data()
{
    QTest::addColumn<QString>("name");
    // Names a row to plant in the catalogue without a matching file, to test the catalogue check
    // separately from the file check.
    QTest::addColumn<QString>("catalogueRowOnly"); // a catalogue row without a file
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("message");

    QTest::newRow("file exists") << "默认账套" << QString() << int(Failure::Exists)
                                 << "该账套文件已存在，请重新输入。";
    QTest::newRow("listed without a file")
        << "旧账套"
        << "旧账套" << int(Failure::Exists) << "账套列表中已有同名的账套，请重新输入。";
    // The catalogue holds "Branch" and the new name is "branch": the duplicate check ignores
    // letter case.
    QTest::newRow("listed in another letter case")
        << "branch"
        << "Branch" << int(Failure::Exists) << "账套列表中已有同名的账套，请重新输入。";
    QTest::newRow("path outside data") << "../escape" << QString() << int(Failure::InvalidName)
                                       << "账套名称不能包含 \\ / : * ? \" < > | 等字符，也不能是“..”。";
    QTest::newRow("template") << "mvsale" << QString() << int(Failure::InvalidName)
                              << "系统演示账套，不能建立，请重新输入。";
    QTest::newRow("catalogue") << "MultiDB" << QString() << int(Failure::InvalidName)
                               << "“MultiDB”是系统保留的名称，不能建立，请重新输入。";
    QTest::newRow("empty") << "" << QString() << int(Failure::InvalidName) << "请输入账套名称！";
}

void TestAccountSets::createRefusedWritesNothing()
{
    SINGLE_USER_ONLY();
    QFETCH(QString, name);
    QFETCH(QString, catalogueRowOnly);
    QFETCH(int, failure);
    QFETCH(QString, message);
    // The planted row gets a dummy password and an old date, and no file is made for it.
    if (!catalogueRowOnly.isEmpty())
        onCatalogue(QStringLiteral("INSERT INTO MultiDBTable (DBName, DBData, DBPwd, DBNote) "
                                   "VALUES ('%1', '2001-01-01 00:00:00', 'x', '旧的')")
                        .arg(catalogueRowOnly));
    // Snapshots of the data folder, the home folder, the catalogue row count and the default set's
    // bytes, to prove a refused create touches none of them.
    const QStringList filesBefore = dataFiles();
    const QStringList homeBefore = QDir(SysVar.AppPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const int rowsBefore = catalogueCount();
    QByteArray defaultBefore;
    {
        QFile f(AccountSets::fileName(Installation::DefaultSetName));
        QVERIFY(f.open(QIODevice::ReadOnly));
        defaultBefore = f.readAll();
    }

    QString error;
    Failure got = Failure::None;
    // Every row describes a refused create, so the call must return false with the listed failure
    // code and message.
    QVERIFY(!AccountSets::create(name, QStringLiteral("说明"), QString(), &error, &got));
    QCOMPARE(int(got), failure);
    QCOMPARE(error, message);

    // Nothing written: no new file in data or the home, no catalogue row, and the default set byte
    // for byte the same.
    QCOMPARE(dataFiles(), filesBefore);
    QCOMPARE(QDir(SysVar.AppPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), homeBefore);
    QCOMPARE(catalogueCount(), rowsBefore);
    QFile f(AccountSets::fileName(Installation::DefaultSetName));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), defaultBefore);
}

void TestAccountSets::createWithoutTemplate()
{
    SINGLE_USER_ONLY();
    // Without the template file there is nothing to copy from.
    QVERIFY(QFile::remove(SysVar.AppPath + QStringLiteral("data/mvSale.db")));
    QString error;
    Failure failure = Failure::None;
    QVERIFY(!AccountSets::create(QStringLiteral("新账套"), QString(), QString(), &error, &failure));
    QCOMPARE(failure, Failure::File);
    // The message starts with a fixed text, followed by detail that the test does not pin down.
    QVERIFY2(error.startsWith(QStringLiteral("建立账套失败。账套模板文件不存在：")), qPrintable(error));
    QVERIFY(!AccountSets::fileExists(QStringLiteral("新账套")));
    QVERIFY(!catalogueRow(QStringLiteral("新账套")).found);
    // The template is gone and no new file was made, so only the catalogue and the default set
    // remain.
    QCOMPARE(dataFiles(), (QStringList{QStringLiteral("MultiDB.db"), QStringLiteral("默认账套.db")}));
}

void TestAccountSets::createRemovesTheFileWhenTheCatalogueRefuses()
{
    SINGLE_USER_ONLY();
    // The trigger aborts every catalogue INSERT, so create fails at the catalogue step and must
    // then remove the set file it made.
    onCatalogue(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON MultiDBTable BEGIN SELECT "
                               "RAISE(ABORT, 'catalogue is full'); END"));
    const QStringList before = dataFiles();
    QString error;
    Failure failure = Failure::None;
    QVERIFY(!AccountSets::create(QStringLiteral("新账套"), QString(), QString(), &error, &failure));
    QCOMPARE(failure, Failure::Database);
    // The operator reads why in Chinese; the catalogue's own words go to the log.
    QVERIFY2(error.startsWith(QStringLiteral("建立账套失败。")) &&
                 error.size() > QStringLiteral("建立账套失败。").size() &&
                 !error.contains(QStringLiteral("catalogue is full")),
             qPrintable(error));
    QVERIFY(logText().contains(QStringLiteral("catalogue is full")));
    QVERIFY(!AccountSets::fileExists(QStringLiteral("新账套")));
    // The data folder is back to its state before the call.
    QCOMPARE(dataFiles(), before);
}

void TestAccountSets::createIgnoresALeftoverLogOfTheSameName()
{
    SINGLE_USER_ONLY();
    // A write-ahead log with real changes, left behind by a set whose file is
    // gone, must not be read into a new set of that name.
    QString error;
    QVERIFY2(AccountSets::create(QStringLiteral("甲"), QString(), QString(), &error), qPrintable(error));
    const QString source = AccountSets::fileName(QStringLiteral("甲"));
    const QString leftover = AccountSets::fileName(QStringLiteral("乙")) + QStringLiteral("-wal");
    withSqlite(source, [&](QSqlDatabase &db) {
        // WAL mode with automatic checkpoints off keeps the inserted row in the -wal file instead
        // of folding it into the main file.
        execOrFail(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        execOrFail(db, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        execOrFail(db, QStringLiteral("INSERT INTO ZlDW (DWName) VALUES ('不该出现的单位')"));
        // The copy is taken while the connection is still open, since SQLite checkpoints and
        // deletes the WAL when the last connection closes.
        QVERIFY(QFile::copy(source + QStringLiteral("-wal"), leftover));
    });
    // A non-empty leftover log proves the planted change is really there to be (wrongly) replayed.
    QVERIFY(QFileInfo(leftover).size() > 0);

    QVERIFY2(AccountSets::create(QStringLiteral("乙"), QString(), QString(), &error), qPrintable(error));
    // create deletes the stray log of the new name rather than letting SQLite apply it to the
    // fresh copy.
    QVERIFY(!QFileInfo::exists(leftover));
    withSqlite(AccountSets::fileName(QStringLiteral("乙")), [](QSqlDatabase &db) {
        QSqlQuery q(db);
        // The unit row written only to the other set's log must not appear, and the new file must
        // still pass an integrity check.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM ZlDW WHERE DWName = '不该出现的单位'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
    });
}

void TestAccountSets::removeChecksThePassword()
{
    SINGLE_USER_ONLY();
    QString error;
    QVERIFY2(AccountSets::create(QStringLiteral("甲"), QString(), QStringLiteral("Pw-1"), &error),
             qPrintable(error));
    const QString file = AccountSets::fileName(QStringLiteral("甲"));

    Failure failure = Failure::None;
    // Empty, wrong-case and default passwords are all refused, and each refusal leaves both the
    // file and the catalogue row in place.
    for (const QString &wrong : {QString(), QStringLiteral("pw-1"), QStringLiteral("88888888")}) {
        QVERIFY(!AccountSets::remove(QStringLiteral("甲"), wrong, &error, &failure));
        QCOMPARE(failure, Failure::WrongPassword);
        QCOMPARE(error, QStringLiteral("您提供的账套密码不正确，不能删除。"));
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(catalogueRow(QStringLiteral("甲")).found);
    }

    // Files SQLite keeps beside a set go with it.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile f(file + suffix);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY2(AccountSets::remove(QStringLiteral("甲"), QStringLiteral("Pw-1"), &error, &failure),
             qPrintable(error));
    QCOMPARE(failure, Failure::None);
    QVERIFY(!catalogueRow(QStringLiteral("甲")).found);
    QCOMPARE(dataFiles(), (QStringList{QStringLiteral("MultiDB.db"), QStringLiteral("mvSale.db"),
                                       QStringLiteral("默认账套.db")}));

    // With the row and the file both gone, a second remove reports FileMissing.
    QVERIFY(!AccountSets::remove(QStringLiteral("甲"), QStringLiteral("Pw-1"), &error, &failure));
    QCOMPARE(failure, Failure::FileMissing);
    QCOMPARE(error, QStringLiteral("当前选中的账套文件不存在，删除失败。"));
}

void TestAccountSets::removeRefusesSetsInUse()
{
    SINGLE_USER_ONLY();
    QString error;
    Failure failure = Failure::None;

    // The set the data module works on.
    QVERIFY(m_home->connect());
    QVERIFY(!AccountSets::remove(Installation::DefaultSetName, QStringLiteral("88888888"), &error, &failure));
    QCOMPARE(failure, Failure::InUse);
    QCOMPARE(error, QStringLiteral("该账套正在使用中，不能删除。"));
    QVERIFY(AccountSets::fileExists(Installation::DefaultSetName));
    QVERIFY(catalogueRow(Installation::DefaultSetName).found);
    // Closed again so the remaining steps run without the data module holding a set.
    m_home->disconnect();

    // A set another connection holds open (as another program would).
    QVERIFY2(AccountSets::create(QStringLiteral("甲"), QString(), QString(), &error), qPrintable(error));
    const QString file = AccountSets::fileName(QStringLiteral("甲"));
    // An outside connection in WAL mode with a written row holds the set the way another running
    // program would.
    withSqlite(file, [&](QSqlDatabase &db) {
        execOrFail(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        execOrFail(db, QStringLiteral("INSERT INTO ZlDW (DWName) VALUES ('测试单位')"));
        // Removal is refused while that connection is open, and the file stays.
        QVERIFY(!AccountSets::remove(QStringLiteral("甲"), QStringLiteral("88888888"), &error, &failure));
        QCOMPARE(failure, Failure::InUse);
        QVERIFY(QFileInfo::exists(file));
    });
    // Closed again, it can go; the set left in WAL mode is no obstacle.
    QVERIFY2(AccountSets::remove(QStringLiteral("甲"), QStringLiteral("88888888"), &error, &failure),
             qPrintable(error));
    QVERIFY(!QFileInfo::exists(file));
}

void TestAccountSets::removeNeverLeavesTheDataFolder()
{
    SINGLE_USER_ONLY();
    // A catalogue edited by hand names a file outside data/ and the template.
    const QString outside = SysVar.AppPath + QStringLiteral("outside.db");
    QVERIFY(QFile::copy(AccountSets::fileName(Installation::DefaultSetName), outside));
    // The rows get a valid hash of the default password, so the refusal below can only come from
    // the name, not the password.
    const QString hash = PasswordHash::hash(QStringLiteral("88888888"));
    // Three hand-made rows: one climbing out of data/, one naming the template and one naming the
    // catalogue itself.
    for (const QString &name :
         {QStringLiteral("../outside"), QStringLiteral("mvSale"), QStringLiteral("MultiDB")})
        onCatalogue(QStringLiteral("INSERT INTO MultiDBTable (DBName, DBData, DBPwd, DBNote) "
                                   "VALUES ('%1', '2001-01-01 00:00:00', '%2', '')")
                        .arg(name, hash));
    QString error;
    Failure failure = Failure::None;
    for (const QString &name :
         {QStringLiteral("../outside"), QStringLiteral("mvSale"), QStringLiteral("MultiDB")}) {
        QVERIFY(!AccountSets::remove(name, QStringLiteral("88888888"), &error, &failure));
        QCOMPARE(failure, Failure::InvalidName);
        QCOMPARE(error, QStringLiteral("“%1”不是账套文件的名称，删除失败。").arg(name));
        // The refused row stays in the catalogue, and the files below are all untouched.
        QVERIFY(catalogueRow(name).found);
    }
    QVERIFY(QFileInfo::exists(outside));
    QVERIFY(QFileInfo::exists(SysVar.AppPath + QStringLiteral("data/mvSale.db")));
    QVERIFY(QFileInfo::exists(SysVar.AppPath + QStringLiteral("data/MultiDB.db")));
}

void TestAccountSets::removeKeepsTheFileWhenTheCatalogueRefuses()
{
    SINGLE_USER_ONLY();
    QString error;
    QVERIFY2(AccountSets::create(QStringLiteral("甲"), QString(), QString(), &error), qPrintable(error));
    QByteArray before;
    {
        QFile f(AccountSets::fileName(QStringLiteral("甲")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }
    // The trigger aborts every catalogue DELETE, so remove must fail before it touches the set
    // file.
    onCatalogue(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON MultiDBTable BEGIN SELECT RAISE(ABORT, "
                               "'catalogue is locked'); END"));
    Failure failure = Failure::None;
    QVERIFY(!AccountSets::remove(QStringLiteral("甲"), QStringLiteral("88888888"), &error, &failure));
    QCOMPARE(failure, Failure::Database);
    // Same split as for create: a fixed message prefix for the operator, the driver's words only
    // in the log.
    QVERIFY2(error.startsWith(QStringLiteral("删除账套发生错误:")) &&
                 error.size() > QStringLiteral("删除账套发生错误:").size() &&
                 !error.contains(QStringLiteral("catalogue is locked")),
             qPrintable(error));
    QVERIFY(logText().contains(QStringLiteral("catalogue is locked")));
    QVERIFY(catalogueRow(QStringLiteral("甲")).found);
    QFile f(AccountSets::fileName(QStringLiteral("甲")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // The set's file is still listed among the data files.
    QCOMPARE(dataFiles(), (QStringList{QStringLiteral("MultiDB.db"), QStringLiteral("mvSale.db"),
                                       QStringLiteral("甲.db"), QStringLiteral("默认账套.db")}));
}

void TestAccountSets::changePassword()
{
    SINGLE_USER_ONLY();
    QString error;
    Failure failure = Failure::None;
    const QString name = Installation::DefaultSetName;
    const QString before = catalogueRow(name).password;

    // "8888888" is seven digits, one short of the default, so the old password check fails and the
    // stored value stays the same.
    QVERIFY(!AccountSets::changePassword(name, QStringLiteral("8888888"), QStringLiteral("new"), &error,
                                         &failure));
    QCOMPARE(failure, Failure::WrongPassword);
    QCOMPARE(error, QStringLiteral("输入的账套旧密码不正确，请重试。"));
    QCOMPARE(catalogueRow(name).password, before);

    QVERIFY2(AccountSets::changePassword(name, QStringLiteral("88888888"), QStringLiteral("Neu-2"), &error,
                                         &failure),
             qPrintable(error));
    QCOMPARE(failure, Failure::None);
    const QString after = catalogueRow(name).password;
    QVERIFY(after.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(PasswordHash::verify(after, QStringLiteral("Neu-2")));
    QVERIFY(!PasswordHash::verify(after, QStringLiteral("88888888")));
    // checkPassword agrees with the hash written by changePassword, and the old password no longer
    // opens the set.
    QVERIFY(AccountSets::checkPassword(name, QStringLiteral("Neu-2"), &error));
    QVERIFY(!AccountSets::checkPassword(name, QStringLiteral("88888888"), &error));

    // An empty new password is a password too.
    QVERIFY2(AccountSets::changePassword(name, QStringLiteral("Neu-2"), QString(), &error),
             qPrintable(error));
    QVERIFY(AccountSets::checkPassword(name, QString(), &error));

    // The old password passed is empty and matches the current one, so the failure below comes
    // only from the missing file.
    QVERIFY(QFile::remove(AccountSets::fileName(name)));
    QVERIFY(!AccountSets::changePassword(name, QString(), QStringLiteral("x"), &error, &failure));
    QCOMPARE(failure, Failure::FileMissing);
    QCOMPARE(error, QStringLiteral("当前选中的账套文件不存在。"));
}

void TestAccountSets::plainTextPasswordIsAcceptedOnceAndHashed()
{
    SINGLE_USER_ONLY();
    // Every catalogue row gets the same plain-text password, as an older catalogue might store it.
    onCatalogue(QStringLiteral("UPDATE MultiDBTable SET DBPwd = 'Old-Secret'"));
    QString error;
    Failure failure = Failure::None;
    const QString name = Installation::DefaultSetName;
    // A wrong-case attempt fails and leaves the plain text unchanged: the value is rewritten only
    // after a match.
    QVERIFY(!AccountSets::checkPassword(name, QStringLiteral("old-secret"), &error, &failure));
    QCOMPARE(failure, Failure::WrongPassword);
    QCOMPARE(catalogueRow(name).password, QStringLiteral("Old-Secret"));

    // The first successful check replaces the plain text with an Argon2id hash of the same
    // password.
    QVERIFY2(AccountSets::checkPassword(name, QStringLiteral("Old-Secret"), &error), qPrintable(error));
    const QString stored = catalogueRow(name).password;
    QVERIFY(stored.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(PasswordHash::verify(stored, QStringLiteral("Old-Secret")));
    // The hash is what counts from now on; typing the hash itself opens nothing.
    QVERIFY(!AccountSets::checkPassword(name, stored, &error, &failure));
    QVERIFY(AccountSets::changePassword(name, QStringLiteral("Old-Secret"), QStringLiteral("n"), &error));

    // An old plain-text password also opens the delete.
    onCatalogue(QStringLiteral("UPDATE MultiDBTable SET DBPwd = ''"));
    QVERIFY2(AccountSets::create(QStringLiteral("甲"), QString(), QString(), &error), qPrintable(error));
    // Only the new set gets the plain-text password "123", which remove must then accept.
    onCatalogue(QStringLiteral("UPDATE MultiDBTable SET DBPwd = '123' WHERE DBName = '甲'"));
    QVERIFY2(AccountSets::remove(QStringLiteral("甲"), QStringLiteral("123"), &error), qPrintable(error));
}

void TestAccountSets::listFailures()
{
    SINGLE_USER_ONLY();
    const QString catalogue = SysVar.AppPath + QStringLiteral("data/MultiDB.db");
    // The output list starts with a stale entry to show that a failing list clears it rather than
    // leaving old data.
    QList<AccountSets::Entry> sets{{QStringLiteral("stale"), QString(), QString()}};
    QString error;
    Failure failure = Failure::None;

    // Not a database at all.
    QVERIFY(QFile::rename(catalogue, catalogue + QStringLiteral(".keep")));
    {
        QFile f(catalogue);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A file that exists but holds text instead of SQLite data.
        f.write(QByteArray("this is a text file, not a catalogue of account sets\n").repeated(20));
    }
    QVERIFY(!AccountSets::list(&sets, &error, &failure));
    QCOMPARE(failure, Failure::Connection);
    // Opening the non-database fails with a connection error whose message starts with a fixed
    // prefix.
    QVERIFY2(error.startsWith(QStringLiteral("连接失败：")), qPrintable(error));
    QVERIFY(sets.isEmpty());

    // Missing.
    QVERIFY(QFile::remove(catalogue));
    QVERIFY(!AccountSets::list(&sets, &error, &failure));
    QCOMPARE(failure, Failure::Connection);
    // A missing catalogue gets its own message, which ends with Tdm::MakerWebAddress and a full
    // stop.
    QCOMPARE(error, QStringLiteral("账套管理文件不存在，不能启动应用程序！请您与软件开发商联系") +
                        Tdm::MakerWebAddress + QStringLiteral("。"));
    // The failed attempt must not create an empty catalogue file, as opening a missing SQLite file
    // normally would.
    QVERIFY(!QFileInfo::exists(catalogue)); // not created by the attempt

    // A database without the table.
    QVERIFY(QFile::rename(catalogue + QStringLiteral(".keep"), catalogue));
    // The file is a valid database but lacks the table, which counts as a read failure rather than
    // a connection failure.
    onCatalogue(QStringLiteral("DROP TABLE MultiDBTable"));
    QVERIFY(!AccountSets::list(&sets, &error, &failure));
    QCOMPARE(failure, Failure::Read);
    QVERIFY2(error.startsWith(QStringLiteral("读取账套管理文件失败。")), qPrintable(error));

    // An empty catalogue is no failure.
    onCatalogue(QStringLiteral("CREATE TABLE MultiDBTable (DBName varchar(100), DBData varchar(50), DBPwd "
                               "varchar(255), DBNote varchar(255), UID integer)"));
    QVERIFY2(AccountSets::list(&sets, &error, &failure), qPrintable(error));
    QCOMPARE(failure, Failure::None);
    QVERIFY(sets.isEmpty());
}

void TestAccountSets::serverListsTheCatalogue()
{
    SERVER_ONLY();
    // A ten-character tag makes this run's names unique in the shared catalogue.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString a = QStringLiteral("甲_") + tag, b = QStringLiteral("乙_") + tag;
    QVERIFY(withServerCatalogue([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO MultiDBTable (DBName, DBData, DBPwd, DBNote) VALUES (:n, :d, 'x', :note)"));
        for (const QString &name : {a, b}) {
            q.bindValue(QStringLiteral(":n"), name);
            q.bindValue(QStringLiteral(":d"), QStringLiteral("2024-02-29 08:00:00"));
            q.bindValue(QStringLiteral(":note"), QStringLiteral("说明 ") + name);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    }));
    QList<AccountSets::Entry> sets;
    QString error;
    // Preset to a failure value so a success must overwrite it with None.
    Failure failure = Failure::Read;
    // The result is kept and checked only after the rows are deleted, so a failing list still
    // cleans up.
    const bool ok = AccountSets::list(&sets, &error, &failure);
    QVERIFY(withServerCatalogue([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM MultiDBTable WHERE DBName IN (:a, :b)"));
        q.bindValue(QStringLiteral(":a"), a);
        q.bindValue(QStringLiteral(":b"), b);
        QVERIFY(q.exec());
    }));
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(failure, Failure::None);
    int seen = 0;
    // Other tests' rows may be present; only the two rows of this run are counted and checked.
    for (const AccountSets::Entry &e : std::as_const(sets)) {
        if (e.name == a || e.name == b) {
            ++seen;
            QCOMPARE(e.created, QStringLiteral("2024-02-29 08:00:00"));
            QCOMPARE(e.note, QStringLiteral("说明 ") + e.name);
        }
    }
    QCOMPARE(seen, 2);
    // The catalogue database is not the data module's connection.
    QVERIFY(!QSqlDatabase::contains(Tdm::ConnectionName));
}

void TestAccountSets::serverHostedModeFiltersByKey()
{
    SERVER_ONLY();
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
    // A quote in the key must reach the server as a value, not as SQL.
    const QString key = QStringLiteral("k'") + tag;
    const QString otherKey = QStringLiteral("other-") + tag;
    const QStringList mine = {QStringLiteral("甲_") + tag, QStringLiteral("乙_") + tag};
    const QString foreign = QStringLiteral("丙_") + tag;
    QVERIFY(withServerCatalogue([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // RETURNING iID yields each new customer's id, used below as the UID of catalogue rows.
        q.prepare(QStringLiteral("INSERT INTO ZlCustom (UKEY, CusName) VALUES (:k, 'test') RETURNING iID"));
        QList<int> ids;
        for (const QString &k : {key, otherKey}) {
            q.bindValue(QStringLiteral(":k"), k);
            QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
            ids << q.value(0).toInt();
        }
        // Both rows in mine point at the id for key; foreign points at the id for otherKey.
        q.prepare(QStringLiteral("INSERT INTO MultiDBTable (DBName, DBData, DBPwd, DBNote, UID) VALUES (:n, "
                                 "'2024-01-01 00:00:00', 'x', '', :u)"));
        for (const QString &n : mine) {
            q.bindValue(QStringLiteral(":n"), n);
            q.bindValue(QStringLiteral(":u"), ids.at(0));
            QVERIFY(q.exec());
        }
        q.bindValue(QStringLiteral(":n"), foreign);
        q.bindValue(QStringLiteral(":u"), ids.at(1));
        QVERIFY(q.exec());
    }));

    IniFile ini(SysVar.iniFileName());
    // LinkFlag 3 with a UKEY is the setting under which this test expects the listing to show only
    // rows whose UID belongs to that key.
    QVERIFY(ini.writeInteger(QStringLiteral("Servercfg"), QStringLiteral("LinkFlag"), 3));
    QVERIFY(ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("UKEY"), key));
    QList<AccountSets::Entry> sets;
    QString error;
    Failure failure = Failure::None;
    const bool ok = AccountSets::list(&sets, &error, &failure);
    const QStringList listed = names(sets);

    // A key no customer has must give an empty list, reported as failure EmptyList.
    QVERIFY(ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("UKEY"),
                            QStringLiteral("no such key ") + tag));
    QList<AccountSets::Entry> none;
    QString emptyError;
    Failure emptyFailure = Failure::None;
    const bool emptyOk = AccountSets::list(&none, &emptyError, &emptyFailure);

    QVERIFY(withServerCatalogue([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM MultiDBTable WHERE DBName LIKE :t"));
        // In LIKE, % matches anything and _ any single character, so the pattern takes every row
        // ending in one character plus the random tag.
        q.bindValue(QStringLiteral(":t"), QStringLiteral("%_") + tag);
        QVERIFY(q.exec());
        q.prepare(QStringLiteral("DELETE FROM ZlCustom WHERE UKEY IN (:a, :b)"));
        q.bindValue(QStringLiteral(":a"), key);
        q.bindValue(QStringLiteral(":b"), otherKey);
        QVERIFY(q.exec());
    }));

    QVERIFY2(ok, qPrintable(error));
    // Both lists are sorted because the listing's order is not part of what this test checks.
    QStringList sorted = listed;
    sorted.sort();
    QStringList expected = mine;
    expected.sort();
    QCOMPARE(sorted, expected);

    QVERIFY(!emptyOk);
    QCOMPARE(emptyFailure, Failure::EmptyList);
    QCOMPARE(emptyError, QStringLiteral("账套列表为空，请确认UKEY是否正确？"));
}

void TestAccountSets::serverUnreachable()
{
    SERVER_ONLY();
    // A port nobody listens on.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    IniFile ini(SysVar.iniFileName());
    QVERIFY(ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerIP"),
                            QStringLiteral("127.0.0.1")));
    QVERIFY(
        ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerPort"), QString::number(port)));
    QList<AccountSets::Entry> sets;
    QString error;
    Failure failure = Failure::None;
    QVERIFY(!AccountSets::list(&sets, &error, &failure));
    QCOMPARE(failure, Failure::Connection);
    // The prefix alone is 29 characters, so a length over 40 proves at least 12 characters of
    // detail follow it.
    QVERIFY2(error.startsWith(QStringLiteral("连接到远程服务器失败，请点击【确定】按钮，配置服务器信息。")) &&
                 error.size() > 40,
             qPrintable(error));

    // No address at all never falls back to the local socket.
    QVERIFY(ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerIP"), QString()));
    QVERIFY(!AccountSets::list(&sets, &error, &failure));
    QCOMPARE(failure, Failure::Connection);
    QVERIFY(error.contains(QStringLiteral("无效的服务器地址")));
}

void TestAccountSets::serverRefusesChanges()
{
    SERVER_ONLY();
    // The local data folder and catalogue file serve as witnesses: the network edition must not
    // change them.
    const QStringList before = dataFiles();
    const int rows = catalogueCount();
    QString error;
    Failure failure = Failure::None;
    // create, remove and changePassword each refuse with NetworkEdition before doing any work.
    QVERIFY(!AccountSets::create(QStringLiteral("新账套"), QString(), QString(), &error, &failure));
    QCOMPARE(failure, Failure::NetworkEdition);
    QVERIFY(!AccountSets::remove(Installation::DefaultSetName, QStringLiteral("88888888"), &error, &failure));
    QCOMPARE(failure, Failure::NetworkEdition);
    QVERIFY(!AccountSets::changePassword(Installation::DefaultSetName, QStringLiteral("88888888"),
                                         QStringLiteral("x"), &error, &failure));
    QCOMPARE(failure, Failure::NetworkEdition);
    QVERIFY(!error.isEmpty());
    QCOMPARE(dataFiles(), before);
    QCOMPARE(catalogueCount(), rows);
}

void TestAccountSets::validateServerName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    // Builds the reserved-name message, which quotes the name as typed.
    const auto reserved = [](const char *name) {
        return QStringLiteral("“%1”是系统保留的名称，不能建立，请重新输入。").arg(QString::fromUtf8(name));
    };
    const QString tooLong =
        QStringLiteral("账套名称太长：服务器上的账套名称最多63个字节（一个汉字占3个字节），请重新输入。");
    QTest::newRow("plain Chinese") << "2024年分公司" << QString();
    // The server catalogue's name is reserved in any letter case, like the server's own databases
    // "postgres" and "template1".
    QTest::newRow("the catalogue") << "MutilDB" << reserved("MutilDB");
    QTest::newRow("the catalogue in lower case") << "mutildb" << reserved("mutildb");
    QTest::newRow("the server's own database") << "postgres" << reserved("postgres");
    QTest::newRow("a server template") << "Template1" << reserved("Template1");
    // Only whole reserved names are refused; a reserved name as a prefix is accepted.
    QTest::newRow("a template's name as a prefix") << "template1 分店" << QString();
    // A name the server would cut short.
    QTest::newRow("21 Chinese characters, 63 bytes") << QString(21, QChar(0x8D26)) << QString();
    QTest::newRow("22 Chinese characters, 66 bytes") << QString(22, QChar(0x8D26)) << tooLong;
    // Fifty ASCII letters are 50 bytes, within both the byte limit and the 50-character file rule.
    QTest::newRow("50 letters") << QString(50, QLatin1Char('a')) << QString();
    // The single-user rules still apply on the server: forbidden characters, the template name and
    // the empty name.
    QTest::newRow("the file rules hold too") << "a/b"
                                             << "账套名称不能包含 \\ / : * ? \" < > | 等字符，也不能是“..”。";
    QTest::newRow("the template") << "mvSale"
                                  << "系统演示账套，不能建立，请重新输入。";
    QTest::newRow("empty") << ""
                           << "请输入账套名称！";
}

void TestAccountSets::validateServerName()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QCOMPARE(AccountSets::validateServerName(name), reason);
}

void TestAccountSets::serverCreateFromEveryState_data()
{
    // What the server holds before: a catalogue row and a database, each under
    // the set's name, under the name in upper case or not at all; the database
    // an account set (with a unit row of its own) or some other database.
    QTest::addColumn<QString>("listed");   // "", "name", "upper"
    // database: a real account set under the name or its upper-case form, a bare database of
    // another program, or none.
    QTest::addColumn<QString>("database"); // "", "set", "upper set", "foreign"
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("failure");
    // done is the expected ServerCreation value on success; -1 on the failing rows, where it is
    // not checked.
    QTest::addColumn<int>("done");
    QTest::addColumn<QString>("message");

    const int none = int(Failure::None), exists = int(Failure::Exists);
    const int created = int(AccountSets::ServerCreation::Created);
    const int listedNow = int(AccountSets::ServerCreation::Listed);
    const int databaseMade = int(AccountSets::ServerCreation::DatabaseCreated);
    // With neither row nor database, the call makes both and reports Created.
    QTest::newRow("nothing there") << ""
                                   << "" << true << none << created << QString();
    // A row without a database is completed by creating only the database (DatabaseCreated), and
    // the old row is kept.
    QTest::newRow("listed by a run that did not finish") << "name"
                                                         << "" << true << none << databaseMade << QString();
    // A database without a row is completed by adding only the row (Listed).
    QTest::newRow("made but never listed") << ""
                                           << "set" << true << none << listedNow << QString();
    // With both present the call changes nothing and fails with Exists.
    QTest::newRow("listed and made: a second run")
        << "name"
        << "set" << false << exists << -1 << "账套列表中也已列出，没有改动。";
    // A database that is not an account set is neither listed nor altered.
    QTest::newRow("another program's database")
        << ""
        << "foreign" << false << exists << -1 << "但它不是本软件的账套，没有改动。";
    QTest::newRow("listed in another letter case")
        << "upper"
        << "" << false << exists << -1 << "账套列表中已有同名的账套，请重新输入。";
    // Only the start of this message is fixed; the rest names the database in the other letter
    // case.
    QTest::newRow("a database in another letter case")
        << ""
        << "upper set" << false << exists << -1 << "服务器上已有名为“";
}

void TestAccountSets::serverCreateFromEveryState()
{
    SERVER_ONLY();
    QFETCH(QString, listed);
    QFETCH(QString, database);
    QFETCH(bool, ok);
    QFETCH(int, failure);
    QFETCH(int, done);
    QFETCH(QString, message);

    // The UUID hex is lower case, so upper differs from name and the letter-case rows really test
    // case handling.
    const QString name = QStringLiteral("shop_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString upper = name.toUpper();
    const ServerSetup::Server s = TestBackend::server();
    // The scope guard runs on every exit, including a failed QVERIFY, and removes both databases
    // and both rows; errors there are ignored.
    const auto cleanUp = qScopeGuard([&] {
        for (const QString &n : {name, upper})
            ServerSetup::dropDatabase(s, n, nullptr);
        withServerDatabase(ServerSetup::CatalogueName, [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("DELETE FROM MultiDBTable WHERE DBName IN (:a, :b)"));
            q.bindValue(QStringLiteral(":a"), name);
            q.bindValue(QStringLiteral(":b"), upper);
            q.exec();
        });
    });

    const QString oldRow = QStringLiteral("2001-01-01 00:00:00|旧的说明");
    // Called even when nothing is to be listed, so the catalogue exists before createOnServer
    // runs.
    QVERIFY(withServerCatalogue([&](QSqlDatabase &db) {
        if (listed.isEmpty())
            return;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO MultiDBTable (DBName, DBData, DBPwd, DBNote) "
                                 "VALUES (:n, '2001-01-01 00:00:00', 'x', '旧的说明')"));
        q.bindValue(QStringLiteral(":n"), listed == QLatin1String("upper") ? upper : name);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }));
    QString error;
    const QString unit = QStringLiteral("只在原有账套中的单位");
    if (database == QLatin1String("foreign")) {
        QVERIFY(withServerDatabase(QStringLiteral("postgres"), [&](QSqlDatabase &db) {
            // A bare database, quoted to keep its lower-case name, with none of an account set's
            // tables.
            execOrFail(db, QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
        }));
    } else if (!database.isEmpty()) {
        const QString made = database == QLatin1String("upper set") ? upper : name;
        // A real account set, then a unit row of its own, so the test can tell later whether the
        // call overwrote it.
        QVERIFY2(ServerSetup::createAccountSet(s, made, &error), qPrintable(error));
        QVERIFY(withServerDatabase(made, [&](QSqlDatabase &db) {
            execOrFail(db, QStringLiteral("INSERT INTO ZlDW (DWName) VALUES ('%1')").arg(unit));
        }));
    }

    Clock::Override clock(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    Failure got = Failure::Read;
    // Preset to -1, a value no ServerCreation member is expected to have, so a success must report
    // what it did.
    auto did = AccountSets::ServerCreation(-1);
    QString where;
    const bool result =
        AccountSets::createOnServer(name, QStringLiteral("新的说明"), &error, &got, &did, &where);
    QCOMPARE(result, ok);
    QCOMPARE(int(got), failure);
    if (ok) {
        QVERIFY(error.isEmpty());
        QCOMPARE(int(did), done);
        // On success the call reports the server it worked on as "host:port".
        QCOMPARE(where, QStringLiteral("%1:%2").arg(s.host).arg(s.port));
    } else {
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // Never two rows; a row there before is kept as it was.
    const QStringList rows = serverCatalogueRows(name);
    if (listed == QLatin1String("name"))
        QCOMPARE(rows, QStringList{oldRow});
    else if (ok)
        QCOMPARE(rows, QStringList{QStringLiteral("2024-02-29 23:59:59|新的说明")});
    else
        QVERIFY(rows.isEmpty());
    // A row under the upper-case name is left as it was.
    if (listed == QLatin1String("upper"))
        QCOMPARE(serverCatalogueRows(upper), QStringList{oldRow});

    // A set the call reports made is a whole account set that the listing
    // shows; a database that was there keeps its data.
    QCOMPARE(serverHasDatabase(name),
             ok || database == QLatin1String("set") || database == QLatin1String("foreign"));
    QCOMPARE(serverHasDatabase(upper), database == QLatin1String("upper set"));
    // The unit row count of 1 shows that a database there before kept its data.
    if (database == QLatin1String("set") || database == QLatin1String("upper set")) {
        QVERIFY(withServerDatabase(database == QLatin1String("set") ? name : upper, [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT count(*) FROM ZlDW WHERE DWName = :u"));
            q.bindValue(QStringLiteral(":u"), unit);
            QVERIFY(q.exec() && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
        }));
    }
    // A success yields a whole account set with the template's operator, which the listing then
    // shows.
    if (ok) {
        QVERIFY(withServerDatabase(name, [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT UserCode FROM ZlUserInfo")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("admin"));
        }));
        QList<AccountSets::Entry> sets;
        QVERIFY2(AccountSets::list(&sets, &error), qPrintable(error));
        QVERIFY(names(sets).contains(name));
        // Only a row the call made itself carries the default password; a row there before keeps
        // its dummy value.
        if (listed.isEmpty())
            QVERIFY(AccountSets::checkPassword(name, QStringLiteral("88888888"), &error));
    }
}

// Runs the suite with a QCoreApplication only; the moc include supplies the code for the Q_OBJECT
// class defined in this file.
QTEST_GUILESS_MAIN(TestAccountSets)
#include "tst_accountsets.moc"

/*
 * Drives the data module's start-up inside temporary install folders. It covers reading the
 * edition switches, writing SysSet.ini on first run, and the failures of DataModuleCreate, which
 * come back in an error list instead of being shown. It also checks the SQLite settings each
 * connection gets, their reapplication on reconnect, the report when the write-ahead log is
 * refused, and CompressDB. init resets the global SysVar, and each test then points AppPath at its
 * own folder. A ScriptedPrompter records anything the code would show, and most tests require its
 * list to stay empty.
 */
#include "applog.h"
#include "base64.h"
#include "inifile.h"
#include "installation.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

#include <sqlite3.h>

// Start-up up to the loaded run state: edition switches, the first-run
// settings file, and the failures that end the program.
class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void editionSwitches_data();
    void editionSwitches();
    void firstRunSettingsFile();
    void existingSettingsFileIsKept();
    void missingAccountSetFile();
    void fileThatIsNotAnAccountSet();
    void refusedServerConnection();
    void fileSettingsAreReadBack();
    void refusedWriteAheadLogIsReported();
    void compactionReplacesOnlyOnSuccess();

private:
    // Returns the install folder with a trailing slash, because the code under test appends file
    // names straight onto AppPath.
    QString installHome(QTemporaryDir &dir);
};

QString TestStartup::installHome(QTemporaryDir &dir)
{
    const QString home = dir.path() + QLatin1Char('/');
    QString error;
    if (!Installation::install(home, &error))
        qFatal("install failed: %s", qPrintable(error));
    return home;
}

void TestStartup::init()
{
    // SysVar is global. Resetting it keeps DBName, DBType or AppPath set by one test from reaching
    // the next.
    SysVar = TSysVar();
}

void TestStartup::editionSwitches_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<int>("multiDB");
    QTest::addColumn<int>("dbType");

    // No file, no [SysSet] section and values that are not numbers all give 326 for both switches.
    // MultiDB also accepts 1 and then reports 929. DBType 929 raises MultiDB to 929 even when
    // MultiDB says 326.
    QTest::newRow("no file") << QString() << 326 << 326;
    QTest::newRow("no section") << "[Other]\nMultiDB=929\n" << 326 << 326;
    QTest::newRow("single user") << "[SysSet]\nMultiDB=326\nDBType=326\n" << 326 << 326;
    QTest::newRow("several sets") << "[SysSet]\nMultiDB=929\nDBType=326\n" << 929 << 326;
    QTest::newRow("network edition always offers the list") << "[SysSet]\nMultiDB=326\nDBType=929\n"
                                                            << 929 << 929;
    QTest::newRow("section and key case") << "[sysset]\nmultidb=929\ndbtype=929\n" << 929 << 929;
    QTest::newRow("other values count as off") << "[SysSet]\nMultiDB=2\nDBType=930\n" << 326 << 326;
    QTest::newRow("the list also takes 1 for on") << "[SysSet]\nMultiDB=1\nDBType=1\n" << 929 << 326;
    QTest::newRow("not a number") << "[SysSet]\nMultiDB=abc\nDBType=\n" << 326 << 326;
}

void TestStartup::editionSwitches()
{
    QFETCH(QString, ini);
    QFETCH(int, multiDB);
    QFETCH(int, dbType);
    QTemporaryDir dir;
    SysVar.AppPath = dir.path() + QLatin1Char('/');
    // A null string means no file is written at all, while an empty string would write an empty
    // file.
    if (!ini.isNull()) {
        QFile f(SysVar.iniFileName());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
    }
    ReadEditionSwitches();
    QCOMPARE(SysVar.MultiDB, multiDB);
    QCOMPARE(SysVar.DBType, dbType);
}

void TestStartup::firstRunSettingsFile()
{
    QTemporaryDir dir;
    const QString home = installHome(dir);
    SysVar.AppPath = home;
    ScriptedPrompter prompter;
    Tdm data;
    // The list starts with a stale entry, so that passing proves DataModuleCreate empties it on
    // success.
    QStringList errors{QStringLiteral("陈旧的")};
    QVERIFY(data.DataModuleCreate(&errors));
    QVERIFY(errors.isEmpty());
    QVERIFY(prompter.entries.isEmpty());

    QFile f(home + QStringLiteral("SysSet.ini"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The whole file is compared as text, so section order, key order and CRLF line ends all
    // matter. AutoDir is built from the install path.
    const QString expected =
        QStringLiteral(
            "[FloatSet]\r\nPriceSet=0.00\r\nCountSet=0.\r\nMoneySet=0.00\r\n\r\n"
            "[SysSet]\r\nSavedPopPrint=0\r\nSaveAndSh=0\r\nDefaultEmp=\r\nFontSize=8\r\nMultiDB="
            "326\r\nOutIfTip=0\r\n"
            "IfLogin=0\r\nManType=0\r\nAutoBackup=0\r\nAutoDir=%1Backup\r\nFirstRun=0\r\nDBType=326\r\n"
            "AutoSpCode=1\r\nAutoEmpCode=1\r\nAutoCusCode=1\r\nLastLoginUser=admin\r\n\r\n"
            "[Servercfg]\r\nLinkFlag=1\r\nServerIP=127.0.0.1\r\nLoginNetName=postgres\r\nPWD=\r\nUKEY=\r\n")
            .arg(home);
    QCOMPARE(QString::fromUtf8(f.readAll()), expected);

    // The run state read back from it, with the first-run quantity pattern.
    QCOMPARE(SysVar.CountSet, QStringLiteral("0."));
    QCOMPARE(SysVar.PriceSet, QStringLiteral("0.00"));
    QCOMPARE(SysVar.AutoDir, home + QStringLiteral("Backup"));
    QCOMPARE(SysVar.AutoSpCode, 1);
    QCOMPARE(SysVar.FirstRun, 0);
    QCOMPARE(SysVar.HelpFile, home + QStringLiteral("Help/index.html"));
}

void TestStartup::existingSettingsFileIsKept()
{
    QTemporaryDir dir;
    const QString home = installHome(dir);
    SysVar.AppPath = home;
    // The file has a comment line, lower-case names and a key the template lacks. Keys must be
    // read regardless of case, and the file must come back byte for byte unchanged.
    const QByteArray text = "; written by hand\r\n[sysset]\r\nfontsize=12\r\nIME=fcitx5\r\n";
    QFile f(home + QStringLiteral("SysSet.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    ScriptedPrompter prompter;
    Tdm data;
    QStringList errors;
    QVERIFY(data.DataModuleCreate(&errors));
    QCOMPARE(SysVar.FontSize, 12);
    QCOMPARE(SysVar.IME, QStringLiteral("fcitx5"));
    QCOMPARE(SysVar.CountSet, QStringLiteral("0.00")); // missing key: the reading default
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), text);
}

void TestStartup::missingAccountSetFile()
{
    QTemporaryDir dir;
    const QString home = installHome(dir);
    SysVar.AppPath = home;
    // A set name with no data file behind it.
    SysVar.DBName = QStringLiteral("不存在的账套");
    ScriptedPrompter prompter;
    Tdm data;
    QStringList errors;
    QVERIFY(!data.DataModuleCreate(&errors));
    // The message is this fixed text followed by Tdm::MakerWebAddress and a closing full stop.
    QCOMPARE(errors, QStringList{QStringLiteral("账套文件不存在，不能启动应用程序！请您与软件开发商联系") +
                                 Tdm::MakerWebAddress + QStringLiteral("。")});
    // Start-up shows it; the data module shows nothing.
    QVERIFY(prompter.entries.isEmpty());
    QVERIFY(!data.isConnected());
    // No settings are loaded or written.
    QVERIFY(!QFile::exists(home + QStringLiteral("SysSet.ini")));
}

void TestStartup::fileThatIsNotAnAccountSet()
{
    QTemporaryDir dir;
    const QString home = installHome(dir);
    SysVar.AppPath = home;
    const QString bad = home + QStringLiteral("data/随便.db");
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' do not form a SQLite header, so opening the set fails. The size check
    // below shows the file is left as it was.
    f.write(QByteArray(4096, 'x'));
    f.close();
    SysVar.DBName = QStringLiteral("随便");
    ScriptedPrompter prompter;
    Tdm data;
    QStringList errors;
    QVERIFY(!data.DataModuleCreate(&errors));
    QVERIFY(prompter.entries.isEmpty());
    QCOMPARE(errors.size(), 1);
    QVERIFY(
        errors[0].startsWith(QStringLiteral("连接系统数据库发生错误，不能启动应用程序，请您重新启动！\r\n")));
    // The fixed prefix is followed by the driver's reason, so the message runs past 40 characters.
    QVERIFY(errors[0].size() > 40); // the database's reason follows
    QCOMPARE(QFileInfo(bad).size(), 4096);
    QVERIFY(!data.isConnected());
}

void TestStartup::refusedServerConnection()
{
    QTemporaryDir dir;
    const QString home = installHome(dir);
    SysVar.AppPath = home;
    // DBType SwitchOn makes the data module connect to a server instead of a local file.
    SysVar.DBType = SwitchOn;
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
    // The password is stored encoded, and the test checks that its clear text never shows up in
    // the error.
    QVERIFY(ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("PWD"),
                            EncodePassword(QStringLiteral("秘密"))));

    ScriptedPrompter prompter;
    int configShown = 0;
    // The hook counts requests to show the server settings. It is cleared before any check, so a
    // failed check cannot leave it set for later tests.
    Tdm::netConfigHook = [&] { ++configShown; };
    Tdm data;
    QStringList errors;
    const bool ok = data.DataModuleCreate(&errors);
    Tdm::netConfigHook = nullptr;
    QVERIFY(!ok);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].startsWith(QStringLiteral("连接到远程服务器失败，请正确配置服务器信息。\r\n")));
    QVERIFY(errors[0].size() > 30);                       // the server's refusal follows
    QVERIFY(!errors[0].contains(QStringLiteral("秘密"))); // never the password
    // The messages and the server settings are start-up's to show.
    QVERIFY(prompter.entries.isEmpty());
    QCOMPARE(configShown, 0);
    QVERIFY(data.journalProblems().isEmpty());
}

void TestStartup::fileSettingsAreReadBack()
{
    QTemporaryDir dir;
    const QString home = installHome(dir);
    SysVar.AppPath = home;
    Tdm data;
    QStringList errors;
    QVERIFY2(data.DataModuleCreate(&errors), qPrintable(errors.join(QLatin1Char('\n'))));
    QVERIFY2(data.journalProblems().isEmpty(), qPrintable(data.journalProblems().join(QLatin1Char('\n'))));
    const auto pragma = [&data](const char *name) {
        QSqlQuery q(data.ADOCon());
        return q.exec(QStringLiteral("PRAGMA ") + QLatin1String(name)) && q.next() ? q.value(0).toString()
                                                                                   : QStringLiteral("?");
    };
    QCOMPARE(pragma("journal_mode"), QStringLiteral("wal"));
    // In SQLite, synchronous 1 means NORMAL; the busy timeout must equal the module's constant.
    QCOMPARE(pragma("synchronous"), QStringLiteral("1"));
    QCOMPARE(pragma("busy_timeout"), QString::number(Tdm::SqliteBusyTimeoutMs));

    // A reconnection sets them again, on a file that lost its log mode
    // meanwhile (a copy written back without one).
    data.closeConnection();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("elsewhere"));
        db.setDatabaseName(data.accountSetFile());
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The journal mode is stored in the file. Switching it from another connection leaves the
        // set out of WAL, as a copied-back file would be.
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("delete"));
        // The statement is finished and the connection closed before removeDatabase, so nothing
        // holds the file or the name.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("elsewhere"));
    QString error;
    QVERIFY2(data.reopenConnection(&error), qPrintable(error));
    QVERIFY(data.journalProblems().isEmpty());
    QCOMPARE(pragma("journal_mode"), QStringLiteral("wal"));
    QCOMPARE(pragma("synchronous"), QStringLiteral("1"));
}

void TestStartup::refusedWriteAheadLogIsReported()
{
    // SQLite keeps the rollback journal, without an error, where it cannot
    // share memory between connections (some network file systems; here a
    // VFS that has no shared memory, made the default for the connect).
    QTemporaryDir dir;
    const QString home = installHome(dir);
    SysVar.AppPath = home;
    AppLog::setDirectory(home + QStringLiteral("Log"));
    const QString file =
        home + QStringLiteral("data/") + Installation::DefaultSetName + QStringLiteral(".db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prepare"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The set starts in rollback-journal mode, so the connect below has to ask for WAL itself
        // while the no-shared-memory VFS is the default.
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));

    sqlite3_vfs *const usual = sqlite3_vfs_find(nullptr);
    // "unix-dotfile" is one of SQLite's built-in Unix VFSes. Registering it with makeDflt 1 makes
    // every connection opened until the restore below use it.
    sqlite3_vfs *const withoutSharedMemory = sqlite3_vfs_find("unix-dotfile");
    QVERIFY(usual && withoutSharedMemory);
    ScriptedPrompter prompter;
    Tdm data;
    QStringList errors;
    QCOMPARE(sqlite3_vfs_register(withoutSharedMemory, 1), SQLITE_OK);
    const bool ok = data.DataModuleCreate(&errors);
    // The usual VFS is restored straight after the connect, before any check could return early
    // and leave it as the default.
    QCOMPARE(sqlite3_vfs_register(usual, 1), SQLITE_OK);
    QVERIFY2(ok, qPrintable(errors.join(QLatin1Char('\n'))));
    QVERIFY(prompter.entries.isEmpty());

    const QStringList problems = data.journalProblems();
    // Exactly one problem is reported, naming the file with native separators and the mode SQLite
    // kept.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems[0].startsWith(
                 QStringLiteral("账套文件“%1”不能使用预写日志（WAL），SQLite 仍在使用“delete”日志模式。")
                     .arg(QDir::toNativeSeparators(file))),
             qPrintable(problems[0]));
    QVERIFY(problems[0].contains(QStringLiteral("请把账套放到本机可以写入的文件夹中")));
    // The set is used all the same.
    QVERIFY(data.isConnected());
    QSqlQuery q(data.ADOCon());
    // Saving still works in the delete journal mode.
    QVERIFY2(q.exec(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName) VALUES ('K00001', '照常保存')")),
             qPrintable(q.lastError().text()));
    q.finish();
    // And the log keeps it.
    QFile log(AppLog::fileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    log.close();
    // The log folder is reset so that later tests do not write into this temporary folder.
    AppLog::setDirectory(QString());
    QVERIFY2(logged.contains(
                 QStringLiteral("[数据库] 账套文件“%1”不能使用预写日志").arg(QDir::toNativeSeparators(file))),
             qPrintable(logged));

    // Where shared memory is there again, the next connect takes the log.
    data.closeConnection();
    QString error;
    // With the usual VFS back as the default, the reconnect gets WAL and reports no problem.
    QVERIFY2(data.reopenConnection(&error), qPrintable(error));
    QVERIFY(data.journalProblems().isEmpty());
    QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
}

void TestStartup::compactionReplacesOnlyOnSuccess()
{
    QTemporaryDir dir;
    const QString home = installHome(dir);
    SysVar.AppPath = home;
    ScriptedPrompter prompter;
    Tdm data;
    // The global dm points at this module for the whole test and is cleared at the end.
    dm = &data;
    QStringList errors;
    QVERIFY(data.DataModuleCreate(&errors));
    {
        QSqlQuery q(data.ADOCon());
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE Filler (x TEXT)")));
        q.prepare(QStringLiteral("INSERT INTO Filler VALUES (:x)"));
        // About 250 KB of rows are written and then all but ten are deleted, which leaves free
        // pages for compaction to reclaim.
        for (int i = 0; i < 500; ++i) {
            q.bindValue(QStringLiteral(":x"), QString(500, QLatin1Char('a')));
            QVERIFY(q.exec());
        }
        QVERIFY(q.exec(QStringLiteral("DELETE FROM Filler WHERE rowid > 10")));
        QVERIFY(q.exec(
            QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName) VALUES ('K00001', '保留的客户')")));
        // The set keeps a write-ahead log: the pages reach the file itself
        // at a checkpoint.
        QVERIFY(q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    }
    const QString file = data.accountSetFile();
    const qint64 before = QFileInfo(file).size();
    // The error starts stale, so that a success must clear it.
    QString error = QStringLiteral("陈旧的");
    QVERIFY(data.CompressDB(file, &error));
    QVERIFY(error.isEmpty());
    QVERIFY(prompter.entries.isEmpty());
    QVERIFY(QFileInfo(file).size() < before);
    QVERIFY(data.isConnected());
    QCOMPARE(data.HaveValue(QStringLiteral("ZlCustom"), QStringLiteral("CusName"),
                            QStringLiteral("保留的客户"), &error),
             Tdm::Lookup::Found);
    // The temporary ".compact" file does not remain after the set is replaced.
    QVERIFY(!QFile::exists(file + QStringLiteral(".compact")));

    // A file that is not a database: the reason comes back, the file stays.
    const QString junk = home + QStringLiteral("data/junk.db");
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'z'));
    f.close();
    // A failed compaction returns the fixed prefix plus a reason, leaves the file's size unchanged
    // and keeps the connection open.
    QVERIFY(!data.CompressDB(junk, &error));
    QVERIFY2(error.startsWith(QStringLiteral("压缩整理失败，账套没有改动：")) && error.size() > 16,
             qPrintable(error));
    QVERIFY(prompter.entries.isEmpty());
    QCOMPARE(QFileInfo(junk).size(), 2048);
    QVERIFY(data.isConnected());

    // A missing file has no reason of its own.
    QVERIFY(!data.CompressDB(home + QStringLiteral("data/missing.db"), &error));
    QVERIFY(error.isEmpty());
    dm = nullptr;
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"

/*
 * Checks what ConnectAccountSet reports at start-up for each situation in the data table. init
 * installs a fresh home in a temporary folder and points SysVar at its default set. Each row then
 * changes the ini file or the set's file and puts a ScriptedPrompter in place. It also hooks
 * Tdm::netConfigHook to note how many boxes had been shown when the server settings would open.
 * The test compares the result, the connection state and the text of each box, where '…' marks
 * text that may vary, and checks that no box reveals the stored password. cleanup clears the hook
 * and SysVar so that nothing carries over to the next row.
 */
#include "base64.h"
#include "inifile.h"
#include "installation.h"
#include "prompter.h"
#include "startup.h"
#include "sysvar.h"
#include "tdm.h"

#include <QDir>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

namespace {

// A local port nobody listens on.
quint16 closedPort()
{
    // Binds a free port on the loopback address and releases it at once, so a later connection
    // there is refused; returns 0 if no port could be bound.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Runs statements on the set's file through a connection of its own.
bool onFile(const QString &file, const QStringList &statements)
{
    // A connection with its own name, kept apart from the data module's.
    const QString name = QStringLiteral("prepare");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // If the open fails, ok is false and the && skips every statement; otherwise the first
        // failing statement stops the rest.
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &sql : statements)
            ok = ok && q.exec(sql);
        // The query and the database handle are released inside the block so that removeDatabase
        // finds the connection unused.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

// What start-up shows when it connects the data module: the failures that end
// the program, in the order they arose and before the server settings, and
// the problems a set opens with.
class TestConnectSet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void shownAsBefore_data();
    void shownAsBefore();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The temporary home ending in '/', so file names can be appended directly.
    QString m_home;
};

void TestConnectSet::init()
{
    // Every row starts from default system variables.
    SysVar = TSysVar();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_home = m_dir->path() + QLatin1Char('/');
    QString error;
    // Installation::install lays down a complete home, including the default set's file.
    QVERIFY2(Installation::install(m_home, &error), qPrintable(error));
    SysVar.AppPath = m_home;
    SysVar.DBName = Installation::DefaultSetName;
}

void TestConnectSet::cleanup()
{
    Tdm::netConfigHook = nullptr;
    SysVar = TSysVar();
    m_dir.reset();
}

void TestConnectSet::shownAsBefore_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("connected");
    // "caption|text" of each box; a text ending in "…" is compared up to it.
    QTest::addColumn<QStringList>("shown");
    // How many boxes were shown when the server settings opened; -1 when
    // they did not.
    QTest::addColumn<int>("settingsAfter");

    // %1 is filled later with the set file's path in native separators.
    const QString warning =
        QStringLiteral("系统警告|账套文件“%1”不能使用预写日志（WAL），SQLite 仍在使用“delete”日志模式。…");
    QTest::newRow("all well") << "all well" << true << QStringList() << -1;
    QTest::newRow("set file missing")
        << "set file missing" << false
        << QStringList{QStringLiteral("错误提示|账套文件不存在，不能启动应用程序！请您与软件开发商联系") +
                       Tdm::MakerWebAddress + QStringLiteral("。")}
        << -1;
    // One box, then the settings open, so settingsAfter is 1.
    QTest::newRow("server refuses") << "server refuses" << false
                                    << QStringList{QStringLiteral(
                                           "错误提示|连接到远程服务器失败，请正确配置服务器信息。\r\n…")}
                                    << 1;
    // The lookup path reports its own failure first and the connection failure second, and the
    // settings open after both, so settingsAfter is 2.
    QTest::newRow("address lookup refused")
        << "address lookup refused" << false
        << QStringList{QStringLiteral("错误提示|返回服务器信息错误"),
                       QStringLiteral(
                           "错误提示|"
                           "连接到远程服务器失败，请正确配置服务器信息。\r\n无效的服务器地址：无效IP地址")}
        << 2;
    QTest::newRow("write-ahead log refused")
        << "write-ahead log refused" << true << QStringList{warning} << -1;
    // warning.chopped(1) drops the trailing '…' so the duplicate-code notice can follow in the
    // same box; both problems share one warning.
    QTest::newRow("write-ahead log refused and code twins")
        << "write-ahead log refused and code twins" << true
        << QStringList{warning.chopped(1) +
                       QStringLiteral("…\n货品编码中有只是字母大小写不同的重复：S00050、s00050。…")}
        << -1;
}

void TestConnectSet::shownAsBefore()
{
    QFETCH(QString, situation);
    QFETCH(bool, connected);
    QFETCH(QStringList, shown);
    QFETCH(int, settingsAfter);

    const QString file =
        m_home + QStringLiteral("data/") + Installation::DefaultSetName + QStringLiteral(".db");
    IniFile ini(SysVar.iniFileName());
    if (situation == QLatin1String("set file missing"))
        SysVar.DBName = QStringLiteral("不存在的账套");
    if (situation == QLatin1String("server refuses") ||
        situation == QLatin1String("address lookup refused")) {
        // Switches to the server edition in both SysVar and the ini; LinkFlag 2 is the value the
        // lookup row uses and 1 the value the direct row uses.
        SysVar.DBType = SwitchOn;
        const bool lookup = situation == QLatin1String("address lookup refused");
        // The writes are batched between beginUpdate and endUpdate, and endUpdate reports whether
        // they were saved.
        ini.beginUpdate();
        ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), SwitchOn);
        ini.writeInteger(QStringLiteral("Servercfg"), QStringLiteral("LinkFlag"), lookup ? 2 : 1);
        ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));
        ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerPort"),
                        QString::number(closedPort()));
        // The lookup service does not answer either: a refusal of its own.
        ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("WEBURL"),
                        QStringLiteral("127.0.0.1:%1").arg(closedPort()));
        ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("WanUser"), QStringLiteral("shop01"));
        // The password is stored encoded; the checks later require that no box shows it in plain
        // text.
        ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("PWD"),
                        EncodePassword(QStringLiteral("秘密")));
        QVERIFY(ini.endUpdate());
    }
    // Drops the case-insensitive unique index so that two codes differing only in case can be
    // inserted, which the connection then reports.
    if (situation.endsWith(QLatin1String("code twins")))
        QVERIFY(
            onFile(file, {QStringLiteral("DROP INDEX ux_ZlSpInfo_SpCode_nocase"),
                          QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName) VALUES ('S00050', '甲')"),
                          QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName) VALUES ('s00050', '乙')")}));
    // Both write-ahead-log rows first put the file back on the rollback journal, so opening must
    // try to switch it to WAL again.
    const bool withoutSharedMemory = situation.startsWith(QLatin1String("write-ahead log refused"));
    if (withoutSharedMemory)
        QVERIFY(onFile(file, {QStringLiteral("PRAGMA journal_mode=DELETE")}));

    ScriptedPrompter prompter;
    int settingsAt = -1;
    // Records how many boxes had been logged when the server settings would open; it stays -1 if
    // they never do.
    Tdm::netConfigHook = [&] { settingsAt = int(prompter.entries.size()); };
    Tdm data;
    // SQLite keeps the rollback journal where connections cannot share
    // memory; a VFS without shared memory stands for such a file system.
    sqlite3_vfs *const usual = sqlite3_vfs_find(nullptr);
    if (withoutSharedMemory)
        QCOMPARE(sqlite3_vfs_register(sqlite3_vfs_find("unix-dotfile"), 1), SQLITE_OK);
    const bool ok = ConnectAccountSet(data);
    // Puts the usual VFS back straight after connecting, before any check can return early and
    // leave the other one in place.
    QCOMPARE(sqlite3_vfs_register(usual, 1), SQLITE_OK);

    QCOMPARE(ok, connected);
    QCOMPARE(data.isConnected(), connected);
    const QStringList log = prompter.log();
    QCOMPARE(log.size(), shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QString expected = shown[i];
        if (expected.contains(QStringLiteral("%1")))
            expected = expected.arg(QDir::toNativeSeparators(file));
        // Each "…" stands for text that varies (the server's reason, the advice).
        const QStringList parts = expected.split(QStringLiteral("…"));
        qsizetype at = 0;
        for (const QString &part : parts) {
            const qsizetype found = log[i].indexOf(part, at);
            QVERIFY2(found >= 0 && (at > 0 || found == 0),
                     qPrintable(log[i] + QStringLiteral(" ≠ ") + expected));
            at = found + part.size();
        }
        if (!expected.endsWith(QStringLiteral("…")))
            QCOMPARE(at, log[i].size());
        QVERIFY(!log[i].contains(QStringLiteral("秘密")));
    }
    // Checks when the settings opened, or that they never opened.
    QCOMPARE(settingsAt, settingsAfter);
}

QTEST_MAIN(TestConnectSet)
#include "tst_connectset.moc"

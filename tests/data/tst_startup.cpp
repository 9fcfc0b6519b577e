#include "base64.h"
#include "inifile.h"
#include "installation.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"

#include <QFile>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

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
    void compactionReplacesOnlyOnSuccess();

private:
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
    SysVar = TSysVar();
}

void TestStartup::editionSwitches_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<int>("multiDB");
    QTest::addColumn<int>("dbType");

    QTest::newRow("no file") << QString() << 326 << 326;
    QTest::newRow("no section") << "[Other]\nMultiDB=929\n" << 326 << 326;
    QTest::newRow("single user") << "[SysSet]\nMultiDB=326\nDBType=326\n" << 326 << 326;
    QTest::newRow("several sets") << "[SysSet]\nMultiDB=929\nDBType=326\n" << 929 << 326;
    QTest::newRow("network edition always offers the list") << "[SysSet]\nMultiDB=326\nDBType=929\n" << 929 << 929;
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
    QVERIFY(data.DataModuleCreate());
    QVERIFY(prompter.entries.isEmpty());

    QFile f(home + QStringLiteral("SysSet.ini"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString expected = QStringLiteral(
        "[FloatSet]\r\nPriceSet=0.00\r\nCountSet=0.\r\nMoneySet=0.00\r\n\r\n"
        "[SysSet]\r\nSavedPopPrint=0\r\nSaveAndSh=0\r\nDefaultEmp=\r\nFontSize=8\r\nMultiDB=326\r\nOutIfTip=0\r\n"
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
    const QByteArray text = "; written by hand\r\n[sysset]\r\nfontsize=12\r\nIME=fcitx5\r\n";
    QFile f(home + QStringLiteral("SysSet.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    ScriptedPrompter prompter;
    Tdm data;
    QVERIFY(data.DataModuleCreate());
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
    SysVar.DBName = QStringLiteral("不存在的账套");
    ScriptedPrompter prompter;
    Tdm data;
    QVERIFY(!data.DataModuleCreate());
    QCOMPARE(prompter.log(),
             QStringList{QStringLiteral("错误提示|账套文件不存在，不能启动应用程序！请您与软件开发商联系")
                         + Tdm::MakerWebAddress + QStringLiteral("。")});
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
    f.write(QByteArray(4096, 'x'));
    f.close();
    SysVar.DBName = QStringLiteral("随便");
    ScriptedPrompter prompter;
    Tdm data;
    QVERIFY(!data.DataModuleCreate());
    QCOMPARE(prompter.entries.size(), 1);
    QCOMPARE(prompter.entries[0].caption, QStringLiteral("错误提示"));
    QVERIFY(prompter.entries[0].text.startsWith(
        QStringLiteral("连接系统数据库发生错误，不能启动应用程序，请您重新启动！\r\n")));
    QVERIFY(prompter.entries[0].text.size() > 40); // the database's reason follows
    QCOMPARE(QFileInfo(bad).size(), 4096);
    QVERIFY(!data.isConnected());
}

void TestStartup::refusedServerConnection()
{
    QTemporaryDir dir;
    const QString home = installHome(dir);
    SysVar.AppPath = home;
    SysVar.DBType = SwitchOn;
    // A port nobody listens on.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    IniFile ini(SysVar.iniFileName());
    QVERIFY(ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1")));
    QVERIFY(ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerPort"), QString::number(port)));
    QVERIFY(ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("PWD"), EncodePassword(QStringLiteral("秘密"))));

    ScriptedPrompter prompter;
    int configShown = 0;
    Tdm::netConfigHook = [&] { ++configShown; };
    Tdm data;
    const bool ok = data.DataModuleCreate();
    Tdm::netConfigHook = nullptr;
    QVERIFY(!ok);
    QCOMPARE(prompter.entries.size(), 1);
    QCOMPARE(prompter.entries[0].caption, QStringLiteral("错误提示"));
    QVERIFY(prompter.entries[0].text.startsWith(QStringLiteral("连接到远程服务器失败，请正确配置服务器信息。\r\n")));
    QVERIFY(!prompter.entries[0].text.contains(QStringLiteral("秘密"))); // never the password
    QCOMPARE(configShown, 1);
}

void TestStartup::compactionReplacesOnlyOnSuccess()
{
    QTemporaryDir dir;
    const QString home = installHome(dir);
    SysVar.AppPath = home;
    ScriptedPrompter prompter;
    Tdm data;
    dm = &data;
    QVERIFY(data.DataModuleCreate());
    {
        QSqlQuery q(data.ADOCon());
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE Filler (x TEXT)")));
        q.prepare(QStringLiteral("INSERT INTO Filler VALUES (:x)"));
        for (int i = 0; i < 500; ++i) {
            q.bindValue(QStringLiteral(":x"), QString(500, QLatin1Char('a')));
            QVERIFY(q.exec());
        }
        QVERIFY(q.exec(QStringLiteral("DELETE FROM Filler WHERE rowid > 10")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName) VALUES ('K00001', '保留的客户')")));
        // The set keeps a write-ahead log: the pages reach the file itself
        // at a checkpoint.
        QVERIFY(q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    }
    const QString file = data.accountSetFile();
    const qint64 before = QFileInfo(file).size();
    QVERIFY(data.CompressDB(file));
    QVERIFY(prompter.entries.isEmpty());
    QVERIFY(QFileInfo(file).size() < before);
    QVERIFY(data.isConnected());
    QVERIFY(data.HaveValue(QStringLiteral("ZlCustom"), QStringLiteral("CusName"), QStringLiteral("保留的客户")));
    QVERIFY(!QFile::exists(file + QStringLiteral(".compact")));

    // A file that is not a database: the error is shown, the file stays.
    const QString junk = home + QStringLiteral("data/junk.db");
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'z'));
    f.close();
    QVERIFY(!data.CompressDB(junk));
    QCOMPARE(prompter.entries.size(), 1);
    QCOMPARE(prompter.entries[0].caption, QStringLiteral("错误提示"));
    QCOMPARE(QFileInfo(junk).size(), 2048);
    QVERIFY(data.isConnected());

    QVERIFY(!data.CompressDB(home + QStringLiteral("data/missing.db")));
    dm = nullptr;
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"

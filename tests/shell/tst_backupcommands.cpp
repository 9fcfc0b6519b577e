/*
 * Drives the main menu's backup, restore and compaction items through TfrmMain. A FilePrompter
 * scripts every answer and records the caption, folder and filter of each file dialog. init builds
 * a fresh TestHome, connects it, creates the main window and inserts one customer, so every test
 * starts from a connected set that holds one known customer. Each test fires a menu item by name
 * and compares the prompter's log with the exact expected texts. It then checks what the Backup
 * folder holds and confirms that dm is still connected with the expected customer data. On the
 * server backend only the refusal messages are tested, and the file tests skip.
 */
#include "accountsetfile.h"
#include "backupcommands.h"
#include "clock.h"
#include "main.h"
#include "menuitems.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QAction>
#include <QDir>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Also keeps the folder and filter each file dialog was opened with.
class FilePrompter : public ScriptedPrompter {
public:
    // Each opening is joined with '|' so that a whole dialog compares as one string against
    // dialog().
    QStringList dialogs; // "caption|folder|filter"

    // Records the opening, then hands over to ScriptedPrompter, so the answer queued in
    // fileAnswers and the base log entry stay as they would be; saveFileName below does the same
    // for save dialogs.
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        dialogs << caption + QLatin1Char('|') + dir + QLatin1Char('|') + filter;
        return ScriptedPrompter::openFileName(caption, dir, filter);
    }
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        dialogs << caption + QLatin1Char('|') + dir + QLatin1Char('|') + filter;
        return ScriptedPrompter::saveFileName(caption, dir, filter);
    }
};

// Reads customer names in CusCode order through the data module's connection, so tests can tell
// whether a restore or a refusal changed the set.
QStringList customerNames()
{
    QStringList out;
    QSqlQuery q(dm->ADOCon());
    q.exec(QStringLiteral("SELECT CusName FROM ZlCustom ORDER BY CusCode"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Runs one statement on dm's connection and reports only whether it succeeded, with no error text.
bool exec(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    return q.exec(sql);
}

// The compaction's yes/no question: a Yes answer goes straight to maintenance, and a No answer
// runs the backup instead, as compactionNoRunsTheBackup shows.
const QString Question =
    QStringLiteral("系统询问|警告！在执行账套数据维护前，为了保证您的数据安全，推荐先备份一次数据后再执行此"
                   "操作，点击【否】按钮执行数据备份，\r\n点击【是】按钮放弃备份数据立即执行账套数据维护。");

} // namespace

// The main menu's backup, restore and compaction, driven through the menu
// items with scripted dialogs.
class TestBackupCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void networkEditionOnlySays_data();
    void networkEditionOnlySays();
    void backup();
    void backupRefusals_data();
    void backupRefusals();
    void restore();
    void restoreRefusals_data();
    void restoreRefusals();
    void compaction();
    void compactionNoRunsTheBackup();

private:
    // All four are made in init and reset in cleanup, where the main window goes first so it never
    // outlives the home and connection it uses.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FilePrompter> m_prompter;
    std::unique_ptr<TfrmMain> m_main;
    std::unique_ptr<QTemporaryDir> m_dir;

    // Looks up the menu item's QAction by name and triggers it; the tests read the prompter log
    // straight afterwards and rely on the handler having finished.
    void run(const char *item) { m_main->menuItem(QString::fromLatin1(item))->trigger(); }
    // appPath is appended to directly, so it is expected to end in a separator.
    QString backupFolder() const { return m_home->appPath() + QStringLiteral("Backup"); }
    QString dialog(const QString &caption) const
    {
        // The record a file dialog must leave: it opens in the Backup folder with the .db filter.
        return caption + QLatin1Char('|') + backupFolder() + QStringLiteral("|Movanta软件账套文件 (*.db)");
    }
};

void TestBackupCommands::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    // Registers the menu item handlers once for the whole case; every test then reaches them
    // through m_main->menuItem.
    RegisterProgramMenuItems();
}

void TestBackupCommands::init()
{
    // Only networkEditionOnlySays runs on the server backend, and every other test needs the file
    // edition, so each function skips on the backend it does not belong to.
    const bool networkTest = QByteArray(QTest::currentTestFunction()) == "networkEditionOnlySays";
    if (TestBackend::isPostgres() != networkTest)
        QSKIP(networkTest ? "the network edition's messages need the server edition"
                          : "backup, restore and compaction of files are the single-user edition's");
    // The prompter is created before the home and the main window so that it is in place before
    // anything can prompt.
    m_prompter = std::make_unique<FilePrompter>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    // The commands run as the admin operator.
    SysVar.UserCode = QStringLiteral("admin");
    SysVar.FirstRun = 1;
    m_main = std::make_unique<TfrmMain>();
    // Seeds the single customer that every test looks for with customerNames.
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName) VALUES ('K1', '张三商行')")));
}

void TestBackupCommands::cleanup()
{
    // Torn down in reverse: main window, then the home with its connection, then the prompter and
    // the temporary folder.
    m_main.reset();
    m_home.reset();
    m_prompter.reset();
    m_dir.reset();
}

void TestBackupCommands::networkEditionOnlySays_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("message");
    QTest::newRow("backup") << "mmBackup"
                            << "系统警告|提示：网络版请联系管理员在服务器端的帐套管理程序中备份帐套信息。";
    QTest::newRow("restore") << "mmRest"
                             << "系统警告|提示：网络版请联系管理员在服务器端的帐套管理程序中恢复帐套信息。";
    QTest::newRow("compaction") << "mmReBuildData"
                                << "系统警告|提示：网络版请在服务器端优化帐套信息。";
}

void TestBackupCommands::networkEditionOnlySays()
{
    QFETCH(QString, item);
    QFETCH(QString, message);
    run(item.toLatin1().constData());
    // On the server edition each item shows exactly one warning, opens no file dialog and leaves
    // the connection and the data untouched.
    QCOMPARE(m_prompter->log(), QStringList{message});
    QVERIFY(m_prompter->dialogs.isEmpty());
    QVERIFY(dm->isConnected());
    QCOMPARE(customerNames(), QStringList{"张三商行"});
}

void TestBackupCommands::backup()
{
    // Cancelled: nothing happens.
    run("mmBackup");
    // With no fileAnswers queued, the save dialog returns an empty name, which is logged as the
    // caption with nothing after the bar, and the backup stops there.
    QCOMPARE(m_prompter->dialogs, QStringList{dialog(QStringLiteral("备份当前帐套"))});
    QCOMPARE(m_prompter->log(), QStringList{"备份当前帐套|"});
    QVERIFY(QDir(backupFolder()).isEmpty());

    // A name without ".db" gets it.
    m_prompter->clear();
    // A name with no extension; the backup appends '.db', giving '周一.db'.
    m_prompter->fileAnswers = {backupFolder() + QStringLiteral("/周一")};
    run("mmBackup");
    QCOMPARE(m_prompter->log(), (QStringList{"备份当前帐套|", "友情提示|已成功备份当前账套。"}));
    const QString copy = backupFolder() + QStringLiteral("/周一.db");
    QString error;
    // The copy must pass AccountSetFile::check as a real account-set file, not merely exist.
    QVERIFY2(AccountSetFile::check(copy, &error), qPrintable(error));
    QCOMPARE(QDir(backupFolder()).entryList(QDir::Files), QStringList{"周一.db"});
    QVERIFY(dm->isConnected());

    // A name that holds ".db" anywhere is taken as it is.
    m_prompter->clear();
    // '.DB' in the middle of '周二.DB.bak' counts as holding '.db' whatever its case or place, so
    // nothing is appended.
    m_prompter->fileAnswers = {backupFolder() + QStringLiteral("/周二.DB.bak")};
    run("mmBackup");
    QCOMPARE(m_prompter->log(), (QStringList{"备份当前帐套|", "友情提示|已成功备份当前账套。"}));
    QVERIFY(QFileInfo::exists(backupFolder() + QStringLiteral("/周二.DB.bak")));
}

void TestBackupCommands::backupRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("file exists") << "exists"
                                 << "错误提示|数据备份失败，可能指定目录下已存在相同文件名的数据文件。";
    QTest::newRow("folder missing") << "folder"
                                    << "错误提示|数据备份失败：文件夹“%1”不存在。";
    QTest::newRow("set file missing")
        << "source"
        << "错误提示|源数据文件已经不存在，备份数据失败，请您与开发商联系。http://www.movanta.cn";
}

void TestBackupCommands::backupRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // An earlier backup whose bytes must come through every refusal unchanged.
    const QString existing = backupFolder() + QStringLiteral("/旧备份.db");
    {
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("older");
    }
    // Most refusals log the save dialog and then the error; the missing-source case replaces this
    // list.
    QStringList expected{"备份当前帐套|", message};
    if (kind == QLatin1String("exists")) {
        // Choosing the file that already exists makes the backup refuse instead of overwriting it.
        m_prompter->fileAnswers = {existing};
    } else if (kind == QLatin1String("folder")) {
        // A folder inside the temporary directory that is never created; the message names it
        // through %1.
        const QString folder = m_dir->filePath(QStringLiteral("gone"));
        m_prompter->fileAnswers = {folder + QStringLiteral("/a.db")};
        expected[1] = message.arg(folder);
    } else {
        // With DBName pointing at a set that has no file, the source check fails before any save
        // dialog opens, so only the error is logged.
        SysVar.DBName = QStringLiteral("不存在的账套");
        expected = QStringList{message};
    }
    run("mmBackup");
    // Set back straight after the run, before any QCOMPARE can return early, so later tests see
    // the right set name.
    SysVar.DBName = m_home->setName();
    QCOMPARE(m_prompter->log(), expected);
    // In every case the Backup folder still holds only the old file, with its old bytes.
    QCOMPARE(QDir(backupFolder()).entryList(QDir::Files), QStringList{"旧备份.db"});
    QFile f(existing);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("older"));
    QVERIFY(dm->isConnected());
}

void TestBackupCommands::restore()
{
    // Pins the clock so that the safety copy's name, which is built from the current time, is
    // known.
    Clock::Override clock(QDateTime(QDate(2027, 1, 4), QTime(9, 15, 0)));
    const QString backup = m_dir->filePath(QStringLiteral("周一.db"));
    QString error;
    // Backs up the set with its original customer into the temporary folder, outside Backup, then
    // renames the customer so that a restore shows.
    QVERIFY2(AccountSetFile::backup(*dm, backup, &error), qPrintable(error));
    QVERIFY(exec(QStringLiteral("UPDATE ZlCustom SET CusName = '改名后' WHERE CusCode = 'K1'")));

    // Cancelled: nothing happens.
    run("mmRest");
    // Cancelling the open dialog leaves the renamed customer in place.
    QCOMPARE(m_prompter->dialogs, QStringList{dialog(QStringLiteral("恢复当前帐套文件"))});
    QCOMPARE(m_prompter->log(), QStringList{"恢复当前帐套文件|"});
    QCOMPARE(customerNames(), QStringList{"改名后"});

    m_prompter->clear();
    m_prompter->fileAnswers = {backup};
    run("mmRest");
    QCOMPARE(m_prompter->log(),
             (QStringList{"恢复当前帐套文件|", "友情提示|数据恢复成功，请重新启动本软件。"}));
    // After a restore the connection is live again and reads the backed-up name.
    QVERIFY(dm->isConnected());
    QCOMPARE(customerNames(), QStringList{"张三商行"});
    // What was replaced is kept.
    const QString safety =
        QStringLiteral("恢复前 ") + m_home->setName() + QStringLiteral(" 2027-01-04 09_15_00.db");
    QCOMPARE(QDir(backupFolder()).entryList(QDir::Files), QStringList{safety});
    QVERIFY2(AccountSetFile::check(backupFolder() + QLatin1Char('/') + safety, &error), qPrintable(error));
}

void TestBackupCommands::restoreRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing"
                             << "错误提示|源文件不存在。";
    QTest::newRow("text file")
        << "text"
        << "错误提示|数据恢复失败：文件“%1”不是 SQLite 数据库文件，不是本软件的账套文件。"
           "当前账套没有改动。";
    QTest::newRow("empty file")
        << "empty"
        << "错误提示|数据恢复失败：文件“%1”是空文件，不是本软件的账套文件。当前账套没有改动。";
    QTest::newRow("the catalogue")
        << "catalogue"
        << "错误提示|数据恢复失败：文件“%1”不是本软件的账套文件：缺少数据表 ZlCompany。当前账套没有改动。";
    QTest::newRow("the set itself")
        << "self"
        << "错误提示|数据恢复失败：不能用当前账套自己的文件来恢复它。当前账套没有改动。";
}

void TestBackupCommands::restoreRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // The default source is a path in the temporary folder that is never created, which serves the
    // missing case.
    QString source = m_dir->filePath(QStringLiteral("chosen.db"));
    // An empty file and a one-line text file are both turned away by their content.
    if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("text"))
            f.write("这是一个文本文件\n");
    } else if (kind == QLatin1String("catalogue")) {
        // An SQLite file of the installation that lacks ZlCompany, so it fails the account-set
        // check.
        source = m_home->appPath() + QStringLiteral("data/MultiDB.db");
    } else if (kind == QLatin1String("self")) {
        // The live set's own file, which a restore must refuse.
        source = dm->accountSetFile();
    }
    m_prompter->fileAnswers = {source};
    run("mmRest");
    // Only the messages that contain %1 name the chosen file.
    if (message.contains(QStringLiteral("%1")))
        message = message.arg(source);
    QCOMPARE(m_prompter->log(), (QStringList{"恢复当前帐套文件|", message}));
    QVERIFY(dm->isConnected());
    QCOMPARE(customerNames(), QStringList{"张三商行"});
    // No refusal writes a safety copy into Backup, and the set keeps its customer.
    QVERIFY(QDir(backupFolder()).isEmpty());
}

void TestBackupCommands::compaction()
{
    // Writes 300 rows of 1000 hex characters each (about 300 KB) and drops them, then checkpoints
    // the write-ahead log so the main file holds free pages and nothing is pending when its size
    // is taken; compaction must then shrink the file.
    QVERIFY(exec(QStringLiteral("CREATE TABLE Filler (x TEXT)")));
    for (int i = 0; i < 300; ++i)
        QVERIFY(exec(QStringLiteral("INSERT INTO Filler VALUES (hex(randomblob(500)))")));
    QVERIFY(exec(QStringLiteral("DROP TABLE Filler")));
    QVERIFY(exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    const qint64 before = QFileInfo(dm->accountSetFile()).size();

    // Yes skips the backup offer and compacts at once.
    m_prompter->yesNoAnswers = {true};
    run("mmReBuildData");
    QCOMPARE(m_prompter->log(), (QStringList{Question, "友情提示|系统维护成功，请重新启动本软件。"}));
    QVERIFY(QFileInfo(dm->accountSetFile()).size() < before);
    QVERIFY(dm->isConnected());
    QCOMPARE(customerNames(), QStringList{"张三商行"});

    // The set's file gone: compaction fails, the connection stays.
    m_prompter->clear();
    m_prompter->yesNoAnswers = {true};
    // With the set's file gone, compaction logs a failure, yet dm stays connected to the set that
    // is already open.
    SysVar.DBName = QStringLiteral("不存在的账套");
    run("mmReBuildData");
    SysVar.DBName = m_home->setName();
    QCOMPARE(m_prompter->log(), (QStringList{Question, "错误提示|系统维护失败。"}));
    QVERIFY(dm->isConnected());
}

void TestBackupCommands::compactionNoRunsTheBackup()
{
    // No means back up first: the save dialog opens, the name gets '.db', and the log ends with
    // the backup's success, with no compaction message after it.
    m_prompter->yesNoAnswers = {false};
    m_prompter->fileAnswers = {backupFolder() + QStringLiteral("/维护前")};
    run("mmReBuildData");
    QCOMPARE(m_prompter->log(), (QStringList{Question, "备份当前帐套|", "友情提示|已成功备份当前账套。"}));
    QVERIFY(QFileInfo::exists(backupFolder() + QStringLiteral("/维护前.db")));
}

QTEST_MAIN(TestBackupCommands)
#include "tst_backupcommands.moc"

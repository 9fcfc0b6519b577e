/*
 * Tests AccountSetFile on the single-user account-set SQLite file: its check, backup, restore,
 * compaction and the pruning of automatic copies. For each test that runs, init builds a fresh
 * TestHome holding customers K1 to K3, and cleanup drops it. The helpers read other files through
 * their own short-lived connections, while readSet and exec use the set's connection returned by
 * ADOCon(). FileSizeLimit imitates a full disk by lowering RLIMIT_FSIZE, and initTestCase makes
 * such writes fail instead of killing the process. The failure tests then check that the set is
 * still connected, its customers are unchanged and no leftover file remains.
 */
#include "accountsetfile.h"
#include "clock.h"
#include "installation.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Logs the statement and the driver's error before returning false, so a failing
// `QVERIFY(exec(...))` leaves its reason in the output.
bool exec(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// Customers named <prefix>1 .. <prefix>n; with `width`, five of their text
// columns hold that many characters (at most 255), so that a few thousand
// fill some megabytes.
bool insertCustomers(QSqlDatabase db, const QString &prefix, int n, int width = 0)
{
    QSqlQuery q(db);
    // Every insert runs in one transaction. The first failed insert rolls the whole batch back, so
    // a false result leaves none of the new rows. On success the commit's result is returned.
    db.transaction();
    q.prepare(QStringLiteral(
        "INSERT INTO ZlCustom (CusCode, CusName, CusBank, CusAccNo, CusTaxNo, CusState, OperMan) "
        "VALUES (:c, :n, :f1, :f2, :f3, :f4, :f5)"));
    // The filler length is clamped to 255; a width of 0 binds empty strings. For example, width
    // 250 gives 5 × 250 = 1250 characters per row, so 3000 rows come to about 3.75 million
    // characters.
    const QString filler(qMin(width, 255), QLatin1Char('x'));
    for (int i = 1; i <= n; ++i) {
        q.bindValue(QStringLiteral(":c"), prefix + QString::number(i));
        q.bindValue(QStringLiteral(":n"), prefix + QString::number(i));
        for (int f = 1; f <= 5; ++f)
            q.bindValue(QStringLiteral(":f%1").arg(f), filler);
        if (!q.exec()) {
            qWarning("%s", qPrintable(q.lastError().text()));
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

// Runs statements on a file through one connection of the test's own; the
// first column of the last one's rows.
QStringList readFile(const QString &file, const QStringList &statements)
{
    // A fresh UUID names the connection, so it never collides with the set's connection or with an
    // earlier call's. The inner scope destroys `db` and `q` before removeDatabase, which Qt
    // expects so that no handle to the connection is still alive.
    const QString name = QUuid::createUuid().toString();
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            for (const QString &sql : statements) {
                // The helper stops at the first failing statement and appends its error. After the
                // break the failed query yields no rows, so the result is just that one error
                // line.
                if (!q.exec(sql)) {
                    out << QStringLiteral("error: ") + q.lastError().text();
                    break;
                }
            }
            while (q.next())
                out << q.value(0).toString();
        } else {
            out << QStringLiteral("error: ") + db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

QStringList readFile(const QString &file, const QString &sql)
{
    return readFile(file, QStringList{sql});
}

// The query runs on the set's own connection, so it sees that connection's open transaction and
// what is still in the write-ahead log. An error comes back as one "error: " entry, which fails
// any comparison with a list of names.
QStringList readSet(const QString &sql)
{
    QStringList out;
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(sql))
        return {QStringLiteral("error: ") + q.lastError().text()};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Ordering by CusCode makes two listings of the same rows compare equal.
const QString CustomerNames = QStringLiteral("SELECT CusName FROM ZlCustom ORDER BY CusCode");

// Hidden files are included so that stray scratch files are seen too. The names come back sorted,
// and a missing folder gives an empty list.
QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A failed check here returns only from this helper. The calling test carries on, but it is
// already marked failed.
void writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A missing or unreadable file gives an empty array, which then fails the caller's byte
// comparison.
QByteArray readBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The process may write no file beyond `bytes` while this lives: a disk that
// fills up, for root as well.
class FileSizeLimit {
public:
    // Only the soft limit changes; the saved hard limit stays, so the destructor can raise the
    // limit back. While SIGXFSZ is ignored, a write past the limit fails with EFBIG.
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    // The limit in force before construction, which the destructor puts back. Copying is deleted
    // so that it is restored only once.
    rlimit m_old{};
};

} // namespace

// The account-set file as a whole: check, backup, restore, compaction and the
// automatic copies' retention. Copying files is the single-user edition's;
// on the server only the check of the open set applies.
class TestAccountSetFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void checkOpenSet_data();
    void checkOpenSet();
    void soundFilesPass();
    void restoreRefuses_data();
    void restoreRefuses();
    void backupWhileOpenIsConsistent();
    void backupNeverOverwrites();
    void backupFailureLeavesNothing_data();
    void backupFailureLeavesNothing();
    void restoreReplacesThroughTheConnection_data();
    void restoreReplacesThroughTheConnection();
    void restoreFailingHalfWay();
    void restoreMendsADamagedSet();
    void compactionFailingHalfWay_data();
    void compactionFailingHalfWay();
    void retention_data();
    void retention();

private:
    // init creates these in the order prompter, scratch folder, home; cleanup resets the home
    // first.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<QTemporaryDir> m_files;

    QString setFile() const { return dm->accountSetFile(); }
    // appPath() is joined here and for "data" without a separator, so its value ends in one.
    QString backupFolder() const { return m_home->appPath() + QStringLiteral("Backup"); }
    // A checked copy of the open set under the test's folder.
    QString copyOfSet(const QString &name);
};

void TestAccountSetFile::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    // A write beyond the file-size limit fails instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestAccountSetFile::init()
{
    // On the PostgreSQL backend every test except checkOpenSet is skipped, before any member is
    // created.
    if (QByteArray(QTest::currentTestFunction()) != "checkOpenSet" && TestBackend::isPostgres())
        QSKIP("copying account-set files is the single-user edition's; the server's sets are kept by its own "
              "tools");
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_files = std::make_unique<QTemporaryDir>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    // Three customers K1 to K3 form the baseline that backupFailureLeavesNothing counts
    // afterwards.
    QVERIFY(insertCustomers(dm->ADOCon(), QStringLiteral("K"), 3));
}

void TestAccountSetFile::cleanup()
{
    m_home.reset();
    m_prompter.reset();
    m_files.reset();
}

// A failed backup only logs a warning, and the path is returned anyway. A later check or read of
// the missing file then fails the test.
QString TestAccountSetFile::copyOfSet(const QString &name)
{
    const QString file = m_files->filePath(name);
    QString error;
    if (!AccountSetFile::backup(*dm, file, &error))
        qWarning("%s", qPrintable(error));
    return file;
}

// Each row damages the open schema in one way. `reason` must appear somewhere in checkOpen's
// message.
void TestAccountSetFile::checkOpenSet_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a column gone") << "ALTER TABLE ZlCustom DROP COLUMN CusFax"
                                   << "数据表 ZlCustom 缺少字段 CusFax";
    QTest::newRow("a table gone") << "DROP TABLE ZlSpClass"
                                  << "缺少数据表 ZlSpClass";
}

// The open set must pass first. On PostgreSQL, backup must also refuse with the fixed message and
// write nothing into the folder. Only then is the schema changed, after which the check must fail
// and name what is missing.
void TestAccountSetFile::checkOpenSet()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    QString error;
    QVERIFY2(AccountSetFile::checkOpen(*dm, &error), qPrintable(error));
    if (TestBackend::isPostgres()) {
        QVERIFY(!AccountSetFile::backup(*dm, m_files->filePath(QStringLiteral("x.db")), &error));
        QCOMPARE(error, QStringLiteral("没有打开的单机版账套。"));
        QVERIFY(listing(m_files->path()).isEmpty());
    }
    QVERIFY(exec(change));
    QVERIFY(!AccountSetFile::checkOpen(*dm, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestAccountSetFile::soundFilesPass()
{
    QString error;
    // The template, a set in use (with its write-ahead log) and a backup.
    QVERIFY2(AccountSetFile::check(m_home->appPath() + QStringLiteral("data/mvSale.db"), &error),
             qPrintable(error));
    // The -wal file shows the live set is in write-ahead-log mode while it is checked.
    QVERIFY(QFileInfo::exists(setFile() + QStringLiteral("-wal")));
    QVERIFY2(AccountSetFile::check(setFile(), &error), qPrintable(error));
    const QString copy = copyOfSet(QStringLiteral("copy.db"));
    QVERIFY2(AccountSetFile::check(copy, &error), qPrintable(error));
    // Looking at a file leaves nothing beside it.
    QCOMPARE(listing(m_files->path()), QStringList{"copy.db"});
}

// `kind` chooses how restoreRefuses builds its bad source; `reason` is a substring expected in
// both the check's and the restore's message.
void TestAccountSetFile::restoreRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << "不存在";
    QTest::newRow("text file") << "text"
                               << "不是 SQLite 数据库文件";
    QTest::newRow("empty file") << "empty"
                                << "是空文件";
    QTest::newRow("header only") << "header"
                                 << "不完整";
    QTest::newRow("cut at a page") << "half"
                                   << "不完整";
    QTest::newRow("cut inside a page") << "cut"
                                       << "不完整";
    QTest::newRow("damaged page") << "corrupt"
                                  << "已损坏";
    QTest::newRow("another program's database") << "foreign"
                                                << "缺少数据表 ZlCompany";
    QTest::newRow("the catalogue") << "catalogue"
                                   << "缺少数据表 ZlCompany";
    QTest::newRow("a column missing") << "column"
                                      << "数据表 ZlCustom 缺少字段 CusFax";
}

void TestAccountSetFile::restoreRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // A set of some size, so that cuts and damage fall inside its tables.
    QVERIFY(insertCustomers(dm->ADOCon(), QStringLiteral("F"), 400, 200));
    const QString good = copyOfSet(QStringLiteral("good.db"));
    const QByteArray bytes = readBytes(good);
    QVERIFY(bytes.size() > 100 * 4096);

    const QString source = m_files->filePath(QStringLiteral("source.db"));
    if (kind == QLatin1String("text")) {
        writeFile(source, QByteArrayLiteral("客户名单\n张三,李四\n"));
    } else if (kind == QLatin1String("empty")) {
        writeFile(source, QByteArray());
    } else if (kind == QLatin1String("header")) {
        // 60 bytes is shorter than SQLite's 100-byte file header.
        writeFile(source, bytes.left(60));
    } else if (kind == QLatin1String("half")) {
        // The integer divisions round down to whole pages. For example, 500,000 bytes gives
        // 500000/4096 = 122 pages, half of that is 61, and 61 × 4096 = 249,856 bytes.
        writeFile(source, bytes.left(bytes.size() / 4096 / 2 * 4096));
    } else if (kind == QLatin1String("cut")) {
        // Half the size plus 100 bytes generally does not land on a page boundary, so the cut
        // falls inside a page.
        writeFile(source, bytes.left(bytes.size() / 2 + 100));
    } else if (kind == QLatin1String("corrupt")) {
        // The root page of the customers, overwritten.
        const QStringList root =
            readFile(good, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'ZlCustom'"));
        QCOMPARE(root.size(), 1);
        QByteArray damaged = bytes;
        // rootpage counts from 1, so the byte offset is (page − 1) × 4096 for 4096-byte pages.
        // Root page 3, for example, covers bytes 8192 to 12287.
        const qsizetype at = (root.constFirst().toLongLong() - 1) * 4096;
        for (qsizetype i = at; i < at + 4096; ++i)
            damaged[i] = char(0x55);
        writeFile(source, damaged);
    } else if (kind == QLatin1String("foreign")) {
        // SQLite creates the missing file on open. CREATE TABLE then makes a sound database that
        // lacks every table of the account set. The empty list means the statement succeeded.
        QCOMPARE(readFile(source, QStringLiteral("CREATE TABLE Notes (Line TEXT)")), QStringList());
    } else if (kind == QLatin1String("catalogue")) {
        // The installed MultiDB.db is a real SQLite file, so it gets past the format checks and
        // fails only on the missing tables.
        QVERIFY(QFile::copy(m_home->appPath() + QStringLiteral("data/MultiDB.db"), source));
    } else if (kind == QLatin1String("column")) {
        QVERIFY(QFile::copy(good, source));
        QCOMPARE(readFile(source, QStringLiteral("ALTER TABLE ZlCustom DROP COLUMN CusFax")), QStringList());
    }

    QString error;
    QVERIFY(!AccountSetFile::check(source, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));

    const QStringList before = readSet(CustomerNames);
    const QStringList dataBefore = listing(m_home->appPath() + QStringLiteral("data"));
    // `step` starts at Replace so the comparison below proves that restore set it to Source.
    // `safety` starts empty so it can be checked as still empty.
    AccountSetFile::RestoreStep step = AccountSetFile::RestoreStep::Replace;
    QString safety;
    QVERIFY(!AccountSetFile::restore(*dm, source, &error, &step, &safety));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(step, AccountSetFile::RestoreStep::Source);
    QVERIFY(safety.isEmpty());
    QVERIFY(dm->isConnected());
    QCOMPARE(readSet(CustomerNames), before);
    // Nothing was written: no safety copy, nothing beside the set.
    QVERIFY(listing(backupFolder()).isEmpty());
    // The data folder's listing must be unchanged: the refused restore left no scratch or journal
    // file.
    QCOMPARE(listing(m_home->appPath() + QStringLiteral("data")), dataBefore);
}

void TestAccountSetFile::backupWhileOpenIsConsistent()
{
    // Committed rows still in the write-ahead log, and a transaction open.
    QVERIFY(insertCustomers(dm->ADOCon(), QStringLiteral("W"), 300, 100));
    QVERIFY(QFileInfo(setFile() + QStringLiteral("-wal")).size() > 0);
    QSqlDatabase db = dm->ADOCon();
    QVERIFY(db.transaction());
    // This insert is inside the still-open transaction on the same connection, and it is rolled
    // back after the backup.
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName) VALUES ('U1', '未提交的客户')")));

    const QString copy = m_files->filePath(QStringLiteral("open.db"));
    QString error;
    QVERIFY2(AccountSetFile::backup(*dm, copy, &error), qPrintable(error));
    QVERIFY(db.rollback());

    QVERIFY2(AccountSetFile::check(copy, &error), qPrintable(error));
    const QStringList names = readFile(copy, CustomerNames);
    // 303 = the three K customers from init plus W1 to W300. The uncommitted row must be absent.
    QCOMPARE(names.size(), 303);
    QVERIFY(names.contains(QStringLiteral("W300")));
    QVERIFY(!names.contains(QStringLiteral("未提交的客户")));
    // One self-contained file: no log beside it, and none expected.
    const QByteArray header = readBytes(copy).left(20);
    // Bytes 18 and 19 of an SQLite header are the write and read format versions. A value of 1
    // means rollback-journal mode and 2 means WAL, so the copy needs no -wal file.
    QCOMPARE(int(header[18]), 1);
    QCOMPARE(int(header[19]), 1);
    QCOMPARE(listing(m_files->path()), QStringList{"open.db"});
    QVERIFY(dm->isConnected());
}

void TestAccountSetFile::backupNeverOverwrites()
{
    const QString target = m_files->filePath(QStringLiteral("taken.db"));
    writeFile(target, QByteArrayLiteral("an older backup"));
    QString error;
    // The path already exists, so backup must fail and leave the old bytes and the folder as they
    // were.
    QVERIFY(!AccountSetFile::backup(*dm, target, &error));
    QVERIFY2(error.contains(QStringLiteral("已存在")), qPrintable(error));
    QCOMPARE(readBytes(target), QByteArrayLiteral("an older backup"));
    QCOMPARE(listing(m_files->path()), QStringList{"taken.db"});
    QVERIFY(dm->isConnected());
}

void TestAccountSetFile::backupFailureLeavesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("disk full") << "full";
    QTest::newRow("folder missing") << "missing";
    QTest::newRow("folder is a file") << "file";
    QTest::newRow("read-only folder") << "readonly";
}

// Each kind makes the target impossible to write in a different way. Afterwards nothing may remain
// and the set must still work.
void TestAccountSetFile::backupFailureLeavesNothing()
{
    QFETCH(QString, kind);
    const QString folder = m_files->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(folder));
    QString target = folder + QStringLiteral("/backup.db");
    if (kind == QLatin1String("missing")) {
        target = folder + QStringLiteral("/no-such-folder/backup.db");
    } else if (kind == QLatin1String("file")) {
        writeFile(folder + QStringLiteral("/plain"), QByteArrayLiteral("x"));
        target = folder + QStringLiteral("/plain/backup.db");
    } else if (kind == QLatin1String("readonly")) {
        // Root ignores permission bits, so the read-only folder would not stop the write.
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QStringList before = listing(folder);
    QString error;
    bool done = true;
    if (kind == QLatin1String("full")) {
        // The set is bigger than 150 KiB while the limit is 100 KiB, so a complete copy cannot be
        // written.
        QVERIFY(QFileInfo(setFile()).size() > 150 * 1024);
        FileSizeLimit full(100 * 1024);
        done = AccountSetFile::backup(*dm, target, &error);
    } else {
        done = AccountSetFile::backup(*dm, target, &error);
    }
    // Permissions are restored before the checks, so the scratch folder can still be deleted if a
    // check returns early.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!done);
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(listing(folder), before);
    QVERIFY(dm->isConnected());
    // Still three customers: the failed backup changed nothing in the set.
    QCOMPARE(readSet(CustomerNames).size(), 3);
}

void TestAccountSetFile::restoreReplacesThroughTheConnection_data()
{
    QTest::addColumn<int>("pageSize");
    // A page size of 0 leaves the backup's page size as it is.
    QTest::newRow("same page size") << 0;
    QTest::newRow("smaller pages") << 1024;
    QTest::newRow("larger pages") << 16384;
}

void TestAccountSetFile::restoreReplacesThroughTheConnection()
{
    QFETCH(int, pageSize);
    // The date and time given here appear in the expected safety-copy name below, with colons
    // written as underscores.
    Clock::Override clock(QDateTime(QDate(2027, 3, 1), QTime(8, 30, 5)));
    const QString backup = copyOfSet(QStringLiteral("monday.db"));
    if (pageSize > 0) {
        QCOMPARE(
            readFile(backup, {QStringLiteral("PRAGMA page_size=%1").arg(pageSize), QStringLiteral("VACUUM")}),
            QStringList());
        QCOMPARE(readFile(backup, QStringLiteral("PRAGMA page_size")),
                 QStringList{QString::number(pageSize)});
    }
    const QStringList atBackup = readSet(CustomerNames);

    // Later changes, still in the set's write-ahead log.
    QVERIFY(exec(QStringLiteral("UPDATE ZlCustom SET CusName = '改过的名字' WHERE CusCode = 'K1'")));
    // 50 rows of 250-character fields, so the log is sure to hold pages when the restore starts.
    QVERIFY(insertCustomers(dm->ADOCon(), QStringLiteral("L"), 50, 250));
    QVERIFY(QFileInfo(setFile() + QStringLiteral("-wal")).size() > 0);
    const QStringList changed = readSet(CustomerNames);
    const int setPageSize = readSet(QStringLiteral("PRAGMA page_size")).value(0).toInt();

    QString error, safety;
    AccountSetFile::RestoreStep step = AccountSetFile::RestoreStep::Source;
    QVERIFY2(AccountSetFile::restore(*dm, backup, &error, &step, &safety), qPrintable(error));
    QVERIFY(dm->isConnected());
    QCOMPARE(readSet(CustomerNames), atBackup);
    // The set keeps its page size (a set with a log cannot change it).
    QCOMPARE(readSet(QStringLiteral("PRAGMA page_size")).value(0).toInt(), setPageSize);

    // The replaced content is kept as a safety copy.
    QCOMPARE(safety, backupFolder() + QStringLiteral("/恢复前 ") + m_home->setName() +
                         QStringLiteral(" 2027-03-01 08_30_05.db"));
    QCOMPARE(listing(backupFolder()), QStringList{QFileInfo(safety).fileName()});
    QVERIFY2(AccountSetFile::check(safety, &error), qPrintable(error));
    QCOMPARE(readFile(safety, CustomerNames), changed);

    // The log holds nothing any more: the file alone is the restored set.
    const QString wal = setFile() + QStringLiteral("-wal");
    QVERIFY(!QFileInfo::exists(wal) || QFileInfo(wal).size() == 0);
    const QString alone = m_files->filePath(QStringLiteral("alone.db"));
    // A copy of the main file alone must hold the restored rows, so the restored content cannot be
    // living only in the log.
    QVERIFY(QFile::copy(setFile(), alone));
    QVERIFY2(AccountSetFile::check(alone, &error), qPrintable(error));
    QCOMPARE(readFile(alone, CustomerNames), atBackup);
    // No scratch file is left beside the set.
    const QStringList data = listing(m_home->appPath() + QStringLiteral("data"));
    for (const QString &f : data)
        QVERIFY2(!f.contains(QStringLiteral(".restore")), qPrintable(f));

    // The set works on: a write after the restore stays.
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName) VALUES ('N1', '恢复后新增')")));
    QVERIFY(readSet(CustomerNames).contains(QStringLiteral("恢复后新增")));

    // A second restore within the same second keeps both safety copies.
    QVERIFY2(AccountSetFile::restore(*dm, backup, &error, &step, &safety), qPrintable(error));
    // Both restores fall in the same overridden second, so the second safety copy needs a name of
    // its own. `safety` now points to the newer copy, which holds N1.
    QCOMPARE(listing(backupFolder()).size(), 2);
    QVERIFY(readFile(safety, CustomerNames).contains(QStringLiteral("恢复后新增")));

    // The set's own file is no source.
    QVERIFY(!AccountSetFile::restore(*dm, setFile(), &error, &step));
    QCOMPARE(step, AccountSetFile::RestoreStep::Source);
    QVERIFY(dm->isConnected());
}

void TestAccountSetFile::restoreFailingHalfWay()
{
    // A source much larger than the set: the safety copy fits on the disk,
    // the new content does not.
    const QString big = copyOfSet(QStringLiteral("big.db"));
    {
        const QString name = QStringLiteral("fill");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(big);
            QVERIFY(db.open());
            // 3000 rows × 5 × 250 characters makes the file larger than 2 MiB against a 1 MiB
            // limit. The inner scope ends `db` before removeDatabase.
            QVERIFY(insertCustomers(db, QStringLiteral("B"), 3000, 250));
        }
        QSqlDatabase::removeDatabase(name);
    }
    QVERIFY(QFileInfo(big).size() > 2 * 1024 * 1024);
    const QStringList before = readSet(CustomerNames);
    // The checkpoint moves the log's pages into the set's main file before the limit applies.
    QVERIFY(exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));

    QString error;
    AccountSetFile::RestoreStep step = AccountSetFile::RestoreStep::Source;
    bool done = true;
    {
        FileSizeLimit full(1024 * 1024);
        done = AccountSetFile::restore(*dm, big, &error, &step);
    }
    QVERIFY(!done);
    // The source passed its checks, so the failure happened at the Replace step, yet the set must
    // be unchanged and writable.
    QCOMPARE(step, AccountSetFile::RestoreStep::Replace);
    QVERIFY(dm->isConnected());
    QCOMPARE(readSet(CustomerNames), before);
    QVERIFY2(AccountSetFile::check(setFile(), &error), qPrintable(error));
    for (const QString &f : listing(m_home->appPath() + QStringLiteral("data")))
        QVERIFY2(!f.contains(QStringLiteral(".restore")), qPrintable(f));
    // The set takes writes again.
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName) VALUES ('N1', '之后')")));
}

void TestAccountSetFile::restoreMendsADamagedSet()
{
    QVERIFY(insertCustomers(dm->ADOCon(), QStringLiteral("D"), 200, 100));
    const QString good = copyOfSet(QStringLiteral("good.db"));
    const QStringList atBackup = readSet(CustomerNames);

    // An index page of the customers damaged while the program was closed:
    // the set still opens, but no sound copy of it can be made.
    m_home->disconnect();
    const QStringList root = readFile(
        setFile(),
        QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND tbl_name = 'ZlCustom' "
                       "ORDER BY name LIMIT 1"));
    QCOMPARE(root.size(), 1);
    QByteArray bytes = readBytes(setFile());
    const qsizetype at = (root.constFirst().toLongLong() - 1) * 4096;
    // The first 8 bytes of the index page are left as they were, and the rest of the page is
    // overwritten.
    for (qsizetype i = at + 8; i < at + 4096; ++i)
        bytes[i] = char(0x55);
    writeFile(setFile(), bytes);
    QVERIFY(m_home->connect());
    QString error;
    // The damaged set still opens, but the check must now fail.
    QVERIFY(!AccountSetFile::check(setFile(), &error));

    QString safety;
    AccountSetFile::RestoreStep step = AccountSetFile::RestoreStep::Source;
    QVERIFY2(AccountSetFile::restore(*dm, good, &error, &step, &safety), qPrintable(error));
    QVERIFY(dm->isConnected());
    QCOMPARE(readSet(CustomerNames), atBackup);
    QVERIFY2(AccountSetFile::check(setFile(), &error), qPrintable(error));
    // The damaged file is kept as it was.
    QCOMPARE(readBytes(safety), bytes);
}

void TestAccountSetFile::compactionFailingHalfWay_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("while copying") << "copy"
                                   << "压缩整理失败，账套没有改动";
    QTest::newRow("while writing into the set") << "replace"
                                                << "不能写入整理后的内容，账套没有改动";
}

void TestAccountSetFile::compactionFailingHalfWay()
{
    QFETCH(QString, stage);
    QFETCH(QString, reason);
    QVERIFY(insertCustomers(dm->ADOCon(), QStringLiteral("C"), 3000, 250));
    // This deletes the codes of length 5, C1000 to C3000, which is 2001 rows. C1 to C999 remain,
    // and the freed pages give compaction something to reclaim.
    QVERIFY(exec(QStringLiteral("DELETE FROM ZlCustom WHERE CusCode LIKE 'C%' AND length(CusCode) = 5")));
    // The checkpoint puts every page in the main file, so the byte comparison at the end covers
    // all the content.
    QVERIFY(exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    const QStringList before = readSet(CustomerNames);
    const QByteArray fileBefore = readBytes(setFile());

    // The size of the compacted copy, measured aside.
    const QString measured = m_files->filePath(QStringLiteral("measured.db"));
    // VACUUM INTO writes the compacted copy beside the set without touching it. Its size must be
    // smaller than the set's file.
    QVERIFY(exec(QStringLiteral("VACUUM INTO '%1'").arg(measured)));
    const qint64 compacted = QFileInfo(measured).size();
    QVERIFY(compacted > 500 * 1024 && compacted < fileBefore.size());
    QVERIFY(QFile::remove(measured));
    // While copying: half of the copy. While writing into the set: the copy
    // fits, its pages in the set's log (each with a frame header) do not.
    const qint64 limit = stage == QLatin1String("copy") ? compacted / 2 : compacted + compacted / 4096 * 12;

    QString error;
    bool done = true;
    {
        FileSizeLimit full(limit);
        done = AccountSetFile::compact(*dm, setFile(), &error);
    }
    QVERIFY(!done);
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(dm->isConnected());
    QCOMPARE(readSet(CustomerNames), before);
    QVERIFY2(AccountSetFile::check(setFile(), &error), qPrintable(error));
    // After the failed compaction the set's file must be byte for byte what it was.
    QCOMPARE(readBytes(setFile()), fileBefore);
    for (const QString &f : listing(m_home->appPath() + QStringLiteral("data")))
        QVERIFY2(!f.contains(QStringLiteral(".compact")), qPrintable(f));
}

// `removed` lists the oldest automatic copies beyond `keep` for the named set. For the default
// set, bare timestamp names also count. Another set matches only names with its own prefix, so "分店
// 2" and bare names are ignored.
void TestAccountSetFile::retention_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QStringList>("removed");

    const QString def = Installation::DefaultSetName;
    QTest::newRow("default set keeps 3")
        << def << 3
        << QStringList{def + " 2026-01-02 09_00_00.db", "2025-12-31 23_59_59.db", "2025-06-01 08_00_00.db"};
    QTest::newRow("default set keeps 1")
        << def << 1
        << QStringList{"2026-01-05 10_00_00.db", def + " 2026-01-03 18_30_00.db",
                       def + " 2026-01-02 09_00_00.db", "2025-12-31 23_59_59.db", "2025-06-01 08_00_00.db"};
    QTest::newRow("more kept than there are") << def << 30 << QStringList{};
    // A `keep` of 0 or less removes nothing rather than everything.
    QTest::newRow("below 1 removes nothing") << def << 0 << QStringList{};
    QTest::newRow("another set ignores the old names")
        << "分店" << 1 << QStringList{"分店 2026-01-01 12_00_00.db"};
}

void TestAccountSetFile::retention()
{
    QFETCH(QString, set);
    QFETCH(int, keep);
    QFETCH(QStringList, removed);
    const QString def = Installation::DefaultSetName;
    const QString folder = m_files->filePath(QStringLiteral("Backup"));
    QVERIFY(QDir().mkpath(folder));
    // Besides the matching names, the list holds files that must survive: an impossible timestamp,
    // a manual name, a .part file, a safety copy, another set and a text file.
    const QStringList files{def + " 2026-01-06 07_00_00.db", // newest
                            "2026-01-05 10_00_00.db",        // an earlier version's name
                            def + " 2026-01-03 18_30_00.db", def + " 2026-01-02 09_00_00.db",
                            "2025-12-31 23_59_59.db", "2025-06-01 08_00_00.db",
                            // Other sets' copies, a restore's safety copy and other files.
                            "分店 2026-01-07 12_00_00.db", "分店 2026-01-01 12_00_00.db",
                            "分店 2 2026-01-07 12_00_00.db", "恢复前 " + def + " 2020-01-01 00_00_00.db",
                            def + " 2020-13-40 25_61_00.db", def + " 手工备份.db",
                            def + " 2019-01-01 00_00_00.db.part", "说明.txt"};
    for (const QString &f : files)
        writeFile(QDir(folder).filePath(f), f.toUtf8());

    QString error;
    QVERIFY2(AccountSetFile::pruneAutomaticCopies(folder, set, keep, &error), qPrintable(error));
    QStringList expected = files;
    for (const QString &f : removed)
        QVERIFY(expected.removeOne(f));
    expected.sort();
    QStringList remaining = listing(folder);
    remaining.sort();
    QCOMPARE(remaining, expected);
    // Each remaining file is untouched.
    for (const QString &f : std::as_const(remaining))
        QCOMPARE(readBytes(QDir(folder).filePath(f)), f.toUtf8());
}

QTEST_GUILESS_MAIN(TestAccountSetFile)
#include "tst_accountsetfile.moc"

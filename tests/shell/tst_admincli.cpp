/*
 * Tests the program's administration options by running its executable as a child process against
 * a per-test home, then checking the exit code, the text on stdout and stderr, and the files and
 * databases the run may touch. init builds a fresh home, prompter and output folder for each test,
 * and cleanup tears them down again. Each test runs on one backend only: file-based backup,
 * restore and check tests run without the server, while network-edition and server-init tests need
 * it. The fingerprint helpers reduce a set's note tables to one sorted text, so two copies compare
 * equal exactly when their rows match.
 */
#include "accountsetfile.h"
#include "accountsets.h"
#include "demodata.h"
#include "inifile.h"
#include "installation.h"
#include "programrun.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QUuid>
#include <QtTest>

#include <functional>

namespace {

// Every note and note line, one text per row, in a fixed order.
QString fingerprint(const QSqlDatabase &db)
{
    // Each row starts with its table name, so a row of SXCH can never equal one of SXCH_2; the
    // later sort makes the text independent of the order the database returns rows in.
    QStringList rows;
    for (const char *table : {"SXCH", "SXCH_2"}) {
        QSqlQuery q(db);
        // A failed read gives a marker instead of a partial fingerprint, so comparing it with a
        // real fingerprint fails.
        if (!q.exec(QStringLiteral("SELECT * FROM ") + QLatin1String(table)))
            return QStringLiteral("unreadable");
        while (q.next()) {
            QStringList values{QLatin1String(table)};
            // Every column of the row is joined with '|', in the order of the query's record.
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            rows << values.join(QLatin1Char('|'));
        }
    }
    rows.sort();
    return rows.join(QLatin1Char('\n'));
}

// Fingerprints a database file on disk, or returns "unopenable" when it cannot be opened.
QString fingerprintOfFile(const QString &file)
{
    // A fresh UUID as the connection name keeps this connection apart from the test's default
    // connection and from other calls.
    const QString name = QUuid::createUuid().toString();
    QString out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Opened read-only, so fingerprinting a backup cannot alter it; roundTrip relies on this
        // when it checks at the end that the backup is unchanged.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        out = db.open() ? fingerprint(db) : QStringLiteral("unopenable");
    }
    // removeDatabase runs only after the block holding the handle has ended, so no QSqlDatabase
    // object still refers to the connection being removed.
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Runs a statement on the test's own open connection to the set and reports whether it succeeded.
bool exec(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    return q.exec(sql);
}

QString firstOf(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    // Returns a null QString when the statement fails or yields no row.
    return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
}

void writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    // QVERIFY and QCOMPARE in a void helper return from the helper only; the failure is still
    // recorded against the running test.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Runs fn on a private connection to a database of the test server.
bool withServerDatabase(const QString &database, const std::function<void(QSqlDatabase &)> &fn)
{
    // Connection details come from the test backend's server; only the database name varies
    // between calls.
    const ServerSetup::Server s = TestBackend::server();
    const QString name = QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(database);
        ok = db.open();
        // fn runs only on an open connection; the return value tells the caller whether it ran.
        if (ok)
            fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The first value a statement reads on a database of the test server.
QString serverValue(const QString &database, const QString &sql, const QString &name = QString())
{
    // Stays empty when the database cannot be opened, the statement fails or no row comes back, so
    // callers cannot tell these cases apart.
    QString out;
    withServerDatabase(database, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(sql);
        // Bound only when a name is given; the statement must then use the :n placeholder.
        if (!name.isEmpty())
            q.bindValue(QStringLiteral(":n"), name);
        if (q.exec() && q.next())
            out = q.value(0).toString();
    });
    return out;
}

// The catalogue rows of a set, as "DBData|DBNote", in any letter case.
QStringList catalogueRows(const QString &name)
{
    QStringList rows;
    withServerDatabase(ServerSetup::CatalogueName, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT DBData, DBNote FROM MultiDBTable WHERE lower(DBName) = lower(:n)"));
        q.bindValue(QStringLiteral(":n"), name);
        // This QVERIFY returns from the lambda only, so the rows read so far are still returned.
        QVERIFY(q.exec());
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    });
    return rows;
}

bool serverHasDatabase(const QString &name)
{
    // Asks the server's postgres database whether a database of exactly this name exists; an
    // unreachable server also reads as absent.
    return !serverValue(QStringLiteral("postgres"),
                        QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :n"), name)
                .isEmpty();
}

} // namespace

// --create-account-set, --backup, --restore and --check, run as the program
// itself on a set of demonstration notes while the test holds the set open,
// as the program's window would while a nightly job runs.
class TestAdminCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void roundTrip();
    void refusals_data();
    void refusals();
    void createAndCheckSet();
    void networkEdition_data();
    void networkEdition();
    void serverInitListsEverySet();
    void serverInitRefusals_data();
    void serverInitRefusals();

private:
    using Run = ProgramRun;
    // Recreated by init for each test and reset by cleanup.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Working folder of every run, and home of the files named in arguments.
    std::unique_ptr<QTemporaryDir> m_out;
    // Names are recorded before the runs that may create them, so cleanup drops them even when a
    // test fails midway.
    QStringList m_serverSets; // made on the test server, removed again

    Run mvsale(const QStringList &args) const;
    // Where the program keeps copies of a set; the tests expect it to be empty unless a restore
    // succeeded.
    QString backupFolder() const { return m_home->appPath() + QStringLiteral("Backup"); }
};

void TestAdminCli::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
}

void TestAdminCli::init()
{
    const QByteArray test(QTest::currentTestFunction());
    // Exactly the networkEdition test and the serverInit tests need the server backend; every
    // other test needs its absence, and the mismatched case is skipped.
    const bool networkTest = test == "networkEdition" || test.startsWith("serverInit");
    if (TestBackend::isPostgres() != networkTest)
        QSKIP(networkTest ? "the network edition's refusals need the server edition"
                          : "backup, restore and files are the single-user edition's");
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_out = std::make_unique<QTemporaryDir>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    // Only the file-based tests get demonstration notes; the server tests create their own sets.
    if (!networkTest) {
        QString error;
        QVERIFY2(DemoData::seed(*dm, 12, &error, nullptr, {}), qPrintable(error));
    }
}

void TestAdminCli::cleanup()
{
    // Each recorded set loses both its server database and its catalogue row, whether or not the
    // test ever created them.
    for (const QString &name : std::as_const(m_serverSets)) {
        ServerSetup::dropDatabase(TestBackend::server(), name, nullptr);
        withServerDatabase(ServerSetup::CatalogueName, [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("DELETE FROM MultiDBTable WHERE DBName = :n"));
            q.bindValue(QStringLiteral(":n"), name);
            q.exec();
        });
    }
    m_serverSets.clear();
    // The home is reset only after the server sets are gone.
    m_home.reset();
    m_prompter.reset();
    m_out.reset();
}

TestAdminCli::Run TestAdminCli::mvsale(const QStringList &args) const
{
    // Every run gets --home, so the program works on the same set the test holds open; a relative
    // file name resolves into m_out, as roundTrip checks.
    return runProgram(QStringLiteral(MVSALE_EXE),
                      QStringList{QStringLiteral("--home"), m_home->appPath()} + args, m_out->path());
}

void TestAdminCli::roundTrip()
{
    const QString atBackup = fingerprint(dm->ADOCon());
    // More than 24 newlines means more than 25 rows, so the seeded set is large enough for the
    // edits below to show up.
    QVERIFY(atBackup.count(QLatin1Char('\n')) > 24);

    // A name relative to the working folder, as a cron line writes it.
    Run r = mvsale({QStringLiteral("--backup"), QStringLiteral("每日-2027-01-04.db")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString backup = m_out->filePath(QStringLiteral("每日-2027-01-04.db"));
    // The output must name the backup by its full path in m_out, not by the relative name it was
    // given.
    QVERIFY2(r.out.contains(QStringLiteral("已把账套")) && r.out.contains(backup), qPrintable(r.out));
    QCOMPARE(fingerprintOfFile(backup), atBackup);

    // A day's changes: a note's remark and a removed line.
    const QString first = firstOf(QStringLiteral("SELECT MIN(BillCode) FROM SXCH"));
    const QString last = firstOf(QStringLiteral("SELECT MAX(BillCode) FROM SXCH"));
    // The smallest bill gets a new remark and the largest loses its lines, so both tables differ
    // from the backup.
    QVERIFY(exec(QStringLiteral("UPDATE SXCH SET SXNote = '改过的备注' WHERE BillCode = '%1'").arg(first)));
    QVERIFY(exec(QStringLiteral("DELETE FROM SXCH_2 WHERE BillCode = '%1'").arg(last)));
    const QString changed = fingerprint(dm->ADOCon());
    QVERIFY(changed != atBackup);

    // A check passes on the changed set; changes alone do not make it fail.
    r = mvsale({QStringLiteral("--check")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("完好")), qPrintable(r.out));

    r = mvsale({QStringLiteral("--restore"), backup});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The test's own connection, open all along, reads the restored notes.
    QCOMPARE(fingerprint(dm->ADOCon()), atBackup);
    // A restore keeps exactly one copy of the replaced set, named with a fixed prefix, the set
    // name and a space, and holding the pre-restore rows.
    const QStringList kept = QDir(backupFolder()).entryList(QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY(kept.constFirst().startsWith(QStringLiteral("恢复前 ") + m_home->setName() + QLatin1Char(' ')));
    QVERIFY2(r.out.contains(kept.constFirst()), qPrintable(r.out));
    QCOMPARE(fingerprintOfFile(backupFolder() + QLatin1Char('/') + kept.constFirst()), changed);

    r = mvsale({QStringLiteral("--check")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The backup is as it was.
    QCOMPARE(fingerprintOfFile(backup), atBackup);
}

void TestAdminCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");

    // Placeholders in braces are replaced with real paths in refusals().
    const auto row = [](const char *name, const QStringList &args, int code, const QString &reason) {
        QTest::newRow(name) << args << code << reason;
    };
    // In these rows, exit code 2 goes with bad arguments or names and exit code 1 with a file or
    // set that is refused.
    row("restore from a text file", {"--restore", "{text}"}, 1, "不是 SQLite 数据库文件");
    row("restore from an empty file", {"--restore", "{empty}"}, 1, "是空文件");
    row("restore from a cut set", {"--restore", "{cut}"}, 1, "不完整");
    row("restore from the catalogue", {"--restore", "{catalogue}"}, 1, "缺少数据表");
    row("restore from a missing file", {"--restore", "{out:none.db}"}, 1, "源文件不存在");
    row("restore with an empty name", {"--restore", ""}, 2, "需要");
    row("restore into the template", {"--restore", "{existing}", "--account-set", "mvSale"}, 2,
        "系统演示账套");
    row("backup onto a file", {"--backup", "{existing}"}, 1, "已存在，不会覆盖");
    row("backup without a name", {"--backup", ""}, 2, "需要备份文件名");
    row("backup without a value", {"--backup"}, 2, "命令行参数有误");
    row("check of an unknown set", {"--check", "--account-set", "没有这个"}, 1, "不存在");
    row("a set name out of data/", {"--check", "--account-set", "../默认账套"}, 2, "不能包含");
    row("two jobs", {"--backup", "{out:a.db}", "--check"}, 2, "一次只能执行一项任务");
    row("a note without a new set", {"--check", "--note", "说明"}, 2, "--note 不能用于 --check");
    row("a new set named with a slash", {"--create-account-set", "a/b"}, 2, "不能包含");
    row("a new set that exists", {"--create-account-set", "默认账套"}, 1, "已存在");
}

void TestAdminCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, reason);

    const QString existing = m_out->filePath(QStringLiteral("existing.db"));
    QString error;
    // A real backup of the set serves as a valid restore source and as a target that a backup must
    // not overwrite.
    QVERIFY2(AccountSetFile::backup(*dm, existing, &error), qPrintable(error));
    const QByteArray existingBytes = [&] {
        QFile f(existing);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    writeFile(m_out->filePath(QStringLiteral("text.db")), QByteArrayLiteral("客户,金额\n张三,100\n"));
    writeFile(m_out->filePath(QStringLiteral("empty.db")), QByteArray());
    // Half of a valid backup, giving a file with a correct header but cut short.
    writeFile(m_out->filePath(QStringLiteral("cut.db")), existingBytes.left(existingBytes.size() / 2));
    for (QString &a : args) {
        a.replace(QStringLiteral("{text}"), m_out->filePath(QStringLiteral("text.db")));
        a.replace(QStringLiteral("{empty}"), m_out->filePath(QStringLiteral("empty.db")));
        a.replace(QStringLiteral("{cut}"), m_out->filePath(QStringLiteral("cut.db")));
        a.replace(QStringLiteral("{existing}"), existing);
        a.replace(QStringLiteral("{catalogue}"), m_home->appPath() + QStringLiteral("data/MultiDB.db"));
        // "{out:x}" becomes file x in m_out: for "{out:none.db}", 13 characters long, mid(5, 7)
        // gives "none.db".
        if (a.startsWith(QStringLiteral("{out:")))
            a = m_out->filePath(a.mid(5, a.size() - 6));
    }
    // Snapshots of the set, the output folder and data/, taken after the fixture files exist, so
    // only the run's own effects can change them.
    const QString before = fingerprint(dm->ADOCon());
    const QStringList outBefore = QDir(m_out->path()).entryList(QDir::Files);
    const QStringList dataBefore = QDir(m_home->appPath() + QStringLiteral("data")).entryList(QDir::Files);

    const Run r = mvsale(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    // A refused job prints nothing to stdout; the reason goes to stderr only.
    QVERIFY(r.out.isEmpty());
    // Nothing changed: the set, its folder, the backups, the files named.
    QCOMPARE(fingerprint(dm->ADOCon()), before);
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), outBefore);
    QCOMPARE(QDir(m_home->appPath() + QStringLiteral("data")).entryList(QDir::Files), dataBefore);
    // No refusal may leave a pre-restore copy behind.
    QVERIFY(QDir(backupFolder()).isEmpty());
    QFile f(existing);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The existing file must be byte-for-byte unchanged, even for the backup meant to overwrite
    // it.
    QVERIFY(f.readAll() == existingBytes);
}

void TestAdminCli::createAndCheckSet()
{
    Run r = mvsale({QStringLiteral("--create-account-set"), QStringLiteral("城南分店"),
                    QStringLiteral("--note"), QStringLiteral("二号门店的账")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // A new set is a file under data/ named after the set.
    const QString file = m_home->appPath() + QStringLiteral("data/城南分店.db");
    QString error;
    QVERIFY2(AccountSetFile::check(file, &error), qPrintable(error));
    QList<AccountSets::Entry> sets;
    QVERIFY2(AccountSets::list(&sets, &error), qPrintable(error));
    bool listed = false;
    for (const AccountSets::Entry &e : std::as_const(sets))
        listed = listed || (e.name == QStringLiteral("城南分店") && e.note == QStringLiteral("二号门店的账"));
    QVERIFY(listed);

    const QStringList onBranch{QStringLiteral("--account-set"), QStringLiteral("城南分店")};
    r = mvsale(QStringList{QStringLiteral("--check")} + onBranch);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString backup = m_out->filePath(QStringLiteral("分店.db"));
    r = mvsale(QStringList{QStringLiteral("--backup"), backup} + onBranch);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(AccountSetFile::check(backup, &error), qPrintable(error));

    // The set's file cut short: the check says so and fails.
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Truncating the set's file to half its size damages it.
    QVERIFY(f.resize(f.size() / 2));
    f.close();
    r = mvsale(QStringList{QStringLiteral("--check")} + onBranch);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("不完整")), qPrintable(r.err));
    // A set too damaged to be connected to is not written to at all.
    const QByteArray damaged = [&] {
        QFile d(file);
        return d.open(QIODevice::ReadOnly) ? d.readAll() : QByteArray();
    }();
    r = mvsale(QStringList{QStringLiteral("--restore"), backup} + onBranch);
    QCOMPARE(r.code, 1);
    // The restore fails at connecting, before writing anything, so the damaged file stays as it
    // was and no pre-restore copy is made.
    QVERIFY2(r.err.contains(QStringLiteral("连接系统数据库发生错误")), qPrintable(r.err));
    QFile again(file);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QVERIFY(again.readAll() == damaged);
    QVERIFY(QDir(backupFolder()).isEmpty());
}

void TestAdminCli::networkEdition_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Only the check succeeds, with its text on stdout; backup and restore are refused with a
    // hint, and creating a set points to --server-init.
    QTest::newRow("check") << QStringList{"--check", "--account-set", "{set}"} << 0 << "数据表齐全";
    QTest::newRow("backup") << QStringList{"--backup", "{out:a.db}", "--account-set", "{set}"} << 1
                            << "提示：网络版请联系管理员在服务器端的帐套管理程序中备份帐套信息。";
    QTest::newRow("restore") << QStringList{"--restore", "{out:a.db}", "--account-set", "{set}"} << 1
                             << "提示：网络版请联系管理员在服务器端的帐套管理程序中恢复帐套信息。";
    QTest::newRow("create") << QStringList{"--create-account-set", "分店"} << 1 << "--server-init";
}

void TestAdminCli::networkEdition()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, text);
    for (QString &a : args) {
        if (a.startsWith(QStringLiteral("{out:")))
            a = m_out->filePath(a.mid(5, a.size() - 6));
        // {set} is replaced within the argument, so the test home's own set is used.
        a.replace(QStringLiteral("{set}"), m_home->setName());
    }
    const Run r = mvsale(args);
    QCOMPARE(r.code, code);
    // Success text is looked for on stdout, refusal text on stderr.
    QVERIFY2((code == 0 ? r.out : r.err).contains(text), qPrintable(r.out + r.err));
    // No row may leave a file in m_out, not even the refused backup.
    QVERIFY(QDir(m_out->path()).isEmpty());
}

void TestAdminCli::serverInitListsEverySet()
{
    // Id128 gives hex digits without braces or hyphens, so the tag makes the names unique to this
    // run.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString first = QStringLiteral("总店_") + tag, second = QStringLiteral("分店_") + tag;
    m_serverSets << first << second;

    Run r =
        mvsale({QStringLiteral("--server-init"), first, QStringLiteral("--note"), QStringLiteral("一号店")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(first) && r.out.contains(QStringLiteral("列入账套列表")), qPrintable(r.out));
    r = mvsale({QStringLiteral("--server-init"), second});
    QVERIFY2(r.code == 0, qPrintable(r.err));

    // The chooser lists both; each is a whole account set.
    QList<AccountSets::Entry> sets;
    QString error;
    QVERIFY2(AccountSets::list(&sets, &error), qPrintable(error));
    QStringList listed;
    for (const AccountSets::Entry &e : std::as_const(sets))
        if (e.name == first || e.name == second)
            listed << e.name + QLatin1Char('|') + e.note;
    listed.sort();
    // The set created without --note lists with an empty note; after sorting, the second set's
    // entry comes first.
    QCOMPARE(listed, (QStringList{second + QLatin1Char('|'), first + QStringLiteral("|一号店")}));
    for (const QString &name : {first, second}) {
        QCOMPARE(catalogueRows(name).size(), 1);
        // Each set is a complete database with its own user table, holding admin.
        QCOMPARE(serverValue(name, QStringLiteral("SELECT UserCode FROM ZlUserInfo")),
                 QStringLiteral("admin"));
    }

    // The first set in use; running the job again for it changes nothing.
    QVERIFY(withServerDatabase(first, [](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZlDW (DWName) VALUES ('用过的单位')")));
    }));
    const QStringList rowBefore = catalogueRows(first);
    r = mvsale({QStringLiteral("--server-init"), first});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("没有改动")), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // The repeated job is refused and leaves both the catalogue row and the added row in place.
    QCOMPARE(catalogueRows(first), rowBefore);
    QCOMPARE(serverValue(first, QStringLiteral("SELECT count(*) FROM ZlDW WHERE DWName = '用过的单位'")),
             QStringLiteral("1"));
}

void TestAdminCli::serverInitRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    // When set, the test also checks that no server database of this name exists afterwards, and
    // cleanup drops it in case one was made.
    QTest::addColumn<QString>("absent"); // neither listed nor made afterwards
    QTest::addColumn<bool>("deadServer");

    // The tag keeps the names unique per run.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString name = QStringLiteral("新店_") + tag;
    QTest::newRow("a name with a slash")
        << QStringLiteral("a/") + tag << 2 << "不能包含" << QString() << false;
    // The name is used exactly as written here.
    QTest::newRow("the catalogue") << "MutilDB" << 2 << "系统保留的名称" << QString() << false;
    QTest::newRow("the server's own database") << "postgres" << 2 << "系统保留的名称" << QString() << false;
    QTest::newRow("the template") << "mvSale" << 2 << "系统演示账套"
                                  << "mvSale" << false;
    // 65 bytes: the server would cut the name to its first 63.
    QTest::newRow("too long for the server") << QString(19, QChar(0x8D26)) + tag << 2 << "太长"
                                             << QString(19, QChar(0x8D26)) + tag.left(6) << false;
    QTest::newRow("no server there") << name << 1 << "连接到远程服务器失败" << name << true;
}

void TestAdminCli::serverInitRefusals()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(QString, absent);
    QFETCH(bool, deadServer);
    if (!absent.isEmpty())
        m_serverSets << absent;
    if (deadServer) {
        // A port nobody listens on.
        QTcpServer probe;
        // Listening on port zero lets the system pick a free local port; closing it again leaves a
        // port with no listener.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        // The program reads the server port from the home's ini file, so this run is sent to the
        // closed port.
        QVERIFY(IniFile(m_home->iniFile())
                    .writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerPort"),
                                 QString::number(port)));
    }

    const Run r = mvsale({QStringLiteral("--server-init"), name});
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // No refusal may add a catalogue row under the name given.
    QVERIFY(catalogueRows(name).isEmpty());
    if (!absent.isEmpty()) {
        QVERIFY(catalogueRows(absent).isEmpty());
        QVERIFY(!serverHasDatabase(absent));
    }
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestAdminCli)
#include "tst_admincli.moc"

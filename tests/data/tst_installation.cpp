/*
 * Exercises installation against a fresh QTemporaryDir home per test. Installation::install builds
 * the folder tree and three SQLite files, whose columns must match the Schema table definitions
 * and whose template must hold the Seed rows. Further tests check that a second install is refused
 * and that a failed install leaves no data folder. Steps added with Installation::addInstallStep
 * run before the data folder appears, and prepareRunState runs them again at start. The remaining
 * tests cover resolveHome precedence and the built executable's --setup and --version. Install
 * steps are process-wide, so each test that adds one must call clearInstallSteps before the next
 * test runs.
 */
#include "installation.h"
#include "passwordhash.h"
#include "schema.h"
#include "seed.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Opens a SQLite file for the duration of fn.
template <typename Fn>
void withFile(const QString &file, Fn fn)
{
    {
        // The fixed connection name "inspect" allows one open file at a time; a nested withFile
        // would reuse the name and replace the outer connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(file);
        // A failing QVERIFY here returns only from withFile, so fn is skipped and the test is
        // marked failed, but the calling test function keeps running.
        QVERIFY(db.open());
        fn(db);
        db.close();
    }
    // removeDatabase comes after the block so that the QSqlDatabase handle is already destroyed;
    // Qt warns that the connection is still in use if a handle outlives it.
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
}

// Returns the table's field names in the order the driver reports them; a table that does not
// exist yields an empty record and so an empty list, which makes the comparison fail.
QStringList columnsOf(QSqlDatabase &db, const QString &table)
{
    QStringList cols;
    const QSqlRecord r = db.record(table);
    for (int i = 0; i < r.count(); ++i)
        cols << r.fieldName(i);
    return cols;
}

// Keeps the TableDef order, so the QCOMPARE against columnsOf checks the column order as well as
// the names.
QStringList expectedColumns(const TableDef &t)
{
    QStringList cols;
    for (const ColumnDef &c : t.columns)
        cols << c.name;
    return cols;
}

} // namespace

// QtTest runs each private slot in declaration order as a separate test, and every slot builds its
// own temporary home.
class TestInstallation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setupCreatesTheThreeDatabases();
    void templateHoldsTheSeedRows();
    void installRefusesAnExistingDataFolder();
    void failedInstallLeavesNoDataFolder();
    void installStepsRunBeforeTheDataFolderAppears();
    void startCompletesAnOlderInstallation();
    void resolveHomePrecedence();
    void setupCommandLine();
};

void TestInstallation::setupCreatesTheThreeDatabases()
{
    QTemporaryDir dir;
    const QString home = dir.path() + QLatin1Char('/');
    QString error;
    QVERIFY2(Installation::install(home, &error), qPrintable(error));

    // Every one of these folders must exist as a directory after install; the name is passed as
    // the failure message.
    for (const char *folder : {"data", "Backup", "GridDB", "Reports", "Excel", "Help"})
        QVERIFY2(QFileInfo(home + QString::fromLatin1(folder)).isDir(), folder);

    // The template and the default account-set file are checked against the same account-set table
    // list.
    for (const QString &file : {QStringLiteral("mvSale.db"), QStringLiteral("默认账套.db")}) {
        withFile(home + QStringLiteral("data/") + file, [&](QSqlDatabase &db) {
            for (const TableDef &t : Schema::accountSetTables())
                QCOMPARE(columnsOf(db, t.name), expectedColumns(t));
        });
    }
    // The catalogue must hold exactly one MultiDBTable row, naming the default set and carrying a
    // timestamp that parses as yyyy-MM-dd HH:mm:ss; the check at 88 rejects a second row.
    withFile(home + QStringLiteral("data/MultiDB.db"), [&](QSqlDatabase &db) {
        for (const TableDef &t : Schema::catalogueTables())
            QCOMPARE(columnsOf(db, t.name), expectedColumns(t));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT DBName, DBData FROM MultiDBTable")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("默认账套"));
        QVERIFY(QDateTime::fromString(q.value(1).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
        QVERIFY(!q.next());
    });
}

void TestInstallation::templateHoldsTheSeedRows()
{
    QTemporaryDir dir;
    const QString home = dir.path() + QLatin1Char('/');
    QString error;
    QVERIFY2(Installation::install(home, &error), qPrintable(error));

    withFile(home + QStringLiteral("data/mvSale.db"), [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // Every main-menu item and the buttons of the governed forms.
        const QStringList menuItems = {
            QStringLiteral("mmSysSet"), QStringLiteral("mmNetConne"), QStringLiteral("mmOperMan"),
            QStringLiteral("mmModWenTi"), QStringLiteral("mmModPas"), QStringLiteral("mmBackup"),
            QStringLiteral("mmRest"), QStringLiteral("mmReBuildData"), QStringLiteral("mmSQL"),
            QStringLiteral("mmClean"), QStringLiteral("mmClose"), QStringLiteral("N9"), QStringLiteral("mmLock"),
            QStringLiteral("mmOut"), QStringLiteral("mmSXCH"), QStringLiteral("mmCustom"), QStringLiteral("mmEmp"),
            QStringLiteral("mmSpKG"), QStringLiteral("mmDW"), QStringLiteral("mmCls"), QStringLiteral("mmSpInfo"),
            QStringLiteral("mmMoneyType"), QStringLiteral("mmShType"), QStringLiteral("mmDaySaleReport"),
            QStringLiteral("mmMonthSaleReport"), QStringLiteral("mmYearSaleReport"), QStringLiteral("mmSXCHDetail"),
            QStringLiteral("mmkhsum"), QStringLiteral("mmempsum"), QStringLiteral("mmspsum"), QStringLiteral("mmYsSum"),
            QStringLiteral("mmYs"), QStringLiteral("N5"), QStringLiteral("N11"), QStringLiteral("N65")};
        for (const QString &item : menuItems) {
            // IfForm=1 marks a form entry, and UpKey<>0 requires it to hang below another node
            // rather than at the root; a count of exactly 1 also rejects duplicates.
            q.prepare(QStringLiteral("SELECT COUNT(*) FROM ZlFunModule WHERE ModuleEnName=:n AND IfForm=1 AND UpKey<>0"));
            q.bindValue(QStringLiteral(":n"), item);
            QVERIFY(q.exec() && q.next());
            QVERIFY2(q.value(0).toInt() == 1, qPrintable(item));
        }
        // Governed buttons hang below the item that opens their form.
        const QList<std::pair<QString, QStringList>> governed = {
            {QStringLiteral("mmOperMan"), {QStringLiteral("btnAdd"), QStringLiteral("btnMod"), QStringLiteral("btnDel"),
                                           QStringLiteral("btnSave"), QStringLiteral("btnSelectAll"),
                                           QStringLiteral("btnClean")}},
            {QStringLiteral("mmSXCH"), {QStringLiteral("btnAdd"), QStringLiteral("btnMod"), QStringLiteral("btnDel"),
                                        QStringLiteral("btnSh"), QStringLiteral("btnNoSh"), QStringLiteral("btnPrint")}},
            {QStringLiteral("mmCustom"), {QStringLiteral("btnAdd"), QStringLiteral("btnMod"), QStringLiteral("btnDel")}},
            {QStringLiteral("mmEmp"), {QStringLiteral("btnAdd"), QStringLiteral("btnMod"), QStringLiteral("btnDel")}},
            {QStringLiteral("mmSpInfo"), {QStringLiteral("btnAdd"), QStringLiteral("btnMod"), QStringLiteral("btnDel")}},
        };
        for (const auto &[parent, buttons] : governed) {
            for (const QString &b : buttons) {
                // Self-join: child c belongs to parent p when c.UpKey equals p.MainKey; IfForm=0
                // requires the button to be a non-form entry.
                q.prepare(QStringLiteral("SELECT COUNT(*) FROM ZlFunModule c, ZlFunModule p WHERE c.UpKey=p.MainKey "
                                         "AND p.ModuleEnName=:p AND c.ModuleEnName=:b AND c.IfForm=0"));
                q.bindValue(QStringLiteral(":p"), parent);
                q.bindValue(QStringLiteral(":b"), b);
                QVERIFY(q.exec() && q.next());
                QVERIFY2(q.value(0).toInt() == 1, qPrintable(parent + QLatin1Char('/') + b));
            }
        }
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM ZlFunModule")) && q.next());
        const int catalogue = q.value(0).toInt();
        // The total row count must equal Seed::funModules(), so the seed inserts no extra modules
        // beyond those checked above.
        QCOMPARE(catalogue, int(Seed::funModules().size()));

        // admin: empty password (as a hash), in use, every right granted.
        QVERIFY(q.exec(QStringLiteral("SELECT UserPassWord, UseState FROM ZlUserInfo WHERE UserCode='admin'")));
        QVERIFY(q.next());
        // The password column holds an argon2id hash, never plain text; it verifies against the
        // empty password and not against "admin".
        QVERIFY(q.value(0).toString().startsWith(QLatin1String("$argon2id$")));
        QVERIFY(PasswordHash::verify(q.value(0).toString(), QString()));
        QVERIFY(!PasswordHash::verify(q.value(0).toString(), QStringLiteral("admin")));
        QCOMPARE(q.value(1).toInt(), 1);
        // One ZlUserModule row per catalogue module for admin; the test takes SUM(CanPop)
        // equalling that count as every right being granted.
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), SUM(CanPop) FROM ZlUserModule WHERE UserCode='admin'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), catalogue);
        QCOMPARE(q.value(1).toInt(), catalogue);

        QStringList reports;
        // ORDER BY ID makes the comparison check the insertion order of the shipped templates, not
        // just the set of names.
        QVERIFY(q.exec(QStringLiteral("SELECT ReportName FROM ZlReport ORDER BY ID")));
        while (q.next())
            reports << q.value(0).toString();
        QCOMPARE(reports, Seed::shippedNoteTemplates());
        QCOMPARE(reports.size(), 3);

        // Each lookup table needs at least one row; ZlCompany is then pinned to exactly one.
        for (const char *table : {"ZlDW", "ZlMoneyType", "ZlShType", "ZlCompany"}) {
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)) && q.next());
            QVERIFY2(q.value(0).toInt() > 0, table);
        }
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM ZlCompany")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    });
}

void TestInstallation::installRefusesAnExistingDataFolder()
{
    QTemporaryDir dir;
    const QString home = dir.path() + QLatin1Char('/');
    QString error;
    QVERIFY(Installation::install(home, &error));
    const QString set = home + QStringLiteral("data/默认账套.db");
    // Appending one byte records a size that a rewritten or replaced file would be unlikely to
    // keep, so the size comparison at 186 shows the refused install left the file alone.
    QFile f(set);
    QVERIFY(f.open(QIODevice::Append));
    f.write("x");
    f.close();
    const qint64 size = QFileInfo(set).size();
    QVERIFY(!Installation::install(home, &error));
    QVERIFY(error.contains(QStringLiteral("已有数据文件夹")));
    QCOMPARE(QFileInfo(set).size(), size);
}

void TestInstallation::failedInstallLeavesNoDataFolder()
{
    QTemporaryDir dir;
    // A file where the program folder should be: nothing can be created in it.
    const QString blocker = dir.path() + QStringLiteral("/blocker");
    // A plain file named blocker makes any directory creation under blocker/home fail. The install
    // must then report an error and leave no data folder.
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QString error;
    QVERIFY(!Installation::install(blocker + QStringLiteral("/home/"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(blocker + QStringLiteral("/home/data")));
}

void TestInstallation::installStepsRunBeforeTheDataFolderAppears()
{
    QTemporaryDir dir;
    const QString home = dir.path() + QLatin1Char('/');
    bool refuse = true;
    QStringList seen;
    // The step captures refuse and seen by reference, so one registration serves both install
    // calls below.
    Installation::addInstallStep([&](const QString &appPath, QString *error) {
        seen << appPath;
        // The folders exist; the data folder does not yet.
        if (!QFileInfo(appPath + QStringLiteral("Reports")).isDir() || Installation::isInstalled(appPath)) {
            *error = QStringLiteral("wrong order");
            return false;
        }
        if (refuse) {
            *error = QStringLiteral("磁盘已满");
            return false;
        }
        QFile f(appPath + QStringLiteral("Reports/shipped.json"));
        return f.open(QIODevice::WriteOnly) && f.write("{}") == 2;
    });
    QString error;
    QVERIFY(!Installation::install(home, &error));
    QCOMPARE(error, QStringLiteral("磁盘已满"));
    QVERIFY(!Installation::isInstalled(home));
    // After the refused step, no .data-setup-* entry, hidden ones included, may remain in home.
    QCOMPARE(QDir(home).entryList({QStringLiteral(".data-setup-*")}, QDir::AllEntries | QDir::Hidden), QStringList());
    refuse = false;
    QVERIFY2(Installation::install(home, &error), qPrintable(error));
    QVERIFY(Installation::isInstalled(home));
    QVERIFY(QFileInfo::exists(home + QStringLiteral("Reports/shipped.json")));
    // Two entries: the step ran once for the failed install and once for the successful one.
    QCOMPARE(seen.size(), 2);
    Installation::clearInstallSteps();
}

void TestInstallation::startCompletesAnOlderInstallation()
{
    QTemporaryDir dir;
    const QString home = dir.path() + QLatin1Char('/');
    QString error;
    // Installed by a version that shipped nothing more.
    QVERIFY2(Installation::install(home, &error), qPrintable(error));
    const QString shipped = home + QStringLiteral("Reports/new.json");
    bool refuse = false;
    int runs = 0;
    Installation::addInstallStep([&](const QString &appPath, QString *error) {
        ++runs;
        if (refuse) {
            *error = QStringLiteral("只读文件夹");
            return false;
        }
        QFile f(appPath + QStringLiteral("Reports/new.json"));
        return f.open(QIODevice::WriteOnly) && f.write("{}") == 2;
    });
    // The destructor clears the registered steps even when a QVERIFY returns early, so later tests
    // start with no steps.
    struct Clear {
        ~Clear() { Installation::clearInstallSteps(); }
    } clear;
    // prepareRunState on an already installed home runs the registered steps again, completing
    // files that an older install never shipped.
    QVERIFY2(Installation::prepareRunState(home, false, &error), qPrintable(error));
    QCOMPARE(runs, 1);
    QVERIFY(QFileInfo::exists(shipped));
    // A folder the program cannot write to does not keep it from starting.
    QVERIFY(QFile::remove(shipped));
    refuse = true;
    // With the step refusing, prepareRunState still succeeds. The step ran a second time (runs is
    // 2) but wrote nothing, so the file stays absent.
    QVERIFY2(Installation::prepareRunState(home, false, &error), qPrintable(error));
    QCOMPARE(runs, 2);
    QVERIFY(!QFileInfo::exists(shipped));
}

void TestInstallation::resolveHomePrecedence()
{
    // Two separate folders let the test tell whether the argument or MVSALE_HOME was chosen.
    QTemporaryDir a, b;
    qputenv("MVSALE_HOME", b.path().toUtf8());
    // Order: an explicit argument wins over MVSALE_HOME, which wins over the application
    // directory, and every result ends in exactly one slash.
    QCOMPARE(Installation::resolveHome(a.path()), a.path() + QLatin1Char('/'));
    QCOMPARE(Installation::resolveHome(QString()), b.path() + QLatin1Char('/'));
    qunsetenv("MVSALE_HOME");
    QCOMPARE(Installation::resolveHome(QString()), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    // Relative folders become absolute; a trailing slash is not doubled.
    QVERIFY(Installation::resolveHome(QStringLiteral("rel/dir/")).startsWith(QLatin1Char('/')));
    QVERIFY(!Installation::resolveHome(a.path() + QLatin1Char('/')).endsWith(QLatin1String("//")));
}

void TestInstallation::setupCommandLine()
{
    // MVSALE_EXE is a compile-time macro giving the path of the built program, so this test runs
    // the real executable in child processes.
    const QString exe = QStringLiteral(MVSALE_EXE);
    QTemporaryDir dir;
    QProcess p;
    p.start(exe, {QStringLiteral("--home"), dir.path(), QStringLiteral("--setup")});
    // Each child gets up to 60000 ms to finish.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QFileInfo::exists(dir.path() + QStringLiteral("/data/默认账套.db")));
    QVERIFY(QFileInfo::exists(dir.path() + QStringLiteral("/data/mvSale.db")));
    QVERIFY(QFileInfo::exists(dir.path() + QStringLiteral("/data/MultiDB.db")));
    // A second --setup leaves the installation alone and says why.
    p.start(exe, {QStringLiteral("--home"), dir.path(), QStringLiteral("--setup")});
    QVERIFY(p.waitForFinished(60000));
    // The second --setup on the same home must exit with code 1 and print the refusal on standard
    // error.
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("已有数据文件夹")));

    p.start(exe, {QStringLiteral("--version")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    // --version prints "mvsale " followed by MVSALE_VERSION on standard output, compared after
    // trimming the trailing newline.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("mvsale " MVSALE_VERSION));
}

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"

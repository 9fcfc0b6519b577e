#include "installation.h"

#include "accountsets.h"
#include "dberror.h"
#include "formats.h"
#include "schema.h"
#include "seed.h"
#include "sqldialect.h"
#include "sysvar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

namespace {

QList<Installation::InstallStep> &installSteps()
{
    static QList<Installation::InstallStep> steps;
    return steps;
}

// Runs fn on a fresh SQLite file with a private connection.
template <typename Fn>
bool withNewSqliteFile(const QString &fileName, QString *error, Fn fn)
{
    if (QFileInfo::exists(fileName)) {
        if (error)
            *error = QStringLiteral("文件已存在：") + fileName;
        return false;
    }
    const QString name = QStringLiteral("mvsale-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(fileName);
        if (!db.open()) {
            if (error)
                *error = DbError::text(db.lastError());
        } else {
            ok = fn(db);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        QFile::remove(fileName);
    return ok;
}

} // namespace

QString Installation::resolveHome(const QString &homeOption)
{
    QString home = homeOption;
    if (home.isEmpty())
        home = qEnvironmentVariable("MVSALE_HOME");
    if (home.isEmpty()) {
#ifdef MVSALE_PACKAGED
        // An installed program sits in a system folder its users cannot
        // write to (and that an upgrade replaces): their data lives in the
        // user's own data folder ($XDG_DATA_HOME, else ~/.local/share).
        home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
               + QStringLiteral("/mvsale");
#else
        home = QCoreApplication::applicationDirPath();
#endif
    }
    home = QDir::cleanPath(QDir(home).absolutePath());
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home;
}

bool Installation::isInstalled(const QString &appPath)
{
    return QFileInfo(appPath + QStringLiteral("data")).isDir();
}

bool Installation::createAccountSetFile(const QString &fileName, QString *error)
{
    return withNewSqliteFile(fileName, error, [&](QSqlDatabase &db) {
        const auto dialect = SqlDialect::create(SqlDialect::Backend::SQLite);
        return Schema::create(db, *dialect, Schema::accountSetTables(), error) && Seed::seedAccountSet(db, error);
    });
}

bool Installation::createCatalogueFile(const QString &fileName, const QString &defaultSetName,
                                       const QString &password, QString *error)
{
    return withNewSqliteFile(fileName, error, [&](QSqlDatabase &db) {
        const auto dialect = SqlDialect::create(SqlDialect::Backend::SQLite);
        return Schema::create(db, *dialect, Schema::catalogueTables(), error)
               && Seed::registerAccountSet(db, defaultSetName, QStringLiteral("系统默认账套"), password, error);
    });
}

bool Installation::install(const QString &appPath, QString *error)
{
    QDir home(appPath);
    if (!home.exists() && !QDir().mkpath(appPath)) {
        if (error)
            *error = QStringLiteral("不能建立程序目录：") + appPath;
        return false;
    }
    if (isInstalled(appPath)) {
        if (error)
            *error = QStringLiteral("该目录中已有数据文件夹，安装已取消：") + appPath + QStringLiteral("data");
        return false;
    }

    // Build the data folder under a temporary name beside its final place,
    // so an interrupted installation never looks like a complete one.
    const QString staging = appPath + QStringLiteral(".data-setup-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!QDir().mkpath(staging)) {
        if (error)
            *error = QStringLiteral("不能建立数据目录：") + staging;
        return false;
    }
    const QString templateFile = staging + QLatin1Char('/') + TemplateFileName;
    bool ok = createAccountSetFile(templateFile, error);
    if (ok && !QFile::copy(templateFile, staging + QLatin1Char('/') + DefaultSetName + QStringLiteral(".db"))) {
        ok = false;
        if (error)
            *error = QStringLiteral("不能建立默认账套文件。");
    }
    ok = ok
         && createCatalogueFile(staging + QLatin1Char('/') + CatalogueFileName, DefaultSetName,
                                AccountSets::defaultPassword(appPath), error);
    // The folders and shipped files come before the data folder moves into
    // place: a failure here leaves the home uninstalled, to be completed by
    // the next start (the steps never overwrite a file).
    if (ok) {
        for (const char *folder : {"Backup", "GridDB", "Reports", "Excel", "Help"})
            home.mkpath(QString::fromLatin1(folder));
        for (const InstallStep &step : std::as_const(installSteps())) {
            if (!step(appPath, error)) {
                ok = false;
                break;
            }
        }
    }
    if (ok && !QDir().rename(staging, appPath + QStringLiteral("data"))) {
        ok = false;
        if (error)
            *error = QStringLiteral("不能建立数据目录：") + appPath + QStringLiteral("data");
    }
    if (!ok) {
        QDir(staging).removeRecursively();
        return false;
    }
    return true;
}

void Installation::addInstallStep(const InstallStep &step)
{
    installSteps().append(step);
}

void Installation::clearInstallSteps()
{
    installSteps().clear();
}

bool Installation::prepareRunState(const QString &appPath, bool installWhenMissing, QString *error)
{
    Formats::applyDisplayFormats();
    SysVar.AppPath = appPath;
    if (!isInstalled(appPath)) {
        if (!installWhenMissing) {
            if (error)
                *error = QStringLiteral("程序目录中没有账套：") + appPath;
            return false;
        }
        if (!install(appPath, error))
            return false;
    } else {
        // A folder installed by an earlier version gets the files shipped
        // since. The steps never overwrite a file; one that cannot write (a
        // read-only folder) does not keep the program from starting, since
        // whoever needs a missing file reports it.
        for (const InstallStep &step : std::as_const(installSteps())) {
            QString ignored;
            step(appPath, &ignored);
        }
    }
    ReadEditionSwitches();
    SysVar.DBName = DefaultSetName;
    return true;
}

#include "accountsets.h"

#include "dberror.h"
#include "inifile.h"
#include "installation.h"
#include "passwordhash.h"
#include "progress.h"
#include "seed.h"
#include "serversetup.h"
#include "sysvar.h"
#include "tdm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

using AccountSets::Failure;

const QString SecServer = QStringLiteral("Servercfg");
const QString BuiltInDefaultPassword = QStringLiteral("88888888");
constexpr int MaxNameLength = 50;
// PostgreSQL cuts longer database names short, which would leave the
// catalogue naming a database that is not there.
constexpr int MaxServerNameBytes = 63;
// Held by each administrator's job that changes a server's sets, so that two
// runs at the same moment see each other's work instead of racing.
constexpr qint64 ServerSetsLockKey = 0x6d7673616c65;
const QString ServerMaintenanceDatabase = QStringLiteral("postgres");

// The files SQLite keeps beside a database while it is open or after it was
// left uncleanly; they belong to the set of that name.
const QStringList SideFileSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral("-journal")};

bool fail(QString *error, Failure *failure, Failure kind, const QString &text)
{
    if (error)
        *error = text;
    if (failure)
        *failure = kind;
    return false;
}

bool succeed(QString *error, Failure *failure)
{
    if (error)
        error->clear();
    if (failure)
        *failure = Failure::None;
    return true;
}

QString dataFolder()
{
    return SysVar.AppPath + QStringLiteral("data/");
}

bool isPasswordHash(const QString &stored)
{
    return stored.trimmed().startsWith(QStringLiteral("$argon2"));
}

// The catalogue on a private connection, open for the life of the object.
class Catalogue {
public:
    Catalogue() : m_name(QStringLiteral("mvsale-catalogue-") + QUuid::createUuid().toString(QUuid::Id128)) {}
    ~Catalogue()
    {
        if (QSqlDatabase::contains(m_name)) {
            {
                QSqlDatabase db = QSqlDatabase::database(m_name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(m_name);
        }
    }
    Catalogue(const Catalogue &) = delete;
    Catalogue &operator=(const Catalogue &) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    bool isServer() const { return m_server; }
    int linkFlag() const { return m_linkFlag; }
    QString ukey() const { return m_ukey; }

    // A refusal of the WAN address lookup goes to *lookupRefusal (see
    // Tdm::openServerConnection).
    bool open(QString *error, Failure *failure, QString *lookupRefusal = nullptr)
    {
        if (lookupRefusal)
            lookupRefusal->clear();
        return SysVar.isNetworkEdition() ? openServer(error, failure, lookupRefusal)
                                         : openFile(error, failure);
    }

private:
    QString m_name;
    bool m_server = false;
    int m_linkFlag = 1;
    QString m_ukey;

    bool openFile(QString *error, Failure *failure)
    {
        const QString file = dataFolder() + Installation::CatalogueFileName;
        if (!QFileInfo(file).isFile())
            return fail(error, failure, Failure::Connection,
                        QStringLiteral("账套管理文件不存在，不能启动应用程序！请您与软件开发商联系") +
                            Tdm::MakerWebAddress + QStringLiteral("。"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        QString why;
        if (!db.open()) {
            why = DbError::text(db.lastError());
        } else {
            // SQLite opens any file; the first read tells whether it is one.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
                why = DbError::text(probe);
        }
        if (!why.isEmpty()) {
            db.close();
            return fail(error, failure, Failure::Connection, QStringLiteral("连接失败：") + why);
        }
        return true;
    }

    bool openServer(QString *error, Failure *failure, QString *lookupRefusal)
    {
        m_server = true;
        const IniFile ini(SysVar.iniFileName());
        m_ukey = ini.readString(SecServer, QStringLiteral("UKEY"), QString());
        m_linkFlag = ini.readInteger(SecServer, QStringLiteral("LinkFlag"), 1);
        const QString listing = QStringLiteral("正在获取账套列表...");
        ProgressNote note(listing);
        QString why;
        if (!Tdm::openServerConnection(m_name, ServerSetup::CatalogueName, note,
                                       QStringLiteral("正在进行IP地址解析..."), listing, &why, lookupRefusal))
            return fail(error, failure, Failure::Connection,
                        QStringLiteral("连接到远程服务器失败，请点击【确定】按钮，配置服务器信息。") + why);
        return true;
    }
};

// Refuses the operations that change sets in the network edition, where they
// belong to the server-side tools.
bool refuseOnServer(QString *error, Failure *failure)
{
    if (!SysVar.isNetworkEdition())
        return false;
    fail(error, failure, Failure::NetworkEdition,
         QStringLiteral("网络版的账套由服务器端的帐套管理程序建立和维护，请联系管理员。"));
    return true;
}

// Removes the files SQLite left beside a set whose database file is gone,
// so that a new file of that name does not pick up an old log.
void removeOrphanSideFiles(const QString &file)
{
    if (QFileInfo::exists(file))
        return;
    for (const QString &suffix : SideFileSuffixes)
        QFile::remove(file + suffix);
}

// True when the set's file is open: through the data module, or in another
// program. SQLite removes the write-ahead log when the last connection closes;
// when opening and closing it here leaves the log in place, someone else
// holds the file.
bool isInUse(const QString &file)
{
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (dm && dm->isConnected() && dm->dialect().backend() == SqlDialect::Backend::SQLite &&
        QFileInfo(dm->ADOCon().databaseName()).canonicalFilePath() == canonical)
        return true;
    const QString wal = file + QStringLiteral("-wal");
    if (!QFileInfo::exists(wal))
        return false;
    const QString name = QStringLiteral("mvsale-probe-") + QUuid::createUuid().toString(QUuid::Id128);
    // A file not in WAL mode ignores a log beside it (left by a set that
    // was deleted by hand): that log says nothing about who has it open.
    bool walMode = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            walMode = q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next() &&
                      q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return walMode && QFileInfo::exists(wal);
}

// Reads the stored password of a set: found is false when the catalogue
// does not list it.
bool storedPassword(const QSqlDatabase &db, const QString &name, QString *stored, bool *found, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT DBPwd FROM MultiDBTable WHERE DBName = :n"));
    q.bindValue(QStringLiteral(":n"), name);
    if (!q.exec()) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    *found = q.next();
    if (*found)
        *stored = q.value(0).toString();
    return true;
}

bool writePassword(const QSqlDatabase &db, const QString &name, const QString &plain, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE MultiDBTable SET DBPwd = :p WHERE DBName = :n"));
    q.bindValue(QStringLiteral(":p"), PasswordHash::hash(plain));
    q.bindValue(QStringLiteral(":n"), name);
    if (!q.exec()) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    return true;
}

// Checks a password on an open catalogue. An old catalogue may still hold
// the password as typed; it is accepted and replaced by its hash.
bool verifyOn(const QSqlDatabase &db, const QString &name, const QString &password, QString *error,
              Failure *failure)
{
    QString stored;
    bool found = false;
    QString why;
    if (!storedPassword(db, name, &stored, &found, &why))
        return fail(error, failure, Failure::Database, why);
    const QString wrong = QStringLiteral("账套密码不正确。");
    if (!found)
        return fail(error, failure, Failure::WrongPassword, wrong);
    if (isPasswordHash(stored)) {
        if (!PasswordHash::verify(stored, password))
            return fail(error, failure, Failure::WrongPassword, wrong);
        return succeed(error, failure);
    }
    if (stored != password)
        return fail(error, failure, Failure::WrongPassword, wrong);
    // The check has passed; a catalogue that cannot be written keeps the old
    // form until the next time.
    writePassword(db, name, password, nullptr);
    return succeed(error, failure);
}

// The name under which the catalogue lists a set, whatever its letter case;
// empty when it does not.
bool listedName(const QSqlDatabase &db, const QString &name, QString *listedAs, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT DBName FROM MultiDBTable WHERE lower(DBName) = lower(:n)"));
    q.bindValue(QStringLiteral(":n"), name);
    if (!q.exec()) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    listedAs->clear();
    if (q.next())
        *listedAs = q.value(0).toString();
    return true;
}

// A transaction-consistent copy of the template under a scratch name, moved
// to `target` only when complete and only when nothing is there.
bool copyTemplate(const QString &target, QString *error, bool *targetAppeared)
{
    const QString templateFile = dataFolder() + Installation::TemplateFileName;
    if (!QFileInfo(templateFile).isFile()) {
        if (error)
            *error = QStringLiteral("账套模板文件不存在：") + QDir::toNativeSeparators(templateFile);
        return false;
    }
    const QString scratch = dataFolder() + QStringLiteral(".new-") +
                            QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".db");
    const QString conn = QStringLiteral("mvsale-template-") + QUuid::createUuid().toString(QUuid::Id128);
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(templateFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=30000"));
        if (!db.open()) {
            why = DbError::text(db.lastError());
        } else {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("VACUUM INTO :f"));
            q.bindValue(QStringLiteral(":f"), scratch);
            if (!q.exec())
                why = DbError::text(q);
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(conn);
    if (why.isEmpty() && !QFile::rename(scratch, target)) {
        *targetAppeared = QFileInfo::exists(target);
        why = QStringLiteral("不能写入账套文件：") + QDir::toNativeSeparators(target);
    }
    for (const QString &f : {scratch, scratch + QStringLiteral("-journal")})
        QFile::remove(f);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

// The administrator's connections to the server of section Servercfg: the
// server's own database, where databases are made, and the catalogue once it
// exists. Both reach the server as the data module does.
class ServerAdmin {
public:
    ServerAdmin()
        : m_main(QStringLiteral("mvsale-admin-") + QUuid::createUuid().toString(QUuid::Id128)),
          m_catalogue(QStringLiteral("mvsale-admin-catalogue-") + QUuid::createUuid().toString(QUuid::Id128))
    {
    }
    ~ServerAdmin()
    {
        // Closing the first connection also lets go of the lock.
        for (const QString &name : {m_catalogue, m_main})
            removeConnection(name);
    }
    ServerAdmin(const ServerAdmin &) = delete;
    ServerAdmin &operator=(const ServerAdmin &) = delete;

    bool open(QString *error, Failure *failure, QString *lookupRefusal)
    {
        const QString connecting = QStringLiteral("正在连接到服务器...");
        ProgressNote note(connecting);
        QString why;
        if (!Tdm::openServerConnection(m_main, ServerMaintenanceDatabase, note,
                                       QStringLiteral("正在进行IP地址解析..."), connecting, &why,
                                       lookupRefusal))
            return fail(error, failure, Failure::Connection,
                        QStringLiteral("连接到远程服务器失败，请检查 %1 中 [Servercfg] 的服务器设置。")
                                .arg(QDir::toNativeSeparators(SysVar.iniFileName())) +
                            why);
        QSqlQuery q(main());
        // A run that waits longer than this on another one gives up.
        q.exec(QStringLiteral("SET lock_timeout = '60s'"));
        q.prepare(QStringLiteral("SELECT pg_advisory_lock(:k)"));
        q.bindValue(QStringLiteral(":k"), ServerSetsLockKey);
        if (!q.exec())
            return fail(error, failure, Failure::Database,
                        DbError::kind(q) == DbError::Kind::Busy
                            ? QStringLiteral("服务器上另有建立账套的任务正在进行，请稍后再试。")
                            : QStringLiteral("建立账套失败。") + DbError::text(q));
        return true;
    }

    QSqlDatabase main() const { return QSqlDatabase::database(m_main, false); }
    QSqlDatabase catalogue() const { return QSqlDatabase::database(m_catalogue, false); }
    ServerSetup::Server server() const { return ServerSetup::serverOf(main()); }
    QString where() const
    {
        const QSqlDatabase db = main();
        return db.hostName() + QLatin1Char(':') + QString::number(db.port() > 0 ? db.port() : 5432);
    }

    bool openCatalogue(QString *why)
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(main(), m_catalogue);
        db.setDatabaseName(ServerSetup::CatalogueName);
        if (db.open())
            return true;
        *why = DbError::text(db.lastError());
        return false;
    }

    // The server's databases whose names equal `name` when letter case is
    // ignored.
    bool databasesNamed(const QString &name, QStringList *names, QString *why) const
    {
        QSqlQuery q(main());
        q.prepare(QStringLiteral("SELECT datname FROM pg_database WHERE lower(datname) = lower(:n)"));
        q.bindValue(QStringLiteral(":n"), name);
        if (!q.exec()) {
            *why = DbError::text(q);
            return false;
        }
        names->clear();
        while (q.next())
            *names << q.value(0).toString();
        return true;
    }

    // Whether the database `name` is an account set of this program: it has
    // the operators' table the data module reads first.
    bool isAccountSet(const QString &name, bool *yes, QString *why) const
    {
        const QString conn =
            QStringLiteral("mvsale-admin-probe-") + QUuid::createUuid().toString(QUuid::Id128);
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(main(), conn);
            db.setDatabaseName(name);
            if (!db.open()) {
                *why = DbError::text(db.lastError());
            } else {
                QSqlQuery q(db);
                *yes = q.exec(QStringLiteral("SELECT UserCode FROM ZlUserInfo LIMIT 1"));
                ok = true;
            }
        }
        removeConnection(conn);
        return ok;
    }

private:
    QString m_main;
    QString m_catalogue;

    static void removeConnection(const QString &name)
    {
        if (!QSqlDatabase::contains(name))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

bool removeSetFiles(const QString &file)
{
    bool ok = QFile::remove(file);
    for (const QString &suffix : SideFileSuffixes)
        QFile::remove(file + suffix);
    return ok;
}

} // namespace

bool AccountSets::list(QList<Entry> *out, QString *error, Failure *failure, QString *lookupRefusal)
{
    out->clear();
    Catalogue catalogue;
    if (!catalogue.open(error, failure, lookupRefusal))
        return false;
    const bool hosted = catalogue.isServer() && catalogue.linkFlag() == 3;
    QSqlQuery q(catalogue.db());
    if (hosted) {
        q.prepare(QStringLiteral("SELECT a.DBName, a.DBData, a.DBNote FROM MultiDBTable a, ZlCustom b "
                                 "WHERE a.UID = b.iID AND b.UKEY = :ukey"));
        q.bindValue(QStringLiteral(":ukey"), catalogue.ukey());
    } else {
        q.prepare(QStringLiteral("SELECT DBName, DBData, DBNote FROM MultiDBTable"));
    }
    if (!q.exec())
        return fail(error, failure, Failure::Read,
                    QStringLiteral("读取账套管理文件失败。") + DbError::text(q));
    while (q.next())
        out->append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    if (hosted && out->isEmpty())
        return fail(error, failure, Failure::EmptyList, QStringLiteral("账套列表为空，请确认UKEY是否正确？"));
    return succeed(error, failure);
}

QString AccountSets::validateName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("请输入账套名称！");
    const QString lower = name.toLower();
    for (const char *reserved : {"mvsale", "mvsale.db", "mvsale.mdb"})
        if (lower == QLatin1String(reserved))
            return QStringLiteral("系统演示账套，不能建立，请重新输入。");
    const QString badChars = QStringLiteral("账套名称不能包含 \\ / : * ? \" < > | 等字符，也不能是“..”。");
    if (name.contains(QStringLiteral("..")))
        return badChars;
    for (const QChar c : name) {
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format || c.isNull())
            return badChars;
    }
    if (name.front().isSpace() || name.back().isSpace() || name.front() == QLatin1Char('.') ||
        name.back() == QLatin1Char('.'))
        return QStringLiteral("账套名称的开头和结尾不能是空格或“.”，请重新输入。");
    const QString catalogueStem = QFileInfo(Installation::CatalogueFileName).completeBaseName().toLower();
    if (lower == catalogueStem || lower == Installation::CatalogueFileName.toLower())
        return QStringLiteral("“%1”是系统保留的名称，不能建立，请重新输入。").arg(name);
    if (name.size() > MaxNameLength)
        return QStringLiteral("账套名称不能超过%1个字符，请重新输入。").arg(MaxNameLength);
    return QString();
}

QString AccountSets::fileName(const QString &name)
{
    return dataFolder() + name + QStringLiteral(".db");
}

bool AccountSets::fileExists(const QString &name)
{
    return QFileInfo(fileName(name)).isFile();
}

QString AccountSets::defaultPassword()
{
    return defaultPassword(SysVar.AppPath);
}

QString AccountSets::defaultPassword(const QString &appPath)
{
    if (appPath.isEmpty())
        return BuiltInDefaultPassword;
    const IniFile ini(appPath + QStringLiteral("SysSet.ini"));
    const QString value =
        ini.readString(QStringLiteral("SysSet"), QStringLiteral("DefaultDBPwd"), BuiltInDefaultPassword)
            .trimmed();
    return value.isEmpty() ? BuiltInDefaultPassword : value;
}

bool AccountSets::create(const QString &name, const QString &note, const QString &password, QString *error,
                         Failure *failure)
{
    if (refuseOnServer(error, failure))
        return false;
    if (const QString why = validateName(name); !why.isEmpty())
        return fail(error, failure, Failure::InvalidName, why);
    const QString exists = QStringLiteral("该账套文件已存在，请重新输入。");
    const QString target = fileName(name);
    if (QFileInfo::exists(target))
        return fail(error, failure, Failure::Exists, exists);

    Catalogue catalogue;
    if (!catalogue.open(error, failure))
        return false;
    QString listedAs, why;
    if (!listedName(catalogue.db(), name, &listedAs, &why))
        return fail(error, failure, Failure::Database, QStringLiteral("建立账套失败。") + why);
    if (!listedAs.isEmpty())
        return fail(error, failure, Failure::Exists,
                    QStringLiteral("账套列表中已有同名的账套，请重新输入。"));

    removeOrphanSideFiles(target);
    bool appeared = false;
    if (!copyTemplate(target, &why, &appeared)) {
        if (appeared)
            return fail(error, failure, Failure::Exists, exists);
        return fail(error, failure, Failure::File, QStringLiteral("建立账套失败。") + why);
    }

    QSqlDatabase db = catalogue.db();
    if (!Seed::registerAccountSet(db, name, note, password.isEmpty() ? defaultPassword() : password, &why)) {
        // A set the catalogue does not list could be neither chosen nor
        // deleted, and would block its name.
        removeSetFiles(target);
        return fail(error, failure, Failure::Database, QStringLiteral("建立账套失败。") + why);
    }
    return succeed(error, failure);
}

QString AccountSets::validateServerName(const QString &name)
{
    if (const QString why = validateName(name); !why.isEmpty())
        return why;
    for (const QString &reserved : {ServerSetup::CatalogueName, ServerMaintenanceDatabase,
                                    QStringLiteral("template0"), QStringLiteral("template1")})
        if (name.compare(reserved, Qt::CaseInsensitive) == 0)
            return QStringLiteral("“%1”是系统保留的名称，不能建立，请重新输入。").arg(name);
    if (name.toUtf8().size() > MaxServerNameBytes)
        return QStringLiteral(
                   "账套名称太长：服务器上的账套名称最多%1个字节（一个汉字占3个字节），请重新输入。")
            .arg(MaxServerNameBytes);
    return QString();
}

bool AccountSets::createOnServer(const QString &name, const QString &note, QString *error, Failure *failure,
                                 ServerCreation *done, QString *where, QString *lookupRefusal)
{
    if (lookupRefusal)
        lookupRefusal->clear();
    if (const QString why = validateServerName(name); !why.isEmpty())
        return fail(error, failure, Failure::InvalidName, why);
    ServerAdmin admin;
    if (!admin.open(error, failure, lookupRefusal))
        return false;
    if (where)
        *where = admin.where();
    const QString failed = QStringLiteral("建立账套失败。");
    QString why;

    QStringList catalogues;
    if (!admin.databasesNamed(ServerSetup::CatalogueName, &catalogues, &why))
        return fail(error, failure, Failure::Database, failed + why);
    if (!catalogues.contains(ServerSetup::CatalogueName) &&
        !ServerSetup::createCatalogue(admin.server(), QString(), &why))
        return fail(error, failure, Failure::Database, QStringLiteral("建立账套列表失败。") + why);
    if (!admin.openCatalogue(&why))
        return fail(error, failure, Failure::Connection, QStringLiteral("连接到账套列表失败：") + why);

    QString listedAs;
    if (!listedName(admin.catalogue(), name, &listedAs, &why))
        return fail(error, failure, Failure::Database, failed + why);
    if (!listedAs.isEmpty() && listedAs != name)
        return fail(error, failure, Failure::Exists,
                    QStringLiteral("账套列表中已有同名的账套，请重新输入。"));
    const bool listed = !listedAs.isEmpty();
    QStringList databases;
    if (!admin.databasesNamed(name, &databases, &why))
        return fail(error, failure, Failure::Database, failed + why);
    const bool there = databases.contains(name);
    // Database names differ by letter case on the server; set names do not.
    if (!there && !databases.isEmpty())
        return fail(error, failure, Failure::Exists,
                    QStringLiteral("服务器上已有名为“%1”的数据库，请重新输入。").arg(databases.constFirst()));
    if (listed && there)
        return fail(error, failure, Failure::Exists,
                    QStringLiteral("服务器上已有账套“%1”，账套列表中也已列出，没有改动。").arg(name));

    if (listed) {
        // Listed by an earlier run that could not finish the database.
        if (!ServerSetup::createAccountSet(admin.server(), name, &why))
            return fail(error, failure, Failure::Database, failed + why);
        if (done)
            *done = ServerCreation::DatabaseCreated;
        return succeed(error, failure);
    }
    if (there) {
        bool isSet = false;
        if (!admin.isAccountSet(name, &isSet, &why))
            return fail(error, failure, Failure::Database, failed + why);
        if (!isSet)
            return fail(
                error, failure, Failure::Exists,
                QStringLiteral("服务器上已有名为“%1”的数据库，但它不是本软件的账套，没有改动。").arg(name));
    } else if (!ServerSetup::createAccountSet(admin.server(), name, &why)) {
        return fail(error, failure, Failure::Database, failed + why);
    }
    QSqlDatabase catalogue = admin.catalogue();
    if (!Seed::registerAccountSet(catalogue, name, note, defaultPassword(), &why)) {
        // An unlisted set could not be chosen, and would block its name.
        if (!there)
            ServerSetup::dropDatabase(admin.server(), name, nullptr);
        return fail(error, failure, Failure::Database, failed + why);
    }
    if (done)
        *done = there ? ServerCreation::Listed : ServerCreation::Created;
    return succeed(error, failure);
}

bool AccountSets::checkPassword(const QString &name, const QString &password, QString *error,
                                Failure *failure, QString *lookupRefusal)
{
    Catalogue catalogue;
    if (!catalogue.open(error, failure, lookupRefusal))
        return false;
    return verifyOn(catalogue.db(), name, password, error, failure);
}

bool AccountSets::remove(const QString &name, const QString &password, QString *error, Failure *failure)
{
    if (refuseOnServer(error, failure))
        return false;
    // The name comes from the catalogue, which may have been edited by hand:
    // whatever it says, nothing outside data/ and neither the template nor the
    // catalogue is ever deleted.
    if (!validateName(name).isEmpty())
        return fail(error, failure, Failure::InvalidName,
                    QStringLiteral("“%1”不是账套文件的名称，删除失败。").arg(name));
    const QString file = fileName(name);
    if (!QFileInfo(file).isFile())
        return fail(error, failure, Failure::FileMissing,
                    QStringLiteral("当前选中的账套文件不存在，删除失败。"));

    Catalogue catalogue;
    if (!catalogue.open(error, failure))
        return false;
    Failure why = Failure::None;
    QString whyText;
    if (!verifyOn(catalogue.db(), name, password, &whyText, &why)) {
        if (why == Failure::WrongPassword)
            return fail(error, failure, why, QStringLiteral("您提供的账套密码不正确，不能删除。"));
        return fail(error, failure, why, QStringLiteral("删除账套发生错误:") + whyText);
    }
    if (isInUse(file))
        return fail(error, failure, Failure::InUse, QStringLiteral("该账套正在使用中，不能删除。"));

    // The file moves aside first, so that a catalogue that cannot be written
    // gets it back and the set stays whole.
    const QString aside = dataFolder() + QStringLiteral(".deleting-") +
                          QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".db");
    if (!QFile::rename(file, aside))
        return fail(error, failure, Failure::File, QStringLiteral("删除账套失败。"));
    QSqlQuery q(catalogue.db());
    q.prepare(QStringLiteral("DELETE FROM MultiDBTable WHERE DBName = :n"));
    q.bindValue(QStringLiteral(":n"), name);
    if (!q.exec()) {
        const QString why = DbError::text(q);
        QFile::rename(aside, file);
        return fail(error, failure, Failure::Database, QStringLiteral("删除账套发生错误:") + why);
    }
    QFile::remove(aside);
    for (const QString &suffix : SideFileSuffixes)
        QFile::remove(file + suffix);
    return succeed(error, failure);
}

bool AccountSets::changePassword(const QString &name, const QString &oldPwd, const QString &newPwd,
                                 QString *error, Failure *failure)
{
    if (refuseOnServer(error, failure))
        return false;
    if (!fileExists(name))
        return fail(error, failure, Failure::FileMissing, QStringLiteral("当前选中的账套文件不存在。"));
    Catalogue catalogue;
    if (!catalogue.open(error, failure))
        return false;
    Failure refused = Failure::None;
    QString why;
    if (!verifyOn(catalogue.db(), name, oldPwd, &why, &refused)) {
        if (refused == Failure::WrongPassword)
            return fail(error, failure, refused, QStringLiteral("输入的账套旧密码不正确，请重试。"));
        return fail(error, failure, refused, QStringLiteral("修改失败：") + why);
    }
    if (!writePassword(catalogue.db(), name, newPwd, &why))
        return fail(error, failure, Failure::Database, QStringLiteral("修改失败：") + why);
    return succeed(error, failure);
}

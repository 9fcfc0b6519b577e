/*
 * Creates and drops PostgreSQL databases for the catalogue and the account sets. Each operation
 * opens a short-lived connection of its own through `withConnection` under a unique name, runs one
 * callback on it, and removes it again. CREATE and DROP DATABASE run on the "postgres" database,
 * since a database cannot be created or dropped from a connection to itself. The two create
 * functions first make the empty database, then connect to it to build the schema and rows, and
 * drop it when any later step fails.
 */
#include "serversetup.h"

#include "dberror.h"
#include "schema.h"
#include "seed.h"
#include "sqldialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <functional>

namespace {

// Database names cannot be bound parameters, so they are quoted as identifiers with inner quotes
// doubled: a"b becomes "a""b".
QString quoteIdent(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

bool withConnection(const ServerSetup::Server &s, const QString &dbName, QString *error,
                    const std::function<bool(QSqlDatabase &)> &fn)
{
    // A fresh UUID keeps the connection name apart from every other registered connection,
    // including one still open elsewhere.
    const QString conn = QStringLiteral("mvsale-server-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(dbName);
        // A server that does not answer makes the open fail after 15 seconds instead of waiting
        // on.
        db.setConnectOptions(QStringLiteral("connect_timeout=15"));
        if (!db.open()) {
            if (error)
                *error = DbError::text(db.lastError());
        } else {
            ok = fn(db);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}

bool execOn(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = DbError::text(q);
    return false;
}

bool createDatabase(const ServerSetup::Server &s, const QString &name, QString *error)
{
    // Copying `template0` allows the UTF8 encoding to be given for the new database.
    return withConnection(s, QStringLiteral("postgres"), error, [&](QSqlDatabase &db) {
        return execOn(
            db, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(quoteIdent(name)),
            error);
    });
}

} // namespace

bool ServerSetup::databaseExists(const Server &s, const QString &name, bool *exists, QString *error)
{
    return withConnection(s, QStringLiteral("postgres"), error, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :n"));
        q.bindValue(QStringLiteral(":n"), name);
        if (!q.exec()) {
            if (error)
                *error = DbError::text(q);
            return false;
        }
        *exists = q.next();
        return true;
    });
}

bool ServerSetup::dropDatabase(const Server &s, const QString &name, QString *error)
{
    return withConnection(s, QStringLiteral("postgres"), error, [&](QSqlDatabase &db) {
        // IF EXISTS makes dropping a missing database succeed. WITH (FORCE) ends other sessions on
        // it instead of failing.
        return execOn(db, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoteIdent(name)),
                      error);
    });
}

bool ServerSetup::createAccountSet(const Server &s, const QString &name, QString *error)
{
    if (!createDatabase(s, name, error))
        return false;
    const bool ok = withConnection(s, name, error, [&](QSqlDatabase &db) {
        const auto dialect = SqlDialect::create(SqlDialect::Backend::PostgreSQL);
        return Schema::create(db, *dialect, Schema::accountSetTables(), error) &&
               Seed::seedAccountSet(db, error);
    });
    // The drop is given no error pointer, so `*error` keeps the message of the step that failed.
    if (!ok)
        dropDatabase(s, name, nullptr);
    return ok;
}

bool ServerSetup::createCatalogue(const Server &s, const QString &firstSetName, QString *error)
{
    if (!createDatabase(s, CatalogueName, error))
        return false;
    const bool ok = withConnection(s, CatalogueName, error, [&](QSqlDatabase &db) {
        const auto dialect = SqlDialect::create(SqlDialect::Backend::PostgreSQL);
        // An empty name leaves the catalogue with no entries; otherwise the first set is listed
        // with an empty password.
        return Schema::create(db, *dialect, Schema::catalogueTables(), error) &&
               (firstSetName.isEmpty() ||
                Seed::registerAccountSet(db, firstSetName, QStringLiteral("系统默认账套"), QString(), error));
    });
    if (!ok)
        dropDatabase(s, CatalogueName, nullptr);
    return ok;
}

// Only host, port, user and password are copied; the database name is left out so the caller can
// pick which database to open.
ServerSetup::Server ServerSetup::serverOf(const QSqlDatabase &db)
{
    Server s;
    s.host = db.hostName();
    s.port = db.port();
    s.user = db.userName();
    s.password = db.password();
    return s;
}

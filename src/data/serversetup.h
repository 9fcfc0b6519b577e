#pragma once

#include <QString>

class QSqlDatabase;

// Creating the catalogue and account sets on a PostgreSQL server (the
// network edition), the work of a server-side management tool.
namespace ServerSetup {

struct Server {
    QString host;
    int port = 5432;
    QString user = QStringLiteral("postgres");
    QString password;
};

inline const QString CatalogueName = QStringLiteral("MutilDB");

bool databaseExists(const Server &server, const QString &name, bool *exists, QString *error);
// CREATE DATABASE with the schema and seed rows; the database is dropped
// again when any step fails.
bool createAccountSet(const Server &server, const QString &name, QString *error);
// The catalogue database with its tables, listing the given account set
// (none when the name is empty); dropped again when any step fails.
bool createCatalogue(const Server &server, const QString &firstSetName, QString *error);
bool dropDatabase(const Server &server, const QString &name, QString *error);

// The server an open connection talks to, so that work done on connections of
// its own reaches the same server with the same login.
Server serverOf(const QSqlDatabase &db);

} // namespace ServerSetup

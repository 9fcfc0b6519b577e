#pragma once

#include "schema.h"

#include <QDateTime>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QSqlDatabase;

// What differs between the embedded edition (SQLite) and the network edition
// (PostgreSQL). Forms and reports build their SQL through it and never test
// the edition themselves.
class SqlDialect {
public:
    enum class Backend { SQLite, PostgreSQL };

    virtual ~SqlDialect() = default;

    static std::unique_ptr<SqlDialect> create(Backend backend);
    // The dialect of an open connection, by its driver.
    static std::unique_ptr<SqlDialect> forDatabase(const QSqlDatabase &db);

    virtual Backend backend() const = 0;
    virtual QString driverName() const = 0;

    // DDL from the schema description.
    virtual QString columnSql(const ColumnDef &column) const = 0;
    QString createTableSql(const TableDef &table) const;
    QString createIndexSql(const TableDef &table, const IndexDef &index) const;
    // A query listing the names of the account set's indexes.
    virtual QString indexNamesSql() const = 0;

    // Statements that, run inside a write transaction, make every other
    // workstation's transaction that runs them with the same name wait until
    // this one ends (commit or rollback): drawing the next code of a table
    // and storing it then happen as one step. On the server an advisory lock
    // of this account set, waited for at most 30 seconds (then "busy", as a
    // SQLite file's busy time-out); SQLite needs nothing, since its write
    // transactions begin IMMEDIATE and hold the whole file.
    virtual QStringList serialiseSql(const QString &name) const = 0;

    // "TRUE" / "FALSE" in a fixed filter.
    QString boolLiteral(bool value) const { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
    // "<sql> FOR UPDATE" where the server locks rows read in a transaction;
    // SQLite needs nothing: a write transaction holds the whole file.
    QString forUpdate(const QString &sql) const
    {
        return backend() == Backend::PostgreSQL ? sql + QStringLiteral(" FOR UPDATE") : sql;
    }
    // "<sql> LIMIT n"; the statement must not end in a semicolon.
    QString limit(const QString &sql, int rows) const;
    // A case-insensitive "contains" test of a column against a bound
    // parameter (the parameter gets containsPattern()).
    virtual QString containsTest(const QString &column, const QString &param) const = 0;
    static QString containsPattern(const QString &value);
    // Whether one of the columns contains the keyword, each compared as
    // containsTest() compares; the keyword's values are bound to parameters
    // named from the prefix (added to *params).
    virtual QString containsAnyTest(const QStringList &columns, const QString &keyword,
                                    const QString &paramPrefix, QVariantMap *params) const = 0;
    // Whether a column of words separated by single blanks holds the word
    // bound to the parameter, compared as "=" compares (letter case counts).
    virtual QString wordTest(const QString &column, const QString &param) const = 0;
    // The month ("yyyy-mm") and the year ("yyyy") of a date column as text,
    // for grouping by period.
    virtual QString monthKey(const QString &column) const = 0;
    virtual QString yearKey(const QString &column) const = 0;
    // LIKE pattern for values that start with the text.
    static QString prefixPattern(const QString &value);
    static QString escapeLike(const QString &value);

    // Date and time values for bound parameters: "yyyy-MM-dd HH:mm:ss" text on
    // both backends. A day searched covers 00:00:00 to 23:59:59.
    static QVariant dateTimeParam(const QDateTime &value);
    static QVariant dateParam(const QDate &value);
    static QVariant dayStartParam(const QDate &day);
    static QVariant dayEndParam(const QDate &day);
    // Reads a date-time the driver returns (text on SQLite, QDateTime on PostgreSQL).
    static QDateTime toDateTime(const QVariant &value);

    virtual bool isUniqueViolation(const QSqlError &error) const = 0;
};

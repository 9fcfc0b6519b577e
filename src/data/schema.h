#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;
class SqlDialect;

// The one description of every table; the DDL of both backends is generated
// from it.
enum class ColType {
    Text,       // Unicode text of at most `width` characters
    Code,       // single-byte code text of at most `width` characters
    Money,      // fixed point, four decimals
    Integer,    // 32-bit
    AutoNumber, // assigned on insert, the table's key
    DateTime,
    YesNo,
};

struct ColumnDef {
    QString name;
    ColType type;
    int width = 0;      // for Text and Code
    bool exact = false; // compared byte by byte (codes and keys)
};

struct IndexDef {
    QStringList columns;
    bool unique = false;
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    QList<IndexDef> indexes;

    const ColumnDef *column(const QString &name) const;
};

namespace Schema {

// Tables of an account set.
const QList<TableDef> &accountSetTables();
// Tables of the account-set catalogue.
const QList<TableDef> &catalogueTables();

const TableDef *findTable(const QString &name);
// True when both names belong to the program's own schema (so they may be
// written into SQL text).
bool isKnownColumn(const QString &table, const QString &column);

// Creates the tables and indexes in one transaction. False with the
// database's error text when any statement fails (nothing is left behind).
bool create(QSqlDatabase &db, const SqlDialect &dialect, const QList<TableDef> &tables, QString *error);

} // namespace Schema

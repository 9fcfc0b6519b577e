#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include <cstdio>

// The same SQL read by the database library alone, beside which the
// benchmarks state the program's figures: the sqlite3 C library on the
// connection's own handle, or libpq on a connection of its own to the same
// PostgreSQL database. Every value of every row is fetched as the library
// hands it over.
namespace RawRead {

// Rows read; -1 with *error when the library refused the text. `values` are
// the text's named placeholders (":name") with their values.
int readAll(const QSqlDatabase &db, const QString &sql, const QVariantMap &values, QString *error);

// As readAll, and adds the values of the result columns `sumColumns` up as
// whole ten-thousandths (each value rounded, as the program turns an amount
// into Money) into *sums, one per column: a report's footer totals taken
// from the rows it read.
int readAllSummed(const QSqlDatabase &db, const QString &sql, const QVariantMap &values,
                  const QList<int> &sumColumns, QList<qint64> *sums, QString *error);

// Rows up to the first `rows` of the text, as a list shows its first screen
// (libpq: a cursor; sqlite3: stepping that far).
int readFirst(const QSqlDatabase &db, const QString &sql, const QVariantMap &values, int rows,
              QString *error);

// One line "ratio <measure> <project ms> <raw ms> <ratio> goal <goal>".
inline void printRatio(const char *measure, double projectMs, double rawMs, double goal)
{
    std::printf("ratio %s %.2f %.2f %.2f goal %.2f\n", measure, projectMs, rawMs,
                rawMs > 0 ? projectMs / rawMs : 0.0, goal);
    std::fflush(stdout);
}

} // namespace RawRead

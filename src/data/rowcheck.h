#pragma once

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// Whether the row a write is about to act on is still the one the operator
// saw. Another workstation may have changed it since the screen read it; a
// date of last change alone would not tell, since two saves can fall in the
// same second. So the row is read again inside the write's transaction
// (locked on the server; SQLite's write transaction already holds the file)
// and compared with the screen's record column by column.
namespace RowCheck {

enum class Result {
    Same,    // stored as seen: the write may go ahead
    Changed, // another workstation changed it
    Missing, // another workstation deleted it (or changed its key)
    Failed,  // the database refused; *error holds the text for the operator
};

// Reads the row of `table` whose `keyColumn` equals `key` and compares it
// with `seen`, over the columns both have (names without regard to case).
// Runs inside a Transaction on `db`. Table and column must be names of the
// program's own schema. `stored` receives the row as read when there is one.
// A seen record without the key column cannot be checked and fails.
Result check(const QSqlDatabase &db, const QString &table, const QString &keyColumn, const QVariant &key,
             const QSqlRecord &seen, QString *error, QSqlRecord *stored = nullptr);

// Reads that row (locked on the server when inside a transaction). *found is
// false when no row has the key. False with *error when the database refuses.
bool read(const QSqlDatabase &db, const QString &table, const QString &keyColumn, const QVariant &key,
          QSqlRecord *row, bool *found, QString *error);

// Whether two values read from one column hold the same stored value,
// whichever driver read them: text without blanks around it, NULL the same
// as empty, numbers as exact decimals, Booleans as true/false, date-times as
// moments. The column's type comes from the schema when it knows the column,
// else from the values.
bool sameValue(const QString &table, const QString &column, const QVariant &a, const QVariant &b);

// True when every column both records have holds the same value.
bool sameRow(const QString &table, const QSqlRecord &seen, const QSqlRecord &stored);

} // namespace RowCheck

#pragma once

#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DataSet;

// The three master records that delivery notes refer to.
enum class MasterKind { Goods, Customer, Employee };

// Where a kind of master record is kept.
struct MasterTable {
    QString table;      // ZlSpInfo, ZlCustom, ZlEmployee
    QString codeColumn; // SpCode, CusCode, EmpCode
    QString nameColumn; // SpName, CusName, EmpName
    QString prefix;     // S, K, E
};
const MasterTable &masterTable(MasterKind kind);

// The writes of the master-data dialogs and lists. Every value travels as a
// bound parameter; column names come from the dialogs' own lists and are
// checked against the schema. On failure a function returns false (or
// WriteResult::Failed) with a text for the operator in *error and leaves the
// database as it was.
namespace MasterStore {

// How a write that acts on a row the operator saw ended. Such a write first
// reads the row again in its transaction and goes ahead only when it is
// still as seen: another workstation may have changed or deleted it since.
enum class WriteResult {
    Written,
    Stale,  // the row is no longer as seen; nothing written
    InUse,  // a delivery note now uses the record (delete only); nothing written
    Failed, // *error holds the reason; nothing written
};

// The row a list's data set is on, as read: what a write later compares the
// stored row with. Empty when the set has no current row.
QSqlRecord seenRow(DataSet *dataSet);

// What the operator reads when the row was changed or deleted elsewhere.
QString staleText(MasterKind kind);

// True when a row holds this code in any letter case ("s00050" finds
// "S00050"): codes are unique whatever their case. With `ownCode` given and
// `code` not exactly it, the row holding exactly `ownCode` (the record whose
// code is being changed) does not count, so that a record may change the
// case of its own code.
bool codeExists(MasterKind kind, const QString &code, bool *found, QString *error,
                const QString &ownCode = QString());

// Inserts a row from column values. With autoCode the code is drawn here, at
// the moment of storing, and drawn again when another workstation stored it
// first; otherwise values must hold the code. *code receives the code stored.
bool insertRecord(MasterKind kind, const QVariantMap &values, bool autoCode, QString *code, QString *error);

// Writes the columns of the row with this code when it is still `seen`.
// On success `stored` (when given) receives the row as now stored, read in
// the same transaction: the next save from the same screen compares with it.
WriteResult updateRecord(MasterKind kind, const QString &code, const QSqlRecord &seen,
                         const QVariantMap &values, QSqlRecord *stored, QString *error);

// Gives the record, when it is still `seen`, a new code. Goods and customers
// carry the change into the delivery notes (lines' SpCode, notes' UnitCode)
// in the same transaction; notes name employees, so an employee's change
// touches only its own row.
WriteResult changeCode(MasterKind kind, const QString &oldCode, const QString &newCode,
                       const QSqlRecord &seen, QString *error);

// Whether a delivery note uses the record: goods on a line by code,
// customers on a note by code, employees as a note's handler by name.
bool isUsedByNotes(MasterKind kind, const QString &key, bool *used, QString *error);

// Deletes the row when it is still `seen` and no delivery note uses it
// (looked at again in the same transaction).
WriteResult deleteRecord(MasterKind kind, const QString &code, const QSqlRecord &seen, QString *error);

// Writes the quick code of the rows with these codes from their names, in
// one transaction with one prepared statement. *count receives the number of
// rows written. It writes only what follows from the stored names, not what
// the list showed, so it does not compare rows with the list.
bool regenerateQuickCodes(MasterKind kind, const QStringList &codes, int *count, QString *error);

// Reopens a shared data set (when open) and puts it on the row with this
// code, so that a list bound to it shows a save at once.
void showSavedRow(DataSet *dataSet, const QString &codeColumn, const QString &code);

} // namespace MasterStore

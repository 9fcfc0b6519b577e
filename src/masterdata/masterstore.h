#pragma once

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
// checked against the schema. Each function returns false with the
// database's error text in *error and leaves the database as it was.
namespace MasterStore {

// True when a row holds exactly this code.
bool codeExists(MasterKind kind, const QString &code, bool *found, QString *error);

// Inserts a row from column values. With autoCode the code is drawn here, at
// the moment of storing, and drawn again when another workstation stored it
// first; otherwise values must hold the code. *code receives the code stored.
bool insertRecord(MasterKind kind, const QVariantMap &values, bool autoCode, QString *code, QString *error);

// Writes the columns of the row with this code.
bool updateRecord(MasterKind kind, const QString &code, const QVariantMap &values, QString *error);

// Gives a record a new code. Goods and customers carry the change into the
// delivery notes (lines' SpCode, notes' UnitCode) in the same transaction;
// notes name employees, so an employee's change touches only its own row.
bool changeCode(MasterKind kind, const QString &oldCode, const QString &newCode, QString *error);

// Whether a delivery note uses the record: goods on a line by code,
// customers on a note by code, employees as a note's handler by name.
bool isUsedByNotes(MasterKind kind, const QString &key, bool *used, QString *error);

bool deleteRecord(MasterKind kind, const QString &code, QString *error);

// Writes the quick code of the rows with these codes from their names, in
// one transaction with one prepared statement. *count receives the number of
// rows written.
bool regenerateQuickCodes(MasterKind kind, const QStringList &codes, int *count, QString *error);

// Reopens a shared data set (when open) and puts it on the row with this
// code, so that a list bound to it shows a save at once.
void showSavedRow(DataSet *dataSet, const QString &codeColumn, const QString &code);

} // namespace MasterStore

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
    // Added by Schema::upgrade to account sets made before it existed: a set
    // without it is still a set of this program.
    bool addedLater = false;
};

struct IndexDef {
    QStringList columns;
    bool unique = false;
    // Unique whatever the letter case (one column): the index holds the
    // column's text folded to lower case, so that "S00050" and "s00050"
    // cannot both be stored. The codes keep the case they were typed with.
    bool ignoreCase = false;
    // A partial index holds only the rows meeting this condition (SQL both
    // editions read alike); a query uses it when its own WHERE carries the
    // same terms, written the same way. Such an index is named by `name`.
    QString where;
    QString name;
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

// The channel on which the network edition's server announces, at commit,
// every transaction that wrote note headers (SXCH); create and upgrade lay
// down the trigger that sends it. The embedded edition has none.
inline const QString NotesChannel = QStringLiteral("mvsale_notes");
// The notes still owed: confirmed and not paid in full. Queries over open
// notes write this text as it stands, so that they read the partial index
// that holds exactly these notes.
inline const QString OpenNotesCondition = QStringLiteral("IsSH = TRUE AND YsMoney <> GetedMoney");
// Tables of the account-set catalogue.
const QList<TableDef> &catalogueTables();

const TableDef *findTable(const QString &name);
// True when both names belong to the program's own schema (so they may be
// written into SQL text).
bool isKnownColumn(const QString &table, const QString &column);

// True when the column holds codes that are unique whatever their letter
// case (goods, customer and employee codes, note numbers): comparisons with
// such a code fold the case.
bool ignoresCase(const QString &table, const QString &column);

// The index's name in the database ("ux_ZlSpInfo_SpCode"; "..._nocase" for
// the one that ignores letter case; "ix_SXCH_<name>" for a partial index).
QString indexName(const TableDef &table, const IndexDef &index);

// Creates the tables and indexes in one transaction. False with the
// database's error text when any statement fails (nothing is left behind).
bool create(QSqlDatabase &db, const SqlDialect &dialect, const QList<TableDef> &tables, QString *error);

// Brings an account set made by an earlier version up to this schema: the
// columns it lacks (ColumnDef::addedLater) are added, IMCodeAll is filled
// where it is empty (when the function is registered), the indexes it lacks
// are created, in one transaction that other workstations
// starting at the same moment wait for. An index that cannot be created does
// not stop the program: codes that are unique whatever their case but whose
// stored values have twins differing only in letter case ("S00050" and
// "s00050") leave that index out, and *problems receives, for each such
// column, a text for the operator (Chinese) naming the twins and what to do;
// any other refusal is reported there the same way. False with *error only
// when the account set cannot be read or written at all.
bool upgrade(QSqlDatabase &db, const SqlDialect &dialect, QStringList *problems, QString *error);

// IMCodeAll of goods, customers and employees: every quick code of the name
// (the stored IMCode among them), separated by blanks, so that a search by
// quick code also finds the other readings of polyphonic characters.
inline const QString QuickCodesColumn = QStringLiteral("IMCodeAll");

// What IMCodeAll holds for a row with this name and stored IMCode. The
// quick-code tables live above this library, which registers the function
// (QuickCodes::registerWithSchema) before connecting; until then upgrade
// adds the column but leaves it empty.
using QuickCodesFunction = QString (*)(const QString &name, const QString &storedCode);
void setQuickCodesFunction(QuickCodesFunction function);
QuickCodesFunction quickCodesFunction();

// The stored values of table.column that have a twin differing only in
// letter case, in groups of twins ordered by their folded text.
bool caseTwins(QSqlDatabase &db, const QString &table, const QString &column, QList<QStringList> *groups,
               QString *error);

} // namespace Schema

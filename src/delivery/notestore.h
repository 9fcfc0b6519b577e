#pragma once

#include "money.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class QSqlRecord;
class Tdm;

// One line of a delivery note (a row of SXCH_2).
struct NoteLine {
    int sh = 0; // the line number shown in the first grid column
    QString spCode;
    QString spName;
    QString spKg;
    QString spDw;
    Money qty;
    Money price;
    Money amount;
    QString note;
};

// The header of a delivery note (a row of SXCH).
struct NoteHeader {
    QString billCode;
    QDate dDate;
    QString sxMan;
    QString unitCode;
    QString theUnit;
    QString dBillCode;
    Money billQty;
    Money billMoney;
    Money yhMoney;
    Money ysMoney;
    Money getedMoney;
    QString sxNote;
    QString operMan;
    QString moneyType;
    QString shType;
    QString fpCode;

    // The contact and logistics columns are written only when their panel is
    // in use; otherwise a save leaves them as stored.
    bool useContact = false;
    QString unitAddr;
    QString unitPhone;
    QString unitMan;
    bool useLogistics = false;
    QString wlUnit;
    QString wlMan;
    QString wlPhone;
    QString wlBillCode;
    Money wlMoney;

    // As read back; a save derives IsOver and IsFp itself.
    bool isOver = false;
    bool isSH = false;
    QString shMan;
    bool isFp = false;
    bool isPrint = false;
    QDateTime inputDate;
    QDateTime lastDate;
};

struct Note {
    NoteHeader header;
    QList<NoteLine> lines; // in SH order
};

// The storage of delivery notes, without widgets: reading a note, writing a
// new one and rewriting an edited one, each write in one transaction on the
// data module's connection. Every value goes in as a bound parameter.
namespace NoteStore {

// Quantity × price as the entry window computes it: in floating point,
// rounded half away from zero to the decimals of the price pattern.
Money lineAmount(const Money &qty, const Money &price, const QString &pricePattern);

// Settled: the amount due does not exceed the amount received.
inline bool isOver(const Money &due, const Money &received)
{
    return due <= received;
}

// Reads the note `code`. False with *error empty when there is no such note,
// with *error set when the database fails.
bool load(Tdm &data, const QString &code, Note *note, QString *error);
bool loadHeader(Tdm &data, const QString &code, NoteHeader *header, QString *error);
bool loadLines(Tdm &data, const QString &code, QList<NoteLine> *lines, QString *error);
// The header held by a row of SXCH (a row of the register's note list).
NoteHeader headerFromRecord(const QSqlRecord &record);

// Stores a new note under a freshly drawn number (a number another
// workstation stored first is drawn again). `note.header.billCode` is not
// used; *code receives the number stored and *stored (when given) the header
// as stored, read back before the commit. InputDate and LastDate are `now`;
// IsSH and IsPrint are false. `draw` replaces the number generator (tests).
using CodeDraw = std::function<QString(QString *error)>;
bool insertNote(Tdm &data, const Note &note, const QDateTime &now, QString *code, QString *error,
                const CodeDraw &draw = {}, NoteHeader *stored = nullptr);

// The writes below act on a note the operator saw: `seen` is its header as
// read from the database (a register row or an entry window's load). Each
// runs in one transaction that first reads the stored header under a write
// lock; when that is no longer `seen` (another workstation saved, confirmed,
// settled or deleted it meanwhile), nothing is written and the result is
// Changed. The rules on notes are checked against the stored header.
enum class WriteResult { Done, Changed, Failed };
// What the operator reads on Changed.
QString changedElsewhereText();
// Every stored column of the headers is the same (the panel flags, which
// are not stored, do not count).
bool sameStoredHeader(const NoteHeader &a, const NoteHeader &b);

// Rewrites the note: the header (InputDate, IsSH and SHMan kept) and exactly
// the given lines; stored lines whose number is no longer among them are
// deleted. A confirmed note is refused. *stored (when given) receives the
// header as now stored.
WriteResult updateNote(Tdm &data, const NoteHeader &seen, const Note &note, const QDateTime &now,
                       QString *error, NoteHeader *stored = nullptr);

// Confirms the note by `operatorName` (IsSH, SHMan), or withdraws the
// confirmation. *stored as above.
WriteResult setConfirmed(Tdm &data, const NoteHeader &seen, bool confirmed, const QString &operatorName,
                         QString *error, NoteHeader *stored = nullptr);

// Deletes the note and its lines; a confirmed note is refused.
WriteResult deleteNote(Tdm &data, const NoteHeader &seen, QString *error);

// Settles a confirmed, open note: the amount received becomes the stored
// amount due and IsOver is set.
WriteResult settleNote(Tdm &data, const NoteHeader &seen, QString *error, NoteHeader *stored = nullptr);

// Stores many notes at once, a few statements for many of them: notes that
// already carry their number and the state their later steps left them in
// (IsSH and SHMan, GetedMoney, InputDate and LastDate as their headers say),
// such as the notes of a demonstration account set. The columns written are
// insertNote's, IsOver and IsFp derived the same way. Inside the caller's
// transaction, which is to be rolled back when add() or finish() fails; a
// number already stored fails.
class Batch {
public:
    explicit Batch(Tdm &data);
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // Queues the note; statements are written as they fill.
    bool add(const Note &note, QString *error);
    // Writes what is still queued.
    bool finish(QString *error);

private:
    class Rows;
    Tdm &m_data;
    // Headers by the columns they set (the panels in use, the confirmation).
    QMap<QString, Rows *> m_headers;
    Rows *m_lines;
    QHash<qint64, QVariant> m_moneyTexts;
};

// Settles every confirmed, open note of `seen` (the others are skipped) in
// one transaction. When any of them changed meanwhile, none is settled and
// the result is Changed. When the database refuses a note, the notes before
// it stay settled and the result is Failed. *settled receives the headers
// as stored of the notes settled. `progress` (when set) hears how many of
// `seen` have been gone through.
WriteResult settleNotes(Tdm &data, const QList<NoteHeader> &seen, QList<NoteHeader> *settled, QString *error,
                        const std::function<void(int done, int total)> &progress = {});

} // namespace NoteStore

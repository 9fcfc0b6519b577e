#pragma once

#include <QList>
#include <QString>

// The account sets of the program folder and their catalogue: in the
// single-user edition data/MultiDB.db beside the sets data/<name>.db, in the
// network edition the database MutilDB on the server of section Servercfg
// (the program lists them; the administrator creates them with
// createOnServer, the server-side tool's part).
//
// Every function opens a private connection of its own for the length of the
// call and never touches the data module's connection. Error texts are the
// complete Chinese messages the operator sees; `failure` tells which of them
// it is, so a dialog can pick its caption. Nothing is shown here.
//
// The functions that reach the server take `lookupRefusal`: in WAN link mode
// a refusal of the address lookup service (Tdm::openServerConnection), which
// the operator reads first, in a box of its own captioned "错误提示", before
// the connection failure that follows it. Empty otherwise.
namespace AccountSets {

struct Entry {
    QString name;    // DBName, shown as 账套名称
    QString created; // DBData, "yyyy-MM-dd HH:mm:ss", shown as 建立时间
    QString note;    // DBNote, shown as 账套说明
};

enum class Failure {
    None,
    Connection,     // the catalogue cannot be reached (the program cannot go on)
    Read,           // the catalogue was reached but could not be read
    EmptyList,      // hosted server: no set for this UKEY
    InvalidName,    // refused by validateName
    Exists,         // a file or a catalogue row of that name is there already
    NetworkEdition, // the operation belongs to the server-side tools
    FileMissing,    // the set's file is not in data/
    WrongPassword,  // the password does not match the catalogue
    InUse,          // the set is open (here or in another program)
    File,           // copying, moving or deleting a file failed
    Database,       // a statement on the catalogue failed
};

// The sets of the catalogue in its order. Single-user edition: MultiDB.db
// missing or not openable → Failure::Connection; network edition: the
// server cannot be reached → Failure::Connection; with link mode 3 an empty
// list for the UKEY → Failure::EmptyList. A failed read → Failure::Read.
bool list(QList<Entry> *out, QString *error, Failure *failure = nullptr, QString *lookupRefusal = nullptr);

// Empty when the (already trimmed) name may name a new set, else the reason.
QString validateName(const QString &name);

// The account-set file of a name: <SysVar.AppPath>data/<name>.db.
QString fileName(const QString &name);
bool fileExists(const QString &name);

// The password a set receives when none is given (SysSet.ini [SysSet]
// DefaultDBPwd, "88888888" when the key is missing or blank).
QString defaultPassword();
QString defaultPassword(const QString &appPath);

// Single-user edition: a new set named `name` as a copy of the template
// data/mvSale.db written through SQLite, and its catalogue row (creation time
// from the clock, the password's hash — of defaultPassword() when
// `password` is empty —, the note). Nothing is written when the name is
// refused or a file or catalogue row of that name exists; when the
// catalogue row cannot be written the new file is removed again.
bool create(const QString &name, const QString &note, const QString &password, QString *error,
            Failure *failure = nullptr);

// Empty when the (already trimmed) name may name a new set on the server,
// else the reason: the rules of validateName, and neither the catalogue nor
// one of the server's own databases, and short enough for a database name.
QString validateServerName(const QString &name);

// What createOnServer did.
enum class ServerCreation {
    Created,         // a new database and its catalogue row
    Listed,          // a set of this program that was on the server unlisted is now listed
    DatabaseCreated, // the catalogue listed the set but its database was missing; it is made
};

// Network edition, the administrator's part: the set `name` on the server of
// section Servercfg, reached as the data module reaches it — a database with
// the schema and seed rows — and its row in the catalogue MutilDB (made first
// when the server has none), with the default password and the note, as
// create writes it. Safe to repeat: a set that is listed and whose database
// is there is refused with Failure::Exists and left as it is, and so is a
// database of that name that is not an account set; a set made but not
// listed is listed, a listed set without its database gets one. `where`
// receives the server as "host:port".
bool createOnServer(const QString &name, const QString &note, QString *error, Failure *failure = nullptr,
                    ServerCreation *done = nullptr, QString *where = nullptr,
                    QString *lookupRefusal = nullptr);

// Single-user edition: deletes the set's file and its catalogue row after
// checking the password against the catalogue. Refused for the set the data
// module is connected to and for a set another program holds open.
bool remove(const QString &name, const QString &password, QString *error, Failure *failure = nullptr);

// Single-user edition: replaces the set's password after checking the old
// one. A catalogue that still holds a password as plain text accepts it and
// keeps its hash from then on.
bool changePassword(const QString &name, const QString &oldPwd, const QString &newPwd, QString *error,
                    Failure *failure = nullptr);

// True when `password` opens the set (the stored hash, or an old plain-text
// password, which is then rewritten as a hash).
bool checkPassword(const QString &name, const QString &password, QString *error, Failure *failure = nullptr,
                   QString *lookupRefusal = nullptr);

} // namespace AccountSets

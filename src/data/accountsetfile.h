#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class Tdm;

// The account-set file of the single-user edition as a whole: checking that a
// file is a sound account set of this program, a consistent backup of the open
// set, restoring it from a backup and compacting it.
//
// Every copy goes through SQLite itself (the backup API, VACUUM INTO), never
// as a raw copy of a file in use, and a file is replaced only by writing the
// new content through the set's own connection: the set's write-ahead log then
// holds the new content, never a stale one. Each function leaves the data
// module's connection open, whatever happened. Error texts are complete
// Chinese sentences for the operator.
namespace AccountSetFile {

// True when the file is an SQLite database that passes its integrity check
// and holds every table of the account-set schema with its columns. The file
// is opened read-only through a private connection. Otherwise false with the
// reason: missing, empty, not an SQLite file, truncated or damaged, or not an
// account set of this program.
bool check(const QString &file, QString *error);

// The set the data module is connected to: check() of its file, or, on the
// server, the tables and columns of its database.
bool checkOpen(Tdm &data, QString *error);

// Writes a consistent copy of the open single-user set to `target` (read
// through a connection of its own, so only committed data is copied). The
// copy is written under a temporary name beside the target, checked, and only
// then given the target's name; an existing file is never overwritten, and a
// failure (a full disk, a folder that cannot be written) leaves nothing under
// the target's name.
bool backup(Tdm &data, const QString &target, QString *error);
bool backup(const QString &target, QString *error); // of `dm`

enum class RestoreStep {
    NotOpen,    // no single-user set is open
    Source,     // the chosen file is refused (not a sound account set)
    SafetyCopy, // the current set could not be saved first
    Replace,    // writing the new content failed; the set is as it was
};

// Replaces the content of the open single-user set with that of `source`,
// which must pass check(). The current content is first saved to
// Backup/恢复前 <set> yyyy-MM-dd HH_mm_ss.db (its name in *safetyCopy); the
// replacement is one SQLite transaction on the set's connection, so a failure
// leaves the set as it was.
bool restore(Tdm &data, const QString &source, QString *error, RestoreStep *failedAt = nullptr,
             QString *safetyCopy = nullptr);
bool restore(const QString &source, QString *error, RestoreStep *failedAt = nullptr,
             QString *safetyCopy = nullptr); // of `dm`

// Compacts an account-set file: VACUUM INTO a copy beside it, check() of the
// copy, and only then the copy's content written into the file (through the
// data module's connection when it is the open set). Any failure leaves the
// file as it was.
bool compact(Tdm &data, const QString &file, QString *error);

// The safety copy a restore writes for a set.
QString safetyCopyName(const QString &setName, const QDateTime &when);

// Automatic backups: "<set> yyyy-MM-dd HH_mm_ss.db" in the backup folder, so
// each set's copies can be told apart. Copies named by the time alone, as
// earlier versions wrote them when the default set was the only one, count as
// the default set's.
QString automaticCopyName(const QString &setName, const QDateTime &when);
// The set's automatic copies in the folder (file names), newest first.
QStringList automaticCopies(const QString &folder, const QString &setName);
// Removes all but the newest `keep` automatic copies of the set; nothing when
// keep is below 1. Other files, and other sets' copies, are never touched.
// False with the first failure when a copy cannot be removed.
bool pruneAutomaticCopies(const QString &folder, const QString &setName, int keep, QString *error = nullptr);

} // namespace AccountSetFile

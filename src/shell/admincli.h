#pragma once

#include <QString>

// The command-line jobs that look after account sets without a window:
// creating one, a backup, a restore and a check. Each returns the program's
// exit code (ReportCli::ExitCode: 0 done, 1 refused by the data or the files,
// 2 a wrong command line) and tells the operator why on standard error.
// `accountSet` empty means the default set.
namespace AdminCli {

// mvsale --create-account-set NAME [--note TEXT]: a new single-user set as a
// copy of the template, listed in the catalogue with the default password.
int createAccountSet(const QString &appPath, const QString &name, const QString &note);

// mvsale --backup FILE: a checked copy of the set; an existing file is never
// replaced.
int backup(const QString &appPath, const QString &accountSet, const QString &file);

// mvsale --restore FILE: the set's content replaced by that of FILE, which
// must be a sound account set of this program; the content before is kept in
// Backup/.
int restore(const QString &appPath, const QString &accountSet, const QString &file);

// mvsale --check: exit 0 only when the set passes the integrity check and has
// every table and column of the program's schema.
int check(const QString &appPath, const QString &accountSet);

} // namespace AdminCli

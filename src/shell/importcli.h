#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// mvsale --import goods|customers|employees FILE [--sheet N] [--category C]:
// the import dialog's import without a window, for automation. The sheet's
// first row must hold the import template's titles: they say which column
// feeds which column of the table, and every column the dialog insists on
// must be there; the fixed values are the dialog's presets. The same checks,
// messages and single transaction as the dialog: a file or row that refuses
// the import leaves the table as it was. Returns the program's exit code
// (ReportCli::ExitCode) and prints the count imported on standard output or
// the reason on standard error.
namespace ImportCli {

struct ImportJob {
    QString appPath;
    QString accountSet;
    QString kind;                    // goods, customers or employees
    QStringList files;               // the file named on the command line (exactly one)
    std::optional<QString> sheet;    // the sheet's number, from 1; the first when left out
    std::optional<QString> category; // goods: the category's name or number (MainID)
};
int runImport(const ImportJob &job);

} // namespace ImportCli

#pragma once

#include <QString>

#include <functional>

// The program folder and a fresh installation in it.
namespace Installation {

// The program folder: the --home option, else MVSALE_HOME, else the folder of
// the executable (in the packaged build, MVSALE_PACKAGED: $XDG_DATA_HOME/mvsale,
// by default ~/.local/share/mvsale); absolute, ending in "/".
QString resolveHome(const QString &homeOption);

// True when the folder holds a data/ folder.
bool isInstalled(const QString &appPath);

// Lays down a fresh installation as an installer would: data/mvSale.db (the
// template), data/默认账套.db (a copy of it), data/MultiDB.db (the
// catalogue), and the folders Backup, GridDB, Reports, Excel and Help. The
// data folder is built aside and moved into place only when complete.
bool install(const QString &appPath, QString *error);

// Further files of a fresh installation laid down by other parts of the
// program (print templates, spreadsheet templates); each step receives the
// program folder and may refuse with an error text.
using InstallStep = std::function<bool(const QString &appPath, QString *error)>;
void addInstallStep(const InstallStep &step);
void clearInstallSteps();

// The run state before the data module connects: display formats, the
// program folder (installed first when it is new and installWhenMissing
// is set; an installed one gets the install steps' files it lacks, such as
// templates shipped after it was installed), the edition switches and the
// account set (the default one; where the switches offer a choice, start-up
// asks the account-set chooser next). False with the reason.
bool prepareRunState(const QString &appPath, bool installWhenMissing, QString *error);

// A new, seeded account-set file (fails when the file exists).
bool createAccountSetFile(const QString &fileName, QString *error);
// A new catalogue file listing the default account set with the given
// password (kept as its hash).
bool createCatalogueFile(const QString &fileName, const QString &defaultSetName, const QString &password,
                         QString *error);

inline const QString DefaultSetName = QStringLiteral("默认账套");
inline const QString TemplateFileName = QStringLiteral("mvSale.db");
inline const QString CatalogueFileName = QStringLiteral("MultiDB.db");

} // namespace Installation

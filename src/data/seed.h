#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;

// The rows a new account set starts with.
namespace Seed {

struct FunModule {
    int mainKey;
    int upKey;
    QString enName;
    QString chName;
    int ifForm;
};

// The rights catalogue: every main-menu item (IfForm 1) and, below the item
// that opens each governed form, the buttons of that form.
const QList<FunModule> &funModules();

// The names of the delivery-note templates a new account set lists in
// ZlReport (their files are laid down in Reports/ with the installation).
QStringList shippedNoteTemplates();

// Fills a freshly created account set: rights catalogue, the operator
// "admin" (empty password) with every right, the company row, starter units,
// settlement and pickup methods.
bool seedAccountSet(QSqlDatabase &db, QString *error);

// Registers an account set in a freshly created catalogue.
bool registerAccountSet(QSqlDatabase &catalogue, const QString &name, const QString &note,
                        const QString &password, QString *error);

} // namespace Seed

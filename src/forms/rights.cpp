/*
 * Reads the logged-in operator's module rights from ZlUserModule and applies them to Qt menus,
 * widgets and toolbar actions, or answers single yes/no questions about them. menuRights returns
 * menu rights as a map from name to granted, and refusedChildren returns child rights as a set of
 * refused names. Both key their names through nameKey, so lookups ignore case and surrounding
 * spaces. MenuPop and HasMenuRight use the map, while ModuleIfTrue and HasRight use the set. Each
 * call runs its query again on dm's connection, so nothing is cached and a changed row counts from
 * the next call.
 */
#include "rights.h"

#include "sysvar.h"
#include "tdm.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSqlQuery>
#include <QToolBar>
#include <QWidget>

namespace {

// Folds a name into the key every map and set here uses: " BtnSave " and "btnsave" both become
// "btnsave".
QString nameKey(const QString &name)
{
    return name.trimmed().toLower();
}

QString currentUser()
{
    return SysVar.UserCode.trimmed();
}

// Menu right rows of the operator: name -> granted; of several rows with one
// name the last read wins.
bool menuRights(QHash<QString, bool> *out)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("SELECT ModuleEnName, CanPop FROM ZlUserModule WHERE UserCode=:sCode AND "
                             "IfForm=:bForm ORDER BY MainKey"));
    q.bindValue(QStringLiteral(":sCode"), currentUser());
    q.bindValue(QStringLiteral(":bForm"), 1);
    if (!q.exec())
        return false;
    // Rows arrive in MainKey order and insert overwrites, so the row with the highest MainKey
    // decides a duplicated name. A CanPop of 1 grants; any other value refuses.
    while (q.next())
        out->insert(nameKey(q.value(0).toString()), q.value(1).toInt() == 1);
    return true;
}

// Names of the refused rights below the right named parentName.
bool refusedChildren(const QString &parentName, QSet<QString> *out)
{
    QSqlQuery q(dm->ADOCon());
    // The subquery finds this operator's MainKey for the parent right, matching its name
    // case-insensitively. The outer query then takes the operator's rows whose UpKey points at
    // that key. If several rows carry the parent name, the children of all of them are collected.
    q.prepare(
        QStringLiteral("SELECT ModuleEnName, CanPop FROM ZlUserModule WHERE UserCode=:sCode AND UpKey IN "
                       "(SELECT MainKey FROM ZlUserModule WHERE UserCode=:sCode2 AND "
                       "UPPER(ModuleEnName)=UPPER(:sParent))"));
    q.bindValue(QStringLiteral(":sCode"), currentUser());
    q.bindValue(QStringLiteral(":sCode2"), currentUser());
    q.bindValue(QStringLiteral(":sParent"), parentName.trimmed());
    if (!q.exec())
        return false;
    while (q.next())
        if (q.value(1).toInt() == 0)
            out->insert(nameKey(q.value(0).toString()));
    return true;
}

QString itemName(const QAction *action)
{
    // An item is identified by the action's own object name, or else by the name of the submenu it
    // opens; with neither it yields an empty name.
    if (!action->objectName().isEmpty())
        return action->objectName();
    if (const QMenu *menu = action->menu<QMenu *>())
        return menu->objectName();
    return QString();
}

bool onToolBar(const QAction *action)
{
    const QList<QObject *> owners = action->associatedObjects();
    for (const QObject *o : owners)
        if (qobject_cast<const QToolBar *>(o))
            return true;
    return false;
}

} // namespace

void MenuPop(QMenuBar *menuBar)
{
    if (!menuBar || !dm)
        return;
    QHash<QString, bool> granted;
    if (!menuRights(&granted))
        return;
    const QList<QAction *> top = menuBar->actions();
    for (QAction *entry : top) {
        const QMenu *menu = entry->menu<QMenu *>();
        if (!menu)
            continue;
        const QList<QAction *> items = menu->actions();
        for (QAction *item : items) {
            const auto it = granted.constFind(nameKey(itemName(item)));
            // Separators are skipped. An item whose key has no row in the map keeps whatever
            // enabled state it already had.
            if (!item->isSeparator() && it != granted.constEnd())
                item->setEnabled(*it);
        }
    }
}

void ModuleIfTrue(const QString &parentName, QWidget *form)
{
    if (!form || !dm)
        return;
    QSet<QString> refused;
    // A failed query, or a parent with no refused children, leaves the form untouched.
    if (!refusedChildren(parentName, &refused) || refused.isEmpty())
        return;
    const QList<QWidget *> controls = form->findChildren<QWidget *>();
    for (QWidget *w : controls)
        if (!w->objectName().isEmpty() && refused.contains(nameKey(w->objectName())))
            w->setEnabled(false);
    // Toolbars may carry actions rather than buttons of their own.
    const QList<QAction *> actions = form->findChildren<QAction *>();
    // Only actions placed on a QToolBar are considered, so a refused name does not disable a
    // same-named action that lives only in a menu or as a shortcut.
    for (QAction *a : actions)
        if (!a->objectName().isEmpty() && onToolBar(a) && refused.contains(nameKey(a->objectName())))
            a->setEnabled(false);
}

bool HasMenuRight(const QString &menuName)
{
    // A blank or all-space user code trims to empty, so with nobody logged in the answer is false
    // before any query runs.
    if (!dm || currentUser().isEmpty())
        return false;
    QHash<QString, bool> granted;
    if (!menuRights(&granted))
        return false;
    // A menu with no right row defaults to granted; a menu with a row follows its CanPop.
    return granted.value(nameKey(menuName), true);
}

bool HasRight(const QString &parentName, const QString &controlName)
{
    if (!dm || currentUser().isEmpty())
        return false;
    QSet<QString> refused;
    // Unlike ModuleIfTrue, a failed query here refuses rather than leaving things as they are.
    if (!refusedChildren(parentName, &refused))
        return false;
    return !refused.contains(nameKey(controlName));
}

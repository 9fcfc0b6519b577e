/*
 * Keeps one process-wide hash from menu item text to its entry. Adding under an existing item
 * replaces it, and a command entry leaves createPage empty, so isPage is false.
 */
#include "menutable.h"

namespace {

QHash<QString, MenuTable::Entry> &entries()
{
    static QHash<QString, MenuTable::Entry> table;
    return table;
}

} // namespace

void MenuTable::addPage(const QString &menuItem, const QString &pageClass,
                        const std::function<QWidget *()> &create)
{
    Entry e;
    e.pageClass = pageClass;
    e.createPage = create;
    entries().insert(menuItem, e);
}

void MenuTable::addCommand(const QString &menuItem, const std::function<void(QWidget *)> &run)
{
    Entry e;
    e.run = run;
    entries().insert(menuItem, e);
}

void MenuTable::remove(const QString &menuItem)
{
    entries().remove(menuItem);
}

const MenuTable::Entry *MenuTable::find(const QString &menuItem)
{
    const auto it = entries().constFind(menuItem);
    // The pointer points into the hash, so a later add or remove may leave it dangling; use it
    // before changing the table.
    return it == entries().cend() ? nullptr : &it.value();
}

QString MenuTable::menuItemOfPage(const QString &pageClass)
{
    // Hash order is arbitrary: if two items open the same class, which one is returned is not
    // fixed.
    for (auto it = entries().cbegin(); it != entries().cend(); ++it)
        if (it.value().pageClass == pageClass)
            return it.key();
    return QString();
}

QStringList MenuTable::menuItems()
{
    return entries().keys();
}

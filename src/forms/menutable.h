#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

// What each main-menu item opens, filled in at start-up by the libraries
// that own the windows: a page (a tab of the main window, one per class) or a
// command (a dialog, or anything else run with the main window as parent).
// The main window looks an item up here; a new page is one entry.
namespace MenuTable {

struct Entry {
    // A page: its class name (one tab per class) and how to make it.
    QString pageClass;
    std::function<QWidget *()> createPage;
    // A command: run with the main window.
    std::function<void(QWidget *mainWindow)> run;

    bool isPage() const { return bool(createPage); }
};

void addPage(const QString &menuItem, const QString &pageClass, const std::function<QWidget *()> &create);
template <typename T> void addPage(const char *menuItem)
{
    addPage(QString::fromLatin1(menuItem), QString::fromLatin1(T::staticMetaObject.className()),
            [] { return new T; });
}
void addCommand(const QString &menuItem, const std::function<void(QWidget *mainWindow)> &run);
// A dialog run modally over the main window and freed.
template <typename T> void addDialog(const char *menuItem)
{
    addCommand(QString::fromLatin1(menuItem), [](QWidget *mainWindow) {
        T dialog(mainWindow);
        dialog.exec();
    });
}
void remove(const QString &menuItem);

// nullptr when nothing is registered for the item.
const Entry *find(const QString &menuItem);
// The menu item that opens a page class; empty when none does.
QString menuItemOfPage(const QString &pageClass);
QStringList menuItems();

} // namespace MenuTable

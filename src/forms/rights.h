#pragma once

#include <QString>

class QMenuBar;
class QWidget;

// Module rights of the logged-in operator (SysVar.UserCode), kept per
// operator in ZlUserModule. A refused right disables what it governs; nothing
// is hidden. Names are compared ignoring letter case.
//
// These are free functions rather than members of the data module because
// the data library knows no widgets.

// Enables or disables every item directly below a top-level entry of the main
// menu that has a menu right row (menu rights, IfForm 1): enabled exactly when
// granted. Items without a row keep their state; top-level entries and deeper
// items are left alone. Called once, when the main window is built.
void MenuPop(QMenuBar *menuBar);

// Disables every control of the form (toolbar buttons included) named by a
// refused right below the right `parentName` (the menu item that opens the
// form). Never enables anything. Called each time a governed form is shown.
void ModuleIfTrue(const QString &parentName, QWidget *form);

// The same decisions for the operations themselves, so that an operation
// refuses even when its control was reached some other way. A function that
// no right row governs is allowed; with nobody logged in, or when the
// database cannot be read, everything is refused.
bool HasMenuRight(const QString &menuName);
bool HasRight(const QString &parentName, const QString &controlName);

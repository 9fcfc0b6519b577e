#pragma once

#include <QString>

// The start of the program: display formats, the program folder and its
// first-run installation, the edition switches, the data module, and (once
// they exist) the login and the main window. Returns the process exit code.
int RunProgram(const QString &appPath);

// Reads the two edition switches from SysSet.ini into SysVar (326 when the
// file, the section or the key is missing). With DBType 929 the account-set
// list is always offered, so MultiDB becomes 929 too.
void ReadEditionSwitches();

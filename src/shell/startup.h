#pragma once

#include <QString>

// The start of the program: display formats, the program folder and its
// first-run installation, the edition switches, the data module, and (once
// they exist) the login and the main window. Returns the process exit code.
int RunProgram(const QString &appPath);

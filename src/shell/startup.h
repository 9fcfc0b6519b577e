#pragma once

#include <QString>

class QApplication;
class Tdm;

// Qt's Chinese translations and the Chinese fonts for the whole program.
void ApplyLookAndFeel(QApplication &app);

// The start of the program: display formats, the program folder and its
// first-run installation, the edition switches, the data module, the login
// and the main window with the home page. Returns the process exit code.
int RunProgram(const QString &appPath);

// Connects the data module to SysVar.DBName (Tdm::DataModuleCreate). A
// failure is shown, each message in a box captioned "错误提示", followed in
// the network edition by the server settings (Tdm::netConfigHook); false
// then, and the program ends. What the set opened with but the operator must
// correct (Tdm::journalProblems, Tdm::schemaProblems) is shown as one
// warning captioned "系统警告".
bool ConnectAccountSet(Tdm &data);

// Where the switches offer several account sets (MultiDB on, or the network
// edition), the chooser picks SysVar.DBName; false when the operator left it
// without entering a set or the catalogue could not be reached, and the
// program ends. Without a choice SysVar.DBName stays the default set.
bool ChooseAccountSet();

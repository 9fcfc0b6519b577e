#pragma once

#include <QString>
#include <QUrl>

// The user manual (Help/index.html and its pages, compiled into the program)
// and the desktop programs the help menu hands its addresses to.
namespace HelpManual {

// Copies every file of the manual into helpDir, keeping its folders; a file
// already there is never overwritten (an operator may have added notes).
bool install(const QString &helpDir, QString *error);

// The files of the manual, relative to its folder ("index.html", "images/...").
QStringList files();

// Opens a local file or an address in the program the desktop has for it.
// When there is none, tells the operator which program is missing and where
// to go by hand (missingText, with %1 for the file or address); false then.
bool openExternal(const QUrl &url, const QString &missingText);

} // namespace HelpManual

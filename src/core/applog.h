#pragma once

#include <QString>

// The program's log file: what the operator is not shown (a server's own
// error text, the failed statement's driver) is kept here for whoever
// supports the shop. Lines are appended with a time stamp; the file is
// rotated so that it never grows without bound.
namespace AppLog {

// Start-up sets <program folder>/Log; nothing is written before. An empty
// directory stops the logging.
void setDirectory(const QString &dir);
// Appends "yyyy-MM-dd HH:mm:ss [category] text" as one line: line breaks in
// the text become " | ". The directory is made on the first write. When the
// file has reached the size limit it becomes mvsale.log.1 (the older ones
// move up to .2, .3 ...; the oldest kept one is dropped) before the line is
// written.
void write(const QString &category, const QString &text);
// The current log file; empty when no directory is set.
QString fileName();

// The rotation: the size at which the file is rotated and how many old files
// are kept (1 MiB and 3 unless changed; tests make them small).
void setLimits(qint64 maxBytes, int keptFiles);
qint64 maxBytes();
int keptFiles();

} // namespace AppLog

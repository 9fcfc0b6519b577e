#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// What the benchmarks that edit notes share: a 30-line note written through
// the data module (dm), notes removed after the run, and Qt's messages without
// the offscreen platform's noise.
namespace BenchNote {

// A 30-line note of the account set's first customer and goods, dated `day`.
bool write(const QDate &day, QString *code, QString *error);
// Removes the notes and their lines, in one transaction.
bool remove(const QStringList &codes, QString *error);
void quietMessages();

} // namespace BenchNote

#pragma once

#include <QDate>
#include <QString>

// What the benchmarks that edit a note share: a 30-line note written through
// the data module (dm) and removed after the run, and Qt's messages without
// the offscreen platform's noise.
namespace BenchNote {

// A 30-line note of the account set's first customer and goods, dated `day`.
bool write(const QDate &day, QString *code, QString *error);
bool remove(const QString &code, QString *error);
void quietMessages();

} // namespace BenchNote

#pragma once

#include <QString>
#include <QStringList>

// Every quick code a name can be searched by. The stored IMCode fixes one
// reading for each character; operators who think of another (重庆 typed
// CQ, 银行 typed YX) find the record through its variants, kept beside
// IMCode in the IMCodeAll column of goods, customers and employees.
namespace QuickCodes {

// At most this many variants of a name.
constexpr int MaxVariants = 64;

// The codes of the name for every combination of its characters' readings,
// QuickCodeOf(name) first, each as long as it. Characters are taken from the
// first: once the next character's readings would make more than
// MaxVariants combinations, it and every character after it keep their first
// reading only. Characters outside GBK give no letter, as in QuickCodeOf.
QStringList variants(const QString &name);

// What IMCodeAll holds for a row: the variants of its name separated by
// single blanks, the stored code first when it is not one of them (a code
// made with an older table, or typed), at most MaxVariants codes.
QString columnText(const QString &name, const QString &storedCode);

// Lets Schema::upgrade fill IMCodeAll of rows stored without it (account
// sets made before the column, rows written by an older program). Called
// once at start, before the first connection.
void registerWithSchema();

} // namespace QuickCodes

#pragma once

#include <QString>

class QSqlDatabase;

// SQL functions of the program's own that every SQLite connection to an
// account set carries.
namespace SqliteFunctions {

// containsAny(keyword, column1, column2, ...): 1 when one of the columns
// holds the keyword, compared as LIKE '%keyword%' compares (ASCII letters in
// either case, every other character exactly; '%', '_' and '\' are plain
// characters), 0 otherwise; null columns never match. One call per row
// instead of one LIKE per column: a search over many columns of a long list
// spends most of its time in the calls, not in the comparisons.
inline constexpr char ContainsAny[] = "mvsale_contains_any";

// Adds the functions to the connection. False with *error when the
// connection is no SQLite connection or refuses them.
bool install(const QSqlDatabase &db, QString *error);

// The same comparison as ContainsAny on UTF-8 text, for the function and its
// tests.
bool containsFolded(const char *text, qsizetype textSize, const char *keyword, qsizetype keywordSize);

} // namespace SqliteFunctions

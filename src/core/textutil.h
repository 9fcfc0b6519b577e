#pragma once

#include <QDate>
#include <QString>

// The text before the first occurrence of sep; empty when sep does not occur.
QString TextBefore(const QString &text, const QString &sep);
// The text after the first occurrence of sep (one character of the separator
// is skipped, as pickers use the one-character ")"); empty when sep does not
// occur.
QString TextAfter(const QString &text, const QString &sep);

// The part of an SQL text before its first "WHERE", upper-cased, with the
// blank before the keyword kept; the text unchanged when it has no WHERE.
QString SqlBeforeWhere(const QString &sql);

// True when the trimmed text is a date in the program's format "yyyy-mm-dd"
// (month and day may have one digit).
bool IsValidDate(const QString &text);
// The date of such a text; an invalid QDate when it is not one.
QDate ParseDate(const QString &text);

// The last day of the month of the given date.
QDate MonthLastDay(const QDate &date);

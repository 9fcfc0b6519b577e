#pragma once

#include <QDateTime>
#include <QString>

// The process-wide display formats. Every date and time the program shows,
// parses or sends to the database uses them, whatever the desktop locale says.
namespace Formats {

inline const QString DateFormat = QStringLiteral("yyyy-MM-dd");
inline const QString TimeFormat = QStringLiteral("HH:mm:ss");
inline const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
inline const QString CurrencySymbol = QStringLiteral("\uFFE5");
inline const QChar ThousandSeparator = QLatin1Char(',');

inline QString date(const QDate &d) { return d.toString(DateFormat); }
inline QString time(const QTime &t) { return t.toString(TimeFormat); }
inline QString dateTime(const QDateTime &dt) { return dt.toString(DateTimeFormat); }

// Fixes the C locale for number formatting so no desktop setting changes
// decimal points or digit grouping.
void applyDisplayFormats();

} // namespace Formats

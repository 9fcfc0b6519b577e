/*
 * Small stand-alone helpers that split text at a separator, cut SQL before WHERE and handle
 * yyyy-mm-dd dates, each returning an empty or invalid value when its input does not fit.
 */
#include "textutil.h"

#include <QRegularExpression>

QString TextBefore(const QString &text, const QString &sep)
{
    const qsizetype p = sep.isEmpty() ? -1 : text.indexOf(sep);
    return p < 0 ? QString() : text.left(p);
}

QString TextAfter(const QString &text, const QString &sep)
{
    // For "12)Cash" and ")", p is 2 and mid(3) gives "Cash"; an empty separator counts as absent.
    const qsizetype p = sep.isEmpty() ? -1 : text.indexOf(sep);
    return p < 0 ? QString() : text.mid(p + 1);
}

QString SqlBeforeWhere(const QString &sql)
{
    const QString upper = sql.toUpper();
    const qsizetype p = upper.indexOf(QLatin1String("WHERE"));
    // The cut comes from the upper-cased copy, so the result is upper-cased only when WHERE
    // occurs.
    return p < 0 ? sql : upper.left(p);
}

QDate ParseDate(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return QDate();
    // Out-of-range parts such as month 13 or 2023-02-30 give an invalid QDate, which IsValidDate
    // relies on.
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

bool IsValidDate(const QString &text)
{
    return ParseDate(text).isValid();
}

QDate MonthLastDay(const QDate &date)
{
    if (!date.isValid())
        return QDate();
    const int nextMonth = date.month() == 12 ? 1 : date.month() + 1;
    const int year = date.month() == 12 ? date.year() + 1 : date.year();
    // For 2024-02-10 this builds 2024-03-01 and steps back a day to 2024-02-29; December rolls
    // into January of the next year.
    return QDate(year, nextMonth, 1).addDays(-1);
}

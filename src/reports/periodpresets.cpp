/*
 * Turns the preset names of the month and year boxes into a begin and end date. Each month item is
 * matched by its exact text and widened to whole months by the local helpers. Year items always
 * give whole calendar years ending with the current one, except 去年. Text that matches no item
 * yields a default Period, which isValid() reports as invalid.
 */
#include "periodpresets.h"

#include "textutil.h"

namespace {

QDate firstOfMonth(const QDate &d)
{
    return QDate(d.year(), d.month(), 1);
}

// Begins on the first day of firstMonth's month and ends on MonthLastDay of lastMonth's month.
PeriodPresets::Period months(const QDate &firstMonth, const QDate &lastMonth)
{
    return {firstOfMonth(firstMonth), MonthLastDay(lastMonth)};
}

} // namespace

QStringList PeriodPresets::monthItems()
{
    return {QStringLiteral("本月"),   QStringLiteral("上月"),  QStringLiteral("下月"),
            QStringLiteral("近2月"),  QStringLiteral("近6月"), QStringLiteral("今年"),
            QStringLiteral("上半年"), QStringLiteral("下半年")};
}

QStringList PeriodPresets::yearItems()
{
    QStringList items{QStringLiteral("今年"), QStringLiteral("去年")};
    for (int n = 2; n <= 10; ++n)
        items << QStringLiteral("近%1年").arg(n);
    return items;
}

PeriodPresets::Period PeriodPresets::forMonthItem(const QString &item, const QDate &shownEnd,
                                                  const QDate &today)
{
    const int year = today.year();
    if (item == QStringLiteral("本月"))
        return months(today, today);
    // Without a valid shown end, 上月 and 下月 match nothing below and fall through to the invalid
    // period.
    if (item == QStringLiteral("上月") && shownEnd.isValid()) {
        const QDate m = firstOfMonth(shownEnd).addMonths(-1);
        return months(m, m);
    }
    if (item == QStringLiteral("下月") && shownEnd.isValid()) {
        const QDate m = firstOfMonth(shownEnd).addMonths(1);
        return months(m, m);
    }
    if (item == QStringLiteral("近2月"))
        return months(firstOfMonth(today).addMonths(-1), today);
    if (item == QStringLiteral("近6月"))
        return months(firstOfMonth(today).addMonths(-5), today);
    if (item == QStringLiteral("今年"))
        return {QDate(year, 1, 1), QDate(year, 12, 31)};
    if (item == QStringLiteral("上半年"))
        return {QDate(year, 1, 1), QDate(year, 6, 30)};
    if (item == QStringLiteral("下半年"))
        return {QDate(year, 7, 1), QDate(year, 12, 31)};
    return {};
}

PeriodPresets::Period PeriodPresets::forYearItem(const QString &item, const QDate &today)
{
    const int year = today.year();
    // Counts how many years before this one the period starts; -1 means no item matched.
    int back = -1;
    if (item == QStringLiteral("今年")) {
        back = 0;
    } else if (item == QStringLiteral("去年")) {
        return {QDate(year - 1, 1, 1), QDate(year - 1, 12, 31)};
    } else if (item.startsWith(QStringLiteral("近")) && item.endsWith(QStringLiteral("年"))) {
        bool ok = false;
        // Takes the text between 近 and 年, e.g. 近10年 gives 10, so back is 9 and in 2024 the period
        // is 2015-01-01 to 2024-12-31. A number outside 2 to 10, or no number, leaves back at -1.
        const int n = item.mid(1, item.size() - 2).toInt(&ok);
        if (ok && n >= 2 && n <= 10)
            back = n - 1;
    }
    if (back < 0)
        return {};
    return {QDate(year - back, 1, 1), QDate(year, 12, 31)};
}

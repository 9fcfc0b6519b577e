#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The preset periods of the monthly and yearly report pages.
namespace PeriodPresets {

struct Period {
    QDate begin, end;
    bool isValid() const { return begin.isValid() && end.isValid(); }
};

// "本月", "上月", "下月", "近2月", "近6月", "今年", "上半年", "下半年".
QStringList monthItems();
// "今年", "去年", "近2年" … "近10年".
QStringList yearItems();

// The period a month item selects. "上月" and "下月" step from the month of
// the end date shown, so the one undoes the other; the rest count from
// today. Invalid for any other text.
Period forMonthItem(const QString &item, const QDate &shownEnd, const QDate &today);
// The period a year item selects, counted from today's year.
Period forYearItem(const QString &item, const QDate &today);

} // namespace PeriodPresets

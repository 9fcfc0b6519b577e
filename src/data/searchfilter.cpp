/*
 * Turns the list windows' search choices into dates and into parameterised WHERE clauses.
 * `initial` gives the starting filter, and `periodFor` maps a period item to a first and last day.
 * `masterDataFilter` builds a `SqlFilter` in which only the column name is written into the SQL
 * text; the value the operator typed always goes into `params`, and the dialect supplies the
 * backend-specific contains and word tests.
 */
#include "searchfilter.h"

#include "schema.h"
#include "sqldialect.h"
#include "textutil.h"

#include <QRegularExpression>

// The period runs from the first day of today's month to `MonthLastDay` of that first day, both
// written as "yyyy-MM-dd" text. The field, value, match mode and state keep their defaults.
TSearchObj TSearchObj::initial(const QDate &today)
{
    TSearchObj s;
    const QDate first(today.year(), today.month(), 1);
    s.FBeginDate = first.toString(QStringLiteral("yyyy-MM-dd"));
    s.FEndDate = MonthLastDay(first).toString(QStringLiteral("yyyy-MM-dd"));
    return s;
}

bool SearchFilter::periodFor(const QString &item, const QDate &currentBegin, const QDate &today, QDate *begin,
                             QDate *end)
{
    const QString t = item.trimmed();
    // `y` is the year of the current period, falling back to today's year when `currentBegin` is
    // invalid, while `n` is always today's year. So when the list shows an earlier year, "去年"
    // still counts back from today, but "上一年" counts back from the year shown.
    const int y = currentBegin.isValid() ? currentBegin.year() : today.year();
    const int n = today.year();
    auto wholeYear = [&](int year) {
        *begin = QDate(year, 1, 1);
        *end = QDate(year, 12, 31);
        return true;
    };
    if (t == QStringLiteral("今年"))
        return wholeYear(n);
    if (t == QStringLiteral("去年"))
        return wholeYear(n - 1);
    if (t == QStringLiteral("前年"))
        return wholeYear(n - 2);
    if (t == QStringLiteral("上一年"))
        return wholeYear(y - 1);
    if (t == QStringLiteral("下一年"))
        return wholeYear(y + 1);
    if (t == QStringLiteral("全年"))
        return wholeYear(y);
    if (t == QStringLiteral("上半年")) {
        *begin = QDate(y, 1, 1);
        *end = QDate(y, 6, 30);
        return true;
    }
    if (t == QStringLiteral("下半年")) {
        *begin = QDate(y, 7, 1);
        *end = QDate(y, 12, 31);
        return true;
    }
    // Compiled once and reused on later calls. One or two digits are accepted, so "0月份" and "13月份"
    // match the pattern and are then rejected by the range check, leaving `*begin` and `*end`
    // untouched.
    static const QRegularExpression month(QStringLiteral("^(\\d{1,2})月份$"));
    const auto m = month.match(t);
    if (m.hasMatch()) {
        const int mm = m.captured(1).toInt();
        if (mm < 1 || mm > 12)
            return false;
        *begin = QDate(y, mm, 1);
        *end = MonthLastDay(*begin);
        return true;
    }
    return false;
}

// The filter is cleared first, so any false return leaves an empty filter. An empty value gives
// true with an empty `where`, not `NoFilter`. The column name is pasted into the SQL text
// unquoted.
bool SearchFilter::masterDataFilter(const SqlDialect &dialect, const TFieldObj &field, const QString &value,
                                    bool exact, SqlFilter *filter, bool *invalidDate)
{
    *filter = SqlFilter();
    if (invalidDate)
        *invalidDate = false;
    const QString v = value.trimmed();
    if (v.isEmpty())
        return true;
    const QString column = field.FEnName.trimmed();
    // Date fields are recognised by their caption, not their column. The one day typed becomes a
    // range from the day's start to its end, so rows with any time on that day match.
    if (field.FChName.contains(QStringLiteral("日期"))) {
        const QDate day = ParseDate(v);
        if (!day.isValid()) {
            if (invalidDate)
                *invalidDate = true;
            return false;
        }
        filter->where = QStringLiteral(" WHERE %1 BETWEEN :dBegin AND :dEnd").arg(column);
        filter->params.insert(QStringLiteral(":dBegin"), SqlDialect::dayStartParam(day));
        filter->params.insert(QStringLiteral(":dEnd"), SqlDialect::dayEndParam(day));
        return true;
    }
    // A quick code is also looked for among the codes of the name's other
    // readings.
    // (An exact value with a blank is no single code: it would match two
    // neighbours of the list.)
    if (column.compare(QStringLiteral("IMCode"), Qt::CaseInsensitive) == 0 &&
        !(exact && v.contains(QLatin1Char(' ')))) {
        const QString all = Schema::QuickCodesColumn;
        // Exact mode matches either the code itself or one whole word of the all-codes column,
        // bound twice under two names. Contains mode tests both columns with the same contains
        // pattern.
        if (exact) {
            filter->where = QStringLiteral(" WHERE (%1 = :sValue OR %2)")
                                .arg(column, dialect.wordTest(all, QStringLiteral(":sWord")));
            filter->params.insert(QStringLiteral(":sValue"), v);
            filter->params.insert(QStringLiteral(":sWord"), v);
        } else {
            filter->where = QStringLiteral(" WHERE (%1 OR %2)")
                                .arg(dialect.containsTest(column, QStringLiteral(":sValue")),
                                     dialect.containsTest(all, QStringLiteral(":sAll")));
            filter->params.insert(QStringLiteral(":sValue"), SqlDialect::containsPattern(v));
            filter->params.insert(QStringLiteral(":sAll"), SqlDialect::containsPattern(v));
        }
        return true;
    }
    // Any other column gets plain equality, or a contains test whose pattern comes from
    // `containsPattern`.
    if (exact) {
        filter->where = QStringLiteral(" WHERE %1 = :sValue").arg(column);
        filter->params.insert(QStringLiteral(":sValue"), v);
    } else {
        filter->where = QStringLiteral(" WHERE ") + dialect.containsTest(column, QStringLiteral(":sValue"));
        filter->params.insert(QStringLiteral(":sValue"), SqlDialect::containsPattern(v));
    }
    return true;
}

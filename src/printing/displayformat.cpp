/*
 * Turns report values into display text following a pattern. isDatePattern decides whether the
 * pattern is a date pattern or a number pattern. apply handles null, blank and non-matching values
 * first, and hands numbers to formatNumber. formatNumber splits the pattern into a prefix, a run
 * of 0 # , . characters and a suffix, then derives the decimals, thousands grouping and the
 * leading-zero rule from that run alone.
 */
#include "displayformat.h"

namespace DisplayFormat {

bool isDatePattern(const QString &pattern)
{
    // Text inside single quotes is literal, so "'yes' 0" is not a date pattern even though it
    // contains y and s.
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && QStringLiteral("yMdHhms").contains(c))
            return true;
    }
    return false;
}

static bool isNumberPatternChar(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

QString formatNumber(const Money &value, const QString &pattern)
{
    qsizetype first = -1;
    qsizetype last = -1;
    // Only the first unbroken run of 0 # , . counts as the number. For "￥#,##0.00元" that is first
    // 1 and last 8, giving prefix "￥", core "#,##0.00" and suffix "元".
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (isNumberPatternChar(pattern.at(i)) && (first < 0 || last == i - 1)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A pattern without any number characters prints the plain value with four decimals.
    if (first < 0)
        return value.toString(4);
    const QString prefix = pattern.left(first);
    const QString core = pattern.mid(first, last - first + 1);
    const QString suffix = pattern.mid(last + 1);

    const qsizetype dot = core.indexOf(QLatin1Char('.'));
    int fixed = 0;
    int optional = 0;
    if (dot >= 0) {
        for (qsizetype i = dot + 1; i < core.size(); ++i) {
            if (core.at(i) == QLatin1Char('0'))
                ++fixed;
            else if (core.at(i) == QLatin1Char('#'))
                ++optional;
        }
    }
    // Decimals are capped at 4. "0.00##" gives fixed 2 and optional 2, so four decimals are
    // printed and trailing zeros may fall back to two.
    const int decimals = qMin(fixed + optional, 4);
    fixed = qMin(fixed, decimals);
    QString text = value.toString(decimals);
    if (optional > 0) {
        // keep marks the last fixed decimal. "0.##" on 1.50 gives "1.50", keep 2, so the text
        // becomes "1.5". On 2.00 it becomes "2." and then "2".
        qsizetype keep = text.indexOf(QLatin1Char('.')) + 1 + fixed;
        while (text.size() > keep && text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    const bool grouping = core.left(dot < 0 ? core.size() : dot).contains(QLatin1Char(','));
    if (grouping) {
        const bool negative = text.startsWith(QLatin1Char('-'));
        qsizetype start = negative ? 1 : 0;
        qsizetype end = text.indexOf(QLatin1Char('.'));
        if (end < 0)
            end = text.size();
        // Commas are inserted every three digits left of the point, not passing the minus sign.
        // "1234567.89" gets commas at 4 and then 1, giving "1,234,567.89". "-123456" gets one at 4
        // only.
        for (qsizetype i = end - 3; i > start; i -= 3)
            text.insert(i, QLatin1Char(','));
    }
    // Integer part shown only when the pattern asks for a digit before the point.
    const QString intPattern = core.left(dot < 0 ? core.size() : dot);
    // With "#.00", 0.5 prints ".50". With "#", zero prints nothing.
    if (!intPattern.contains(QLatin1Char('0'))) {
        if (text.startsWith(QLatin1String("0.")))
            text.remove(0, 1);
        else if (text.startsWith(QLatin1String("-0.")))
            text.remove(1, 1);
        else if (text == QLatin1String("0"))
            text.clear();
    }
    return prefix + text + suffix;
}

QString apply(const ReportValue &value, const QString &pattern)
{
    // The checks run in a fixed order. Null prints empty. An empty pattern prints plain text. A
    // date pattern formats the value as a date. A datetime under a number pattern prints plain
    // text. Blank text prints empty. Text that is not a number prints unchanged.
    if (value.isNull())
        return {};
    if (pattern.isEmpty())
        return value.toText();
    if (isDatePattern(pattern)) {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return value.toText();
        return dt.toString(pattern);
    }
    if (value.isDateTime())
        return value.toText();
    if (value.isText() && value.toText().trimmed().isEmpty())
        return {};
    bool ok = true;
    const Money m = value.toMoney(&ok);
    if (!ok)
        return value.toText();
    return formatNumber(m, pattern);
}

} // namespace DisplayFormat

/*
 * Fixed-point arithmetic on a 64-bit count of ten-thousandths. Parsing and fromDouble go through
 * decimal text and round on the fifth decimal. rounded, toString and operator* share divRounded's
 * half-away-from-zero rule, and 128-bit intermediates hold values before they are range-checked.
 */
#include "money.h"

#include <cmath>
#include <limits>

namespace {

// Divides by 10^n, rounding half away from zero.
qint64 divRounded(__int128 value, __int128 divisor)
{
    // Example: -15 over 10 gives magnitude 15 and quotient 1; the remainder 5, doubled to 10, is
    // at least 10, so the result is -2.
    const bool negative = value < 0;
    __int128 magnitude = negative ? -value : value;
    __int128 q = magnitude / divisor;
    if ((magnitude % divisor) * 2 >= divisor)
        ++q;
    return qint64(negative ? -q : q);
}

qint64 pow10(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

} // namespace

Money Money::fromDouble(double value)
{
    if (!std::isfinite(value))
        return Money();
    // Through decimal text so that 0.00005 (stored as 0.0000499999...) rounds
    // the way a person reading the number expects.
    return parse(QString::number(value, 'f', 8));
}

Money Money::parse(const QString &text, bool *ok)
{
    if (ok)
        *ok = false;
    QString s = text.trimmed();
    s.remove(QLatin1Char(','));
    if (s.isEmpty())
        return Money();

    int i = 0;
    bool negative = false;
    if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
        negative = s[0] == QLatin1Char('-');
        ++i;
    }
    __int128 whole = 0;
    int wholeDigits = 0;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        whole = whole * 10 + (s[i].unicode() - '0');
        // This is checked at each digit, so whole times Scale still fits in qint64 and a long
        // digit string cannot grow the 128-bit value without bound.
        if (whole > __int128(std::numeric_limits<qint64>::max() / Scale))
            return Money();
        ++i;
        ++wholeDigits;
    }
    __int128 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
            const int d = s[i].unicode() - '0';
            // Four decimals are kept and only the fifth decides rounding: "0.12345" gives 1234
            // plus 1, while "0.123449" stays 1234.
            if (fracDigits < 4)
                frac = frac * 10 + d;
            else if (fracDigits == 4)
                roundUp = d >= 5;
            ++fracDigits;
            ++i;
        }
    }
    // Anything after the number, such as a letter or a second point, rejects the whole text, as
    // does a bare sign or a lone point.
    if (i != s.size() || (wholeDigits == 0 && fracDigits == 0))
        return Money();
    for (int k = fracDigits; k < 4; ++k)
        frac *= 10;
    const __int128 units = whole * Scale + frac + (roundUp ? 1 : 0);
    // The whole part alone may fit while the decimals carry it past the range.
    if (units > __int128(std::numeric_limits<qint64>::max()))
        return Money();
    if (ok)
        *ok = true;
    return Money(qint64(negative ? -units : units));
}

Money Money::fromVariant(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return Money();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return fromInt(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    default:
        // A Money stored in the variant is used as it is; other types go through text, so numeric
        // strings from drivers also parse and non-numbers give zero.
        if (value.canConvert<Money>() && value.typeId() == qMetaTypeId<Money>())
            return value.value<Money>();
        return parse(value.toString());
    }
}

QString Money::toSqlText() const
{
    return toString(4);
}

Money Money::rounded(int decimals) const
{
    decimals = qBound(0, decimals, 4);
    // For 2 decimals the step is 100: 12345 units (1.2345) round to 123 steps, which gives 12300
    // units, that is 1.23.
    const qint64 step = pow10(4 - decimals);
    return Money(divRounded(m_units, step) * step);
}

QString Money::toString(int decimals) const
{
    decimals = qBound(0, decimals, 4);
    const qint64 r = rounded(decimals).m_units;
    const bool negative = r < 0;
    // Negating through r + 1 avoids overflow when r is the smallest qint64.
    const quint64 magnitude = negative ? quint64(-(r + 1)) + 1 : quint64(r);
    const quint64 whole = magnitude / Scale;
    // Example: 12300 units at 2 decimals give whole 1 and frac 2300 / 100 = 23, printed as "1.23".
    // The zero padding makes 0.05 print as "0.05", not "0.5".
    const quint64 frac = (magnitude % Scale) / quint64(pow10(4 - decimals));
    QString out;
    if (negative)
        out += QLatin1Char('-');
    out += QString::number(whole);
    if (decimals > 0)
        out += QLatin1Char('.') + QStringLiteral("%1").arg(frac, decimals, 10, QLatin1Char('0'));
    return out;
}

int Money::decimalsOfPattern(const QString &pattern)
{
    const int dot = pattern.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    int n = 0;
    // Both 0 and # after the point count, so "#,##0.00##" gives 4; the result is capped at 4.
    for (int i = dot + 1; i < pattern.size(); ++i)
        if (pattern[i] == QLatin1Char('0') || pattern[i] == QLatin1Char('#'))
            ++n;
    return qMin(n, 4);
}

QString Money::patternForDecimals(int decimals)
{
    return QStringLiteral("0.") + QString(qBound(0, decimals, 4), QLatin1Char('0'));
}

QString Money::format(const QString &pattern) const
{
    return toString(decimalsOfPattern(pattern));
}

Money Money::operator*(const Money &other) const
{
    // For 1.5 times 2.25, 15000 * 22500 = 337500000, divided by 10000 gives 33750, that is 3.375;
    // the 128-bit product cannot overflow.
    return Money(divRounded(__int128(m_units) * other.m_units, Scale));
}

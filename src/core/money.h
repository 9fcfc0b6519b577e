#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <compare>

// A fixed-point amount with four decimals, held as a count of ten-thousandths.
// Quantities, prices and amounts all use it; nothing of the business
// arithmetic runs through double.
class Money {
public:
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;

    static constexpr Money fromUnits(qint64 units) { return Money(units); }
    static constexpr Money fromInt(qint64 whole) { return Money(whole * Scale); }
    // Rounds to four decimals, half away from zero.
    static Money fromDouble(double value);
    // Reads "12", "-3.5", "+0.12345" (rounded to four decimals). Blanks around
    // the text and thousands separators are allowed. Text that is not a number
    // gives 0 and, when asked, ok = false.
    static Money parse(const QString &text, bool *ok = nullptr);
    // Whatever a database driver hands back: numbers, numeric text, null.
    static Money fromVariant(const QVariant &value);

    constexpr qint64 units() const { return m_units; }
    double toDouble() const { return double(m_units) / Scale; }
    bool isZero() const { return m_units == 0; }

    // Exact text with four decimals ("12.3400"), as bound to SQL parameters.
    QString toSqlText() const;
    // Text by a display pattern such as "0.00", "0." or "0.0000": the number of
    // zeros after the point gives the decimals; rounding is half away from zero.
    QString format(const QString &pattern) const;
    QString toString(int decimals) const;

    Money rounded(int decimals) const;

    static int decimalsOfPattern(const QString &pattern);
    static QString patternForDecimals(int decimals);

    // Product rounded to four decimals, half away from zero.
    Money operator*(const Money &other) const;
    constexpr Money operator+(const Money &o) const { return Money(m_units + o.m_units); }
    constexpr Money operator-(const Money &o) const { return Money(m_units - o.m_units); }
    constexpr Money operator-() const { return Money(-m_units); }
    Money &operator+=(const Money &o)
    {
        m_units += o.m_units;
        return *this;
    }
    Money &operator-=(const Money &o)
    {
        m_units -= o.m_units;
        return *this;
    }
    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}
    qint64 m_units = 0;
};

Q_DECLARE_METATYPE(Money)

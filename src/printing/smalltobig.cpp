#include "smalltobig.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// An amount rounded to fen: the sign of the value given (so -0.001 keeps its
// 负) and the magnitude in fen.
struct Fen {
    bool negative = false;
    quint64 magnitude = 0;
};

QString capitals(const Fen &amount)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QStringList units = {QStringLiteral("分"), QStringLiteral("角"), QStringLiteral("元"),
                                      QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
                                      QStringLiteral("万"), QStringLiteral("拾"), QStringLiteral("佰"),
                                      QStringLiteral("仟"), QStringLiteral("亿"), QStringLiteral("拾"),
                                      QStringLiteral("佰"), QStringLiteral("仟")};
    // At least 元, 角 and 分, even for nothing at all.
    const QString s = QString::number(amount.magnitude).rightJustified(3, QLatin1Char('0'));
    QString result;
    for (qsizetype i = s.size() - 1, unit = 0; i >= 0; --i, ++unit) {
        QString word = digits.at(s.at(i).digitValue());
        if (unit < units.size())
            word += units.at(unit);
        result.prepend(word);
    }
    if (amount.negative)
        result.prepend(QStringLiteral("负"));
    return result;
}

Fen fromMoney(const Money &amount)
{
    const qint64 units = amount.units();
    // Money's lowest value has no positive counterpart in qint64.
    const quint64 magnitude = units < 0 ? quint64(-(units + 1)) + 1 : quint64(units);
    constexpr quint64 perFen = Money::Scale / 100;
    const quint64 rest = magnitude % perFen;
    return Fen{units < 0, magnitude / perFen + (rest * 2 >= perFen ? 1 : 0)};
}

// Reads decimal text with all its digits. Nothing when the value lies outside
// Money's range; a zero amount when the text is not a number.
std::optional<Fen> fromDecimal(const QString &text)
{
    QString s = text.trimmed();
    s.remove(QLatin1Char(','));
    auto isDigit = [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; };

    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    // Far beyond Money's range, yet ten times it still fits in 64 bits: a
    // further digit makes the value too large for good.
    constexpr quint64 tooLarge = 100000000000000000ULL;
    quint64 whole = 0;
    int wholeDigits = 0;
    bool huge = false;
    for (; i < s.size() && isDigit(s.at(i)); ++i, ++wholeDigits) {
        if (whole < tooLarge)
            whole = whole * 10 + (s.at(i).unicode() - '0');
        else
            huge = true;
    }
    // The first four decimals, and whether any digit after them is not zero.
    quint64 fourDecimals = 0;
    int decimals = 0;
    bool beyondFour = false;
    int thirdDigit = 0;
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        for (++i; i < s.size() && isDigit(s.at(i)); ++i, ++decimals) {
            const int d = s.at(i).unicode() - '0';
            if (decimals < 4)
                fourDecimals = fourDecimals * 10 + d;
            else
                beyondFour = beyondFour || d != 0;
            if (decimals == 2)
                thirdDigit = d;
        }
    }
    if (i != s.size() || (wholeDigits == 0 && decimals == 0))
        return Fen{};
    for (int k = decimals; k < 4; ++k)
        fourDecimals *= 10;

    const bool zero = whole == 0 && fourDecimals == 0 && !beyondFour;
    negative = negative && !zero;
    if (huge)
        return std::nullopt;
    // Compare in ten-thousandths with the largest amount Money holds on this side.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    if (whole > limit / quint64(Money::Scale))
        return std::nullopt;
    const quint64 units = whole * quint64(Money::Scale) + fourDecimals;
    if (units > limit || (units == limit && beyondFour))
        return std::nullopt;
    const quint64 fen = whole * 100 + fourDecimals / 100 + (thirdDigit >= 5 ? 1 : 0);
    return Fen{negative, fen};
}

} // namespace

QString SmallToBigOutOfRange()
{
    return QStringLiteral("金额超出范围");
}

QString SmallToBig(const Money &amount)
{
    return capitals(fromMoney(amount));
}

QString SmallToBig(const QString &amount)
{
    const std::optional<Fen> fen = fromDecimal(amount);
    return fen ? capitals(*fen) : SmallToBigOutOfRange();
}

QString SmallToBig(double amount)
{
    if (!std::isfinite(amount))
        return SmallToBigOutOfRange();
    // The decimal the double was made from, not the binary fraction it holds:
    // rounding 1.00499999999999989... to fen would lose the 5 someone typed.
    return SmallToBig(QString::number(amount, 'f', QLocale::FloatingPointShortest));
}

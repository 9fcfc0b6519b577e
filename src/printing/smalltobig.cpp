#include "smalltobig.h"

namespace {

QString capitals(const Money &absolute, bool negative)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QStringList units = {QStringLiteral("分"), QStringLiteral("角"), QStringLiteral("元"),
                                      QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
                                      QStringLiteral("万"), QStringLiteral("拾"), QStringLiteral("佰"),
                                      QStringLiteral("仟"), QStringLiteral("亿"), QStringLiteral("拾"),
                                      QStringLiteral("佰"), QStringLiteral("仟")};
    const QString s = absolute.toString(2);
    QString result;
    int p = -2;
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const QChar c = s.at(i);
        if (!c.isDigit())
            continue;
        const int unit = p + 2;
        QString word = digits.at(c.digitValue());
        if (unit < units.size())
            word += units.at(unit);
        result.prepend(word);
        ++p;
    }
    if (negative)
        result.prepend(QStringLiteral("负"));
    return result;
}

} // namespace

QString SmallToBig(const Money &amount)
{
    const Money absolute = amount.units() < 0 ? -amount : amount;
    return capitals(absolute.rounded(2), amount.units() < 0);
}

QString SmallToBig(double amount)
{
    const bool negative = amount < 0;
    const Money absolute = Money::fromDouble(negative ? -amount : amount);
    // A value below a ten-thousandth still counts as negative.
    return capitals(absolute.rounded(2), negative);
}

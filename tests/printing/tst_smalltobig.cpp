/*
 * Checks SmallToBig, which turns an amount given as a double, as text or as Money into Chinese
 * capital money words ending in 元, 角 and 分. The tables fix the rules. The amount is rounded once
 * to fen, with halves going away from zero. Every place is spelled, zeros included. A negative
 * input that rounds to zero keeps 负, but -0.0 and -0.0000 do not. Only amounts within Money's
 * range are converted; Money holds ten-thousandths in a qint64, so fromUnits(200500) is 20.05.
 * Anything outside that range, including infinities and NaN, gives 金额超出范围. Text may have blanks, a
 * plus sign and thousands separators, and text that cannot be read counts as zero.
 */
#include "smalltobig.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// The words for the largest Money, 922337203685477.5807. Its .5807 rounds to 8 fen. The lowest
// Money, -922337203685477.5808, also rounds to 8 fen, so it prints as 负 followed by these same
// words. Digits above the 仟亿 place are written without unit words.
const QString moneyMaxWords =
    QStringLiteral("玖贰贰叁仟叁佰柒拾贰亿零仟叁佰陆拾捌万伍仟肆佰柒拾柒元伍角捌分");

} // namespace

class TestSmallToBig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromDouble_data();
    void fromDouble();
    void fromText_data();
    void fromText();
    void fromMoney_data();
    void fromMoney();
};

void TestSmallToBig::fromDouble_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0.0 << QStringLiteral("零元零角零分");
    QTest::newRow("-0.0 is not negative") << -0.0 << QStringLiteral("零元零角零分");
    // Zero digits are spelled at every place below the leading digit, not collapsed into one 零.
    QTest::newRow("100") << 100.0 << QStringLiteral("壹佰零拾零元零角零分");
    QTest::newRow("1234.5") << 1234.5 << QStringLiteral("壹仟贰佰叁拾肆元伍角零分");
    QTest::newRow("-12.3") << -12.3 << QStringLiteral("负壹拾贰元叁角零分");
    QTest::newRow("100000") << 100000.0 << QStringLiteral("壹拾零万零仟零佰零拾零元零角零分");
    QTest::newRow("10000.01") << 10000.01 << QStringLiteral("壹万零仟零佰零拾零元零角壹分");
    QTest::newRow("-0.001 rounds to zero but stays negative") << -0.001 << QStringLiteral("负零元零角零分");
    QTest::newRow("0.005 rounds half up") << 0.005 << QStringLiteral("零元零角壹分");
    QTest::newRow("-0.005 rounds away from zero") << -0.005 << QStringLiteral("负零元零角壹分");
    // The nearest double to 1.005 lies just below it, yet 壹分 is expected.
    QTest::newRow("1.005 is read as typed, not as its binary fraction")
        << 1.005 << QStringLiteral("壹元零角壹分");
    QTest::newRow("0.994 rounds down") << 0.994 << QStringLiteral("零元玖角玖分");
    // Rounding first to four decimals (0.0050) and then to fen would give 壹分.
    QTest::newRow("0.00499 rounds once") << 0.00499 << QStringLiteral("零元零角零分");
    QTest::newRow("9.99499 rounds once") << 9.99499 << QStringLiteral("玖元玖角玖分");
    QTest::newRow("-9.99499 rounds once") << -9.99499 << QStringLiteral("负玖元玖角玖分");
    // 9.995 rounds up to 10.00, and the carry reaches the 拾 place.
    QTest::newRow("9.995 carries into 拾") << 9.995 << QStringLiteral("壹拾零元零角零分");
    QTest::newRow("a value below a ten-thousandth") << 0.00000001 << QStringLiteral("零元零角零分");
    QTest::newRow("-0.00001 stays negative") << -0.00001 << QStringLiteral("负零元零角零分");
    QTest::newRow("yi") << 123456789.12 << QStringLiteral("壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分");
    QTest::newRow("100000000") << 100000000.0
                               << QStringLiteral("壹亿零仟零佰零拾零万零仟零佰零拾零元零角零分");
    QTest::newRow("highest unit 仟亿")
        << 100000000000.0 << QStringLiteral("壹仟零佰零拾零亿零仟零佰零拾零万零仟零佰零拾零元零角零分");
    // Digits above the 仟亿 place get no unit word, so the leading 壹 stands bare before 零仟.
    QTest::newRow("1000000000000 has no unit word for its first digit")
        << 1000000000000.0 << QStringLiteral("壹零仟零佰零拾零亿零仟零佰零拾零万零仟零佰零拾零元零角零分");
    QTest::newRow("922000000000000 within Money")
        << 922000000000000.0
        << QStringLiteral("玖贰贰零仟零佰零拾零亿零仟零佰零拾零万零仟零佰零拾零元零角零分");
    QTest::newRow("-922337203685477 within Money")
        << -922337203685477.0
        << QStringLiteral("负玖贰贰叁仟叁佰柒拾贰亿零仟叁佰陆拾捌万伍仟肆佰柒拾柒元零角零分");
    // 922337203685478 is above the largest Money, 922337203685477.5807, so it is out of range,
    // while the whole number 922337203685477 still fits.
    QTest::newRow("922337203685478 beyond Money") << 922337203685478.0 << QStringLiteral("金额超出范围");
    QTest::newRow("1e15 beyond Money") << 1e15 << QStringLiteral("金额超出范围");
    QTest::newRow("-1e15 beyond Money") << -1e15 << QStringLiteral("金额超出范围");
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << QStringLiteral("金额超出范围");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QStringLiteral("金额超出范围");
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << QStringLiteral("金额超出范围");
    QTest::newRow("not a number") << std::nan("") << QStringLiteral("金额超出范围");
}

void TestSmallToBig::fromDouble()
{
    QFETCH(double, amount);
    QFETCH(QString, expected);
    QCOMPARE(SmallToBig(amount), expected);
}

void TestSmallToBig::fromText_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0.00499") << QStringLiteral("0.00499") << QStringLiteral("零元零角零分");
    QTest::newRow("9.99499") << QStringLiteral("9.99499") << QStringLiteral("玖元玖角玖分");
    QTest::newRow("0.005") << QStringLiteral("0.005") << QStringLiteral("零元零角壹分");
    // These digits are more precise than a double can hold, yet the value must still count as
    // below half a fen.
    QTest::newRow("0.0049999999999999999999 is still below half a fen")
        << QStringLiteral("0.0049999999999999999999") << QStringLiteral("零元零角零分");
    QTest::newRow("-1.005 rounds away from zero")
        << QStringLiteral("-1.005") << QStringLiteral("负壹元零角壹分");
    QTest::newRow("-0.004 rounds to zero but stays negative")
        << QStringLiteral("-0.004") << QStringLiteral("负零元零角零分");
    QTest::newRow("-0.0000 is zero") << QStringLiteral("-0.0000") << QStringLiteral("零元零角零分");
    QTest::newRow("10000.01") << QStringLiteral("10000.01") << QStringLiteral("壹万零仟零佰零拾零元零角壹分");
    QTest::newRow("separators and blanks")
        << QStringLiteral(" +1,234.5 ") << QStringLiteral("壹仟贰佰叁拾肆元伍角零分");
    QTest::newRow("no whole digits") << QStringLiteral(".5") << QStringLiteral("零元伍角零分");
    // Leading zeros, however many, neither count toward the range nor cause overflow.
    QTest::newRow("leading zeros") << QStringLiteral("000000000000000000000012")
                                   << QStringLiteral("壹拾贰元零角零分");
    // A trailing non-numeric character makes the whole text read as 0, not 12.
    QTest::newRow("not a number counts as 0") << QStringLiteral("12元") << QStringLiteral("零元零角零分");
    QTest::newRow("empty counts as 0") << QString() << QStringLiteral("零元零角零分");
    QTest::newRow("largest Money") << QStringLiteral("922337203685477.5807") << moneyMaxWords;
    QTest::newRow("largest Money with trailing zeros")
        << QStringLiteral("922337203685477.580700") << moneyMaxWords;
    QTest::newRow("lowest Money") << QStringLiteral("-922337203685477.5808")
                                  << QStringLiteral("负") + moneyMaxWords;
    QTest::newRow("one above the largest Money")
        << QStringLiteral("922337203685477.5808") << QStringLiteral("金额超出范围");
    // Any nonzero digit beyond .5807 puts the value over the largest Money.
    QTest::newRow("a trace above the largest Money")
        << QStringLiteral("922337203685477.58070000001") << QStringLiteral("金额超出范围");
    QTest::newRow("one below the lowest Money")
        << QStringLiteral("-922337203685477.5809") << QStringLiteral("金额超出范围");
    // Read into 64 bits digit by digit, these digits come round to 4.
    QTest::newRow("beyond 64 bits") << QStringLiteral("18446744073709551620")
                                    << QStringLiteral("金额超出范围");
    QTest::newRow("far beyond Money")
        << QStringLiteral("123456789012345678901234567890") << QStringLiteral("金额超出范围");
}

void TestSmallToBig::fromText()
{
    QFETCH(QString, amount);
    QFETCH(QString, expected);
    QCOMPARE(SmallToBig(amount), expected);
}

// Money input is rounded from ten-thousandths to fen by the same half-away-from-zero rule.
void TestSmallToBig::fromMoney_data()
{
    QTest::addColumn<Money>("amount");
    QTest::addColumn<QString>("expected");
    // One unit is 0.0001. It rounds to zero fen, but the sign is still shown.
    QTest::newRow("-0.0001 stays negative") << Money::fromUnits(-1) << QStringLiteral("负零元零角零分");
    QTest::newRow("20.05") << Money::fromUnits(200500) << QStringLiteral("贰拾零元零角伍分");
    // 71250 units is 7.125, which rounds half up to 7.13.
    QTest::newRow("7.125 rounds half up") << Money::fromUnits(71250) << QStringLiteral("柒元壹角叁分");
    QTest::newRow("-7.125 rounds away from zero")
        << Money::fromUnits(-71250) << QStringLiteral("负柒元壹角叁分");
    QTest::newRow("0.0049 rounds down") << Money::fromUnits(49) << QStringLiteral("零元零角零分");
    QTest::newRow("1000000000000") << Money::fromInt(1000000000000)
                                   << QStringLiteral(
                                          "壹零仟零佰零拾零亿零仟零佰零拾零万零仟零佰零拾零元零角零分");
    // The qint64 extremes must map to the same words as the matching boundary texts in
    // fromText_data.
    QTest::newRow("largest Money") << Money::fromUnits(std::numeric_limits<qint64>::max()) << moneyMaxWords;
    QTest::newRow("lowest Money") << Money::fromUnits(std::numeric_limits<qint64>::min())
                                  << QStringLiteral("负") + moneyMaxWords;
}

void TestSmallToBig::fromMoney()
{
    QFETCH(Money, amount);
    QFETCH(QString, expected);
    QCOMPARE(SmallToBig(amount), expected);
}

QTEST_GUILESS_MAIN(TestSmallToBig)
#include "tst_smalltobig.moc"

/*
 * Tests Money, which holds an amount as a count of ten-thousandths: 12 is 120000 units. The rows
 * cover reading amounts from text, doubles and QVariant, and showing them with 0 to 4 decimals.
 * They also cover the text written to SQL, the pattern helpers, multiplication and ordering. The
 * rows round half away from zero, at the fourth decimal or at the one shown.
 */
#include "money.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

// Readable failure messages.
char *toString(const Money &m)
{
    // QCOMPARE on two Money values prints this text when they differ.
    return QTest::toString(m.toSqlText());
}

class TestMoney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void fromDouble_data();
    void fromDouble();
    void fromVariant_data();
    void fromVariant();
    void format_data();
    void format();
    void sqlText();
    void patterns_data();
    void patterns();
    void multiply_data();
    void multiply();
    void comparison();
};

void TestMoney::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<bool>("ok");

    QTest::newRow("whole") << QStringLiteral("12") << qint64(120000) << true;
    QTest::newRow("negative") << QStringLiteral("-3.5") << qint64(-35000) << true;
    QTest::newRow("plus sign") << QStringLiteral("+0.1234") << qint64(1234) << true;
    QTest::newRow("four decimals exact") << QStringLiteral("0.0001") << qint64(1) << true;
    // Only the digits past the fourth decimal decide the rounding: 0.12345 is 1234.5 units and
    // rounds to 1235, while 0.12344999 is 1234.4999 units and stays 1234.
    QTest::newRow("fifth decimal 5 rounds up") << QStringLiteral("+0.12345") << qint64(1235) << true;
    QTest::newRow("fifth decimal 4 rounds down") << QStringLiteral("0.12344999") << qint64(1234) << true;
    QTest::newRow("half a unit") << QStringLiteral("0.00005") << qint64(1) << true;
    QTest::newRow("negative half away from zero") << QStringLiteral("-0.00005") << qint64(-1) << true;
    QTest::newRow("just under half") << QStringLiteral("-0.0000499999") << qint64(0) << true;
    // 1.99995 is 19999.5 units, which rounds to 20000, so the carry reaches the whole part.
    QTest::newRow("rounding carries into whole") << QStringLiteral("1.99995") << qint64(20000) << true;
    QTest::newRow("negative carry") << QStringLiteral("-1.99995") << qint64(-20000) << true;
    QTest::newRow("blanks around") << QStringLiteral("  7.25 \t") << qint64(72500) << true;
    QTest::newRow("thousands commas") << QStringLiteral("1,234,567.0001") << qint64(12345670001) << true;
    QTest::newRow("negative with commas") << QStringLiteral("-1,000") << qint64(-10000000) << true;
    QTest::newRow("leading point") << QStringLiteral(".5") << qint64(5000) << true;
    QTest::newRow("trailing point") << QStringLiteral("5.") << qint64(50000) << true;
    QTest::newRow("negative zero") << QStringLiteral("-0.00") << qint64(0) << true;
    // The largest accepted text is the qint64 maximum in units; the most negative row is its
    // negation, one unit short of the qint64 minimum.
    QTest::newRow("largest") << QStringLiteral("922337203685477.5807") << std::numeric_limits<qint64>::max()
                             << true;
    QTest::newRow("most negative") << QStringLiteral("-922337203685477.5807")
                                   << -std::numeric_limits<qint64>::max() << true;

    // Unparsable text counts as 0.
    QTest::newRow("empty") << QString() << qint64(0) << false;
    QTest::newRow("blanks only") << QStringLiteral("   ") << qint64(0) << false;
    QTest::newRow("letters") << QStringLiteral("abc") << qint64(0) << false;
    QTest::newRow("trailing garbage") << QStringLiteral("12abc") << qint64(0) << false;
    QTest::newRow("two points") << QStringLiteral("1.2.3") << qint64(0) << false;
    QTest::newRow("sign only") << QStringLiteral("-") << qint64(0) << false;
    QTest::newRow("point only") << QStringLiteral(".") << qint64(0) << false;
    QTest::newRow("two signs") << QStringLiteral("--5") << qint64(0) << false;
    QTest::newRow("blank inside") << QStringLiteral("1 5") << qint64(0) << false;
    QTest::newRow("full-width digits") << QStringLiteral("１２") << qint64(0) << false;
    QTest::newRow("one unit too large") << QStringLiteral("922337203685477.5808") << qint64(0) << false;
    // 922337203685477.58075 is 9223372036854775807.5 units, which would round to one past the
    // maximum, so it is refused.
    QTest::newRow("rounds beyond the largest")
        << QStringLiteral("922337203685477.58075") << qint64(0) << false;
    QTest::newRow("far too large") << QStringLiteral("99999999999999999999") << qint64(0) << false;
}

void TestMoney::parse()
{
    QFETCH(QString, text);
    QFETCH(qint64, units);
    QFETCH(bool, ok);

    // parsed starts as the opposite of the expected flag, so the row fails unless parse writes *ok
    // on success as well as on failure.
    bool parsed = !ok;
    QCOMPARE(Money::parse(text, &parsed).units(), units);
    QCOMPARE(parsed, ok);
    // The overload without ok must give the same units.
    QCOMPARE(Money::parse(text).units(), units);
}

void TestMoney::fromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("units");

    QTest::newRow("exact") << 2.5 << qint64(25000);
    // As a double, 0.1 + 0.2 is slightly above 0.3, yet it gives exactly 3000 units.
    QTest::newRow("sum of inexact doubles") << 0.1 + 0.2 << qint64(3000);
    // 1.00005 is stored as 1.0000499999...; a person reading it expects it to round up.
    QTest::newRow("decimal half up") << 1.00005 << qint64(10001);
    QTest::newRow("decimal half negative") << -1.00005 << qint64(-10001);
    QTest::newRow("below half") << 0.000049 << qint64(0);
    // -1.23456 is -12345.6 units, rounded away from zero to -12346.
    QTest::newRow("five decimals") << -1.23456 << qint64(-12346);
    QTest::newRow("line amount") << 3.0 * 19.99 << qint64(599700);
    // Values that are not finite give zero rather than failing.
    QTest::newRow("NaN") << std::nan("") << qint64(0);
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << qint64(0);
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << qint64(0);
}

void TestMoney::fromDouble()
{
    QFETCH(double, value);
    QFETCH(qint64, units);
    QCOMPARE(Money::fromDouble(value).units(), units);
}

void TestMoney::fromVariant_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint64>("units");

    QTest::newRow("invalid") << QVariant() << qint64(0);
    // Null variants of a numeric or a text type give zero, as an invalid one does.
    QTest::newRow("null numeric") << QVariant(QMetaType::fromType<double>()) << qint64(0);
    QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>()) << qint64(0);
    QTest::newRow("int") << QVariant(42) << qint64(420000);
    QTest::newRow("negative long long") << QVariant(qlonglong(-7)) << qint64(-70000);
    QTest::newRow("unsigned") << QVariant(3u) << qint64(30000);
    // 12.34567 is 123456.7 units, rounded to 123457; 0.1f, slightly above 0.1 as a float, still
    // gives 1000.
    QTest::newRow("double") << QVariant(12.34567) << qint64(123457);
    QTest::newRow("float") << QVariant(0.1f) << qint64(1000);
    // numeric(19,4) as PostgreSQL sends it in text form.
    QTest::newRow("numeric text") << QVariant(QStringLiteral("1234.5678")) << qint64(12345678);
    QTest::newRow("numeric text padded") << QVariant(QStringLiteral("12.3400")) << qint64(123400);
    QTest::newRow("numeric text negative") << QVariant(QStringLiteral("-0.0001")) << qint64(-1);
    // Text that is not a number, including PostgreSQL's NaN, gives zero.
    QTest::newRow("numeric NaN") << QVariant(QStringLiteral("NaN")) << qint64(0);
    QTest::newRow("bytes") << QVariant(QByteArray("3.25")) << qint64(32500);
    QTest::newRow("empty text") << QVariant(QString()) << qint64(0);
    // A Money held in a variant keeps its units unchanged.
    QTest::newRow("money") << QVariant::fromValue(Money::fromUnits(-123456)) << qint64(-123456);
}

void TestMoney::fromVariant()
{
    QFETCH(QVariant, value);
    QFETCH(qint64, units);
    QCOMPARE(Money::fromVariant(value).units(), units);
}

void TestMoney::format_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");

    const qint64 v = 123456; // 12.3456
    QTest::newRow("no decimals") << v << QStringLiteral("0.") << QStringLiteral("12");
    QTest::newRow("one") << v << QStringLiteral("0.0") << QStringLiteral("12.3");
    // With two decimals, 12.3456 shows as 12.35, since the dropped 0.0056 is more than half of
    // 0.01.
    QTest::newRow("two") << v << QStringLiteral("0.00") << QStringLiteral("12.35");
    QTest::newRow("three") << v << QStringLiteral("0.000") << QStringLiteral("12.346");
    QTest::newRow("four") << v << QStringLiteral("0.0000") << QStringLiteral("12.3456");
    // Five zeros show no more than the four decimals Money stores.
    QTest::newRow("more zeros than kept") << v << QStringLiteral("0.00000") << QStringLiteral("12.3456");
    QTest::newRow("zero padded") << qint64(70000) << QStringLiteral("0.00") << QStringLiteral("7.00");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0.00") << QStringLiteral("0.00");
    QTest::newRow("zero without decimals") << qint64(0) << QStringLiteral("0.") << QStringLiteral("0");
    // 5 units is 0.0005, exactly half of 0.001, so it shows as 0.001.
    QTest::newRow("small fraction") << qint64(5) << QStringLiteral("0.000") << QStringLiteral("0.001");

    // Half away from zero, on both sides of zero.
    QTest::newRow("2.5 up") << qint64(25000) << QStringLiteral("0.") << QStringLiteral("3");
    QTest::newRow("-2.5 down") << qint64(-25000) << QStringLiteral("0.") << QStringLiteral("-3");
    QTest::newRow("-2.4999") << qint64(-24999) << QStringLiteral("0.") << QStringLiteral("-2");
    QTest::newRow("0.005") << qint64(50) << QStringLiteral("0.00") << QStringLiteral("0.01");
    QTest::newRow("-0.005") << qint64(-50) << QStringLiteral("0.00") << QStringLiteral("-0.01");
    QTest::newRow("-1.0005") << qint64(-10005) << QStringLiteral("0.000") << QStringLiteral("-1.001");
    // 99950 units is 9.995, which rounds up to 10.00 and gains a digit.
    QTest::newRow("carry") << qint64(99950) << QStringLiteral("0.00") << QStringLiteral("10.00");
    QTest::newRow("negative carry") << qint64(-95000) << QStringLiteral("0.") << QStringLiteral("-10");
    // -40 units is -0.004, which rounds to zero and is shown without a minus sign.
    QTest::newRow("no negative zero") << qint64(-40) << QStringLiteral("0.00") << QStringLiteral("0.00");
    QTest::newRow("no negative zero whole") << qint64(-4999) << QStringLiteral("0.") << QStringLiteral("0");
    QTest::newRow("negative fraction") << qint64(-1) << QStringLiteral("0.0000") << QStringLiteral("-0.0001");
    QTest::newRow("large") << qint64(1234567890123456) << QStringLiteral("0.00")
                           << QStringLiteral("123456789012.35");
    // The qint64 minimum has no positive counterpart in qint64, yet it is shown in full.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << QStringLiteral("0.0000")
                                   << QStringLiteral("-922337203685477.5808");
}

void TestMoney::format()
{
    QFETCH(qint64, units);
    QFETCH(QString, pattern);
    QFETCH(QString, text);

    const Money m = Money::fromUnits(units);
    QCOMPARE(m.format(pattern), text);
    // The shown text reads back as the rounded value.
    const int decimals = Money::decimalsOfPattern(pattern);
    // The qint64 minimum is left out of the read-back; its text is one unit past the "most
    // negative" row that parse is shown to accept.
    if (units != std::numeric_limits<qint64>::min())
        QCOMPARE(Money::parse(text), m.rounded(decimals));
}

void TestMoney::sqlText()
{
    // The SQL text always has four decimals and no thousands commas, and parse first rounds
    // 1,234.56789 to 1234.5679.
    QCOMPARE(Money::fromInt(12).toSqlText(), QStringLiteral("12.0000"));
    QCOMPARE(Money::fromUnits(-1).toSqlText(), QStringLiteral("-0.0001"));
    QCOMPARE(Money::parse(QStringLiteral("1,234.56789")).toSqlText(), QStringLiteral("1234.5679"));
}

void TestMoney::patterns_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("0") << 0 << QStringLiteral("0.");
    QTest::newRow("1") << 1 << QStringLiteral("0.0");
    QTest::newRow("2") << 2 << QStringLiteral("0.00");
    QTest::newRow("3") << 3 << QStringLiteral("0.000");
    QTest::newRow("4") << 4 << QStringLiteral("0.0000");
}

void TestMoney::patterns()
{
    QFETCH(int, decimals);
    QFETCH(QString, pattern);
    QCOMPARE(Money::patternForDecimals(decimals), pattern);
    // Each row checks that the two helpers undo each other for counts 0 to 4.
    QCOMPARE(Money::decimalsOfPattern(pattern), decimals);
    // Out-of-range counts are held to what the settings allow.
    QCOMPARE(Money::patternForDecimals(-1), QStringLiteral("0."));
    QCOMPARE(Money::patternForDecimals(9), QStringLiteral("0.0000"));
}

void TestMoney::multiply_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("product");

    QTest::newRow("whole") << QStringLiteral("2") << QStringLiteral("3.5") << QStringLiteral("7");
    QTest::newRow("quantity times price")
        << QStringLiteral("3") << QStringLiteral("19.99") << QStringLiteral("59.97");
    // 1.2345 × 6.789 is 8.3810205, rounded to four decimals as 8.3810.
    QTest::newRow("rounded to four") << QStringLiteral("1.2345") << QStringLiteral("6.789")
                                     << QStringLiteral("8.3810");
    // 0.0001 × 0.5 is 0.00005, exactly half a unit, which rounds away from zero to one unit; the
    // next two rows show the same on the negative side and with two negative factors.
    QTest::newRow("exact half rounds up")
        << QStringLiteral("0.0001") << QStringLiteral("0.5") << QStringLiteral("0.0001");
    QTest::newRow("negative half rounds down")
        << QStringLiteral("-0.0001") << QStringLiteral("0.5") << QStringLiteral("-0.0001");
    QTest::newRow("both negative") << QStringLiteral("-0.0001") << QStringLiteral("-0.5")
                                   << QStringLiteral("0.0001");
    // 0.00004999 is under half a unit and becomes 0.
    QTest::newRow("below half") << QStringLiteral("0.0001") << QStringLiteral("0.4999")
                                << QStringLiteral("0");
    QTest::newRow("negative factor") << QStringLiteral("12.3456") << QStringLiteral("-1.5")
                                     << QStringLiteral("-18.5184");
    // Needs more than 64 bits in between.
    QTest::newRow("large") << QStringLiteral("100000") << QStringLiteral("99999.9999")
                           << QStringLiteral("9999999990");
    QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("-5") << QStringLiteral("0");
}

void TestMoney::multiply()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, product);

    const Money x = Money::parse(a);
    const Money y = Money::parse(b);
    QCOMPARE(x * y, Money::parse(product));
    // Both orders are checked, so the product must not depend on which factor comes first.
    QCOMPARE(y * x, Money::parse(product));
}

void TestMoney::comparison()
{
    const Money a = Money::parse(QStringLiteral("1.5"));
    // Equality compares the stored units, so "1.5" and "1.50" are equal.
    QVERIFY(a == Money::parse(QStringLiteral("1.50")));
    QVERIFY(a != Money::parse(QStringLiteral("1.5001")));
    // A default Money is zero.
    QVERIFY(Money() == Money::fromInt(0));
    QVERIFY(Money::fromUnits(-1) < Money());
    QVERIFY(Money::fromInt(-2) < Money::fromInt(-1));
    QVERIFY(Money::fromUnits(1) > Money());
    // fromInt(10) and fromUnits(100000) are the same amount, so >= holds and > does not.
    QVERIFY(Money::fromInt(10) >= Money::fromUnits(100000));
    QVERIFY(!(Money::fromInt(10) > Money::fromUnits(100000)));

    QList<Money> list{Money::fromInt(3), Money::fromUnits(-5), Money(), Money::fromUnits(29999)};
    // std::sort needs only operator<; the expected order is -5 units, zero, 29999 units (2.9999),
    // then 3 (30000 units).
    std::sort(list.begin(), list.end());
    const QList<Money> sorted{Money::fromUnits(-5), Money(), Money::fromUnits(29999), Money::fromInt(3)};
    QCOMPARE(list, sorted);
}

// QTEST_GUILESS_MAIN runs the tests under QCoreApplication without a GUI; the .moc include
// compiles the meta-object code for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"

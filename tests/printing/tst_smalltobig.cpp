#include "smalltobig.h"

#include <QtTest>

class TestSmallToBig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void table_data();
    void table();
    void moneyAgreesWithDouble();
};

void TestSmallToBig::table_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0.0 << QStringLiteral("零元零角零分");
    QTest::newRow("100") << 100.0 << QStringLiteral("壹佰零拾零元零角零分");
    QTest::newRow("1234.5") << 1234.5 << QStringLiteral("壹仟贰佰叁拾肆元伍角零分");
    QTest::newRow("-12.3") << -12.3 << QStringLiteral("负壹拾贰元叁角零分");
    QTest::newRow("100000") << 100000.0 << QStringLiteral("壹拾零万零仟零佰零拾零元零角零分");
    QTest::newRow("-0.001 rounds to zero but stays negative") << -0.001 << QStringLiteral("负零元零角零分");
    QTest::newRow("0.005 rounds half up") << 0.005 << QStringLiteral("零元零角壹分");
    QTest::newRow("1.005 rounds half up") << 1.005 << QStringLiteral("壹元零角壹分");
    QTest::newRow("0.994 rounds down") << 0.994 << QStringLiteral("零元玖角玖分");
    QTest::newRow("yi") << 123456789.12 << QStringLiteral("壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分");
    QTest::newRow("highest unit 仟亿")
        << 100000000000.0 << QStringLiteral("壹仟零佰零拾零亿零仟零佰零拾零万零仟零佰零拾零元零角零分");
    QTest::newRow("beyond 仟亿 no unit word")
        << 1000000000000.0 << QStringLiteral("壹零仟零佰零拾零亿零仟零佰零拾零万零仟零佰零拾零元零角零分");
}

void TestSmallToBig::table()
{
    QFETCH(double, amount);
    QFETCH(QString, expected);
    QCOMPARE(SmallToBig(amount), expected);
}

void TestSmallToBig::moneyAgreesWithDouble()
{
    QCOMPARE(SmallToBig(Money::parse(QStringLiteral("-0.0001"))), QStringLiteral("负零元零角零分"));
    QCOMPARE(SmallToBig(Money::parse(QStringLiteral("20.05"))), QStringLiteral("贰拾零元零角伍分"));
    QCOMPARE(SmallToBig(Money::parse(QStringLiteral("7.125"))), QStringLiteral("柒元壹角叁分"));
}

QTEST_GUILESS_MAIN(TestSmallToBig)
#include "tst_smalltobig.moc"

/*
 * Tests the Clock time source. Clock::Override installs a fixed time or a function for its scope
 * and puts back the one before it when it ends. Clock::now and Clock::today read whatever is
 * installed, with milliseconds cut off.
 */
#include "clock.h"

#include <QTest>

class TestClock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void fixedClock_data();
    void fixedClock();
    void sourceIsAskedEachTime();
    void nestedOverridesRestoreTheOuterOne();
    void endOfOverrideRestoresTheComputerClock();
};

void TestClock::cleanup()
{
    // Runs after each test function and sets an empty source, so a source set by one test does not
    // carry into the next.
    Clock::setSource({});
}

void TestClock::fixedClock_data()
{
    QTest::addColumn<QDateTime>("fixed");
    QTest::addColumn<QDateTime>("now");

    const QDate leapDay(2016, 2, 29);
    QTest::newRow("whole seconds") << QDateTime(leapDay, QTime(10, 20, 30))
                                   << QDateTime(leapDay, QTime(10, 20, 30));
    // Stored times carry no milliseconds; the last moment of a day stays on that day.
    QTest::newRow("last moment of the day")
        << QDateTime(leapDay, QTime(23, 59, 59, 999)) << QDateTime(leapDay, QTime(23, 59, 59));
    // 00:00:00.001 becomes 00:00:00, because milliseconds are cut, not rounded.
    QTest::newRow("midnight") << QDateTime(QDate(2017, 1, 1), QTime(0, 0, 0, 1))
                              << QDateTime(QDate(2017, 1, 1), QTime(0, 0));
}

void TestClock::fixedClock()
{
    QFETCH(QDateTime, fixed);
    QFETCH(QDateTime, now);

    Clock::Override clock(fixed);
    QCOMPARE(Clock::now(), now);
    QCOMPARE(Clock::now().time().msec(), 0);
    QCOMPARE(Clock::today(), now.date());
}

void TestClock::sourceIsAskedEachTime()
{
    QDateTime t(QDate(2016, 12, 31), QTime(23, 59, 58));
    Clock::Override clock([&t] {
        t = t.addSecs(1);
        return t;
    });
    // The lambda moves t on one second at each call, so now() sees 23:59:59 and the following
    // today() sees the next day; calling them in the other order would change both expected
    // values.
    QCOMPARE(Clock::now(), QDateTime(QDate(2016, 12, 31), QTime(23, 59, 59)));
    QCOMPARE(Clock::today(), QDate(2017, 1, 1));
}

void TestClock::nestedOverridesRestoreTheOuterOne()
{
    const QDateTime outer(QDate(2016, 2, 29), QTime(12, 0));
    const QDateTime inner(QDate(2016, 12, 31), QTime(23, 59, 59));
    Clock::Override a(outer);
    {
        Clock::Override b(inner);
        QCOMPARE(Clock::now(), inner);
    }
    QCOMPARE(Clock::now(), outer);
}

void TestClock::endOfOverrideRestoresTheComputerClock()
{
    {
        Clock::Override clock(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
        QCOMPARE(Clock::today(), QDate(2001, 1, 1));
    }
    // One second is taken off because now() drops the milliseconds and can read up to 999 ms
    // behind currentDateTime().
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QDateTime now = Clock::now();
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY2(now >= before && now <= after, qPrintable(now.toString(Qt::ISODateWithMs)));
    QCOMPARE(now.time().msec(), 0);
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"

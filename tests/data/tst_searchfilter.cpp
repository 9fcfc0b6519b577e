/*
 * Exercises the date-range and master-data search helpers without opening a database.
 * TSearchObj::initial picks the opening period from a given day. SearchFilter::periodFor turns a
 * period caption into begin and end dates. masterDataFilter builds a WHERE fragment with bound
 * parameters through a SQLite dialect. Every period check passes "today" in as a value, so no
 * result depends on the clock. periodSequence feeds each begin date into the next call, the way a
 * user picks one item after another.
 */
#include "searchfilter.h"
#include "sqldialect.h"

#include <QtTest>

class TestSearchFilter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initialPeriod_data();
    void initialPeriod();
    void periods_data();
    void periods();
    void periodSequence();
    void masterData_data();
    void masterData();
};

// Each row gives the month containing today. 31 January yields all of January, a leap-year
// February ends on the 29th, and December ends on the 31st of the same year.
void TestSearchFilter::initialPeriod_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::newRow("31 January") << QDate(2026, 1, 31) << "2026-01-01" << "2026-01-31";
    QTest::newRow("leap February") << QDate(2024, 2, 10) << "2024-02-01" << "2024-02-29";
    QTest::newRow("December") << QDate(2016, 12, 1) << "2016-12-01" << "2016-12-31";
}

void TestSearchFilter::initialPeriod()
{
    QFETCH(QDate, today);
    QFETCH(QString, begin);
    QFETCH(QString, end);
    // initial returns its dates as ISO text, so they are compared as strings rather than as QDate.
    const TSearchObj s = TSearchObj::initial(today);
    QCOMPARE(s.FBeginDate, begin);
    QCOMPARE(s.FEndDate, end);
    // A fresh filter covers every state (bsAll) and has no search column. It also has no LIKE
    // matching.
    QCOMPARE(s.FBs, bsAll);
    QVERIFY(s.FFieldName.isEmpty());
    QVERIFY(!s.FLike);
}

void TestSearchFilter::periods_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QDate>("currentBegin");
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    // This date is not used by the rows themselves; periods() passes the same day as a literal.
    // 今年, 去年 and 前年 count back from it (2026, 2025, 2024), while the other rows count from cur.
    const QDate today(2026, 12, 12);
    Q_UNUSED(today)
    const QDate cur(2023, 5, 1);
    QTest::newRow("今年") << "今年" << cur << QDate(2026, 1, 1) << QDate(2026, 12, 31);
    QTest::newRow("去年") << "去年" << cur << QDate(2025, 1, 1) << QDate(2025, 12, 31);
    QTest::newRow("前年") << "前年" << cur << QDate(2024, 1, 1) << QDate(2024, 12, 31);
    // 上一年 and 下一年 move from the year of the current period begin, not from today: 2023 gives 2022
    // and 2024.
    QTest::newRow("上一年 counts from the period") << "上一年" << cur << QDate(2022, 1, 1) << QDate(2022, 12, 31);
    QTest::newRow("下一年 counts from the period") << "下一年" << cur << QDate(2024, 1, 1) << QDate(2024, 12, 31);
    QTest::newRow("全年") << "全年" << cur << QDate(2023, 1, 1) << QDate(2023, 12, 31);
    QTest::newRow("上半年") << "上半年" << cur << QDate(2023, 1, 1) << QDate(2023, 6, 30);
    QTest::newRow("下半年") << "下半年" << cur << QDate(2023, 7, 1) << QDate(2023, 12, 31);
    QTest::newRow("1月份") << "1月份" << cur << QDate(2023, 1, 1) << QDate(2023, 1, 31);
    QTest::newRow("2月份 plain year") << "2月份" << cur << QDate(2023, 2, 1) << QDate(2023, 2, 28);
    // The month items take their year from the current begin, so a begin in 2024 gives a 29-day
    // February.
    QTest::newRow("2月份 leap year") << "2月份" << QDate(2024, 7, 1) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("4月份") << "4月份" << cur << QDate(2023, 4, 1) << QDate(2023, 4, 30);
    QTest::newRow("12月份") << "12月份" << cur << QDate(2023, 12, 1) << QDate(2023, 12, 31);
}

void TestSearchFilter::periods()
{
    QFETCH(QString, item);
    QFETCH(QDate, currentBegin);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QDate b, e;
    // Every row here is a known caption, so periodFor must return true; the rejected ones are in
    // periodSequence.
    QVERIFY(SearchFilter::periodFor(item, currentBegin, QDate(2026, 12, 12), &b, &e));
    QCOMPARE(b, begin);
    QCOMPARE(e, end);
}

void TestSearchFilter::periodSequence()
{
    // Opened on 31 January: "上一年" then "2月份" gives February of last year;
    // "去年" then "下半年" gives July to December of last year.
    const QDate today(2025, 1, 31);
    TSearchObj s = TSearchObj::initial(today);
    QDate b, e;
    // initial(2025-01-31) yields begin "2025-01-01". Parsed back, 上一年 moves the period to 2024,
    // and 2月份 then keeps 2024, which is a leap year, so the end is the 29th.
    QVERIFY(SearchFilter::periodFor(QStringLiteral("上一年"), QDate::fromString(s.FBeginDate, Qt::ISODate), today, &b, &e));
    QVERIFY(SearchFilter::periodFor(QStringLiteral("2月份"), b, today, &b, &e));
    QCOMPARE(b, QDate(2024, 2, 1));
    QCOMPARE(e, QDate(2024, 2, 29));
    // 去年 counts from today (2025), so it gives 2024 whatever b holds. 下半年 then keeps b's year.
    QVERIFY(SearchFilter::periodFor(QStringLiteral("去年"), b, today, &b, &e));
    QVERIFY(SearchFilter::periodFor(QStringLiteral("下半年"), b, today, &b, &e));
    QCOMPARE(b, QDate(2024, 7, 1));
    QCOMPARE(e, QDate(2024, 12, 31));
    // A blank caption and a month beyond 12 are both rejected; b and e are not checked after a
    // failed call.
    QVERIFY(!SearchFilter::periodFor(QStringLiteral(" "), b, today, &b, &e));
    QVERIFY(!SearchFilter::periodFor(QStringLiteral("13月份"), b, today, &b, &e));
}

void TestSearchFilter::masterData_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QVariantMap>("params");

    // The value is trimmed, then % and _ are escaped with a backslash and the result is wrapped in
    // % for a contains search. The quote stays as it is because it travels as a bound parameter,
    // not as SQL text.
    QTest::newRow("contains, value escaped") << "客户名称" << " 50%_O'Neil " << false << true
                                             << " WHERE CusName LIKE :sValue ESCAPE '\\'"
                                             << QVariantMap{{":sValue", "%50\\%\\_O'Neil%"}};
    // An exact search trims the value and compares with = instead of LIKE.
    QTest::newRow("exact") << "客户名称" << " 宏达 " << true << true << " WHERE CusName = :sValue"
                           << QVariantMap{{":sValue", "宏达"}};
    // A blank value gives no WHERE and no parameters, which means the whole list.
    QTest::newRow("empty value: the whole list") << "客户名称" << "  " << false << true << "" << QVariantMap();
    // The caption makes the column be read as a date, though the column name still comes from
    // TFieldObj. One day expands to the range from 00:00:00 to 23:59:59.
    QTest::newRow("date column: the whole day") << "录入日期" << " 2011-01-01 " << false << true
                                                << " WHERE CusName BETWEEN :dBegin AND :dEnd"
                                                << QVariantMap{{":dBegin", "2011-01-01 00:00:00"},
                                                               {":dEnd", "2011-01-01 23:59:59"}};
    // Month 13 makes the call fail, sets the invalid flag and leaves the filter empty.
    QTest::newRow("invalid date") << "录入日期" << "2011-13-01" << false << false << "" << QVariantMap();
}

void TestSearchFilter::masterData()
{
    QFETCH(QString, caption);
    QFETCH(QString, value);
    QFETCH(bool, exact);
    QFETCH(bool, ok);
    QFETCH(QString, where);
    QFETCH(QVariantMap, params);
    // The SQLite dialect fixes the escape syntax that the expected WHERE strings spell out.
    const auto dialect = SqlDialect::create(SqlDialect::Backend::SQLite);
    SqlFilter f;
    bool invalid = false;
    QCOMPARE(SearchFilter::masterDataFilter(*dialect, TFieldObj{"CusName", caption}, value, exact, &f, &invalid), ok);
    // In every row the invalid flag is the opposite of the return value.
    QCOMPARE(invalid, !ok);
    QCOMPARE(f.where, where);
    QCOMPARE(f.params, params);
}

QTEST_GUILESS_MAIN(TestSearchFilter)
#include "tst_searchfilter.moc"

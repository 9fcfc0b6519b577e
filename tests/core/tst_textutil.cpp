/*
 * Tests the helpers from textutil.h with data-driven QtTest cases. The helpers split text at a
 * separator, cut SQL before its first WHERE, parse strict year-month-day dates and find a month's
 * last day. Each `_data` slot adds named rows of inputs and expected results. The slot of the same
 * name then fetches each row and compares the helper's output with it.
 */
#include "textutil.h"

#include <QTest>

class TestTextUtil : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitAtSeparator_data();
    void splitAtSeparator();
    void sqlBeforeWhere_data();
    void sqlBeforeWhere();
    void isValidDate_data();
    void isValidDate();
    void monthLastDay_data();
    void monthLastDay();
};

// Splitting always happens at the first occurrence of the separator. If the separator is missing
// or empty, both sides come back empty rather than the whole text. A separator at either end
// leaves that side empty.
void TestTextUtil::splitAtSeparator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("customer picker") << QStringLiteral("K00001)华强五金店") << QStringLiteral(")")
                                     << QStringLiteral("K00001") << QStringLiteral("华强五金店");
    QTest::newRow("category picker") << QStringLiteral("12)饮料") << QStringLiteral(")")
                                     << QStringLiteral("12") << QStringLiteral("饮料");
    // Only the first ")" divides the text, so any later one stays inside the part after it.
    QTest::newRow("first separator wins") << QStringLiteral("K00002)张三)分店") << QStringLiteral(")")
                                          << QStringLiteral("K00002") << QStringLiteral("张三)分店");
    // The text holds no separator, so neither side gets the whole text. Both expected values are
    // null strings.
    QTest::newRow("no separator") << QStringLiteral("华强五金店") << QStringLiteral(")") << QString()
                                  << QString();
    QTest::newRow("separator first") << QStringLiteral(")name") << QStringLiteral(")") << QString()
                                     << QStringLiteral("name");
    QTest::newRow("separator last") << QStringLiteral("code)") << QStringLiteral(")")
                                    << QStringLiteral("code") << QString();
    QTest::newRow("empty text") << QString() << QStringLiteral(")") << QString() << QString();
    // An empty separator is not treated as a match at position 0, so both sides are empty.
    QTest::newRow("empty separator") << QStringLiteral("abc") << QString() << QString() << QString();
    // Only one character of a longer separator is skipped.
    QTest::newRow("two-character separator")
        << QStringLiteral("a::b") << QStringLiteral("::") << QStringLiteral("a") << QStringLiteral(":b");
}

// Both helpers run on the same row, so TextBefore and TextAfter must agree on where the split
// falls.
void TestTextUtil::splitAtSeparator()
{
    QFETCH(QString, text);
    QFETCH(QString, sep);
    QFETCH(QString, before);
    QFETCH(QString, after);

    QCOMPARE(TextBefore(text, sep), before);
    QCOMPARE(TextAfter(text, sep), after);
}

// When WHERE is found, the part before it comes back uppercased, with its trailing blank kept. For
// example, "select * from ZlSpInfo where SpCode = :sCode" gives "SELECT * FROM ZLSPINFO ". When
// there is no WHERE, the text comes back in its original case.
void TestTextUtil::sqlBeforeWhere_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");

    QTest::newRow("lower case with where") << QStringLiteral("select * from ZlSpInfo where SpCode = :sCode")
                                           << QStringLiteral("SELECT * FROM ZLSPINFO ");
    QTest::newRow("upper case") << QStringLiteral("SELECT a, b FROM SXCH WHERE IfSh = 1")
                                << QStringLiteral("SELECT A, B FROM SXCH ");
    QTest::newRow("mixed case keyword")
        << QStringLiteral("Select * From ZlCustom Where 1=1") << QStringLiteral("SELECT * FROM ZLCUSTOM ");
    // A nested subquery's WHERE is never reached, because the cut falls at the first match.
    QTest::newRow("first where only")
        << QStringLiteral("select * from a where x in (select y from b where z)")
        << QStringLiteral("SELECT * FROM A ");
    // The match does not need blanks around it: a line break before WHERE stays in the result.
    QTest::newRow("line break before where")
        << QStringLiteral("select *\nfrom SXCH\nwhere x = 1") << QStringLiteral("SELECT *\nFROM SXCH\n");
    QTest::newRow("join kept") << QStringLiteral("select a.*, b.CusName from SXCH a left join ZlCustom b on "
                                                 "a.CusCode = b.CusCode where a.IfSh = 1")
                               << QStringLiteral("SELECT A.*, B.CUSNAME FROM SXCH A LEFT JOIN ZLCUSTOM B ON "
                                                 "A.CUSCODE = B.CUSCODE ");
    // Uppercasing leaves the Chinese alias unchanged, so only Latin letters change case.
    QTest::newRow("chinese alias") << QStringLiteral("select SpName as 商品名称 from ZlSpInfo where 1=1")
                                   << QStringLiteral("SELECT SPNAME AS 商品名称 FROM ZLSPINFO ");
    // A plain substring search: a name containing the word counts too.
    QTest::newRow("word inside a name")
        << QStringLiteral("select * from Somewhere") << QStringLiteral("SELECT * FROM SOME");
    // Without a WHERE there is no uppercasing at all, so callers cannot rely on the result being
    // upper case.
    QTest::newRow("no where keeps case") << QStringLiteral("select * from ZlSpInfo order by SpCode")
                                         << QStringLiteral("select * from ZlSpInfo order by SpCode");
    // A WHERE at position 0 leaves an empty prefix. It compares equal to the null QString expected
    // here.
    QTest::newRow("where at start") << QStringLiteral("where x") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestTextUtil::sqlBeforeWhere()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(SqlBeforeWhere(sql), expected);
}

// Accepted form: a four-digit year, then a dash, then a one- or two-digit month and day, with
// surrounding whitespace trimmed. Every other row must be rejected, and those rows expect a null
// QDate.
void TestTextUtil::isValidDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");

    QTest::newRow("plain") << QStringLiteral("2016-03-15") << QDate(2016, 3, 15);
    QTest::newRow("leap day") << QStringLiteral("2016-02-29") << QDate(2016, 2, 29);
    QTest::newRow("blanks around") << QStringLiteral("  2016-12-31 ") << QDate(2016, 12, 31);
    QTest::newRow("tab and line break around") << QStringLiteral("\t2016-01-01\r\n") << QDate(2016, 1, 1);
    QTest::newRow("one-digit month and day") << QStringLiteral("2016-1-5") << QDate(2016, 1, 5);

    // The next rows are well-formed but not real calendar days, so they fail on range rather than
    // on format.
    QTest::newRow("month 13") << QStringLiteral("2016-13-01") << QDate();
    QTest::newRow("month 0") << QStringLiteral("2016-00-10") << QDate();
    QTest::newRow("day 0") << QStringLiteral("2016-01-00") << QDate();
    QTest::newRow("29 February in a common year") << QStringLiteral("2015-02-29") << QDate();
    QTest::newRow("31 April") << QStringLiteral("2016-04-31") << QDate();
    QTest::newRow("year 0") << QStringLiteral("0000-01-01") << QDate();
    QTest::newRow("slashes") << QStringLiteral("2016/02/29") << QDate();
    QTest::newRow("two-digit year") << QStringLiteral("16-02-29") << QDate();
    QTest::newRow("day first") << QStringLiteral("29-02-2016") << QDate();
    QTest::newRow("with time") << QStringLiteral("2016-02-29 10:00:00") << QDate();
    QTest::newRow("blank inside") << QStringLiteral("2016 -02-29") << QDate();
    QTest::newRow("three-digit day") << QStringLiteral("2016-02-029") << QDate();
    QTest::newRow("trailing letter") << QStringLiteral("2016-02-29x") << QDate();
    // Only ASCII digits count; full-width digits are rejected even though they are digits in
    // Unicode.
    QTest::newRow("full-width digits") << QStringLiteral("２０１６-０２-２９") << QDate();
    QTest::newRow("empty") << QString() << QDate();
    QTest::newRow("blanks") << QStringLiteral("   ") << QDate();
}

// Each row checks that IsValidDate and ParseDate agree. A null expected date means IsValidDate is
// false and ParseDate returns an invalid QDate.
void TestTextUtil::isValidDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);

    QCOMPARE(IsValidDate(text), date.isValid());
    QCOMPARE(ParseDate(text), date);
}

// The rows cover the Gregorian leap rules: 1900 is divisible by 100 but not 400, so it is a common
// year, while 2000 is a leap year.
void TestTextUtil::monthLastDay_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("last");

    QTest::newRow("first of December") << QDate(2016, 12, 1) << QDate(2016, 12, 31);
    QTest::newRow("last of December") << QDate(2016, 12, 31) << QDate(2016, 12, 31);
    QTest::newRow("February of a leap year") << QDate(2016, 2, 1) << QDate(2016, 2, 29);
    QTest::newRow("leap day itself") << QDate(2016, 2, 29) << QDate(2016, 2, 29);
    QTest::newRow("February of a common year") << QDate(2015, 2, 14) << QDate(2015, 2, 28);
    QTest::newRow("century, not leap") << QDate(1900, 2, 10) << QDate(1900, 2, 28);
    QTest::newRow("400th year, leap") << QDate(2000, 2, 10) << QDate(2000, 2, 29);
    QTest::newRow("30-day month") << QDate(2016, 4, 15) << QDate(2016, 4, 30);
    QTest::newRow("January") << QDate(2017, 1, 31) << QDate(2017, 1, 31);
    // An invalid date in gives an invalid date out instead of a guessed day.
    QTest::newRow("invalid") << QDate() << QDate();
}

// The loop runs from the 1st of the month until the month changes. For February 2016 that is 29
// calls, and each must give 29 February.
void TestTextUtil::monthLastDay()
{
    QFETCH(QDate, date);
    QFETCH(QDate, last);
    QCOMPARE(MonthLastDay(date), last);
    // Every other day of the same month gives the same answer.
    if (date.isValid())
        for (QDate d(date.year(), date.month(), 1); d.month() == date.month(); d = d.addDays(1))
            QCOMPARE(MonthLastDay(d), last);
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTextUtil)
#include "tst_textutil.moc"

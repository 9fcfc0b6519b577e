/*
 * Tests RowCheck. sameValue decides whether two values of one column are equal under that column's
 * schema type, checked in both argument orders. check reads the stored row by key inside an open
 * transaction and compares it with the record a screen saw, giving Same, Changed, Missing or
 * Failed. init starts a MasterFixture and inserts two employees and one customer. Changes made
 * "elsewhere" go through a second Tdm from the fixture. The last test shows that a checked row
 * blocks other writers until the transaction commits.
 */
#include "masterfixture.h"
#include "rowcheck.h"
#include "sqldialect.h"
#include "transaction.h"

#include <QDateTime>
#include <QSqlRecord>

using namespace MasterTest;

namespace {

// A null typed as QString, unlike QVariant(), which has no type. Text NULL rows use it.
QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// Runs on the given workstation's connection. A failing statement ends the whole test program with
// qFatal, since a QVERIFY here would not stop the calling slot.
void execOn(Tdm *data, const QString &sql)
{
    QSqlQuery q(data->ADOCon());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

} // namespace

// The comparison of a row as a screen saw it with the row as stored, inside
// the transaction that is about to write it.
class TestRowCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { MVSALE_REQUIRE_BACKEND(); }
    void init();
    // Stops the fixture after every test, so init's rows are inserted into a fresh start each
    // time.
    void cleanup() { m_fx.stop(); }

    void sameValue_data();
    void sameValue();
    void checkAgainstTheStoredRow_data();
    void checkAgainstTheStoredRow();
    void unusableSeenRecordFails();
    void refusedReadFails();
    void checkedRowStaysLockedUntilTheEnd();

private:
    MasterFixture m_fx;
};

void TestRowCheck::init()
{
    QVERIFY(m_fx.start());
    // Both employees share one LastModDate, so a rename cannot be told apart by time alone. E00001
    // has a NULL note and E00002 an empty one.
    exec("INSERT INTO ZlEmployee (EmpCode, EmpName, EmpInDate, EmpNote, IfDefault, LastModDate) VALUES "
         "('E00001', '张三', '2010-05-06 00:00:00', NULL, TRUE, '2011-01-02 09:30:15'), "
         "('E00002', '李四', '2011-01-01 00:00:00', '', FALSE, '2011-01-02 09:30:15')");
    exec("INSERT INTO ZlCustom (CusCode, CusName, YsMoney) VALUES ('K00001', '宏达五金', 120.5)");
}

void TestRowCheck::sameValue_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<bool>("same");

    const QDateTime at(QDate(2011, 1, 2), QTime(9, 30, 15));
    // What one driver or the other hands back for the same stored value.
    QTest::newRow("money: exact text and double")
        << "ZlCustom"
        << "YsMoney" << QVariant("120.5000") << QVariant(120.5) << true;
    QTest::newRow("money: integer and text")
        << "ZlSpInfo"
        << "SpCount" << QVariant(qlonglong(3)) << QVariant("3.0000") << true;
    // A difference in the fourth decimal still counts, so money is not rounded below that.
    QTest::newRow("money: a ten-thousandth apart")
        << "ZlCustom"
        << "YsMoney" << QVariant("120.5000") << QVariant("120.5001") << false;
    // NULL money differs from zero, while a NULL text equals an empty text in the row after next.
    QTest::newRow("money: NULL is not zero") << "ZlCustom"
                                             << "YsMoney" << QVariant() << QVariant(0.0) << false;
    QTest::newRow("integer") << "ZlSpInfo"
                             << "SpClass" << QVariant(7) << QVariant(qlonglong(8)) << false;
    QTest::newRow("text: blanks around")
        << "ZlCustom"
        << "CusName" << QVariant(" 宏达五金 ") << QVariant("宏达五金") << true;
    QTest::newRow("text: NULL and empty") << "ZlCustom"
                                          << "CusNote" << nullText() << QVariant("") << true;
    QTest::newRow("text: NULL and a value") << "ZlCustom"
                                            << "CusNote" << nullText() << QVariant("x") << false;
    // A text column is compared as text even when both values look numeric.
    QTest::newRow("text: a number stays text") << "ZlCustom"
                                               << "CusPhone" << QVariant("0731") << QVariant("731") << false;
    QTest::newRow("code: letter case counts")
        << "ZlCustom"
        << "CusCode" << QVariant("k00001") << QVariant("K00001") << false;
    QTest::newRow("yes/no: bool and 1") << "ZlEmployee"
                                        << "IfDefault" << QVariant(true) << QVariant(qlonglong(1)) << true;
    QTest::newRow("yes/no: bool and 0") << "ZlEmployee"
                                        << "IfDefault" << QVariant(false) << QVariant(0) << true;
    QTest::newRow("yes/no: changed") << "ZlEmployee"
                                     << "IfDefault" << QVariant(true) << QVariant(0) << false;
    QTest::newRow("date-time: value and text")
        << "ZlEmployee"
        << "LastModDate" << QVariant(at) << QVariant("2011-01-02 09:30:15") << true;
    QTest::newRow("date-time: a second apart")
        << "ZlEmployee"
        << "LastModDate" << QVariant(at) << QVariant("2011-01-02 09:30:16") << false;
    // A bare day in a date column equals that day's midnight.
    QTest::newRow("date: day text and midnight")
        << "ZlEmployee"
        << "EmpInDate" << QVariant("2010-05-06") << QVariant(QDateTime(QDate(2010, 5, 6), QTime(0, 0)))
        << true;
    QTest::newRow("date-time: unreadable texts differ")
        << "ZlEmployee"
        << "LastModDate" << QVariant("soon") << QVariant("later") << false;
    // Columns the schema does not know are judged by the values' types.
    QTest::newRow("unknown: numbers") << "ZlCustom"
                                      << "Total" << QVariant(1.5) << QVariant(qlonglong(2)) << false;
    QTest::newRow("unknown: equal numbers") << "ZlCustom"
                                            << "Total" << QVariant(2.0) << QVariant(qlonglong(2)) << true;
    // Neither table nor column is known, and both values are strings, so "007" and "7" differ.
    QTest::newRow("unknown: texts") << "NoTable"
                                    << "Code" << QVariant("007") << QVariant("7") << false;
}

void TestRowCheck::sameValue()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(bool, same);
    // Both orders are checked, so sameValue must not depend on which value is the seen one and
    // which is the stored one.
    QCOMPARE(RowCheck::sameValue(table, column, a, b), same);
    QCOMPARE(RowCheck::sameValue(table, column, b, a), same);
}

// other is the SQL another workstation runs after the screen's read; empty means nothing runs.
// result is the expected RowCheck::Result as an int.
void TestRowCheck::checkAgainstTheStoredRow_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("other"); // what another workstation does after the screen read
    QTest::addColumn<int>("result");

    const int same = int(RowCheck::Result::Same);
    const int changed = int(RowCheck::Result::Changed);
    const int missing = int(RowCheck::Result::Missing);
    QTest::newRow("untouched") << "E00001"
                               << "" << same;
    QTest::newRow("same values written again")
        << "E00001"
        << "UPDATE ZlEmployee SET EmpName=EmpName, EmpNote='', IfDefault=TRUE WHERE EmpCode='E00001'" << same;
    QTest::newRow("another row changed")
        << "E00001"
        << "UPDATE ZlEmployee SET EmpName='王五' WHERE EmpCode='E00002'" << same;
    // The timestamp does not change, so only the name comparison can detect this.
    QTest::newRow("renamed in the same second")
        << "E00001"
        << "UPDATE ZlEmployee SET EmpName='张三丰' WHERE EmpCode='E00001'" << changed;
    QTest::newRow("flag cleared") << "E00001"
                                  << "UPDATE ZlEmployee SET IfDefault=FALSE WHERE EmpCode='E00001'"
                                  << changed;
    QTest::newRow("empty note filled")
        << "E00002"
        << "UPDATE ZlEmployee SET EmpNote='x' WHERE EmpCode='E00002'" << changed;
    QTest::newRow("deleted") << "E00002"
                             << "DELETE FROM ZlEmployee WHERE EmpCode='E00002'" << missing;
    // The key lookup uses the old code and finds no row, so a changed code reads as Missing, not
    // Changed.
    QTest::newRow("code changed") << "E00002"
                                  << "UPDATE ZlEmployee SET EmpCode='E00009' WHERE EmpCode='E00002'"
                                  << missing;
}

// The seen record comes from the list dataset's own read, then another workstation may change the
// row. The check runs inside a transaction on dm's connection. For Same and Changed, stored must
// be the current row as storedRow reads it; for Missing it must be empty. None of the three
// outcomes may set an error text.
void TestRowCheck::checkAgainstTheStoredRow()
{
    QFETCH(QString, code);
    QFETCH(QString, other);
    QFETCH(int, result);
    // What the screen saw: the list's own read of the row.
    DataSet *list = dm->dsQryZlEmployee;
    QVERIFY(list->open());
    QVERIFY(list->locate("EmpCode", code));
    const QSqlRecord seen = list->model()->record(list->currentRow());
    if (!other.isEmpty()) {
        Tdm *b = m_fx.home->otherWorkstation();
        QVERIFY(b);
        execOn(b, other);
    }
    Transaction tx(dm->ADOCon());
    QVERIFY(tx.begin());
    QString error;
    QSqlRecord stored;
    QCOMPARE(int(RowCheck::check(dm->ADOCon(), "ZlEmployee", "EmpCode", code, seen, &error, &stored)),
             result);
    QVERIFY(error.isEmpty());
    if (RowCheck::Result(result) == RowCheck::Result::Missing) {
        QVERIFY(stored.isEmpty());
    } else {
        QCOMPARE(stored.value("EmpCode").toString(), code);
        QCOMPARE(stored.value("EmpName").toString(),
                 storedRow(MasterKind::Employee, code).value("EmpName").toString());
    }
}

// Both unusable seen records must fail with the same fixed message. A key column name holding SQL
// syntax must be rejected, with an error naming it.
void TestRowCheck::unusableSeenRecordFails()
{
    Transaction tx(dm->ADOCon());
    QVERIFY(tx.begin());
    QString error;
    // No record, or one without the key: it could match any row.
    QSqlRecord withoutKey = storedRow(MasterKind::Employee, "E00001");
    withoutKey.remove(withoutKey.indexOf("EmpCode"));
    for (const QSqlRecord &seen : {QSqlRecord(), withoutKey}) {
        error.clear();
        QCOMPARE(RowCheck::check(dm->ADOCon(), "ZlEmployee", "EmpCode", "E00001", seen, &error),
                 RowCheck::Result::Failed);
        // The same text for both cases, so the operator cannot tell a missing record from one
        // without its key.
        QCOMPARE(error, QStringLiteral("无法核对该记录：没有它在界面上的内容。请刷新后再操作。"));
    }
    // Only the program's own names reach the SQL text.
    error.clear();
    QCOMPARE(RowCheck::check(dm->ADOCon(), "ZlEmployee", "EmpCode;--", "E00001",
                             storedRow(MasterKind::Employee, "E00001"), &error),
             RowCheck::Result::Failed);
    QCOMPARE(error, QStringLiteral("未知的字段：EmpCode;--"));
}

// The seen row is read before the rename, so only the check's own read meets the missing table.
void TestRowCheck::refusedReadFails()
{
    // A table the schema names but the database lacks: the read is refused,
    // and the operator gets a readable text, not the server's.
    const QSqlRecord seen = storedRow(MasterKind::Employee, "E00001");
    exec("ALTER TABLE ZlEmployee RENAME TO ZlEmployeeOld");
    Transaction tx(dm->ADOCon());
    QVERIFY(tx.begin());
    QString error;
    QCOMPARE(RowCheck::check(dm->ADOCon(), "ZlEmployee", "EmpCode", "E00001", seen, &error),
             RowCheck::Result::Failed);
    QVERIFY(!error.isEmpty());
    // The error must not mention the table name, showing the server's message is not passed
    // through.
    QVERIFY2(!error.contains("ZlEmployee", Qt::CaseInsensitive), qPrintable(error));
}

// The other workstation's short lock wait makes its blocked write fail quickly instead of hanging.
// The write fails while the transaction that ran the check is open, and succeeds once it commits.
void TestRowCheck::checkedRowStaysLockedUntilTheEnd()
{
    // Between the check and the write no other workstation may change the
    // row: its write waits (here: gives up at once) until the transaction ends.
    Tdm *b = m_fx.home->otherWorkstation();
    QVERIFY(b);
    const bool pg = TestBackend::isPostgres();
    execOn(b, pg ? "SET lock_timeout = '100ms'" : "PRAGMA busy_timeout = 100");
    const QSqlRecord seen = storedRow(MasterKind::Employee, "E00001");
    const QString write = "UPDATE ZlEmployee SET EmpName='乙' WHERE EmpCode='E00001'";
    {
        Transaction tx(dm->ADOCon());
        QVERIFY(tx.begin());
        QString error;
        QCOMPARE(RowCheck::check(dm->ADOCon(), "ZlEmployee", "EmpCode", "E00001", seen, &error),
                 RowCheck::Result::Same);
        QSqlQuery q(b->ADOCon());
        QVERIFY(!q.exec(write));
        // Committing releases the lock that the check took, so the retry below can succeed.
        QVERIFY(tx.commit());
    }
    QSqlQuery q(b->ADOCon());
    QVERIFY2(q.exec(write), qPrintable(q.lastError().text()));
    QCOMPARE(text("SELECT EmpName FROM ZlEmployee WHERE EmpCode='E00001'"), QStringLiteral("乙"));
}

QTEST_MAIN(TestRowCheck)
#include "tst_rowcheck.moc"

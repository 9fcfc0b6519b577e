// The keyword search's own SQLite function must find exactly what the LIKE
// tests it replaces found: each case is run through both on one connection.

#include "sqlitefunctions.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

class TestSqliteFunctions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void containsAnyAgreesWithLike_data();
    void containsAnyAgreesWithLike();
    void containsAnyOverSeveralColumns();
    void installRefusesAConnectionThatIsNoSqliteOne();

private:
    // One in-memory connection, named "functions", is shared by every slot. Table t, created in
    // containsAnyOverSeveralColumns, stays in it until cleanup.
    QSqlDatabase m_db;
};

void TestSqliteFunctions::initTestCase()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("functions"));
    // An in-memory database exists only while this connection stays open, so it is held open until
    // cleanupTestCase.
    m_db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(m_db.open());
    QString error;
    // Registers the ContainsAny function on this one connection; every later slot depends on it.
    QVERIFY2(SqliteFunctions::install(m_db, &error), qPrintable(error));
}

void TestSqliteFunctions::cleanupTestCase()
{
    m_db.close();
    // The handle is dropped before removeDatabase so that no QSqlDatabase copy still refers to the
    // named connection.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("functions"));
}

void TestSqliteFunctions::containsAnyAgreesWithLike_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("found");
    // Each row states one result that both LIKE and ContainsAny must give. LIKE folds the case
    // only of ASCII letters, which is why the é and full-width rows expect no match.
    QTest::newRow("quick code, other letter case") << QVariant("ZQX1 CQX1") << "cq" << true;
    QTest::newRow("at the very end") << QVariant("ABCQ") << "cQ" << true;
    QTest::newRow("at the very start") << QVariant("cqab") << "CQ" << true;
    QTest::newRow("not there") << QVariant("ZQX1 ZSX1") << "cx" << false;
    QTest::newRow("longer than the value") << QVariant("CQ") << "cqx" << false;
    QTest::newRow("a first letter that repeats") << QVariant("aaab") << "aab" << true;
    QTest::newRow("Chinese") << QVariant("不锈钢螺丝") << "钢螺" << true;
    QTest::newRow("Chinese not there") << QVariant("不锈钢螺丝") << "螺钢" << false;
    QTest::newRow("letters beyond ASCII keep their case") << QVariant("CAFÉ") << "café" << false;
    QTest::newRow("full-width letters keep their case") << QVariant("ＡＢ") << "ａｂ" << false;
    // % and _ are escaped in the pattern built below, so these rows test them as literal
    // characters for both sides.
    QTest::newRow("percent sign is a plain character") << QVariant("100%") << "0%" << true;
    QTest::newRow("percent sign does not stand for text") << QVariant("1000") << "1%0" << false;
    QTest::newRow("underscore does not stand for a character") << QVariant("a-b") << "a_b" << false;
    QTest::newRow("backslash") << QVariant("C:\\x") << ":\\" << true;
    QTest::newRow("single quote") << QVariant("O'Brien") << "o'b" << true;
    // An empty keyword is found in any non-null value, even an empty one.
    QTest::newRow("empty keyword, empty value") << QVariant("") << "" << true;
    // Numbers are matched as their text: 12.5 reads "12.5", which holds "2.5", and 6901234 holds
    // "012".
    QTest::newRow("number searched as its text") << QVariant(12.5) << "2.5" << true;
    QTest::newRow("whole number") << QVariant(6901234) << "012" << true;
    // A null QString binds SQL NULL. LIKE then yields NULL, which COALESCE turns into 0, so both
    // columns must say not found.
    QTest::newRow("null value") << QVariant(QMetaType(QMetaType::QString)) << "" << false;
}

void TestSqliteFunctions::containsAnyAgreesWithLike()
{
    QFETCH(QVariant, value);
    QFETCH(QString, keyword);
    QFETCH(bool, found);
    // The LIKE pattern is built by hand, with each \, % and _ preceded by a backslash and the
    // whole keyword wrapped in %. For example, the keyword "0%" becomes "%0\%%".
    QString pattern = QStringLiteral("%");
    for (QChar c : keyword) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QLatin1Char('%');
    QSqlQuery q(m_db);
    // Both tests run in one SELECT on the same connection. The value is bound twice, once under
    // each name, one per use.
    QVERIFY(q.prepare(QStringLiteral("SELECT COALESCE(:v LIKE :p ESCAPE '\\', 0), %1(:k, :v2)")
                          .arg(QLatin1String(SqliteFunctions::ContainsAny))));
    q.bindValue(QStringLiteral(":v"), value);
    q.bindValue(QStringLiteral(":p"), pattern);
    q.bindValue(QStringLiteral(":k"), keyword);
    q.bindValue(QStringLiteral(":v2"), value);
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    // Both columns must match the row's expectation, and therefore each other.
    QCOMPARE(q.value(0).toInt() != 0, found);
    QCOMPARE(q.value(1).toInt() != 0, found);
}

void TestSqliteFunctions::containsAnyOverSeveralColumns()
{
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (id INTEGER, a TEXT, b TEXT, c TEXT)")));
    // Row 1 matches in c, row 3 in a with other case, and row 5 inside a word in b. Row 2 is all
    // NULL and row 4 holds no cq, so the expected ids are 1, 3 and 5.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES (1, 'x', NULL, 'cq'), (2, NULL, NULL, NULL),"
                                  " (3, 'CQ', 'y', NULL), (4, 'a', 'b', 'c'), (5, NULL, 'zcqz', '')")));
    // The keyword comes first, followed by any number of columns. A row is kept when at least one
    // column contains the keyword.
    QVERIFY(q.prepare(QStringLiteral("SELECT id FROM t WHERE %1(:k, a, b, c) ORDER BY id")
                          .arg(QLatin1String(SqliteFunctions::ContainsAny))));
    q.bindValue(QStringLiteral(":k"), QStringLiteral("cq"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    QCOMPARE(ids, (QList<int>{1, 3, 5}));
    // A null keyword finds nothing, as LIKE NULL does.
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM t WHERE %1(NULL, a, b, c)")
                       .arg(QLatin1String(SqliteFunctions::ContainsAny))));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

void TestSqliteFunctions::installRefusesAConnectionThatIsNoSqliteOne()
{
    QString error;
    // A default-constructed QSqlDatabase has no driver, so install must fail and explain why.
    QVERIFY(!SqliteFunctions::install(QSqlDatabase(), &error));
    QVERIFY(!error.isEmpty());
    // This connection is added but never opened; install must refuse it as well.
    QSqlDatabase closed = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("closed"));
    error.clear();
    QVERIFY(!SqliteFunctions::install(closed, &error));
    QVERIFY(!error.isEmpty());
    // The handle is released before removal, as in cleanupTestCase.
    closed = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("closed"));
}

QTEST_GUILESS_MAIN(TestSqliteFunctions)
#include "tst_sqlitefunctions.moc"

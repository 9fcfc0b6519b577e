#include "dataset.h"
#include "money.h"
#include "pglistcursor.h"
#include "tdm.h"
#include "testhome.h"
#include "transaction.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int Rows = 1000;

QSqlDatabase db()
{
    return dm->ADOCon();
}

bool exec(const QString &sql, QString *why = nullptr)
{
    QSqlQuery q(db());
    if (q.exec(sql))
        return true;
    if (why)
        *why = q.lastError().text();
    return false;
}

// n, its code "R0000".., an amount of n + n/10000, a note every third row
// (null otherwise), a date and a flag.
bool makeRows(QString *why)
{
    exec(u"DROP TABLE mv_rows"_s);
    const QString stamp = TestBackend::isPostgres() ? u"TIMESTAMP"_s : u"DATETIME"_s;
    if (!exec(u"CREATE TABLE mv_rows (n INTEGER, code VARCHAR(20), amount NUMERIC(19,4), note VARCHAR(50), "
              u"made %1, flag BOOLEAN)"_s.arg(stamp),
              why))
        return false;
    if (!db().transaction())
        return false;
    QSqlQuery q(db());
    q.prepare(u"INSERT INTO mv_rows VALUES (?, ?, ?, ?, ?, ?)"_s);
    for (int i = 0; i < Rows; ++i) {
        q.addBindValue(i);
        q.addBindValue(u"R%1"_s.arg(i, 4, 10, QLatin1Char('0')));
        q.addBindValue(Money::fromUnits(qint64(i) * 10000 + i).toSqlText());
        q.addBindValue(i % 3 == 0 ? QVariant(u"说明%1"_s.arg(i)) : QVariant(QMetaType::fromType<QString>()));
        q.addBindValue(u"2026-03-%1 08:30:00"_s.arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        q.addBindValue(i % 2 == 0);
        if (!q.exec()) {
            *why = q.lastError().text();
            db().rollback();
            return false;
        }
    }
    return db().commit();
}

QStringList codes(DataSet &ds, int rows)
{
    QStringList out;
    for (int r = 0; r < rows; ++r)
        out << ds.value(r, u"code"_s).toString();
    return out;
}

} // namespace

// The data set's own rows: values as the driver gives them, read on demand,
// ordered by the database, one row shown again after a write, and reading
// that fails half-way.
class TestDataSet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void valuesAsTheDriverGivesThem_data();
    void valuesAsTheDriverGivesThem();
    void readsOnDemand();
    void everyCellKeptRightOverLongLists();
    void placeholdersBesideCastsQuotesAndComments();
    void otherStatementsWhileHalfRead();
    void sortedByTheDatabase();
    void sortTakesOnlyColumnsOfTheSet();
    void refreshRowShowsTheWrittenRowOnly();
    void refreshRowAddsAKeptRowOnce();
    void readingThatFailsHalfWay();
    void totalsFollowTheRowsWritten();
    void shortListAddsUpItsOwnRows();
    void serverListsHoldNothingOnceRead();
    void serverListDroppedHalfWay();
    void failingServerListLeavesOthersReadable();
    void listInsideATransactionSeesItsWrites();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<DataSet> m_ds;
};

void TestDataSet::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    QString why;
    QVERIFY2(makeRows(&why), qPrintable(why));
}

void TestDataSet::init()
{
    m_ds = std::make_unique<DataSet>(u"dsRows"_s, QString());
    m_ds->setDatabase(db());
}

void TestDataSet::cleanupTestCase()
{
    m_ds.reset();
    if (dm)
        exec(u"DROP TABLE mv_rows"_s);
}

void TestDataSet::valuesAsTheDriverGivesThem_data()
{
    QTest::addColumn<QString>("expression");
    QTest::newRow("integer column") << u"n"_s;
    QTest::newRow("text column") << u"code"_s;
    QTest::newRow("decimal column") << u"amount"_s;
    QTest::newRow("text with nulls") << u"note"_s;
    QTest::newRow("date column") << u"made"_s;
    QTest::newRow("flag column") << u"flag"_s;
    QTest::newRow("computed number") << u"(amount - n)"_s;
    QTest::newRow("computed integer") << u"(n * 2)"_s;
    QTest::newRow("null literal") << u"NULL"_s;
    QTest::newRow("text literal") << u"'甲乙'"_s;
    QTest::newRow("count") << u"(SELECT COUNT(*) FROM mv_rows WHERE n < 7)"_s;
    QTest::newRow("negative big integer") << u"CAST(-n AS BIGINT)"_s;
}

void TestDataSet::valuesAsTheDriverGivesThem()
{
    // Every value, its type and the field's type match what the Qt driver
    // hands back for the same text: windows compare and format them.
    QFETCH(QString, expression);
    const QString sql = u"SELECT %1 AS v FROM mv_rows WHERE n < 12 OR n = 999 ORDER BY n"_s.arg(expression);
    QSqlQuery q(db());
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    m_ds->setSql(sql);
    QVERIFY2(m_ds->open(), qPrintable(m_ds->lastError()));
    QCOMPARE(m_ds->record().fieldName(0).toLower(), u"v"_s);
    QCOMPARE(m_ds->record().field(0).metaType(), q.record().field(0).metaType());
    int row = 0;
    while (q.next()) {
        const QVariant expected = q.value(0);
        const QVariant got = m_ds->value(row, u"V"_s);
        QVERIFY2(got.metaType() == expected.metaType(),
                 qPrintable(u"row %1: %2 / %3"_s.arg(row).arg(got.typeName(), expected.typeName())));
        QCOMPARE(got.isNull(), expected.isNull());
        QCOMPARE(got, expected);
        QCOMPARE(m_ds->model()->record(row).value(0), expected);
        ++row;
    }
    QCOMPARE(row, 13);
    QCOMPARE(m_ds->recordCount(), 13);
}

void TestDataSet::readsOnDemand()
{
    m_ds->setSql(u"SELECT n, code, amount FROM mv_rows WHERE n >= :from ORDER BY n"_s);
    m_ds->bindValue(u":from"_s, 10);
    QVERIFY(m_ds->open());
    DataSetModel *model = m_ds->model();
    QCOMPARE(model->rowCount(), DataSetModel::BatchRows);
    QVERIFY(model->canFetchMore());
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    model->fetchMore();
    QCOMPARE(model->rowCount(), 2 * DataSetModel::BatchRows);
    QCOMPARE(inserted.count(), 1);

    // A row looked for is read as far as it, not further.
    QVERIFY(m_ds->locate(u"code"_s, u"R0700"_s));
    QCOMPARE(m_ds->currentRow(), 690);
    QVERIFY(model->rowCount() < Rows - 10);
    QCOMPARE(m_ds->value(u"amount"_s).toString().isEmpty(), false);
    QCOMPARE(Money::fromVariant(m_ds->value(u"amount"_s)), Money::fromUnits(700LL * 10000 + 700));

    QVERIFY(m_ds->last());
    QCOMPARE(m_ds->recordCount(), Rows - 10);
    QCOMPARE(m_ds->text(u"code"_s), u"R0999"_s);
    QVERIFY(!model->canFetchMore());
    QCOMPARE(codes(*m_ds, 3), (QStringList{u"R0010"_s, u"R0011"_s, u"R0012"_s}));
}

// Rows are kept in blocks reused by the next read: every cell of long lists
// of different widths, read one after the other and with a row written in
// place far down, is what the driver gives.
void TestDataSet::everyCellKeptRightOverLongLists()
{
    const auto verifyAll = [this](const QString &sql) {
        QSqlQuery q(db());
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        m_ds->setSql(sql);
        QVERIFY2(m_ds->open(), qPrintable(m_ds->lastError()));
        m_ds->recordCount(); // every row read
        const int columns = q.record().count();
        int row = 0;
        while (q.next()) {
            for (int c = 0; c < columns; ++c)
                QVERIFY2(m_ds->model()->value(row, c) == q.value(c),
                         qPrintable(u"row %1, column %2: %3 / %4"_s.arg(row).arg(c).arg(
                             m_ds->model()->value(row, c).toString(), q.value(c).toString())));
            ++row;
        }
        QCOMPARE(m_ds->recordCount(), row);
        QVERIFY(row > 2 * DataSetModel::BatchRows);
    };
    const QString wide = u"SELECT n, code, amount, note, made, flag, code || '-' || n AS tag FROM mv_rows ORDER BY n"_s;
    verifyAll(wide);
    verifyAll(u"SELECT note, n FROM mv_rows WHERE n > 3 ORDER BY n DESC"_s);
    verifyAll(wide);

    // A row written in place in a later block leaves its neighbours alone.
    QVERIFY(exec(u"UPDATE mv_rows SET note = '改过的说明' WHERE n = 700"_s));
    QVERIFY2(m_ds->refreshRow(u"code"_s, u"R0700"_s), qPrintable(m_ds->lastError()));
    QCOMPARE(m_ds->value(700, u"note"_s).toString(), u"改过的说明"_s);
    QCOMPARE(m_ds->value(700, u"tag"_s).toString(), u"R0700-700"_s);
    QVERIFY(m_ds->value(701, u"note"_s).isNull());
    QCOMPARE(m_ds->value(699, u"note"_s).toString(), u"说明699"_s);
    QCOMPARE(m_ds->value(512, u"code"_s).toString(), u"R0512"_s);
    QVERIFY(exec(u"UPDATE mv_rows SET note = NULL WHERE n = 700"_s));
}

void TestDataSet::placeholdersBesideCastsQuotesAndComments()
{
    // Only real placeholders are bound: a cast, a colon in quoted text or a
    // comment is left as written, and a name used twice has one value.
    const QString cast = TestBackend::isPostgres() ? u"n::text"_s : u"CAST(n AS TEXT)"_s;
    m_ds->setSql(u"SELECT n, %1 AS t, ':kept' AS lit, \"code\" FROM mv_rows -- :notBound\n"
                 u"WHERE n = :n OR n = :n + 1 /* :other */ ORDER BY n"_s.arg(cast));
    m_ds->bindValue(u":n"_s, 7);
    QVERIFY2(m_ds->open(), qPrintable(m_ds->lastError()));
    QCOMPARE(m_ds->recordCount(), 2);
    QCOMPARE(m_ds->value(0, u"t"_s).toString(), u"7"_s);
    QCOMPARE(m_ds->value(1, u"lit"_s).toString(), u":kept"_s);
    QCOMPARE(m_ds->value(1, u"code"_s).toString(), u"R0008"_s);
}

void TestDataSet::otherStatementsWhileHalfRead()
{
    // A list half read while the program totals it, reads elsewhere and
    // saves: the rest of its rows still come, each once and right.
    m_ds->setSql(u"SELECT n, code, note FROM mv_rows ORDER BY n"_s);
    QVERIFY(m_ds->open());
    QVERIFY(m_ds->model()->rowCount() < Rows);
    const QList<Money> sums = m_ds->sums({u"n"_s});
    QCOMPARE(sums.value(0), Money::fromInt(Rows * (Rows - 1) / 2));
    {
        QSqlQuery q(db());
        QVERIFY(
            q.exec(u"SELECT COUNT(*) FROM mv_rows WHERE flag = %1"_s.arg(dm->dialect().boolLiteral(true))));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), Rows / 2);
    }
    {
        Transaction t(db());
        QVERIFY(t.begin());
        QSqlQuery q(db());
        QVERIFY(q.exec(u"UPDATE mv_rows SET note = 'saved' WHERE n = 5"_s));
        QVERIFY(t.commit());
    }
    QCOMPARE(m_ds->recordCount(), Rows);
    QStringList expected;
    for (int i = 0; i < Rows; ++i)
        expected << u"R%1"_s.arg(i, 4, 10, QLatin1Char('0'));
    QCOMPARE(codes(*m_ds, Rows), expected);
    QVERIFY(m_ds->lastError().isEmpty());
    QVERIFY(exec(u"UPDATE mv_rows SET note = NULL WHERE n = 5"_s));
}

void TestDataSet::sortedByTheDatabase()
{
    m_ds->setSql(u"SELECT n, code, amount FROM mv_rows WHERE n % 2 = :odd"_s);
    m_ds->bindValue(u":odd"_s, 1);
    QVERIFY(m_ds->open());
    QSignalSpy opened(m_ds.get(), &DataSet::opened);
    QVERIFY(m_ds->setSortOrder(u"AMOUNT"_s, Qt::DescendingOrder));
    QCOMPARE(opened.count(), 1);
    // Only the first rows are read, in the database's order, with the
    // bound condition kept.
    QCOMPARE(m_ds->model()->rowCount(), DataSetModel::BatchRows);
    QCOMPARE(codes(*m_ds, 3), (QStringList{u"R0999"_s, u"R0997"_s, u"R0995"_s}));
    QCOMPARE(m_ds->sums({u"amount"_s}).value(0),
             Money::fromUnits(qint64(Rows / 2) * (Rows / 2) * 10001)); // 1+3+..+999 = 500²

    QVERIFY(m_ds->setSortOrder(u"amount"_s, Qt::AscendingOrder));
    QCOMPARE(codes(*m_ds, 2), (QStringList{u"R0001"_s, u"R0003"_s}));
    // The order stays when the set is read again.
    QVERIFY(m_ds->reopen());
    QCOMPARE(codes(*m_ds, 2), (QStringList{u"R0001"_s, u"R0003"_s}));
    QCOMPARE(m_ds->recordCount(), Rows / 2);

    QVERIFY(m_ds->setSortOrder(QString(), Qt::AscendingOrder));
    QVERIFY(m_ds->sortField().isEmpty());
}

void TestDataSet::sortTakesOnlyColumnsOfTheSet()
{
    m_ds->setSql(u"SELECT n, code FROM mv_rows ORDER BY n"_s);
    QVERIFY(m_ds->open());
    for (const QString &typed : {u"amount"_s, u"n; DROP TABLE mv_rows"_s, u"1"_s, u"n DESC, code"_s}) {
        QVERIFY2(!m_ds->setSortOrder(typed, Qt::AscendingOrder), qPrintable(typed));
        QVERIFY(m_ds->sortField().isEmpty());
    }
    QVERIFY(m_ds->isOpen());
    QCOMPARE(m_ds->recordCount(), Rows);
}

void TestDataSet::refreshRowShowsTheWrittenRowOnly()
{
    m_ds->setSql(u"SELECT n, code, note, (amount - n) AS frac FROM mv_rows WHERE n < 20 ORDER BY n"_s);
    QVERIFY(m_ds->open());
    QVERIFY(m_ds->locate(u"code"_s, u"R0004"_s));
    m_ds->setLocalValue(4, u"note"_s, u"shown"_s);
    // Another row changed behind the list: it stays as read.
    QVERIFY(exec(u"UPDATE mv_rows SET note = 'behind' WHERE n = 7"_s));
    QVERIFY(exec(u"UPDATE mv_rows SET note = 'written', amount = 4.5 WHERE n = 4"_s));
    QSignalSpy reset(m_ds->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(m_ds->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy current(m_ds.get(), &DataSet::currentRowChanged);

    QVERIFY2(m_ds->refreshRow(u"code"_s, u"R0004"_s), qPrintable(m_ds->lastError()));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(current.count(), 1); // windows showing the current row follow it
    QCOMPARE(m_ds->recordCount(), 20);
    QCOMPARE(m_ds->currentRow(), 4);
    QCOMPARE(m_ds->text(u"note"_s), u"written"_s);
    QCOMPARE(Money::fromVariant(m_ds->value(u"frac"_s)), Money::parse(u"0.5"_s)); // computed by the query
    QVERIFY(m_ds->value(7, u"note"_s).isNull());
    QCOMPARE(m_ds->value(3, u"code"_s).toString(), u"R0003"_s);
    QCOMPARE(m_ds->value(5, u"code"_s).toString(), u"R0005"_s);

    // A row the set does not select is not made up.
    QVERIFY(!m_ds->refreshRow(u"code"_s, u"R0500"_s));
    QVERIFY(!m_ds->lastError().isEmpty());
    QCOMPARE(m_ds->recordCount(), 20);

    QVERIFY(exec(u"UPDATE mv_rows SET note = NULL, amount = 4.0004 WHERE n = 4"_s));
    QVERIFY(exec(u"UPDATE mv_rows SET note = NULL WHERE n = 7"_s));
}

void TestDataSet::refreshRowAddsAKeptRowOnce()
{
    // A row written just now, outside the set's condition and beyond the
    // rows read so far: shown at once, and not a second time when the rest
    // of the list is read.
    m_ds->setSql(u"SELECT n, code FROM mv_rows WHERE n < :most ORDER BY n"_s);
    m_ds->bindValue(u":most"_s, 600);
    QVERIFY(m_ds->open());
    const int read = m_ds->model()->rowCount();
    QVERIFY(read < 600);
    QVERIFY(exec(u"UPDATE mv_rows SET n = n WHERE n = 300"_s)); // a write on the connection
    m_ds->keepListed(u"code"_s, u"R0300"_s);
    QSignalSpy inserted(m_ds->model(), &QAbstractItemModel::rowsInserted);
    QVERIFY(m_ds->refreshRow(u"code"_s, u"R0300"_s));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(m_ds->model()->rowCount(), read + 1);
    QCOMPARE(m_ds->value(read, u"code"_s).toString(), u"R0300"_s);
    QCOMPARE(m_ds->recordCount(), 600);

    m_ds->keepListed(u"code"_s, u"R0800"_s);
    QVERIFY(m_ds->refreshRow(u"code"_s, u"R0800"_s));
    QCOMPARE(m_ds->recordCount(), 601);
    QCOMPARE(m_ds->value(600, u"code"_s).toString(), u"R0800"_s);
    // Opened again, the kept row is one of the set's own.
    QVERIFY(m_ds->reopen());
    QCOMPARE(m_ds->recordCount(), 601);
}

void TestDataSet::readingThatFailsHalfWay()
{
    // The database stops on row 600: what was read is not left on screen as
    // if it were the whole list.
    const QString failing = TestBackend::isPostgres()
                                ? u"CAST(CASE WHEN n < 600 THEN '1' ELSE 'x' END AS INTEGER)"_s
                                : u"CASE WHEN n < 600 THEN n ELSE json('{') END"_s;
    m_ds->setSql(u"SELECT n, code, %1 AS v FROM mv_rows ORDER BY n"_s.arg(failing));
    QSignalSpy failed(m_ds.get(), &DataSet::readFailed);
    if (!m_ds->open()) {
        // A driver that reads every row on open refuses it whole.
        QVERIFY(!m_ds->lastError().isEmpty());
        QVERIFY(!m_ds->isOpen());
        return;
    }
    QCOMPARE(m_ds->model()->rowCount(), DataSetModel::BatchRows);
    QCOMPARE(m_ds->recordCount(), 0);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!m_ds->isOpen());
    QCOMPARE(m_ds->model()->rowCount(), 0);
    QVERIFY(!m_ds->lastError().isEmpty());
    QCOMPARE(failed.at(0).at(0).toString(), m_ds->lastError());
    QVERIFY(!m_ds->locate(u"code"_s, u"R0700"_s));

    // The connection serves the next read.
    m_ds->setSql(u"SELECT n FROM mv_rows"_s);
    QVERIFY(m_ds->open());
    QCOMPARE(m_ds->recordCount(), Rows);
}

namespace {

Money tableTotal(const QString &condition = u"1=1"_s)
{
    QSqlQuery q(db());
    if (!q.exec(u"SELECT SUM(amount) FROM mv_rows WHERE "_s + condition) || !q.next())
        return Money::fromInt(-1);
    return Money::fromVariant(q.value(0));
}

} // namespace

void TestDataSet::totalsFollowTheRowsWritten()
{
    // A long list half read: its totals come from the database once, then
    // move with each row the program writes and shows again, so saving a
    // note does not total the whole month again.
    m_ds->setSql(u"SELECT n, code, amount FROM mv_rows WHERE n < :most ORDER BY n"_s);
    m_ds->bindValue(u":most"_s, 900);
    QVERIFY(m_ds->open());
    QVERIFY(m_ds->model()->canFetchMore());
    QCOMPARE(m_ds->sums({u"amount"_s}).value(0), tableTotal(u"n < 900"_s));

    QVERIFY(exec(u"UPDATE mv_rows SET amount = 12.3456 WHERE n = 4"_s));
    QVERIFY(m_ds->refreshRow(u"code"_s, u"R0004"_s));
    QCOMPARE(m_ds->sums({u"amount"_s}).value(0), tableTotal(u"n < 900"_s));

    QVERIFY(exec(u"UPDATE mv_rows SET amount = 0.5 WHERE n = 6"_s));
    m_ds->setLocalValue(6, u"amount"_s, u"0.5000"_s);
    QCOMPARE(m_ds->sums({u"amount"_s}).value(0), tableTotal(u"n < 900"_s));

    // A row not read yet may be in the totals already: they are asked for
    // again.
    QVERIFY(exec(u"UPDATE mv_rows SET amount = 1 WHERE n = 800"_s));
    QVERIFY(m_ds->refreshRow(u"code"_s, u"R0800"_s));
    QCOMPARE(m_ds->sums({u"amount"_s}).value(0), tableTotal(u"n < 900"_s));

    // Other values bound, or the set opened again: asked for again.
    m_ds->bindValue(u":most"_s, 500);
    QCOMPARE(m_ds->sums({u"amount"_s}).value(0), tableTotal(u"n < 500"_s));
    QVERIFY(exec(u"UPDATE mv_rows SET amount = 2 WHERE n = 7"_s));
    QVERIFY(m_ds->reopen());
    QCOMPARE(m_ds->sums({u"amount"_s}).value(0), tableTotal(u"n < 500"_s));

    for (int n : {4, 6, 7, 800})
        QVERIFY(exec(u"UPDATE mv_rows SET amount = %1 WHERE n = %2"_s
                         .arg(Money::fromUnits(qint64(n) * 10000 + n).toSqlText())
                         .arg(n)));
}

void TestDataSet::shortListAddsUpItsOwnRows()
{
    // A report's groups read to the end are added up from the rows shown,
    // to the same cent as the database would, local values included.
    m_ds->setSql(u"SELECT n % 7 AS g, SUM(amount) AS total, SUM(amount) - SUM(n) AS frac FROM mv_rows "
                 u"GROUP BY n % 7 ORDER BY n % 7"_s);
    QVERIFY(m_ds->open());
    QCOMPARE(m_ds->recordCount(), 7);
    const QList<Money> sums = m_ds->sums({u"total"_s, u"frac"_s});
    QCOMPARE(sums.value(0), tableTotal());
    QCOMPARE(sums.value(1), Money::fromUnits(qint64(Rows) * (Rows - 1) / 2));
    m_ds->setLocalValue(0, u"total"_s,
                        (Money::fromVariant(m_ds->value(0, u"total"_s)) + Money::fromInt(5)).toSqlText());
    QCOMPARE(m_ds->sums({u"total"_s}).value(0), tableTotal() + Money::fromInt(5));
    // A column the set does not have is refused, not made up.
    QVERIFY(m_ds->sums({u"no_such_column"_s}).isEmpty());
    QVERIFY(!m_ds->lastError().isEmpty());
}

namespace {

// What the server says about the list connection of the test's connection.
QString listConnectionState()
{
    const int pid = PgListCursor::backendPid(db().connectionName());
    if (pid == 0)
        return u"none"_s;
    QSqlQuery q(db());
    q.prepare(u"SELECT state FROM pg_stat_activity WHERE pid = ?"_s);
    q.addBindValue(pid);
    if (!q.exec() || !q.next())
        return u"gone"_s;
    return q.value(0).toString();
}

} // namespace

void TestDataSet::serverListsHoldNothingOnceRead()
{
    if (!TestBackend::isPostgres())
        QSKIP("lists of the network edition only");
    // A long list shows its first rows without the rest crossing the
    // network; the server keeps its transaction only while it is half read,
    // and the program's own connection stays out of it.
    m_ds->setSql(u"SELECT n, code FROM mv_rows ORDER BY n"_s);
    QVERIFY(m_ds->open());
    QCOMPARE(m_ds->model()->rowCount(), DataSetModel::BatchRows);
    QCOMPARE(listConnectionState(), u"idle in transaction"_s);
    {
        Transaction t(db());
        QVERIFY(t.begin());
        QSqlQuery q(db());
        QVERIFY(q.exec(u"UPDATE mv_rows SET note = 'written' WHERE n = 900"_s));
        QVERIFY(t.commit());
    }
    DataSet other(u"dsOther"_s, u"SELECT note FROM mv_rows WHERE n = 900"_s);
    other.setDatabase(db());
    QVERIFY(other.open());
    QCOMPARE(other.text(u"note"_s), u"written"_s); // a new list sees what was committed
    other.close();
    QCOMPARE(m_ds->recordCount(), Rows);
    QCOMPARE(listConnectionState(), u"idle"_s);
    QVERIFY(exec(u"UPDATE mv_rows SET note = NULL WHERE n = 900"_s));

    // Closed half read: the transaction ends with it.
    QVERIFY(m_ds->reopen());
    QCOMPARE(listConnectionState(), u"idle in transaction"_s);
    m_ds->close();
    QCOMPARE(listConnectionState(), u"idle"_s);
}

void TestDataSet::serverListDroppedHalfWay()
{
    if (!TestBackend::isPostgres())
        QSKIP("lists of the network edition only");
    m_ds->setSql(u"SELECT n, code FROM mv_rows ORDER BY n"_s);
    QVERIFY(m_ds->open());
    const int pid = PgListCursor::backendPid(db().connectionName());
    QVERIFY(pid != 0);
    QSqlQuery q(db());
    q.prepare(u"SELECT pg_terminate_backend(?)"_s);
    q.addBindValue(pid);
    QVERIFY(q.exec());
    QTRY_COMPARE(listConnectionState(), u"gone"_s);

    QSignalSpy failed(m_ds.get(), &DataSet::readFailed);
    QCOMPARE(m_ds->recordCount(), 0);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!m_ds->isOpen());
    QCOMPARE(failed.at(0).at(0).toString(), m_ds->lastError());
    QVERIFY(m_ds->lastError().contains(u"连接已中断"_s));
    // The program's connection was not touched; the next list makes a new
    // list connection.
    QVERIFY(m_ds->open());
    QCOMPARE(m_ds->recordCount(), Rows);
    QVERIFY(PgListCursor::backendPid(db().connectionName()) != pid);
}

void TestDataSet::failingServerListLeavesOthersReadable()
{
    if (!TestBackend::isPostgres())
        QSKIP("lists of the network edition only");
    m_ds->setSql(u"SELECT n, code FROM mv_rows ORDER BY n"_s);
    QVERIFY(m_ds->open());
    QVERIFY(m_ds->model()->rowCount() < Rows);

    DataSet bad(u"dsBad"_s, QString());
    bad.setDatabase(db());
    // Refused as it is declared, and failing on a row as it is read.
    bad.setSql(u"SELECT no_such_column FROM mv_rows"_s);
    QVERIFY(!bad.open());
    QVERIFY(!bad.lastError().isEmpty());
    bad.setSql(u"SELECT n, CAST(CASE WHEN n < 600 THEN '1' ELSE 'x' END AS INTEGER) AS v FROM mv_rows"_s);
    if (bad.open())
        QCOMPARE(bad.recordCount(), 0);
    QVERIFY(!bad.isOpen());

    QCOMPARE(m_ds->recordCount(), Rows);
    QCOMPARE(m_ds->value(Rows - 1, u"code"_s).toString(), u"R0999"_s);
    QVERIFY(m_ds->lastError().isEmpty());
}

void TestDataSet::listInsideATransactionSeesItsWrites()
{
    Transaction t(db());
    QVERIFY(t.begin());
    QSqlQuery q(db());
    QVERIFY(q.exec(u"UPDATE mv_rows SET note = 'not yet committed' WHERE n = 4"_s));
    m_ds->setSql(u"SELECT n, note FROM mv_rows WHERE n < 300 ORDER BY n"_s);
    QVERIFY(m_ds->open());
    QCOMPARE(m_ds->value(4, u"note"_s).toString(), u"not yet committed"_s);
    QCOMPARE(m_ds->recordCount(), 300);
    m_ds->close();
    t.rollback();
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"

/*
 * Exercises DBGrid, a table widget bound either to a DataSet over a SQLite file or to a plain item
 * model. The tests cover its look, column configuration, value formatting, title-click sorting,
 * exact footer sums, empty-list text, row colouring and two-way current-row tracking. Before every
 * test, init builds a fresh temporary database with five goods rows and a DataSet on it, and
 * cleanup releases them in reverse order. Tests call openGoods to load the query and configure
 * columns with setColumns, most before bindDataSet. They read results back through the grid's
 * displayed-order accessors such as cellText, columnIndex and sourceColumn.
 */
#include "dataset.h"
#include "dbgrid.h"
#include "gridlayout.h"
#include "sysvar.h"

#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Connection name shared by init, db() and cleanup; QSqlDatabase registers connections by name, so
// each test adds and removes the same one.
const QString Conn = u"tst_dbgrid"_s;

// A goods table as the embedded edition stores it, with the lower-case column
// names the network edition reports.
bool makeGoodsTable(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // Returns false on the first failing statement, so init's QVERIFY fails rather than letting a
    // test run against a partial table.
    if (!q.exec(u"CREATE TABLE goods (spcode VARCHAR(20), spname VARCHAR(50), spqty NUMERIC(19,4), "
                u"spmoney NUMERIC(19,4), indate DATETIME, issh BOOLEAN)"_s))
        return false;
    // Rows are out of code order and mix large four-decimal amounts, tiny amounts and a fractional
    // quantity, so sorting, rounding and exact summing all have something to catch.
    const QList<QVariantList> rows = {
        {u"S003"_s, u"苹果"_s, 10, 123456789012.3456, u"2026-01-03 00:00:00"_s, 1},
        {u"S001"_s, u"香蕉"_s, 9, 0.0001, u"2026-01-01 08:30:00"_s, 0},
        {u"S010"_s, u"梨"_s, 100, 987654321098.7654, u"2025-12-31 00:00:00"_s, 1},
        {u"S002"_s, u"桃"_s, 0.5, 0.0003, u"2026-02-01 00:00:00"_s, 1},
        {u"S004"_s, u"杏"_s, 2, 111111111111.1111, u"2026-01-02 00:00:00"_s, 1},
    };
    for (const QVariantList &r : rows) {
        // Prepared afresh for each row; the six bound values follow the column order of the CREATE
        // statement.
        q.prepare(u"INSERT INTO goods VALUES (?, ?, ?, ?, ?, ?)"_s);
        for (const QVariant &v : r)
            q.addBindValue(v);
        if (!q.exec())
            return false;
    }
    return true;
}

// Configured columns use mixed-case field names against the lower-case query columns, give the
// amount a four-decimal pattern and hide the review flag, so a sixth column exists but is not
// shown.
QList<DBGrid::Column> goodsColumns()
{
    DBGrid::Column code{u"SpCode"_s, u"货品编码"_s};
    DBGrid::Column name{u"SpName"_s, u"货品名称"_s};
    DBGrid::Column qty{u"SpQty"_s, u"数量"_s};
    DBGrid::Column money{u"SpMoney"_s, u"金额"_s};
    money.displayFormat = u"0.0000"_s;
    DBGrid::Column date{u"InDate"_s, u"日期"_s};
    DBGrid::Column sh{u"IsSH"_s, u"审核"_s};
    sh.visible = false;
    return {code, name, qty, money, date, sh};
}

// Collects the code of each row in the order the grid shows it, which after sorting differs from
// the query's order.
QStringList shownCodes(const DBGrid &grid)
{
    QStringList codes;
    const int col = grid.columnIndex(u"SpCode"_s);
    for (int r = 0; r < grid.rowCount(); ++r)
        codes << grid.cellText(r, col);
    return codes;
}

// Clicks the middle of the header section through the real mouse path rather than clickTitle; the
// section is addressed by its model column because sectionViewportPosition and sectionSize take
// logical indexes.
void clickHeader(DBGrid &grid, int column)
{
    QHeaderView *h = grid.header();
    const int src = grid.sourceColumn(column);
    const QPoint at(h->sectionViewportPosition(src) + h->sectionSize(src) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Counts pixels whose grey level is below 160, a rough measure of how much text is drawn in an
// image.
int darkPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                ++n;
    return n;
}

} // namespace

// Each slot is one test; Qt Test calls init before and cleanup after every test function, so each
// starts from the five-row table.
class TestDBGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void looksAsItShould();
    void columnsFollowConfigurationWhateverTheCase();
    void displayTexts_data();
    void displayTexts();
    void valueTexts_data();
    void valueTexts();
    void titleClicksSort_data();
    void titleClicksSort();
    void sortingNeverAsksTheDatabase();
    void numericTextSortsAsNumbers();
    void footerSumsAreExact();
    void footerFollowsModelChanges();
    void footerFollowsDataSetReopen();
    void sumCaptionList_data();
    void sumCaptionList();
    void emptyListShowsText();
    void currentRowFollowsDataSetBothWays();
    void falseRowsAreRed();
    void movedColumnsSurviveRequery();
    void longListReadOnDemand();

private:
    // Owns the folder holding the database file; reset last in cleanup, after the connection is
    // closed and removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Created by init without SQL; openGoods or setSql supplies the query before it is opened.
    std::unique_ptr<DataSet> m_ds;
    // Looks the connection up by name each time instead of storing a handle, so no stored copy
    // outlives removeDatabase in cleanup.
    QSqlDatabase db() const { return QSqlDatabase::database(Conn); }
    // The where text is appended verbatim to the SELECT, so callers start it with a space.
    void openGoods(const QString &where = QString());
};

void TestDBGrid::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    {
        // Scoped so this local handle ends with setup; later code reaches the connection through
        // db().
        QSqlDatabase d = QSqlDatabase::addDatabase(u"QSQLITE"_s, Conn);
        d.setDatabaseName(m_dir->filePath(u"grid.db"_s));
        QVERIFY2(d.open(), qPrintable(d.lastError().text()));
        QVERIFY(makeGoodsTable(d));
    }
    m_ds = std::make_unique<DataSet>(u"dsGoods"_s, QString());
    m_ds->setDatabase(db());
}

void TestDBGrid::cleanup()
{
    // The data set, which holds the database, is released first; then the connection is closed and
    // removed, and only then is the folder with the file deleted.
    m_ds.reset();
    QSqlDatabase::database(Conn).close();
    QSqlDatabase::removeDatabase(Conn);
    m_dir.reset();
}

void TestDBGrid::openGoods(const QString &where)
{
    // The query keeps lower-case column names, unlike the mixed-case names in goodsColumns.
    m_ds->setSql(u"SELECT spcode, spname, spqty, spmoney, indate, issh FROM goods"_s + where);
    QVERIFY2(m_ds->open(), qPrintable(m_ds->lastError()));
}

void TestDBGrid::looksAsItShould()
{
    // SysVar is global state; the grid should pick up this font size, and the test resets SysVar
    // to a default TSysVar at the end.
    SysVar.FontSize = 11;
    openGoods();
    DBGrid grid;
    grid.setColumns(goodsColumns());
    grid.bindDataSet(m_ds.get());
    QTableView *view = grid.view();
    QCOMPARE(view->font().pointSize(), 11);
    QCOMPARE(view->rowHeight(1), DBGrid::RowHeight);
    QCOMPARE(grid.header()->height(), 20);
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(view->alternatingRowColors());
    // The default alternate row colour is grey 246; DocumentRowColor switches it to 245.
    QCOMPARE(view->palette().color(QPalette::AlternateBase), QColor(246, 246, 246));
    grid.setAlternateRowColor(DBGrid::DocumentRowColor);
    QCOMPARE(view->palette().color(QPalette::AlternateBase), QColor(245, 245, 245));
    QVERIFY(grid.isFooterVisible());
    // Movable sections are what movedColumnsSurviveRequery relies on.
    QVERIFY(grid.header()->sectionsMovable());
    SysVar = TSysVar();
}

void TestDBGrid::columnsFollowConfigurationWhateverTheCase()
{
    openGoods();
    DBGrid grid;
    grid.setColumns(goodsColumns());
    grid.bindDataSet(m_ds.get());

    // All six configured columns count, including the hidden review flag.
    QCOMPARE(grid.columnCount(), 6);
    QAbstractItemModel *shown = grid.view()->model();
    // col is the configured, displayed position and src the model column; the header must show the
    // caption at src, place it visually at col and hide it exactly when the column is not visible.
    for (int col = 0; col < grid.columnCount(); ++col) {
        const int src = grid.sourceColumn(col);
        QVERIFY2(src >= 0, qPrintable(grid.columns()[col].fieldName));
        QCOMPARE(shown->headerData(src, Qt::Horizontal).toString(), grid.columns()[col].caption);
        QCOMPARE(grid.header()->visualIndex(src), col);
        QCOMPARE(grid.header()->isSectionHidden(src), !grid.columns()[col].visible);
    }
    // Field lookup ignores case: the configured name SpMoney is found as spmoney at position 3.
    QCOMPARE(grid.columnIndex(u"spmoney"_s), 3);

    // A field the columns do not list is not shown; a listed field the query
    // lacks is skipped.
    QList<DBGrid::Column> fewer = goodsColumns().mid(0, 2);
    // Two real columns plus one the query lacks: the missing field maps to model column -1, and of
    // the model's six sections only the two configured ones stay visible.
    fewer << DBGrid::Column{u"NoSuchField"_s, u"无"_s};
    grid.setColumns(fewer);
    QCOMPARE(grid.sourceColumn(2), -1);
    int shownSections = 0;
    for (int s = 0; s < shown->columnCount(); ++s)
        shownSections += grid.header()->isSectionHidden(s) ? 0 : 1;
    QCOMPARE(shownSections, 2);

    // Without configuration every field is a column, titled by its name.
    DBGrid plain;
    // With no setColumns call, bindDataSet builds one column per query field, titled by the
    // lower-case field name and given DefaultColumnWidth.
    plain.bindDataSet(m_ds.get());
    QCOMPARE(plain.columnCount(), 6);
    QCOMPARE(plain.columns()[0].title(), u"spcode"_s);
    QCOMPARE(plain.columns()[0].width, DBGrid::DefaultColumnWidth);
}

// Each row picks one goods row by code, one field and a display pattern; an empty pattern means
// the grid's default formatting.
void TestDBGrid::displayTexts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    // 0.0001 under 0.00 rounds to 0.00, and 0.5 under the whole-number pattern 0. rounds to 1; a
    // midnight timestamp drops its time of day while one at 08:30 keeps it.
    QTest::newRow("money by pattern") << u"S001"_s << u"SpMoney"_s << u"0.00"_s << u"0.00"_s;
    QTest::newRow("money four decimals")
        << u"S003"_s << u"SpMoney"_s << u"0.0000"_s << u"123456789012.3456"_s;
    QTest::newRow("whole-number pattern") << u"S002"_s << u"SpQty"_s << u"0."_s << u"1"_s;
    QTest::newRow("quantity without pattern") << u"S002"_s << u"SpQty"_s << u""_s << u"0.5"_s;
    QTest::newRow("date without time of day") << u"S003"_s << u"InDate"_s << u""_s << u"2026-01-03"_s;
    QTest::newRow("date with time of day") << u"S001"_s << u"InDate"_s << u""_s << u"2026-01-01 08:30:00"_s;
    QTest::newRow("date by pattern") << u"S001"_s << u"InDate"_s << u"yyyy-MM-dd"_s << u"2026-01-01"_s;
    QTest::newRow("text") << u"S010"_s << u"SpName"_s << u""_s << u"梨"_s;
}

void TestDBGrid::displayTexts()
{
    QFETCH(QString, code);
    QFETCH(QString, field);
    QFETCH(QString, format);
    QFETCH(QString, expected);

    // The WHERE clause narrows the set to the single row that rowCount checks.
    openGoods(u" WHERE spcode = '"_s + code + QLatin1Char('\''));
    DBGrid grid;
    grid.setColumns(goodsColumns());
    grid.bindDataSet(m_ds.get());
    // Setting the pattern after binding must still change the cell text.
    grid.setDisplayFormat(field, format);
    QCOMPARE(grid.rowCount(), 1);
    QCOMPARE(grid.cellText(0, grid.columnIndex(field)), expected);
}

void TestDBGrid::valueTexts_data()
{
    // Values as the two database drivers hand them over.
    QTest::addColumn<QVariant>("value");
    // The kind travels as an int and valueTexts casts it back to DBGrid::Kind.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    const int number = int(DBGrid::Kind::Number);
    const int date = int(DBGrid::Kind::Date);
    // A null double prints as empty text even with a pattern; -0.125 under 0.00 becomes -0.13, so
    // halves round away from zero; text that is not a date passes through unchanged; a Boolean
    // gets no text.
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::Double)) << number << u"0.00"_s << QString();
    QTest::newRow("whole number") << QVariant(12) << number << QString() << u"12"_s;
    QTest::newRow("double") << QVariant(12.5) << number << QString() << u"12.5"_s;
    QTest::newRow("exact decimal text") << QVariant(u"1234.5650"_s) << number << u"0.00"_s << u"1234.57"_s;
    QTest::newRow("negative rounds away from zero")
        << QVariant(u"-0.125"_s) << number << u"0.00"_s << u"-0.13"_s;
    QTest::newRow("timestamp at midnight")
        << QVariant(QDateTime(QDate(2026, 2, 28), QTime(0, 0))) << date << QString() << u"2026-02-28"_s;
    QTest::newRow("timestamp with time") << QVariant(QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59))) << date
                                         << QString() << u"2026-02-28 23:59:59"_s;
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << date << QString() << u"2024-02-29"_s;
    QTest::newRow("unreadable date text") << QVariant(u"later"_s) << date << QString() << u"later"_s;
    QTest::newRow("Boolean shows a check box only")
        << QVariant(true) << int(DBGrid::Kind::Bool) << QString() << QString();
}

void TestDBGrid::valueTexts()
{
    QFETCH(QVariant, value);
    QFETCH(int, kind);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    // formatValue is static, so these cases need no grid or data set.
    QCOMPARE(DBGrid::formatValue(value, DBGrid::Kind(kind), format), expected);
}

void TestDBGrid::titleClicksSort_data()
{
    // Each click list is applied in order; the expected codes and sort order describe the state
    // after the last click.
    QTest::addColumn<QStringList>("clicks"); // fields, in click order
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("order");

    // byCodeDesc lists codes from highest to lowest, byQtyAsc quantities from 0.5 up to 100,
    // byDateAsc the oldest date first.
    const QStringList byCodeDesc = {u"S010"_s, u"S004"_s, u"S003"_s, u"S002"_s, u"S001"_s};
    const QStringList byQtyAsc = {u"S002"_s, u"S004"_s, u"S001"_s, u"S003"_s,
                                  u"S010"_s}; // 0.5, 2, 9, 10, 100
    const QStringList byDateAsc = {u"S010"_s, u"S001"_s, u"S004"_s, u"S003"_s, u"S002"_s};
    auto reversed = [](QStringList l) {
        std::reverse(l.begin(), l.end());
        return l;
    };
    // Text columns start descending on the first click while number and date columns start
    // ascending. Each further click on the same column flips the order, so a third click on
    // quantity is ascending again. A click on another column starts from that column's own first
    // order.
    QTest::newRow("text column: first click descending")
        << QStringList{u"SpCode"_s} << byCodeDesc << int(Qt::DescendingOrder);
    QTest::newRow("text column: second click ascending")
        << QStringList{u"SpCode"_s, u"SpCode"_s} << reversed(byCodeDesc) << int(Qt::AscendingOrder);
    QTest::newRow("number column: first click ascending")
        << QStringList{u"SpQty"_s} << byQtyAsc << int(Qt::AscendingOrder);
    QTest::newRow("number column: third click ascending again")
        << QStringList{u"SpQty"_s, u"SpQty"_s, u"SpQty"_s} << byQtyAsc << int(Qt::AscendingOrder);
    QTest::newRow("date column: first click ascending")
        << QStringList{u"InDate"_s} << byDateAsc << int(Qt::AscendingOrder);
    QTest::newRow("date column: second click descending")
        << QStringList{u"InDate"_s, u"InDate"_s} << reversed(byDateAsc) << int(Qt::DescendingOrder);
    QTest::newRow("another column starts afresh")
        << QStringList{u"SpCode"_s, u"SpQty"_s} << byQtyAsc << int(Qt::AscendingOrder);
}

void TestDBGrid::titleClicksSort()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, expected);
    QFETCH(int, order);

    openGoods();
    DBGrid grid;
    // Sized and shown so the header sections have real positions for clickHeader to hit.
    grid.resize(800, 300);
    grid.setColumns(goodsColumns());
    grid.bindDataSet(m_ds.get());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    for (const QString &field : clicks)
        clickHeader(grid, grid.columnIndex(field));
    QCOMPARE(shownCodes(grid), expected);
    // sortColumn is a displayed position while the header's indicator uses the model column, hence
    // the sourceColumn mapping.
    QCOMPARE(grid.sortColumn(), grid.columnIndex(clicks.last()));
    QCOMPARE(int(grid.sortOrder()), order);
    QCOMPARE(grid.header()->sortIndicatorSection(), grid.sourceColumn(grid.sortColumn()));
    QCOMPARE(int(grid.header()->sortIndicatorOrder()), order);
}

void TestDBGrid::sortingNeverAsksTheDatabase()
{
    openGoods();
    DBGrid grid;
    grid.setColumns(goodsColumns());
    grid.bindDataSet(m_ds.get());
    // A row added to the table after the grid is bound.
    QSqlQuery q(db());
    QVERIFY(q.exec(u"INSERT INTO goods VALUES ('S999', '新', 1, 1, '2026-03-01', 1)"_s));

    // Sorting works on the rows already read: the new row stays out and the count stays 5.
    grid.clickTitle(grid.columnIndex(u"SpCode"_s));
    QCOMPARE(grid.rowCount(), 5);
    QVERIFY(!shownCodes(grid).contains(u"S999"_s));
}

void TestDBGrid::numericTextSortsAsNumbers()
{
    // The network edition hands amounts over as exact decimal text.
    QStandardItemModel model(0, 2);
    model.setHorizontalHeaderLabels({u"Code"_s, u"Amount"_s});
    const QStringList amounts = {u"100.0000"_s, u"0.3000"_s, u"-1.0000"_s, u"0.2999"_s, u"9.5000"_s};
    for (int i = 0; i < amounts.size(); ++i)
        model.appendRow({new QStandardItem(QString::number(i)), new QStandardItem(amounts[i])});

    DBGrid grid;
    grid.setModel(&model);
    grid.setDisplayFormat(u"Amount"_s, u"0.00"_s);
    // The lower-case lookup finds the header label Amount.
    const int col = grid.columnIndex(u"amount"_s);
    // The column must be classed as a number, so its first click sorts ascending by value.
    QCOMPARE(grid.columnKind(col), DBGrid::Kind::Number);
    grid.clickTitle(col);
    QStringList shown;
    for (int r = 0; r < grid.rowCount(); ++r)
        shown << grid.cellValue(r, col).toString();
    // Numeric order is -1 < 0.2999 < 0.3 < 9.5 < 100, and the raw values are read back unchanged.
    QCOMPARE(shown, (QStringList{u"-1.0000"_s, u"0.2999"_s, u"0.3000"_s, u"9.5000"_s, u"100.0000"_s}));
}

void TestDBGrid::footerSumsAreExact()
{
    openGoods();
    DBGrid grid;
    grid.setColumns(goodsColumns());
    grid.bindDataSet(m_ds.get());
    // Sums the columns whose captions are listed, comma separated: quantity and amount.
    DBGridEhSum(&grid, u"数量,金额"_s, DBGrid::FooterType::Sum);

    const int money = grid.columnIndex(u"SpMoney"_s);
    // Adding these as doubles gives ...2224 in the last place.
    QCOMPARE(grid.footerSum(money), Money::parse(u"1222222221222.2225"_s));
    QCOMPARE(grid.footerText(money), u"1222222221222.2225"_s);
    // Quantity has no pattern, so 10 + 9 + 100 + 0.5 + 2 shows as 121.5.
    QCOMPARE(grid.footerText(grid.columnIndex(u"SpQty"_s)), u"121.5"_s);
    // The first column, not summed, carries FooterLabel; other unsummed columns stay blank.
    QCOMPARE(grid.footerText(0), DBGrid::FooterLabel);
    QCOMPARE(grid.footerText(grid.columnIndex(u"SpName"_s)), QString());
}

void TestDBGrid::footerFollowsModelChanges()
{
    QStandardItemModel model(0, 2);
    model.setHorizontalHeaderLabels({u"Name"_s, u"Qty"_s});
    model.appendRow({new QStandardItem(u"a"_s), new QStandardItem(u"1.25"_s)});
    DBGrid grid;
    grid.setModel(&model);
    DBGrid::Column name{u"Name"_s, u"名称"_s};
    DBGrid::Column qty{u"Qty"_s, u"数量"_s};
    qty.displayFormat = u"0.00"_s;
    grid.setColumns({name, qty});
    DBGridEhSum(&grid, u"数量"_s, DBGrid::FooterType::Sum);
    // Footer text is recomputed on each model change: adding 2.5 gives 3.75, and changing 1.25 to
    // 10 gives 12.50 under the 0.00 pattern. Removing rows then leaves 10.00, and an empty model
    // gives 0.00.
    QCOMPARE(grid.footerText(1), u"1.25"_s);

    model.appendRow({new QStandardItem(u"b"_s), new QStandardItem(u"2.5"_s)});
    QCOMPARE(grid.footerText(1), u"3.75"_s);
    model.setData(model.index(0, 1), u"10"_s);
    QCOMPARE(grid.footerText(1), u"12.50"_s);
    model.removeRow(1);
    QCOMPARE(grid.footerText(1), u"10.00"_s);
    model.removeRow(0);
    QCOMPARE(grid.footerText(1), u"0.00"_s);
}

void TestDBGrid::footerFollowsDataSetReopen()
{
    openGoods();
    DBGrid grid;
    grid.setColumns(goodsColumns());
    grid.bindDataSet(m_ds.get());
    // Names fields, case ignored, instead of captions as DBGridEhSum does.
    grid.setSumFields({u"spqty"_s});
    const int qty = grid.columnIndex(u"SpQty"_s);
    QCOMPARE(grid.footerText(0), DBGrid::FooterLabel);
    QCOMPARE(grid.footerSum(qty), Money::parse(u"121.5"_s));

    // Reopening with a filter recomputes: only 9 + 0.5 + 2 = 11.5 remain below 10.
    openGoods(u" WHERE spqty < 10"_s);
    QCOMPARE(grid.footerSum(qty), Money::parse(u"11.5"_s));
    m_ds->close();
    // A closed set sums to an empty Money, shown as 0 since quantity has no pattern.
    QCOMPARE(grid.footerSum(qty), Money());
    QCOMPARE(grid.footerText(qty), u"0"_s);
    openGoods();
    QCOMPARE(grid.footerSum(qty), Money::parse(u"121.5"_s));
}

void TestDBGrid::sumCaptionList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("summed"); // captions whose footer sums

    // names is what SplitSumCaptions returns; summed lists the captions of columns that end up
    // with a Sum footer.
    QTest::newRow("two captions") << u"数量,金额"_s << QStringList{u"数量"_s, u"金额"_s}
                                  << QStringList{u"数量"_s, u"金额"_s};
    // A trailing comma keeps an empty last name while leading empty pieces are dropped; matching
    // ignores letter case, so qty and Price find Qty and PRICE; an unknown caption sums nothing.
    QTest::newRow("trailing comma adds an empty name")
        << u"数量,"_s << QStringList{u"数量"_s, u""_s} << QStringList{u"数量"_s};
    QTest::newRow("letter case does not matter")
        << u"qty,Price"_s << QStringList{u"QTY"_s, u"Price"_s} << QStringList{u"Qty"_s, u"PRICE"_s};
    QTest::newRow("empty pieces are dropped")
        << u",,数量"_s << QStringList{u"数量"_s} << QStringList{u"数量"_s};
    QTest::newRow("unknown caption") << u"重量"_s << QStringList{u"重量"_s} << QStringList{};
}

void TestDBGrid::sumCaptionList()
{
    QFETCH(QString, list);
    QFETCH(QStringList, names);
    QFETCH(QStringList, summed);

    QCOMPARE(SplitSumCaptions(list), names);

    // One row of five columns named f0 to f4; the first holds text and the others hold their own
    // index, so column 1 sums to 1.
    QStandardItemModel model(1, 5);
    const QStringList captions = {u"名称"_s, u"数量"_s, u"金额"_s, u"Qty"_s, u"PRICE"_s};
    DBGrid grid;
    grid.setModel(&model);
    QList<DBGrid::Column> columns;
    for (int i = 0; i < captions.size(); ++i) {
        model.setHeaderData(i, Qt::Horizontal, u"f%1"_s.arg(i));
        model.setData(model.index(0, i), i == 0 ? QVariant(u"x"_s) : QVariant(i));
        columns << DBGrid::Column{u"f%1"_s.arg(i), captions[i]};
    }
    columns[0].caption.clear(); // an empty caption must not match an empty name
    // Clearing the field too leaves the first column unmatched in the model.
    columns[0].fieldName = QString();
    grid.setColumns(columns);
    DBGridEhSum(&grid, list, DBGrid::FooterType::Sum);
    QStringList got;
    for (int i = 0; i < grid.columnCount(); ++i)
        if (grid.columns()[i].footer == DBGrid::FooterType::Sum)
            got << grid.columns()[i].caption;
    QCOMPARE(got, summed);
    // The label goes to the first shown column (u"f0"_s has no field and is not shown).
    QCOMPARE(grid.footerText(1), summed.contains(u"数量"_s) ? u"1"_s : DBGrid::FooterLabel);
}

void TestDBGrid::emptyListShowsText()
{
    // A condition no row meets gives an empty set.
    openGoods(u" WHERE 1 = 0"_s);
    DBGrid grid;
    grid.resize(600, 200);
    // One narrow check-box column on the left, so the middle of the list is
    // blank unless the text is drawn there.
    grid.setColumns({DBGrid::Column{u"IsSH"_s, u"审核"_s, 40}});
    grid.bindDataSet(m_ds.get());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The strip right of the 40-pixel column, where only the empty-list text can draw.
    const QRect middle(150, 0, 300, 60);
    QVERIFY(grid.isShowingEmptyText());
    const QImage empty = grid.view()->viewport()->grab().toImage().copy(middle);
    // More than 20 dark pixels counts as text drawn.
    QVERIFY2(darkPixels(empty) > 20, "the empty-list text was not drawn");

    // Reopening the bound set with one row must clear the text, leaving the same strip with no
    // dark pixel.
    openGoods(u" WHERE spcode = 'S001'"_s);
    QCOMPARE(grid.rowCount(), 1);
    QVERIFY(!grid.isShowingEmptyText());
    const QImage withRow = grid.view()->viewport()->grab().toImage().copy(middle);
    QCOMPARE(darkPixels(withRow), 0);
}

void TestDBGrid::currentRowFollowsDataSetBothWays()
{
    openGoods();
    DBGrid grid;
    grid.resize(800, 300);
    grid.setColumns(goodsColumns());
    grid.bindDataSet(m_ds.get());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.currentSourceRow(), 0); // the data set opens on its first row

    grid.clickTitle(grid.columnIndex(u"SpQty"_s));
    // Model row 2 is S010; with quantity ascending it is shown at view row 4, the last.
    m_ds->setCurrentRow(2); // S010, shown last when sorted by quantity
    QCOMPARE(grid.currentSourceRow(), 2);
    QCOMPARE(grid.view()->currentIndex().row(), 4);

    // Clicking the first shown row (S002, model row 3) moves the data set.
    QTableView *view = grid.view();
    // Row 0 as shown, addressed through the model column of the first displayed column.
    const QRect cell = view->visualRect(view->model()->index(0, grid.sourceColumn(0)));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(m_ds->currentRow(), 3);
    QCOMPARE(m_ds->text(u"SpCode"_s), u"S002"_s);

    // Reopening keeps the order and puts the grid back on the data set's row.
    QVERIFY(m_ds->reopen(u"SpCode"_s));
    QCOMPARE(m_ds->currentRow(), 3);
    QCOMPARE(grid.currentSourceRow(), 3);
    QCOMPARE(shownCodes(grid), (QStringList{u"S002"_s, u"S004"_s, u"S001"_s, u"S003"_s, u"S010"_s}));
    QCOMPARE(grid.view()->currentIndex().row(), 0);

    // Navigation follows the order on screen and moves the data set along.
    QVERIFY(!grid.gotoFirst());
    QVERIFY(!grid.gotoPrior());
    QVERIFY(grid.gotoNext());
    QCOMPARE(m_ds->text(u"SpCode"_s), u"S004"_s);
    QVERIFY(grid.gotoLast());
    QCOMPARE(m_ds->text(u"SpCode"_s), u"S010"_s);
    // At the last shown row gotoNext returns false.
    QVERIFY(!grid.gotoNext());
    QVERIFY(grid.gotoPrior());
    QCOMPARE(m_ds->text(u"SpCode"_s), u"S003"_s);
    QVERIFY(grid.gotoFirst());
    QCOMPARE(m_ds->text(u"SpCode"_s), u"S002"_s);
}

void TestDBGrid::falseRowsAreRed()
{
    // S001 is false; a flag that is null is not false.
    QSqlQuery q(db());
    // S005 has a NULL flag and quantity 1, so it sorts second and must not turn red.
    QVERIFY(q.exec(u"INSERT INTO goods VALUES ('S005', '李', 1, 1, '2026-01-05 00:00:00', NULL)"_s));
    openGoods();
    DBGrid grid;
    grid.setColumns(goodsColumns());
    // Set before binding; names the field whose false value turns a whole row red.
    grid.setFalseRowsRed(u"IsSH"_s);
    grid.bindDataSet(m_ds.get());
    // Sorted, so the colour has to follow the row, not its place in the query.
    grid.clickTitle(grid.columnIndex(u"SpQty"_s));
    QCOMPARE(shownCodes(grid),
             (QStringList{u"S002"_s, u"S005"_s, u"S004"_s, u"S001"_s, u"S003"_s, u"S010"_s}));

    // Every cell, by code and field.
    auto redCells = [](const DBGrid &g) {
        QStringList cells;
        for (int r = 0; r < g.rowCount(); ++r) {
            for (int col = 0; col < g.columnCount(); ++col) {
                const QVariant fg = g.view()->model()->index(r, g.sourceColumn(col)).data(Qt::ForegroundRole);
                if (fg.isValid() && fg.value<QColor>() == QColor(Qt::red))
                    cells << g.cellText(r, 0) + u' ' + g.columns()[col].fieldName;
            }
        }
        return cells;
    };
    // Only S001, whose flag is 0, is red, in all six columns.
    QCOMPARE(redCells(grid), (QStringList{u"S001 SpCode"_s, u"S001 SpName"_s, u"S001 SpQty"_s,
                                          u"S001 SpMoney"_s, u"S001 InDate"_s, u"S001 IsSH"_s}));

    // Without the setting no row is red.
    DBGrid plain;
    plain.setColumns(goodsColumns());
    plain.bindDataSet(m_ds.get());
    // Six rows now, counting S005.
    QCOMPARE(plain.rowCount(), 6);
    QCOMPARE(redCells(plain), QStringList());
}

void TestDBGrid::movedColumnsSurviveRequery()
{
    openGoods();
    DBGrid grid;
    grid.setColumns(goodsColumns());
    grid.bindDataSet(m_ds.get());
    QHeaderView *h = grid.header();
    // The operator drags 金额 to the front and widens 货品名称.
    h->moveSection(h->visualIndex(grid.sourceColumn(3)), 0);
    // resizeSection takes the model column.
    h->resizeSection(grid.sourceColumn(grid.columnIndex(u"SpName"_s)), 180);
    // columns() follows the header: the amount is now first and the code shifts to second.
    QCOMPARE(grid.columns()[0].fieldName, u"SpMoney"_s);
    QCOMPARE(grid.columns()[1].fieldName, u"SpCode"_s);

    // After the query runs again the grid keeps the dragged order and the 180-pixel width, both in
    // columns() and in the header.
    QVERIFY(m_ds->reopen());
    QCOMPARE(grid.columns()[0].fieldName, u"SpMoney"_s);
    QCOMPARE(h->visualIndex(grid.sourceColumn(0)), 0);
    const int name = grid.columnIndex(u"SpName"_s);
    QCOMPARE(grid.columns()[name].width, 180);
    QCOMPARE(h->sectionSize(grid.sourceColumn(name)), 180);
}

void TestDBGrid::longListReadOnDemand()
{
    // 1 000 more goods behind the five of the fixture.
    Money total = Money::parse(u"1222222221222.2225"_s);
    {
        QSqlQuery q(db());
        // The 1000 inserts are committed together.
        QVERIFY(db().transaction());
        q.prepare(u"INSERT INTO goods VALUES (?, '件', ?, ?, '2026-03-01 00:00:00', 1)"_s);
        for (int i = 0; i < 1000; ++i) {
            const Money money = Money::fromUnits(1000000001LL + i); // 100000.0001 + i/10000
            // Codes padded to four digits, X0000 to X0999, sort after the fixture's codes as text;
            // quantity i runs from 0 to 999.
            q.addBindValue(u"X%1"_s.arg(i, 4, 10, QLatin1Char('0')));
            q.addBindValue(i);
            // Bound as a double, while total adds the exact Money.
            q.addBindValue(money.toDouble());
            QVERIFY(q.exec());
            total += money;
        }
        QVERIFY(db().commit());
    }
    openGoods();
    DBGrid grid;
    grid.resize(800, 300);
    // Set before binding so the first read brings only some of the rows.
    grid.setFetchOnDemand(true);
    grid.setColumns(goodsColumns());
    grid.bindDataSet(m_ds.get());
    grid.setSumFields({u"SpMoney"_s, u"SpQty"_s});
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // Only the first rows are read, yet the totals cover every row, exactly.
    QVERIFY(grid.rowCount() < 1005);
    const int money = grid.columnIndex(u"SpMoney"_s);
    QCOMPARE(grid.footerSum(money), total);
    // Quantities 0 to 999 add 499500 to the fixture's 121.5.
    QCOMPARE(grid.footerSum(grid.columnIndex(u"SpQty"_s)), Money::parse(u"121.5"_s) + Money::fromInt(499500));
    QVERIFY(grid.rowCount() < 1005);

    // Going to the last row reads the rest.
    QVERIFY(grid.gotoLast());
    // Five fixture rows plus 1000 inserted give 1005.
    QCOMPARE(grid.rowCount(), 1005);
    QCOMPARE(m_ds->text(u"SpCode"_s), u"X0999"_s);

    // A reopened set is read on demand again; a row looked for is found
    // beyond the rows read, and a title click has the database sort the
    // whole list while only its first rows are read.
    QVERIFY(m_ds->first());
    QVERIFY(m_ds->reopen());
    QVERIFY(grid.rowCount() < 1005);
    // X0900 is model row 905: the five fixture rows come first, then X0000 at row 5.
    QVERIFY(m_ds->locate(u"SpCode"_s, u"X0900"_s));
    QCOMPARE(grid.currentSourceRow(), 905);
    grid.clickTitle(grid.columnIndex(u"SpQty"_s));
    // In this mode the click sets the data set's sort field, so the database orders the rows.
    QCOMPARE(m_ds->sortField().toLower(), u"spqty"_s);
    QVERIFY(grid.rowCount() < 1005);
    // Ascending quantity puts X0000 (quantity 0) first, then S002 (0.5).
    QCOMPARE(grid.cellText(0, 0), u"X0000"_s);
    QCOMPARE(grid.cellText(1, 0), u"S002"_s); // 0.5
    QCOMPARE(grid.sortColumn(), grid.columnIndex(u"SpQty"_s));
    QCOMPARE(grid.header()->sortIndicatorSection(), grid.sourceColumn(grid.columnIndex(u"SpQty"_s)));
    // Reading to the end shows X0999, quantity 999, last.
    QVERIFY(grid.gotoLast());
    QCOMPARE(grid.rowCount(), 1005);
    QCOMPARE(grid.cellText(1004, 0), u"X0999"_s);
    QCOMPARE(m_ds->text(u"SpCode"_s), u"X0999"_s);
    // The next click reverses the order, the database again.
    grid.clickTitle(grid.columnIndex(u"SpQty"_s));
    QCOMPARE(grid.sortOrder(), Qt::DescendingOrder);
    QVERIFY(grid.rowCount() < 1005);
    // Descending quantity puts X0999 first, again with only the first rows read.
    QCOMPARE(grid.cellText(0, 0), u"X0999"_s);

    // The totals follow the set's condition with its kept rows and bound values.
    m_ds->setSql(u"SELECT spcode, spname, spqty, spmoney, indate, issh FROM goods WHERE spqty < :most"_s);
    m_ds->bindValue(u":most"_s, 10);
    m_ds->keepListed(u"spcode"_s, u"S010"_s);
    QVERIFY(m_ds->open());
    QCOMPARE(grid.footerSum(grid.columnIndex(u"SpQty"_s)),
             Money::parse(u"11.5"_s) + Money::fromInt(100 + 45));
    m_ds->close();
    // Closing empties the total again.
    QCOMPARE(grid.footerSum(money), Money());
}

// QTEST_MAIN creates the application object that widget tests need and runs each private slot as a
// test.
QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"

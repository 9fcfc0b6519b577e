/*
 * Exercises NoteLineModel, the grid model of a note's lines, both through the Qt item-model
 * interface (setData, data, flags, headerData) and through its own accessors (cellText, number,
 * row, setRow, enter). Every test builds a fresh model with a fixed row count. Rows are addressed
 * from 1, and row 0 or one past the count is treated as outside the grid. The data-driven cases
 * pair a _data function, which adds named columns and rows, with a body that fetches those columns
 * by the same names and types.
 */
#include "money.h"
#include "notelinemodel.h"

#include <QSignalSpy>
#include <QtTest>

using enum NoteLineModel::Column;

// The values behind the line grid: what typing stores, how a value is shown
// and edited, and rows moving when a line is deleted.
class TestNoteLineModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typing_data();
    void typing();
    void shownAndEdited_data();
    void shownAndEdited();
    void editingTheSameValueChangesNothing();
    void deletingMovesRowsWithTheirNumbers();
    void linesAndEmptyRows();
};

void TestNoteLineModel::typing_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("value"); // four decimals
    QTest::addColumn<QString>("shown");
    // Each row gives the column, the raw typed text, whether the cell should end up holding no
    // number, the stored value as four-decimal SQL text, and the cell's shown text, which drops
    // trailing zeros.
    QTest::newRow("quantity") << int(ColQty) << "12.5" << false << "12.5000"
                              << "12.5";
    QTest::newRow("blanks around") << int(ColQty) << " 2 " << false << "2.0000"
                                   << "2";
    QTest::newRow("trailing zeros typed") << int(ColPrice) << "2.50" << false << "2.5000"
                                          << "2.5";
    // Whitespace alone leaves the cell without a number, unlike unparsable text below, which
    // stores zero.
    QTest::newRow("blank is no number") << int(ColQty) << "  " << true << ""
                                        << "";
    QTest::newRow("not a number counts 0") << int(ColPrice) << "12.-5" << false << "0.0000"
                                           << "0";
    QTest::newRow("letters count 0") << int(ColQty) << "abc" << false << "0.0000"
                                     << "0";
    // The fifth decimal rounds the stored value to 1.3334, and the shown text follows the stored
    // value, not the typed 1.33335.
    QTest::newRow("fifth decimal rounds") << int(ColPrice) << "1.33335" << false << "1.3334"
                                          << "1.3334";
    QTest::newRow("negative") << int(ColQty) << "-3" << false << "-3.0000"
                              << "-3";
    // The note column is plain text: no number is stored, and the surrounding blanks survive in
    // the shown text.
    QTest::newRow("text kept as typed") << int(ColNote) << " 加急 " << true << ""
                                        << " 加急 ";
}

void TestNoteLineModel::typing()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(bool, empty);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    // Three rows, with row 2 written, so rows 1 and 3 on either side can be checked as untouched.
    NoteLineModel m(3);
    // Typing goes through the edit role, as the cell editor does.
    QVERIFY(m.setData(m.cellIndex(2, column), typed, Qt::EditRole));
    QCOMPARE(m.cellText(2, column), shown);
    QCOMPARE(m.data(m.cellIndex(2, column), Qt::DisplayRole).toString(), shown);
    // number() takes the Column enum, so the int from the table is cast back.
    const NoteLineModel::Number n = m.number(2, NoteLineModel::Column(column));
    QCOMPARE(n.isEmpty(), empty);
    // value is an optional and is only dereferenced when the cell is expected to hold a number.
    if (!empty)
        QCOMPARE(n.value->toSqlText(), value);
    // Nothing else of the row or its neighbours changed.
    QVERIFY(m.cellText(1, column).isEmpty() && m.cellText(3, column).isEmpty());
    // Typing into a cell must leave the row's sh field at 0.
    QCOMPARE(m.row(2).sh, 0);
}

void TestNoteLineModel::shownAndEdited_data()
{
    // value is parsed with Money::parse, pattern is the display pattern stored with it, shown is
    // the DisplayRole text and editText the EditRole text.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("editText");
    QTest::newRow("exact") << "1.3333"
                           << ""
                           << "1.3333"
                           << "1.3333";
    // With the two-decimal pattern, 1.3333 displays as 1.33, while the editor still opens with all
    // four stored decimals.
    QTest::newRow("pattern rounds, editor keeps every decimal") << "1.3333"
                                                                << "0.00"
                                                                << "1.33"
                                                                << "1.3333";
    QTest::newRow("pattern pads, editor as shown") << "10"
                                                   << "0.0000"
                                                   << "10.0000"
                                                   << "10.0000";
    // -2.345 to two decimals gives -2.35, so a half rounds away from zero rather than to even.
    QTest::newRow("rounding half away from zero") << "-2.345"
                                                  << "0.00"
                                                  << "-2.35"
                                                  << "-2.345";
    // The pattern "0." allows no decimals, so 7.5 displays as 8 and still edits as 7.5.
    QTest::newRow("no decimals") << "7.5"
                                 << "0."
                                 << "8"
                                 << "7.5";
}

void TestNoteLineModel::shownAndEdited()
{
    QFETCH(QString, value);
    QFETCH(QString, pattern);
    QFETCH(QString, shown);
    QFETCH(QString, editText);
    NoteLineModel m(2);
    // A Number is built from a value and a pattern, so the pattern travels with the value.
    m.setNumber(1, ColPrice, {Money::parse(value), pattern});
    const QModelIndex at = m.cellIndex(1, ColPrice);
    QCOMPARE(m.data(at, Qt::DisplayRole).toString(), shown);
    QCOMPARE(m.data(at, Qt::EditRole).toString(), editText);
    // What the editor opened with, given back, keeps the value and its look.
    m.setData(at, m.data(at, Qt::EditRole), Qt::EditRole);
    QCOMPARE(m.number(1, ColPrice).value, std::optional<Money>(Money::parse(value)));
    QCOMPARE(m.cellText(1, ColPrice), shown);
}

void TestNoteLineModel::editingTheSameValueChangesNothing()
{
    NoteLineModel m(2);
    // Value 3 with pattern 0.00 displays as 3.00.
    m.setNumber(1, ColQty, {Money::fromInt(3), QStringLiteral("0.00")});
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // All three spellings parse to the value 3, so setData must compare values, not text, and must
    // emit no dataChanged.
    for (const QString &same : {QStringLiteral("3"), QStringLiteral("3."), QStringLiteral(" 3.0000 ")})
        m.setData(m.cellIndex(1, ColQty), same, Qt::EditRole);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m.cellText(1, ColQty), QStringLiteral("3.00"));
    // Another value is shown as typed, and only its cell is reported.
    m.setData(m.cellIndex(1, ColQty), QStringLiteral("3.5"), Qt::EditRole);
    QCOMPARE(m.cellText(1, ColQty), QStringLiteral("3.5"));
    QCOMPARE(changed.count(), 1);
    // The signal's top-left and bottom-right indexes are both that one cell, so no wider range is
    // reported.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m.cellIndex(1, ColQty));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m.cellIndex(1, ColQty));
    // Cleared, the cell holds no number at all (not 0).
    m.setData(m.cellIndex(1, ColQty), QString(), Qt::EditRole);
    QVERIFY(m.number(1, ColQty).isEmpty());
    // An empty cell's valueOrZero equals a default-constructed Money.
    QCOMPARE(m.number(1, ColQty).valueOrZero(), Money());
}

void TestNoteLineModel::deletingMovesRowsWithTheirNumbers()
{
    NoteLineModel m(4);
    // Rows 1 to 4 get sh 10, 20, 30, 40, codes S1 to S4 and quantities 1 to 4, so each moved row
    // can be identified after deletions.
    for (int r = 1; r <= 4; ++r) {
        NoteLineModel::Row row;
        row.sh = r * 10;
        row.spCode = QStringLiteral("S%1").arg(r);
        row.qty = {Money::fromInt(r), QString()};
        m.setRow(r, row);
    }
    // Deleting row 2 shifts row 3 up whole, keeping its sh of 30. The vertical header's section 1
    // (0-based) is row 2 and shows that sh, not a position.
    m.deleteLine(2);
    QCOMPARE(m.lineCount(), 3);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.row(2).sh, 30);
    QCOMPARE(m.row(2).spCode, QStringLiteral("S3"));
    QCOMPARE(m.number(2, ColQty).value, std::optional<Money>(Money::fromInt(3)));
    QCOMPARE(m.headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("30"));
    // Row 0 and row 4, now past the three remaining rows, are out of range and change nothing.
    m.deleteLine(0);
    m.deleteLine(4);
    QCOMPARE(m.lineCount(), 3);
    // Deleting row 3 and then row 1 leaves the original S3 row as row 1.
    m.deleteLine(3);
    m.deleteLine(1);
    QCOMPARE(m.lineCount(), 1);
    QCOMPARE(m.row(1).spCode, QStringLiteral("S3"));
    // The last row stays.
    m.deleteLine(1);
    QCOMPARE(m.lineCount(), 1);
    // Clearing keeps the number.
    m.clearRow(1);
    QCOMPARE(m.row(1).sh, 30);
    // Everything but sh is emptied, including the quantity number.
    QVERIFY(m.row(1).spCode.isEmpty() && m.number(1, ColQty).isEmpty());
}

void TestNoteLineModel::linesAndEmptyRows()
{
    NoteLineModel m(3);
    // In an all-empty grid, the first empty row is 1.
    QCOMPARE(m.firstEmptyRow(), 1);
    m.enter(1, ColCode, QStringLiteral("S001"));
    // A code of blanks does not make row 2 a line, so it still counts as the first empty row.
    m.enter(2, ColCode, QStringLiteral("  "));
    m.enter(3, ColCode, QStringLiteral("S003"));
    QVERIFY(m.isLine(1));
    QVERIFY(!m.isLine(2)); // a blank code is no line
    QCOMPARE(m.firstEmptyRow(), 2);
    m.enter(2, ColCode, QStringLiteral("S002"));
    // 0 means no row is empty.
    QCOMPARE(m.firstEmptyRow(), 0);
    QVERIFY(!m.isLine(0) && !m.isLine(4));
    // Cells outside the grid read as empty and take nothing.
    m.enter(4, ColQty, QStringLiteral("1"));
    QVERIFY(m.number(4, ColQty).isEmpty() && m.cellText(0, ColCode).isEmpty());
    // Titles are the header; the number column is the row header.
    m.setTitles({QStringLiteral("序号"), QStringLiteral("货品编码")});
    QCOMPARE(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("货品编码"));
    QCOMPARE(m.title(ColSH), QStringLiteral("序号"));
    // Editable columns, and none once read-only.
    m.setEditableColumns({ColCode, ColQty});
    QVERIFY(m.flags(m.cellIndex(1, ColQty)) & Qt::ItemIsEditable);
    QVERIFY(!(m.flags(m.cellIndex(1, ColName)) & Qt::ItemIsEditable));
    m.setReadOnly(true);
    QVERIFY(!(m.flags(m.cellIndex(1, ColQty)) & Qt::ItemIsEditable));
}

// Runs without a GUI application object; the model needs none.
QTEST_GUILESS_MAIN(TestNoteLineModel)
#include "tst_notelinemodel.moc"

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// A spreadsheet read into memory, whatever its format (.xls or .xlsx).
// A cell holds what the spreadsheet shows, never a formula: for a cell
// computed by a formula, the value it had when the file was saved. It is a
// null QVariant when empty, a double for a number, a QString for text, a
// QDate or QDateTime for a number formatted as a date, a QTime for a time of
// day without a day, and a bool for TRUE/FALSE. An error cell is the text
// Excel shows for it ("#N/A", "#DIV/0!" ...), and a number formatted as a
// duration ("[h]:mm") the text it shows ("36:00"): neither is ever a number.
//
// Only what holds a value is kept: a sheet is its rows that hold one, and a
// row its cells that hold one, so a value far to the right or far down costs
// no more than one near the corner.
struct WorkbookCell {
    int column = 0; // zero-based: column A is 0
    QVariant value;
};

struct WorkbookRow {
    int number = 0;            // as the sheet numbers it: the first row is 1
    QList<WorkbookCell> cells; // by column, each holding a value

    // The value of a column, null when the row has none there.
    QVariant value(int column) const;
};

struct WorkbookSheet {
    QString name;
    QList<WorkbookRow> rows; // by number, each holding a value

    // One past the rightmost column that holds a value in any row.
    int columnCount() const;
    // The row of that number, or null when it holds no value.
    const WorkbookRow *row(int number) const;
    QVariant cell(int rowNumber, int column) const;

    // A sheet from rows laid out as a grid, the first being row 1; empty
    // cells and rows are left out.
    static WorkbookSheet fromGrid(const QString &name, const QList<QVariantList> &grid);
};

struct Workbook {
    QList<WorkbookSheet> sheets;

    QStringList sheetNames() const;
    const WorkbookSheet *sheet(const QString &name) const;
};

// What a workbook may hold before it is refused. A spreadsheet is an outside
// file: each limit keeps a few kilobytes of crafted input from costing
// gigabytes or minutes, and is far above what a shop's lists need.
namespace WorkbookLimits {
// Excel's own grid; a reference beyond it names no cell.
constexpr int MaxRowNumber = 1048576;
constexpr int MaxColumnNumber = 16384; // XFD
// The columns a value may stand in: as wide as an Excel 97-2003 sheet (A to
// IV), many times what any import template uses.
constexpr int MaxColumns = 256;
// Cells holding a value, all sheets together: a goods list of 200,000 rows
// of 15 columns fits.
constexpr qint64 MaxCells = 3000000;
// Entries of the shared text table of the workbook.
constexpr qint64 MaxSharedStrings = MaxCells;
// Characters of all texts together.
constexpr qint64 MaxTextChars = 64LL * 1024 * 1024;
// Characters of one cell: Excel's own limit.
constexpr int MaxCellText = 32767;
// Sheets of one workbook.
constexpr int MaxSheets = 1000;
// The file itself.
constexpr qint64 MaxFileBytes = 256LL * 1024 * 1024;
// One part of an .xlsx once unpacked, and all parts read together.
constexpr qint64 MaxPartBytes = 256LL * 1024 * 1024;
constexpr qint64 MaxUnpackedBytes = 512LL * 1024 * 1024;
// How many times its packed size a part may unpack to, once it is larger
// than MinRatioCheckedBytes. A worksheet packs ten to thirty times; a
// hundred times and more is data made to be unpacked, not a sheet.
constexpr qint64 MaxPackingRatio = 100;
constexpr qint64 MinRatioCheckedBytes = 16LL * 1024 * 1024;
// Entries of the directory of an .xls file (its streams and storages), and
// how deep its tree of entries may nest. A workbook has a few dozen (a
// hundred or two with macros or embedded objects), and a balanced tree of
// them nests a few levels. The container library takes time that grows with
// the square of the entries (4,096 take a tenth of a second, 65,536 three
// minutes) and a stack frame for each level (a chain tens of thousands deep
// ends the program).
constexpr int MaxContainerEntries = 4096;
constexpr int MaxContainerDepth = 1000;
} // namespace WorkbookLimits

// Reads a workbook; the format is told by the file's contents, not its name.
// False with a message for the operator that names the file (not a workbook,
// protected by a password, damaged, beyond a limit, no data at all,
// unreadable file); the workbook is then left as it was.
bool ReadWorkbook(const QString &fileName, Workbook *workbook, QString *error);
// The same for a workbook already in memory; fileName only names it in
// messages. Needs no widget and no database: the entry point for fuzzing.
bool ReadWorkbookData(const QByteArray &data, const QString &fileName, Workbook *workbook, QString *error);

// The two readers behind ReadWorkbookData, each for its own format only.
// They take the sheets as they are (an empty workbook is no failure).
bool ReadXlsWorkbookData(const QByteArray &data, const QString &fileName, Workbook *workbook, QString *error);
bool ReadXlsxWorkbookData(const QByteArray &data, const QString &fileName, Workbook *workbook,
                          QString *error);
// The same two on a file.
bool ReadXlsWorkbook(const QString &fileName, Workbook *workbook, QString *error);
bool ReadXlsxWorkbook(const QString &fileName, Workbook *workbook, QString *error);

// "A", "Z", "AA" ... "XFD" for a zero-based column.
QString ColumnName(int column);
// "B7" for a zero-based column and a sheet row number.
QString CellReference(int column, int rowNumber);

// A cell as the text an import stores: numbers without a needless ".0", dates
// as "yyyy-MM-dd" (with the time when there is one), times as "HH:mm:ss",
// TRUE and FALSE.
QString CellText(const QVariant &cell);
// A cell that holds nothing: empty, or text of no characters.
bool CellIsNull(const QVariant &cell);
// The date of an Excel day number of the 1900 date system, with the day's
// fraction as the time. Excel counts a 29 February 1900 that never was: day
// 61 is 1 March 1900 and later days count from 1899-12-30, day 1 is
// 1 January 1900 and days before 60 count from 1899-12-31, and day 60 is no
// day (invalid). Below 1 only the time counts (on 1899-12-30). Invalid for a
// negative number or one past 9999-12-31, which no cell can show as a date.
QDateTime ExcelSerialToDateTime(double serial);

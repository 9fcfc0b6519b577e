#pragma once

#include "workbook.h"

#include <QString>
#include <QStringView>
#include <QVariant>

// What the .xls and the .xlsx reader share: the messages that refuse a file
// and the running totals the limits of WorkbookLimits count.
namespace WorkbookReading {

// Number formats and cell styles remembered from a workbook's styles; Excel
// itself stops at 64,000 styles. Further ones count as showing no date.
constexpr int MaxStyles = 65536;

class Context {
public:
    explicit Context(const QString &fileName);

    // The file's name without its folder, as messages show it.
    const QString &shownName() const { return m_name; }

    // Each refusal keeps the first message and returns false, so a reader
    // can write `return ctx.damaged();`.
    bool refuse(const QString &text);
    bool damaged();
    bool notWorkbook();
    bool passwordProtected();
    // "文件“…”不是有效的EXCEL文件：" and the reason.
    bool invalid(const QString &why);
    // A cell reference that is malformed or lies outside Excel's grid; the
    // text is shown as the file has it (shortened).
    bool badReference(const QString &sheet, QStringView reference);
    bool tooManySheets();
    bool tooManySharedStrings();
    bool partTooLarge();
    bool packedTooTightly();
    bool unpackedTooLarge();

    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // Counts characters of new text against MaxTextChars.
    bool addText(qsizetype chars);
    // Counts one cell holding a value against MaxCells.
    bool addCell();

private:
    QString m_name;
    QString m_error;
    qint64 m_cells = 0;
    qint64 m_textChars = 0;
};

// Collects a sheet's cells as a reader meets them, checking the limits that
// concern a cell, and keeps only cells that hold a value.
class SheetBuilder {
public:
    SheetBuilder(Context &context, const QString &name);

    // rowNumber counts from 1, column from 0, both within Excel's grid (the
    // reader checks them against it). `newText` is false for text counted
    // already (a shared string). False when a limit refuses the cell.
    bool add(int rowNumber, int column, const QVariant &value, bool newText = true);
    // The sheet, rows and cells in order (a file may list them out of order).
    WorkbookSheet take();

private:
    Context &m_context;
    WorkbookSheet m_sheet;
    bool m_ordered = true;
};

// What a cell's number format makes of its number.
struct NumberFormat {
    enum class Shows {
        Number,   // the number itself
        Date,     // a day, with its time of day when the format has one
        Time,     // a time of day only ("h:mm")
        Duration, // hours, minutes or seconds elapsed ("[h]:mm")
    };
    Shows shows = Shows::Number;
    QString code; // a duration's format, which its text follows
};

// The built-in number formats of that number (including the ones Chinese
// versions of Excel assign to 27-36 and 50-58).
NumberFormat builtinNumberFormat(int id);
// A custom number format, from its code ("yyyy/m/d", "h:mm", "[h]:mm").
NumberFormat numberFormat(const QString &code);
// A number as its format shows it (see workbook.h), in a workbook counting
// days from 1900 or, with date1904, from 1904. A day Excel cannot show
// leaves the number as it is.
QVariant formattedNumber(double value, const NumberFormat &format, bool date1904);
// A number that is no number (not finite) reads as Excel shows it.
QVariant numberCell(double value);
// The text Excel shows for an error code of a cell (#N/A, #DIV/0! ...).
QString errorText(int code);
// Text stored as UTF-16 little-endian, wherever it lies in the bytes.
QString utf16Text(const char *bytes, qsizetype count);

} // namespace WorkbookReading

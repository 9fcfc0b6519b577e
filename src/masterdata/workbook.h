#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// A spreadsheet read into memory, whatever its format (.xls or .xlsx).
// A cell is a null QVariant when empty, a double for a number, a QString for
// text, a QDate or QDateTime when the cell is formatted as a date, and a bool
// for TRUE/FALSE.
struct WorkbookSheet {
    QString name;
    QList<QVariantList> rows; // every row as wide as the widest one
    int columnCount() const { return rows.isEmpty() ? 0 : int(rows.first().size()); }
};

struct Workbook {
    QList<WorkbookSheet> sheets;

    QStringList sheetNames() const;
    const WorkbookSheet *sheet(const QString &name) const;
};

// Reads a workbook; the format is told by the file's contents, not its name.
// False with a message for the operator (not a workbook, protected by a
// password, no data at all, unreadable file).
bool ReadWorkbook(const QString &fileName, Workbook *workbook, QString *error);

// The two readers behind ReadWorkbook.
bool ReadXlsWorkbook(const QString &fileName, Workbook *workbook, QString *error);
bool ReadXlsxWorkbook(const QString &fileName, Workbook *workbook, QString *error);

// A cell as the text an import stores: numbers without a needless ".0", dates
// as "yyyy-MM-dd" (with the time when there is one).
QString CellText(const QVariant &cell);
// A cell that holds nothing: empty, or text of no characters.
bool CellIsNull(const QVariant &cell);
// The date of an Excel day number (days since 1899-12-30, with the day's
// fraction as the time).
QDateTime ExcelSerialToDateTime(double serial);

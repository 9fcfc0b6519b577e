#pragma once

#include "workbook.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Loading goods, customers or employees from a sheet into their master table.
enum class ImportKind { Goods, Customers, Employees };

// Which sheet column feeds which column of the table, and the values every
// imported row receives.
struct ImportMapping {
    // Table column (SpCode, CusName, EmpInDate, ...) -> zero-based sheet
    // column. A column missing here is a box the operator left empty.
    QHash<QString, int> columns;
    // Table column -> the one value of all rows (SpState, CusState, EmpSex,
    // EmpState).
    QHash<QString, QString> fixed;
    // Goods: the chosen category as "MainID)ClsName".
    QString category;
};

struct ImportOutcome {
    enum class Status {
        Imported, // every data row stored
        Refused,  // a row without code or name: the warning is `message`
        Failed,   // anything else: `message` follows the failure prefix
    };
    Status status = Status::Failed;
    QString message;
    // The sheet row (as numbered in the spreadsheet, the title row being 1)
    // that stopped the import; 0 when no single row is to blame.
    int sheetRow = 0;
    int imported = 0;
};

namespace MasterImport {

// The table an import writes to.
QString tableOf(ImportKind kind);
// "导入商品资料成功。" and its siblings.
QString successText(ImportKind kind);
// "导入商品资料失败：" and its siblings.
QString failurePrefix(ImportKind kind);

// The names the sheet's columns go by: the texts of the title row, "F" and
// the column number for an untitled column, and a number appended to a
// title that repeats.
QStringList columnNames(const WorkbookSheet &sheet);

// Stores every data row of the sheet (the rows after the title row) in one
// transaction on db; a row whose first cell is empty is skipped. Any refusal
// or failure rolls everything back and names the row.
ImportOutcome run(QSqlDatabase db, ImportKind kind, const WorkbookSheet &sheet, const ImportMapping &mapping);

// The mapping a sheet laid out like the import template gets without a
// dialog: each column of the table from the sheet column whose title (in the
// first row) is the template's, the fixed values as the dialog presets them.
// False with a message naming the first missing title the dialog would ask
// for (goods need every column, customers and employees code and name).
bool mappingByTitles(ImportKind kind, const WorkbookSheet &sheet, ImportMapping *mapping, QString *error);

// The goods category given by its number (MainID) or its name, as the
// dialog's box writes it ("MainID)ClsName"). False with a message when there
// is none, or several of that name.
bool findCategory(QSqlDatabase db, const QString &numberOrName, QString *category, QString *error);

// An import from a workbook file without a window: the sheet read (through
// every check of ReadWorkbook), mapped by its titles and stored by run().
struct FileImport {
    ImportKind kind = ImportKind::Goods;
    QString file;
    int sheet = 1;    // counted from 1, in the workbook's order
    QString category; // goods: as findCategory gives it
};
// A file, sheet or title that refuses the import gives Failed with the
// message; *sheetName names the sheet that was read.
ImportOutcome importFile(QSqlDatabase db, const FileImport &job, QString *sheetName = nullptr);

} // namespace MasterImport

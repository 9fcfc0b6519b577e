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

} // namespace MasterImport

#pragma once

#include <QString>

#include <functional>

class DBGrid;
class DataSet;
class QAbstractItemModel;

namespace ExcelExport {
// Opens a written workbook with the desktop's program for it (replaceable so
// tests do not launch one).
extern std::function<void(const QString &fileName)> openFileHook;
// The name actually written: ".xlsx" is added unless the name ends with it;
// an old ".xls" ending becomes ".xlsx".
QString workbookFileName(const QString &typedName);
// Caption of the save dialog.
QString saveDialogCaption();

enum class Result { Written, Failed, Cancelled };
// Told now and then how many rows of how many are written; false stops the
// export (the operator cancelled).
using Progress = std::function<bool(qint64 done, qint64 total)>;
// Writes the grid's rows (every row, read first when the grid reads on
// demand) in their shown order and its shown columns in grid order, titled by
// their captions. The values come from the grid's data, not its display:
// numbers as numbers in the column's number format, dates as dates, the rest
// as text. The workbook is written beside fileName under a passing name and
// takes fileName only when complete, never over an existing file; on failure
// or cancel nothing is left. *error says why in Chinese.
Result write(DBGrid *grid, const QString &sheetName, const QString &fileName, const Progress &progress,
             QString *error);
} // namespace ExcelExport

// Asks for a file name and writes every row of the grid to a new workbook
// under a progress window the operator may cancel, reporting refusals and
// failures through the prompter; after a successful write the operator may
// open the file. True when a workbook was written.
bool ToExcel(DBGrid *grid, DataSet *dataSet, const QString &sheetName);
// The same for a grid over a plain model (no data set).
bool ToExcel(DBGrid *grid, QAbstractItemModel *model, const QString &sheetName);

// ExcelExport::write without a progress window. False with *error on failure.
bool ExportGridToExcel(DBGrid *grid, const QString &sheetName, const QString &fileName,
                       QString *error = nullptr);

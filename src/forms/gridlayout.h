#pragma once

#include "dbgrid.h"

#include <QString>
#include <QStringList>

// The layout services every list and report window uses on its grid. They
// belong with the data module in name, but live here because they work on
// widgets and the data library has none.

// The layout file of a window: <program folder>GridDB/<form name>.db, an INI
// file whose section "DBGridParams" holds one key per column (the field
// name) with "position,width,visible".
QString GridLayoutFile(const QString &formName);

// Writes the grid's column order, widths and visibility, replacing what the
// file held. Does nothing while the grid's data is not open. When the file
// cannot be written (the GridDB folder is missing or not writable) the
// operator is warned once per folder and run, and false is returned; the
// window goes on closing.
bool SaveDBGridCol(const QString &formName, DBGrid *grid);

// Restores the column order, widths and visibility from the layout file, or
// gives every column the default width of 100 pixels when there is no file.
// Does nothing while the grid's data is not open. Columns the file does not
// know keep their place after the known ones.
void GetDBGridCol(const QString &formName, DBGrid *grid);

// Footer totals: the first shown column reads "合计" and every column whose
// caption is in the comma-separated list (without regard to case) gets the
// footer type. Empty names match nothing.
void DBGridEhSum(DBGrid *grid, const QString &captionList, DBGrid::FooterType type);

// The names of a comma-separated caption list as the footer service reads
// them: every piece before a comma in upper case if not empty, the rest after
// the last comma as it is (also when empty).
QStringList SplitSumCaptions(const QString &captionList);

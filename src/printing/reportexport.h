#pragma once

#include "preparedreport.h"

// Exporters of prepared pages to formats other programs open.
namespace ReportExport {

// An HTML file with every page as a box of absolutely placed items in mm.
bool writeHtml(const PreparedReport &report, const QString &fileName, const QString &title, QString *error);

// A workbook with one sheet: the texts of every page on a grid whose columns
// are the distinct left edges of the texts and whose rows are their distinct
// tops; numbers go in as numbers.
bool writeXlsx(const PreparedReport &report, const QString &fileName, const QString &title, QString *error);

} // namespace ReportExport

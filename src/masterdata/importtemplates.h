#pragma once

#include "importer.h"

#include <QString>
#include <QStringList>

// The template workbooks shipped in the Excel folder: one title row naming the
// columns each import expects.

// "商品资料模板.xlsx" and its siblings.
QString ImportTemplateFileName(ImportKind kind);
// The titles of the template's first row.
QStringList ImportTemplateTitles(ImportKind kind);

// Writes the three templates into excelDir (created when missing). A
// template already there is left as it is. False with the reason in *error.
bool WriteImportTemplates(const QString &excelDir, QString *error);

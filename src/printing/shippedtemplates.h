#pragma once

#include <QString>
#include <QStringList>

// The templates that come with the program, compiled into the library.

// The delivery-note templates, in the order the note print window lists them.
QStringList shippedNoteTemplateNames();
// The templates of the report windows, one per report kind.
QStringList shippedReportTemplateNames();
// Templates of documents with their own data, such as the customer statement.
QStringList shippedDocumentTemplateNames();
// Resource path of a shipped template (":/reports/<name>.json").
QString shippedTemplatePath(const QString &name);
// Copies every shipped template into reportsDir as <name>.json, creating the
// folder when needed; an existing file is never overwritten.
bool installShippedTemplates(const QString &reportsDir, QString *error);

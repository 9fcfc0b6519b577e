#pragma once

#include <QByteArray>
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
// The folder below reportsDir that keeps the shipped templates as they came,
// so that a template redesigned by the operator can be restored.
QString shippedTemplateCopyDir(const QString &reportsDir);
// Copies every shipped template into reportsDir as <name>.json, creating the
// folder when needed; an existing file is never overwritten. The untouched
// copies in shippedTemplateCopyDir are the program's own and always follow
// the templates this version ships.
bool installShippedTemplates(const QString &reportsDir, QString *error);
// Whether name is one of the shipped templates.
bool isShippedTemplate(const QString &name);
// The shipped template as it came: the copy laid down with the installation,
// or the program's own when that copy is gone.
QByteArray shippedTemplateContent(const QString &reportsDir, const QString &name);

#pragma once

#include <QString>

class Report;

// A delivery note handed to the report engine: its header as 主表, its lines
// as 从表, the company profile and the capitals function, as the print
// windows do.
namespace NotePrint {

// Loads the note's data and the template Reports/<templateName>.json into
// the report and prepares it. False with a message naming the problem (an
// unknown note, a missing template, a broken expression).
bool prepare(Report &report, const QString &billCode, const QString &templateName, QString *error);

// The first template listed in ZlReport (the print window's default).
QString defaultTemplate(QString *error);

// Writes one note as a PDF file.
bool writePdf(const QString &billCode, const QString &templateName, const QString &pdfFile, QString *error);

} // namespace NotePrint

#pragma once

#include <QDate>
#include <QString>

class Report;
struct PreparedReport;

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

// Writes the calibration page of the template Reports/<templateName>.json
// (its paper, millimetre marks, corner crosses and where its objects print,
// laid out with sample data) as a PDF file. False with a message for a
// missing or broken template or a file that cannot be written.
bool writeCalibrationPdf(const QString &templateName, const QString &pdfFile, QString *error);

// Writes one note as a PDF file.
bool writePdf(const QString &billCode, const QString &templateName, const QString &pdfFile, QString *error);

// What a run of writeNotesPdf produced.
struct BatchSummary {
    int notes = 0;
    int pages = 0;
};

// Writes every note dated from..to (both whole days), of one customer when
// customerCode is given, into one PDF file in note-number order, each note
// laid out on its own pages with the template. An empty template name takes
// the first listed in ZlReport. False with a message for an unknown
// customer or template and when no note matches.
// The pages of writeNotesPdf without writing them.
bool prepareNotes(const QDate &from, const QDate &to, const QString &customerCode,
                  const QString &templateName, PreparedReport *pages, QString *error,
                  BatchSummary *summary = nullptr);
bool writeNotesPdf(const QDate &from, const QDate &to, const QString &customerCode,
                   const QString &templateName, const QString &pdfFile, QString *error,
                   BatchSummary *summary = nullptr);

} // namespace NotePrint

#pragma once

#include "preparedreport.h"

#include <QPointF>
#include <QStringList>

class QPrinter;

// Printing of prepared pages in full-page mode with the exact page size.
// The per-printer offset (kept by the caller in SysSet.ini) shifts all print
// so it lands on the fields of a pre-printed form.
namespace ReportPrinting {

QStringList installedPrinters();
bool isInstalled(const QString &printerName);

// Prints on the printer of that name. Fails with a clear message when no
// printer is installed or the name is not one of them.
bool print(const PreparedReport &report, const QString &printerName, const QPointF &offsetMm,
           const QString &documentName, QString *error);
// Prints on a printer already chosen (e.g. through a print dialog); page size
// and margins are set here. Pages outside the printer's from/to range are skipped.
bool printOn(QPrinter &printer, const PreparedReport &report, const QPointF &offsetMm, QString *error);

QString noPrinterMessage();

} // namespace ReportPrinting

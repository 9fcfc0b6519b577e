/*
 * Provides the default PrinterAccess, which forwards each request to ReportPrinting, and a
 * replaceable global. printerAccess returns the installed override, or otherwise a function-local
 * static default. setPrinterAccess swaps the override and returns the previous one so the caller
 * can put it back.
 */
#include "printeraccess.h"

#include "preparedreport.h"
#include "reportprinter.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

PrinterAccess &realPrinters()
{
    static PrinterAccess access;
    return access;
}

PrinterAccess *g_access = nullptr;

} // namespace

bool PrinterAccess::installedPrinters(QStringList *names, QString *)
{
    *names = ReportPrinting::installedPrinters();
    // Always reports success; the error argument is not used.
    return true;
}

bool PrinterAccess::print(const PreparedReport &report, const QString &printerName, const QPointF &offsetMm,
                          const QString &documentName, QString *error)
{
    return ReportPrinting::print(report, printerName, offsetMm, documentName, error);
}

PrinterAccess::DialogResult
PrinterAccess::printWithDialog(const PreparedReport &report, const QString &presetName,
                               const std::function<QPointF(const QString &)> &offsetFor, QWidget *parent,
                               QString *error)
{
    QPrinter printer(QPrinter::HighResolution);
    // The dialog is preset only when a name is given and a printer of that name exists; otherwise
    // QPrinter's default printer stays.
    if (!presetName.isEmpty() && !QPrinterInfo::printerInfo(presetName).isNull())
        printer.setPrinterName(presetName);
    // The range boxes start on the whole report; printing uses them only
    // when the operator picks a range.
    printer.setFromTo(1, qMax(1, report.pageCount()));
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return DialogResult::Cancelled;
    // The offset is looked up for the printer chosen in the dialog, which may differ from the
    // preset. Without a callback, the offset is zero.
    const QPointF offset = offsetFor ? offsetFor(printer.printerName()) : QPointF();
    return ReportPrinting::printOn(printer, report, offset, error) ? DialogResult::Printed
                                                                   : DialogResult::Failed;
}

PrinterAccess &printerAccess()
{
    return g_access ? *g_access : realPrinters();
}

PrinterAccess *setPrinterAccess(PrinterAccess *access)
{
    PrinterAccess *previous = g_access;
    // The pointer is not owned; the caller keeps the object alive while it is installed.
    g_access = access;
    return previous;
}

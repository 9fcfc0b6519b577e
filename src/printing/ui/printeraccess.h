#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
struct PreparedReport;

// Everything the program asks of this machine's printers: the list, printing
// on a printer by name, and the print dialog. The print windows and the
// preview go through printerAccess(); tests install their own, since a build
// machine usually has no printer and a print dialog would wait for a person.
class PrinterAccess {
public:
    virtual ~PrinterAccess() = default;
    // The installed printers; false with the reason when they cannot be listed.
    virtual bool installedPrinters(QStringList *names, QString *error);
    // Prints on an installed printer, without a dialog.
    virtual bool print(const PreparedReport &report, const QString &printerName, const QPointF &offsetMm,
                       const QString &documentName, QString *error);
    enum class DialogResult { Printed, Cancelled, Failed };
    // Shows the print dialog (preset to presetName when that is a printer,
    // else on the system's default printer; the report's pages offered as a
    // range) and prints on the printer chosen there, shifted by offsetFor(its
    // name).
    virtual DialogResult printWithDialog(const PreparedReport &report, const QString &presetName,
                                         const std::function<QPointF(const QString &)> &offsetFor,
                                         QWidget *parent, QString *error);
};

PrinterAccess &printerAccess();
// Returns the previous one; nullptr restores the real printers.
PrinterAccess *setPrinterAccess(PrinterAccess *access);

#pragma once

#include <QPointF>
#include <QString>

#include <functional>

class QWidget;
class Report;

// What the print windows do with a prepared report.
namespace ReportActions {

using OffsetProvider = std::function<QPointF(const QString &printerName)>;

// Shows the preview modally.
void preview(Report &report, QWidget *parent, const OffsetProvider &offsets = {});

enum class PrintResult {
    NoPrinterChosen, // the printer box was empty: "请选择打印机。" was shown
    Printed,
    Cancelled, // the print dialog was cancelled
    Failed     // an error was shown
};

// Direct printing by the printer rule: an empty printer box text gives the
// warning "请选择打印机。"; a text that names an installed printer prints there
// without a dialog; any other text opens the print dialog. No printer
// installed at all is an error message, never a crash.
PrintResult print(Report &report, const QString &printerBoxText, QWidget *parent,
                  const OffsetProvider &offsets = {});

// Opens the designer on the report's template; changes are saved to the
// template file from the designer. True when the template was saved.
bool design(Report &report, QWidget *parent);

} // namespace ReportActions

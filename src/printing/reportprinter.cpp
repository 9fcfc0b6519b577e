/*
 * Sends prepared reports to installed printers: print() checks that the named printer exists,
 * builds a high-resolution QPrinter for it and hands over to printOn(), which cuts the pages down
 * to the printer's chosen range and paints them through ReportPainter.
 */
#include "reportprinter.h"

#include "reportpainter.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace ReportPrinting {

QString noPrinterMessage()
{
    return QStringLiteral("本机没有安装打印机，无法打印。请先安装打印机，或导出为 PDF 文件。");
}

QStringList installedPrinters()
{
    return QPrinterInfo::availablePrinterNames();
}

bool isInstalled(const QString &printerName)
{
    // Surrounding spaces are ignored, so a padded name matches the installed name; a blank name is
    // never installed.
    return !printerName.trimmed().isEmpty() && installedPrinters().contains(printerName.trimmed());
}

bool print(const PreparedReport &report, const QString &printerName, const QPointF &offsetMm,
           const QString &documentName, QString *error)
{
    const QStringList printers = installedPrinters();
    if (printers.isEmpty()) {
        *error = noPrinterMessage();
        return false;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName.trimmed());
    // Two checks: printerInfo gives a null result for an unknown name, and the name must also be
    // in the list read above.
    if (info.isNull() || !printers.contains(printerName.trimmed())) {
        *error = QStringLiteral("找不到打印机“%1”。").arg(printerName.trimmed());
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(documentName);
    return printOn(printer, report, offsetMm, error);
}

bool printOn(QPrinter &printer, const PreparedReport &report, const QPointF &offsetMm, QString *error)
{
    if (report.pages.isEmpty()) {
        *error = QStringLiteral("没有可打印的页面");
        return false;
    }
    // Full-page mode puts the origin at the paper corner, so template coordinates and the offset
    // are not moved by printer margins.
    printer.setFullPage(true);
    int from = printer.fromPage();
    int to = printer.toPage();
    // A from-page of zero or less, or any range other than PageRange, means every page; a range of
    // 2 to 5 on a 3-page report is clamped below to pages 2 and 3.
    if (from <= 0 || printer.printRange() != QPrinter::PageRange) {
        from = 1;
        to = report.pageCount();
    }
    to = qMin(to, report.pageCount());
    PreparedReport selected;
    for (int i = from - 1; i < to; ++i)
        selected.pages.append(report.pages.at(i));
    // The device is sized from the first selected page; an empty selection passes an empty size.
    ReportPainter::setupPagedDevice(printer,
                                    selected.pages.isEmpty() ? QSizeF() : selected.pages.first().size);
    if (!ReportPainter::paintAll(printer, selected, offsetMm, error)) {
        *error = QStringLiteral("打印机“%1”无法开始打印。").arg(printer.printerName());
        return false;
    }
    return true;
}

} // namespace ReportPrinting

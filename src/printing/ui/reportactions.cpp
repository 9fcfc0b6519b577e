#include "reportactions.h"

#include "prompter.h"
#include "report.h"
#include "reportdesigner.h"
#include "reportpreview.h"
#include "reportprinter.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace ReportActions {

void preview(Report &report, QWidget *parent, const OffsetProvider &offsets)
{
    ReportPreview window(report, parent);
    window.setOffsetProvider(offsets);
    window.exec();
}

PrintResult print(Report &report, const QString &printerBoxText, QWidget *parent,
                  const OffsetProvider &offsets)
{
    const QString name = printerBoxText.trimmed();
    if (name.isEmpty()) {
        ShowWarning(QStringLiteral("请选择打印机。"), QStringLiteral("系统警告"));
        return PrintResult::NoPrinterChosen;
    }
    if (ReportPrinting::installedPrinters().isEmpty()) {
        ShowError(ReportPrinting::noPrinterMessage(), QStringLiteral("错误提示"));
        return PrintResult::Failed;
    }
    QString error;
    if (ReportPrinting::isInstalled(name)) {
        if (!ReportPrinting::print(report.prepared(), name, offsets ? offsets(name) : QPointF(),
                                   report.reportTemplate().name, &error)) {
            ShowError(error, QStringLiteral("错误提示"));
            return PrintResult::Failed;
        }
        return PrintResult::Printed;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return PrintResult::Cancelled;
    if (!ReportPrinting::printOn(printer, report.prepared(),
                                 offsets ? offsets(printer.printerName()) : QPointF(), &error)) {
        ShowError(error, QStringLiteral("错误提示"));
        return PrintResult::Failed;
    }
    return PrintResult::Printed;
}

bool design(Report &report, QWidget *parent)
{
    ReportDesigner designer(report, parent);
    designer.exec();
    return designer.savedOnce();
}

} // namespace ReportActions

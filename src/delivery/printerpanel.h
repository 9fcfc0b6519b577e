#pragma once

// The printer access lives with the preview, which prints through it too;
// the print windows' callers and tests find it here as before.
#include "printeraccess.h"

#include <QComboBox>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QDoubleSpinBox;
class QListWidget;
class QPushButton;
class Report;
struct TemplateList;

// Per-printer shift of all print, in millimetres, so that it lands on the
// fields of a pre-printed form. Kept in SysSet.ini, section [PrintOffset],
// keys "<printer>X" and "<printer>Y" (right and down are positive).
namespace PrintOffsets {
QString keyFor(const QString &printerName, QChar axis);
QPointF read(const QString &printerName);
bool write(const QString &printerName, const QPointF &offsetMm, QString *error = nullptr);
} // namespace PrintOffsets

// The printer box of the print windows: shows the setting Printer of section
// [SysSet]; typing is suppressed; the drop-down lists the installed printers
// and choosing one writes the setting at once.
class PrinterComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit PrinterComboBox(QWidget *parent = nullptr);
    // Refills the list with the installed printers, keeping the text. False
    // when they cannot be listed (the message has been shown).
    bool refill(QStringList *names = nullptr);
    void showPopup() override;
};

// Printer box with its label and the offset of the printer shown in it.
class PrinterPanel : public QWidget {
    Q_OBJECT
public:
    explicit PrinterPanel(QWidget *parent = nullptr);

    PrinterComboBox *printerBox() const { return m_box; }
    QString printerText() const;
    // The offset the engine is handed for a printer.
    static QPointF offsetFor(const QString &printerName);

    enum class PrintResult { NoPrinterChosen, Printed, Cancelled, Failed };
    // Direct printing by the printer rule. The report is prepared again
    // before printing. Failed with *engineError set: the engine or the
    // printer failed and the caller reports it; with it empty the message
    // (no printer installed, printer list error) has been shown.
    PrintResult printByRule(Report &report, QWidget *parent, QString *engineError);
    // The same for pages already laid out (the calibration page); `title`
    // names the print job.
    PrintResult printPagesByRule(const PreparedReport &pages, const QString &title, QWidget *parent,
                                 QString *engineError);

private:
    void loadOffsets();
    void saveOffset();
    // The printer rule: a printer must be chosen and some installed; then
    // the pages `layOut` gives (null: the engine failed, *engineError says
    // why) print on the chosen printer when installed, else through the
    // print dialog with that printer preset.
    PrintResult printLaidOut(const std::function<const PreparedReport *()> &layOut, const QString &title,
                             QWidget *parent, QString *engineError);

    PrinterComboBox *m_box = nullptr;
    QDoubleSpinBox *m_offsetX = nullptr;
    QDoubleSpinBox *m_offsetY = nullptr;
    bool m_loading = false;
};

// The body both print windows share: the printer panel on top, the template
// list on the left, the output buttons on its right (打印预览, 直接打印,
// 设计单据, then the window's own extra buttons, then 打印校准页) and 关闭 at the
// bottom.
struct PrintWindowBody {
    PrinterPanel *printer;
    QListWidget *lstReport;
    QPushButton *btnYes, *btnPrint, *btnDes, *btnCalibrate, *btnClose;
};
// extraButtons: object name and caption of each button placed after 设计单据;
// they are created as children of the window and returned in *extras.
PrintWindowBody BuildPrintWindowBody(QWidget *window,
                                     const QList<std::pair<const char *, QString>> &extraButtons = {},
                                     QList<QPushButton *> *extras = nullptr);

// One output of a print window on its prepared report: the preview, direct
// printing by the printer rule, the designer, or the template's calibration
// page printed by the printer rule. True when the window closes afterwards;
// false when it stays open: after a calibration page (the operator corrects
// the offsets there), when no printer was chosen, or when printing failed
// (onFailure has been called with the engine's or printer's error, when there
// is one; other failures have shown their message).
enum class ReportOutput { Preview, Print, Design, Calibration };
// templates: where the designer lists a template saved under a new name.
bool RunReportOutput(ReportOutput what, Report &report, PrinterPanel *printer, QWidget *window,
                     const std::function<void(const QString &error)> &onFailure,
                     const TemplateList *templates = nullptr);

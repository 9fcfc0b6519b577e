/*
 * Keeps a per-printer print offset in the INI file, edits it beside the printer choice, and routes
 * report output through the printer rule. PrintOffsets turns a printer name into two INI keys and
 * reads or writes both axes. PrinterComboBox shows the [SysSet] Printer setting and saves each
 * choice at once. PrinterPanel reloads its two spin boxes whenever the box text changes and writes
 * them back on each edit, with m_loading keeping the reload from writing. printByRule and
 * printPagesByRule share printLaidOut, which checks the choice and the installed printers before
 * any pages are laid out; RunReportOutput dispatches the four outputs of a print window.
 */
#include "printerpanel.h"

#include "calibration.h"
#include "inifile.h"
#include "prompter.h"
#include "report.h"
#include "reportactions.h"
#include "reportprinter.h"
#include "sysvar.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString SysSetSection = QStringLiteral("SysSet");
const QString PrinterKey = QStringLiteral("Printer");
const QString OffsetSection = QStringLiteral("PrintOffset");
const QString NoPrinterText = QStringLiteral("请选择打印机");

} // namespace

namespace PrintOffsets {

// Trims the name, replaces '=', '[', ']' and ';' with '_', then appends the axis letter. For
// example, "HP [A]" with 'X' gives "HP _A_X".
QString keyFor(const QString &printerName, QChar axis)
{
    // Characters that would end a key or open a section in the INI file.
    QString key = printerName.trimmed();
    for (QChar &c : key)
        if (c == QLatin1Char('=') || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char(';'))
            c = QLatin1Char('_');
    return key + axis;
}

// A blank name gives (0, 0) without opening the file. Each axis that is missing or not a number
// reads as 0, so a printer whose offset was never set is not shifted.
QPointF read(const QString &printerName)
{
    if (printerName.trimmed().isEmpty())
        return {};
    const IniFile ini(SysVar.iniFileName());
    const auto mm = [&](QChar axis) {
        bool ok = false;
        const double v = ini.readString(OffsetSection, keyFor(printerName, axis), QString()).toDouble(&ok);
        return ok ? v : 0.0;
    };
    return {mm(QLatin1Char('X')), mm(QLatin1Char('Y'))};
}

// Returns false without touching *error when the name is blank. *error is filled only when
// endUpdate fails, because failure is checked only there.
bool write(const QString &printerName, const QPointF &offsetMm, QString *error)
{
    if (printerName.trimmed().isEmpty())
        return false;
    IniFile ini(SysVar.iniFileName());
    // Both axes are written between beginUpdate and endUpdate, and only the result of endUpdate is
    // checked.
    ini.beginUpdate();
    ini.writeString(OffsetSection, keyFor(printerName, QLatin1Char('X')),
                    QString::number(offsetMm.x(), 'f', 1));
    ini.writeString(OffsetSection, keyFor(printerName, QLatin1Char('Y')),
                    QString::number(offsetMm.y(), 'f', 1));
    if (!ini.endUpdate()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
}

} // namespace PrintOffsets

PrinterComboBox::PrinterComboBox(QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("cbbPrinter"));
    // Editable so that the box can show a name that is not (or no longer) an
    // installed printer, read-only so that nothing can be typed.
    setEditable(true);
    // The edit text still changes through setEditText, here and in refill, and every change
    // reaches PrinterPanel::loadOffsets through editTextChanged.
    lineEdit()->setReadOnly(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMinimumContentsLength(24);
    // When the key is missing, the placeholder text is shown; PrinterPanel treats it as no
    // printer.
    setEditText(IniFile(SysVar.iniFileName()).readString(SysSetSection, PrinterKey, NoPrinterText));
    // Choosing an item saves it at once. A blank item only changes the shown text and is never
    // written.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString name = itemText(index).trimmed();
        setEditText(itemText(index));
        if (name.isEmpty())
            return;
        IniFile ini(SysVar.iniFileName());
        if (!ini.writeString(SysSetSection, PrinterKey, name))
            ShowError(QStringLiteral("保存失败，错误信息：") + ini.errorString(), QStringLiteral("错误提示"));
    });
}

// Fills *names only on success, and restores the shown text in both cases.
bool PrinterComboBox::refill(QStringList *names)
{
    QStringList printers;
    QString error;
    const bool ok = printerAccess().installedPrinters(&printers, &error);
    // The text is saved before clear(), because adding items to the emptied box makes its first
    // entry current. Without the restore, the box would show the first installed printer instead
    // of the saved choice.
    const QString text = currentText();
    clear();
    if (ok)
        addItems(printers);
    setEditText(text);
    if (!ok) {
        ShowError(QStringLiteral("获取打印机失败：") + error, QStringLiteral("错误提示"));
        return false;
    }
    if (names)
        *names = printers;
    return true;
}

void PrinterComboBox::showPopup()
{
    // The list is rebuilt each time it opens, so printers installed since the last opening appear.
    refill();
    QComboBox::showPopup();
}

PrinterPanel::PrinterPanel(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("选择打印机 "), this);
    m_box = new PrinterComboBox(this);
    label->setBuddy(m_box);
    row->addWidget(label);
    row->addWidget(m_box, 1);

    const auto spin = [this](const QString &name, const QString &tip) {
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(name);
        // The range is ±99.9 mm in 0.5 mm steps, with the one decimal that PrintOffsets::write
        // keeps.
        box->setRange(-99.9, 99.9);
        box->setDecimals(1);
        box->setSingleStep(0.5);
        box->setSuffix(QStringLiteral(" 毫米"));
        box->setToolTip(tip);
        return box;
    };
    m_offsetX = spin(QStringLiteral("edtOffsetX"),
                     QStringLiteral("打印内容在这台打印机上向右移动的距离（负数向左）"));
    m_offsetY = spin(QStringLiteral("edtOffsetY"),
                     QStringLiteral("打印内容在这台打印机上向下移动的距离（负数向上）"));
    row->addWidget(new QLabel(QStringLiteral("左右偏移"), this));
    row->addWidget(m_offsetX);
    row->addWidget(new QLabel(QStringLiteral("上下偏移"), this));
    row->addWidget(m_offsetY);

    // Any change of the shown text reloads the offsets, including the restore in refill and the
    // write-back after a choice.
    connect(m_box, &QComboBox::editTextChanged, this, &PrinterPanel::loadOffsets);
    // Each edit saves both axes. Value changes caused by loadOffsets are dropped by the m_loading
    // check.
    connect(m_offsetX, &QDoubleSpinBox::valueChanged, this, &PrinterPanel::saveOffset);
    connect(m_offsetY, &QDoubleSpinBox::valueChanged, this, &PrinterPanel::saveOffset);
    // Shows the offsets of the printer read from the INI file in the box's constructor.
    loadOffsets();
}

QString PrinterPanel::printerText() const
{
    return m_box->currentText().trimmed();
}

// Static so that the preview and the print dialog can take it as a function and look up the offset
// of whichever printer is picked there.
QPointF PrinterPanel::offsetFor(const QString &printerName)
{
    return PrintOffsets::read(printerName);
}

// With no printer named, both boxes show 0 and are disabled.
void PrinterPanel::loadOffsets()
{
    const QString name = printerText();
    // Offsets belong to a printer; the placeholder text names none.
    const bool printer = !name.isEmpty() && name != NoPrinterText;
    // Each setValue fires valueChanged and then saveOffset. Without the flag, setting X for a
    // newly shown printer would at once write that X together with the previous printer's Y under
    // the new name.
    m_loading = true;
    const QPointF offset = printer ? PrintOffsets::read(name) : QPointF();
    m_offsetX->setValue(offset.x());
    m_offsetY->setValue(offset.y());
    m_offsetX->setEnabled(printer);
    m_offsetY->setEnabled(printer);
    m_loading = false;
}

void PrinterPanel::saveOffset()
{
    const QString name = printerText();
    // The placeholder text and an empty box name no printer, so nothing is stored for them.
    if (m_loading || name.isEmpty() || name == NoPrinterText)
        return;
    QString error;
    if (!PrintOffsets::write(name, QPointF(m_offsetX->value(), m_offsetY->value()), &error))
        ShowError(QStringLiteral("保存失败，错误信息：") + error, QStringLiteral("错误提示"));
}

// The report is prepared only inside layOut, so it is laid out only after the printer checks in
// printLaidOut pass. A failed prepare returns null with *engineError set.
PrinterPanel::PrintResult PrinterPanel::printByRule(Report &report, QWidget *parent, QString *engineError)
{
    return printLaidOut(
        [&]() -> const PreparedReport * {
            return report.prepare(engineError) ? &report.prepared() : nullptr;
        },
        report.reportTemplate().name, parent, engineError);
}

PrinterPanel::PrintResult PrinterPanel::printPagesByRule(const PreparedReport &pages, const QString &title,
                                                         QWidget *parent, QString *engineError)
{
    return printLaidOut([&pages] { return &pages; }, title, parent, engineError);
}

PrinterPanel::PrintResult PrinterPanel::printLaidOut(const std::function<const PreparedReport *()> &layOut,
                                                     const QString &title, QWidget *parent,
                                                     QString *engineError)
{
    const QString name = printerText();
    // Only an empty box stops here. The placeholder text is not empty, and unless an installed
    // printer has that name, it leads to the print dialog below.
    if (name.isEmpty()) {
        ShowWarning(QStringLiteral("请选择打印机。"), QStringLiteral("系统警告"));
        m_box->showPopup();
        return PrintResult::NoPrinterChosen;
    }
    QStringList printers;
    // refill shows its own message on failure and leaves *engineError untouched.
    if (!m_box->refill(&printers))
        return PrintResult::Failed;
    if (printers.isEmpty()) {
        ShowError(ReportPrinting::noPrinterMessage(), QStringLiteral("错误提示"));
        return PrintResult::Failed;
    }
    // Pages are laid out only after a printer is chosen and some are installed.
    const PreparedReport *laidOut = layOut();
    if (!laidOut)
        return PrintResult::Failed;
    const PreparedReport &pages = *laidOut;
    // An exact match with an installed name prints directly, with that printer's stored offset.
    if (printers.contains(name)) {
        if (!printerAccess().print(pages, name, offsetFor(name), title, engineError))
            return PrintResult::Failed;
        return PrintResult::Printed;
    }
    // Otherwise the dialog opens with the name preset, and offsetFor lets the offset follow the
    // printer finally chosen in the dialog.
    switch (printerAccess().printWithDialog(pages, name, &PrinterPanel::offsetFor, parent, engineError)) {
    case PrinterAccess::DialogResult::Printed:
        return PrintResult::Printed;
    case PrinterAccess::DialogResult::Cancelled:
        return PrintResult::Cancelled;
    case PrinterAccess::DialogResult::Failed:
        break;
    }
    return PrintResult::Failed;
}

PrintWindowBody BuildPrintWindowBody(QWidget *window,
                                     const QList<std::pair<const char *, QString>> &extraButtons,
                                     QList<QPushButton *> *extras)
{
    // Every widget is a child of window, and the outer layout is set on window.
    PrintWindowBody body;
    body.printer = new PrinterPanel(window);
    body.lstReport = new QListWidget(window);
    body.lstReport->setObjectName(QStringLiteral("lstReport"));
    body.lstReport->setToolTip(QStringLiteral("双击可执行报表输出操作"));

    const auto button = [window](const char *name, const QString &text) {
        auto *b = new QPushButton(text, window);
        b->setObjectName(QLatin1String(name));
        // Without auto-default, pressing Enter in the window does not trigger these buttons.
        b->setAutoDefault(false);
        return b;
    };
    body.btnYes = button("btnYes", QStringLiteral("打印预览"));
    body.btnPrint = button("btnPrint", QStringLiteral("直接打印"));
    body.btnDes = button("btnDes", QStringLiteral("设计单据"));
    QList<QPushButton *> made;
    for (const auto &[name, text] : extraButtons)
        made << button(name, text);
    body.btnCalibrate = button("btnCalibrate", QStringLiteral("打印校准页"));
    body.btnCalibrate->setToolTip(
        QStringLiteral("在空白的预印单据上打印所选模板的校准页（毫米刻度、校准十字和各对象的位置），"
                       "量出偏差后填入上方的打印机偏移"));
    body.btnClose = button("btnClose", QStringLiteral("关闭"));

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {body.btnYes, body.btnPrint, body.btnDes})
        buttons->addWidget(b);
    for (QPushButton *b : made)
        buttons->addWidget(b);
    buttons->addWidget(body.btnCalibrate);
    buttons->addStretch(1);
    buttons->addWidget(body.btnClose);
    auto *row = new QHBoxLayout;
    row->addWidget(body.lstReport, 1);
    row->addLayout(buttons);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(body.printer);
    layout->addLayout(row, 1);
    // The extra buttons exist and are laid out even when extras is null; only the list of them is
    // not returned.
    if (extras)
        *extras = made;
    return body;
}

bool RunReportOutput(ReportOutput what, Report &report, PrinterPanel *printer, QWidget *window,
                     const std::function<void(const QString &error)> &onFailure,
                     const TemplateList *templates)
{
    switch (what) {
    case ReportOutput::Preview:
        // The preview always counts as done, so the window closes after it.
        ReportActions::preview(report, window, &PrinterPanel::offsetFor);
        return true;
    case ReportOutput::Print: {
        QString error;
        const PrinterPanel::PrintResult result = printer->printByRule(report, window, &error);
        // The warning has already been shown, and the drop-down is open for a choice.
        if (result == PrinterPanel::PrintResult::NoPrinterChosen)
            return false;
        if (result == PrinterPanel::PrintResult::Failed) {
            // Nothing was printed: the operator may choose another printer.
            if (!error.isEmpty())
                onFailure(error);
            return false;
        }
        // Printed and Cancelled both return true, so cancelling the print dialog also closes the
        // window.
        return true;
    }
    case ReportOutput::Design:
        ReportActions::design(report, window, templates);
        return true;
    case ReportOutput::Calibration: {
        PreparedReport page;
        QString error;
        // A calibration page that cannot be built reports its error whether or not it is empty.
        if (!Calibration::page(report, &page, &error)) {
            onFailure(error);
            return false;
        }
        const QString title = QStringLiteral("校准页 - ") + report.reportTemplate().name;
        if (printer->printPagesByRule(page, title, window, &error) == PrinterPanel::PrintResult::Failed &&
            !error.isEmpty())
            onFailure(error);
        // Always false, whatever the print result, so the operator stays to enter the measured
        // offsets.
        return false;
    }
    }
    return false;
}

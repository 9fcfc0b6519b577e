/*
 * The shared spreadsheet import dialog and its choice-only combo box. btnExcelClick picks a file,
 * OpenWorkbook reads it and lists its sheets with signals blocked, then OpenSheet previews the
 * sheet's data rows and refreshes every sheet-column box. Subclass constructors describe the
 * mapping by calling the add*Box methods and addCheck. btnYesClick runs the checks in order,
 * builds an ImportMapping from the chosen boxes and hands the current sheet to MasterImport::run.
 * m_connected gates everything that needs a workbook: before one is opened, the column boxes are
 * never refilled and currentSheet returns null, so an empty sheet is imported.
 */
#include "exceltobase.h"

#include "imcode.h"
#include "importtemplates.h"
#include "progress.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString WarningCaption = QStringLiteral("系统警告");
const QString TipCaption = QStringLiteral("友情提示");
const QString ErrorCaption = QStringLiteral("错误提示");
} // namespace

ImportComboBox::ImportComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setMinimumWidth(150);
}

void ImportComboBox::showPopup()
{
    // Emitted before the base builds the popup, so connected slots can refill the items it will
    // show.
    Q_EMIT aboutToShowPopup();
    QComboBox::showPopup();
}

void ImportComboBox::keyPressEvent(QKeyEvent *event)
{
    // Choices come from the list only: typed characters never pick an item.
    const QString text = event->text();
    // Printable keys such as "a" are swallowed; arrows and other navigation keys still reach
    // QComboBox and move the selection.
    if (!text.isEmpty() && text.at(0).isPrint()) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// By default the file is opened with the desktop's associated application; btnMoudleClick skips
// the call when the hook is empty.
std::function<void(const QString &)> TfrmExcelImport::openTemplateHook = [](const QString &fileName) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
};

TfrmExcelImport::TfrmExcelImport(ImportKind kind, const QString &caption, QWidget *parent)
    : TfrmBase(parent), m_kind(kind)
{
    setWindowTitle(caption);
    resize(760, 560);

    auto *top = new QHBoxLayout;
    lblSheet = new QLabel(QStringLiteral("EXCEL数据表格"), this);
    lblSheet->setObjectName(QStringLiteral("lblSheet"));
    cbbSheet = new ImportComboBox(this);
    cbbSheet->setObjectName(QStringLiteral("cbbSheet"));
    cbbSheet->setMinimumWidth(200);
    btnExcel = new QPushButton(QStringLiteral("打开要导入的EXCEL文件"), this);
    btnExcel->setObjectName(QStringLiteral("btnExcel"));
    top->addWidget(lblSheet);
    top->addWidget(cbbSheet);
    top->addWidget(btnExcel);
    top->addStretch();

    DBGrid = new QTableView(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->verticalHeader()->setDefaultSectionSize(20);
    m_preview = new QStandardItemModel(this);
    DBGrid->setModel(m_preview);

    grpFields = new QGroupBox(QStringLiteral("请选择与系统商品表对应的字段"), this);
    grpFields->setObjectName(QStringLiteral("grpFields"));
    m_fieldsLayout = new QGridLayout(grpFields);

    auto *buttons = new QHBoxLayout;
    btnMoudle = new QPushButton(QStringLiteral("打开导入模板"), this);
    btnMoudle->setObjectName(QStringLiteral("btnMoudle"));
    btnYes = new QPushButton(QStringLiteral("开始导入"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnClose = new QPushButton(QStringLiteral("退出"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnHelp = new QPushButton(QStringLiteral("导入帮助"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    for (QPushButton *b : {btnMoudle, btnYes, btnClose, btnHelp})
        b->setAutoDefault(false);
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnMoudle);
    buttons->addWidget(btnYes);
    buttons->addWidget(btnClose);

    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(DBGrid, 1);
    main->addWidget(grpFields);
    main->addLayout(buttons);

    connect(btnExcel, &QPushButton::clicked, this, &TfrmExcelImport::btnExcelClick);
    connect(btnYes, &QPushButton::clicked, this, &TfrmExcelImport::btnYesClick);
    connect(btnMoudle, &QPushButton::clicked, this, &TfrmExcelImport::btnMoudleClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmExcelImport::btnHelpClick);
    // Close only rejects; accept is called only after a successful import.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // OpenWorkbook blocks this signal while refilling the sheet list, so loading a file opens its
    // first sheet once, through btnExcelClick.
    connect(cbbSheet, &QComboBox::currentTextChanged, this, &TfrmExcelImport::OpenSheet);
}

// The grid position comes from the number of boxes already registered, so this must run before the
// new Box is appended, as all three add methods do. Index 0 goes to row 0, columns 0–1; index 1 to
// row 0, columns 2–3; index 2 to row 1, columns 0–1. The label name replaces the first three
// characters, so "cbbCode" becomes "lblCode".
ImportComboBox *TfrmExcelImport::placeBox(const QString &name, const QString &label)
{
    const int index = int(m_boxes.size());
    auto *lbl = new QLabel(label, grpFields);
    lbl->setObjectName(QStringLiteral("lbl") + name.mid(3));
    auto *box = new ImportComboBox(grpFields);
    box->setObjectName(name);
    lbl->setBuddy(box);
    m_fieldsLayout->addWidget(lbl, index / 2, (index % 2) * 2);
    m_fieldsLayout->addWidget(box, index / 2, (index % 2) * 2 + 1);
    return box;
}

ImportComboBox *TfrmExcelImport::addSheetColumnBox(const QString &name, const QString &label,
                                                   const QString &column)
{
    ImportComboBox *box = placeBox(name, label);
    m_boxes << Box{box, BoxKind::SheetColumn, column};
    // The column list is rebuilt each time the popup opens, as well as after every sheet change.
    connect(box, &ImportComboBox::aboutToShowPopup, this, [this, box] { fillSheetColumns(box); });
    return box;
}

ImportComboBox *TfrmExcelImport::addFixedBox(const QString &name, const QString &label, const QString &column,
                                             const QStringList &items)
{
    ImportComboBox *box = placeBox(name, label);
    box->addItems(items);
    box->setCurrentIndex(0);
    m_boxes << Box{box, BoxKind::Fixed, column};
    return box;
}

ImportComboBox *TfrmExcelImport::addCategoryBox(const QString &name, const QString &label)
{
    ImportComboBox *box = placeBox(name, label);
    // A category box maps to SpClass. It is filled once now and starts with no selection, so
    // nothing is chosen until the user picks; it is refilled on every popup.
    m_boxes << Box{box, BoxKind::Category, QStringLiteral("SpClass")};
    fillCategories(box);
    box->setCurrentIndex(-1);
    connect(box, &ImportComboBox::aboutToShowPopup, this, [this, box] { fillCategories(box); });
    return box;
}

void TfrmExcelImport::addCheck(ImportComboBox *box, const QString &warning)
{
    m_checks << Check{box, warning};
}

void TfrmExcelImport::fillSheetColumns(ImportComboBox *box)
{
    // Before any workbook has been read, the box is left as it is.
    if (!m_connected)
        return;
    const QString current = box->currentText();
    box->clear();
    // The empty first item takes a choice back.
    box->addItem(QString());
    box->addItems(m_columnNames);
    // An earlier choice survives when the new column list still contains it; otherwise findText
    // gives -1, clamped to 0, which is the empty item.
    box->setCurrentIndex(std::max(0, box->findText(current)));
}

void TfrmExcelImport::fillCategories(ImportComboBox *box)
{
    const QString current = box->currentText();
    box->clear();
    // Without a data module the box stays empty.
    if (!dm)
        return;
    QSqlQuery q(dm->ADOCon());
    if (q.exec(QStringLiteral("SELECT MainID, ClsName FROM ZlSpClass ORDER BY MainID")))
        while (q.next())
            box->addItem(q.value(0).toString() + QLatin1Char(')') + q.value(1).toString());
    // The previous choice is reselected if it is still in the table; otherwise the index becomes
    // -1 and nothing is chosen.
    box->setCurrentIndex(box->findText(current));
}

bool TfrmExcelImport::OpenWorkbook(const QString &fileName)
{
    Workbook wb;
    QString error;
    // On a read failure, m_workbook and m_connected keep their previous values.
    if (!ReadWorkbook(fileName.trimmed(), &wb, &error)) {
        ShowError(QStringLiteral("错误，是否安装excel2003:") + error, ErrorCaption);
        return false;
    }
    m_workbook = wb;
    m_connected = true;
    // Blocking keeps clear and addItems from firing currentTextChanged into OpenSheet for each
    // intermediate text; the caller opens the sheet afterwards.
    const QSignalBlocker block(cbbSheet);
    cbbSheet->clear();
    cbbSheet->addItems(m_workbook.sheetNames());
    if (cbbSheet->count() > 0)
        cbbSheet->setCurrentIndex(0);
    return true;
}

const WorkbookSheet *TfrmExcelImport::currentSheet() const
{
    return m_connected ? m_workbook.sheet(cbbSheet->currentText().trimmed()) : nullptr;
}

void TfrmExcelImport::OpenSheet(const QString &sheetName)
{
    if (!m_connected)
        return;
    const WorkbookSheet *sheet = m_workbook.sheet(sheetName.trimmed());
    // Both are cleared even when the sheet name is not found, which leaves an empty grid and
    // column boxes holding only the empty item.
    m_preview->clear();
    m_columnNames.clear();
    if (sheet) {
        m_columnNames = MasterImport::columnNames(*sheet);
        m_preview->setColumnCount(int(m_columnNames.size()));
        m_preview->setHorizontalHeaderLabels(m_columnNames);
        // The rows after the title row that hold a value.
        for (const WorkbookRow &row : sheet->rows) {
            // Each kept row appends one preview row, so preview rows are packed in order even when
            // sheet row numbers skip; every cell lands in the model column given by cell.column.
            if (row.number <= 1)
                continue;
            const int r = m_preview->rowCount();
            m_preview->setRowCount(r + 1);
            for (const WorkbookCell &cell : row.cells)
                m_preview->setItem(r, cell.column, new QStandardItem(CellText(cell.value)));
        }
    }
    // Column choices are re-matched against the new sheet's title row.
    for (const Box &b : std::as_const(m_boxes))
        if (b.kind == BoxKind::SheetColumn)
            fillSheetColumns(b.box);
    AutoFitColumns(DBGrid);
}

// Width is counted in characters. It starts from the header's GBK length, becomes 10 when there
// are no rows or the first row's cell is empty, and then grows to the longest trimmed cell. It is
// padded by 2 and scaled by the width of '0'. Example: header "编码" (4) with cells "A001" (4) gives
// (4+2) zero-widths.
void AutoFitColumns(QTableView *grid)
{
    QAbstractItemModel *model = grid->model();
    if (!model)
        return;
    const int charWidth = grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < model->columnCount(); ++c) {
        qsizetype width = ToGbk(model->headerData(c, Qt::Horizontal).toString()).size();
        if (model->rowCount() == 0 || model->data(model->index(0, c)).toString().isEmpty())
            width = 10;
        for (int r = 0; r < model->rowCount(); ++r)
            width = std::max(width, ToGbk(model->data(model->index(r, c)).toString().trimmed()).size());
        grid->setColumnWidth(c, int(width + 2) * charWidth);
    }
}

void TfrmExcelImport::btnExcelClick()
{
    const QString file =
        prompter().openFileName(windowTitle(), QString(), QStringLiteral("EXCEL文件 (*.xls *.xlsx)"));
    // Cancelling the file dialog keeps the current workbook and preview.
    if (file.isEmpty())
        return;
    strExcel = file;
    if (strExcel.trimmed().isEmpty())
        return;
    // The sheet signal was blocked while loading, so the first sheet is opened explicitly here.
    if (OpenWorkbook(strExcel))
        OpenSheet(cbbSheet->currentText());
}

// A linear search that returns null for a box not registered through an add method.
const TfrmExcelImport::Box *TfrmExcelImport::boxOf(const ImportComboBox *box) const
{
    for (const Box &b : m_boxes)
        if (b.box == box)
            return &b;
    return nullptr;
}

// Empty text never counts. A sheet-column box also needs its text to be one of the current sheet's
// column names, so a choice left over from another sheet is not chosen.
bool TfrmExcelImport::isChosen(const Box &b) const
{
    const QString text = b.box->currentText().trimmed();
    if (text.isEmpty())
        return false;
    return b.kind != BoxKind::SheetColumn || m_columnNames.contains(b.box->currentText());
}

void TfrmExcelImport::btnYesClick()
{
    // The first failing check shows its warning, opens that box's list and stops before any
    // import.
    for (const Check &check : std::as_const(m_checks)) {
        const Box *b = boxOf(check.box);
        if (b && !isChosen(*b)) {
            ShowWarning(check.warning, WarningCaption);
            check.box->showPopup();
            return;
        }
    }
    ImportMapping mapping;
    for (const Box &b : std::as_const(m_boxes)) {
        if (!isChosen(b))
            continue;
        switch (b.kind) {
        case BoxKind::SheetColumn:
            // The value is the column's position in the title row; with m_columnNames {"编码","名称"}
            // and "名称" chosen, it maps to 1.
            mapping.columns.insert(b.column, int(m_columnNames.indexOf(b.box->currentText())));
            break;
        case BoxKind::Fixed:
            mapping.fixed.insert(b.column, b.box->currentText());
            break;
        case BoxKind::Category:
            // The mapping holds one category, so if several category boxes are chosen, the last in
            // m_boxes wins.
            mapping.category = b.box->currentText();
            break;
        }
    }
    const WorkbookSheet *sheet = currentSheet();
    // Without a current sheet, run receives an empty sheet.
    const WorkbookSheet empty;
    ImportOutcome outcome;
    {
        ProgressNote note;
        outcome = MasterImport::run(dm->ADOCon(), m_kind, sheet ? *sheet : empty, mapping);
    }
    switch (outcome.status) {
    case ImportOutcome::Status::Imported:
        ShowTip(MasterImport::successText(m_kind), TipCaption);
        // Only success closes the dialog; a refused or failed import leaves it open for another
        // try.
        accept();
        break;
    case ImportOutcome::Status::Refused:
        ShowWarning(outcome.message, WarningCaption);
        break;
    case ImportOutcome::Status::Failed:
        ShowError(MasterImport::failurePrefix(m_kind) + outcome.message, ErrorCaption);
        break;
    }
}

void TfrmExcelImport::btnMoudleClick()
{
    const QString dir = SysVar.AppPath + QStringLiteral("Excel");
    const QString file = QDir(dir).filePath(ImportTemplateFileName(m_kind));
    // A template removed by hand comes back; an existing one is never touched.
    if (!QFileInfo::exists(file))
        WriteImportTemplates(dir, nullptr);
    // The hook may be emptied, in which case the template is only ensured and not opened.
    if (openTemplateHook)
        openTemplateHook(file);
}

void TfrmExcelImport::btnHelpClick()
{
    ShowTip(helpText(), TipCaption);
}

/*
 * Base window for entering delivery bills: a header strip, a grid of goods lines over a
 * NoteLineModel, a footer, and buttons to save, confirm (审核), print and start a new bill. The mode
 * in FOpt (otAdd, otEdit, otView), set by NewBill, AddRecord, EditRecord and ViewRecord, decides
 * which buttons, menu items and grid edits work. Goods reach the grid in three ways: the selection
 * dialog, a keyword search on Enter in the code column, or a barcode scan. All three read the
 * shared data set dm->dsQrySelectSp and close it when done. FifSave and FisSh carry the saved and
 * confirm state between btnSaveClick, btnShClick and btnAddClick. Window size and column widths
 * persist in one ini file per window object name.
 */
#include "basebillinput.h"

#include "dataset.h"
#include "editsp.h"
#include "formutil.h"
#include "group.h"
#include "inifile.h"
#include "lookuputil.h"
#include "money.h"
#include "prompter.h"
#include "selectemp.h"
#include "selectsp.h"
#include "sysvar.h"
#include "tdm.h"
#include "textutil.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "clock.h"

// Shown when goods are chosen but no empty grid line is left to take them.
const QString GridFullText =
    QStringLiteral("当前表格不足填充您所选择的商品，部份选择的商品行被载断，请在下一张单中录入。");

namespace {

const QString WarnCaption = QStringLiteral("系统警告");
const QString AskCaption = QStringLiteral("系统询问");
const QString InfoCaption = QStringLiteral("友情提示");
const QString ErrorCaption = QStringLiteral("错误提示");

} // namespace

// ---------------------------------------------------------------------------
// TfrmBaseBillInput

TfrmBaseBillInput::TfrmBaseBillInput(QWidget *parent) : TfrmBaseInput(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    // The code field of the input base moves into the header strip.
    // Only the layout items go: the label and the field are placed again below.
    const QFormLayout::TakeRowResult taken = formLayout()->takeRow(0);
    delete taken.labelItem;
    delete taken.fieldItem;
    edtCodeLabel->setText(QStringLiteral("单据编号"));
    edtCode->setReadOnly(true);
    edtCode->setStyleSheet(QStringLiteral("QLineEdit { background-color: #E0E0E0; }"));

    dDate = new QDateEdit(this);
    dDate->setObjectName(QStringLiteral("dDate"));
    dDate->setCalendarPopup(true);
    dDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dDate->setDate(Clock::today());
    lblDate = MakeEditLabel(QStringLiteral("送货日期"), dDate, this);

    edtEmp = new ButtonEdit(this);
    edtEmp->setObjectName(QStringLiteral("edtEmp"));
    edtEmp->setReadOnly(true);
    lblEmp = MakeEditLabel(QStringLiteral("经手人"), edtEmp, this);

    edtRemark = new QLineEdit(this);
    edtRemark->setObjectName(QStringLiteral("edtRemark"));
    lblRemark = MakeEditLabel(QStringLiteral("摘要说明"), edtRemark, this);

    edtFpCode = new QLineEdit(this);
    edtFpCode->setObjectName(QStringLiteral("edtFpCode"));
    lblFpCode = MakeEditLabel(QStringLiteral("发票号码"), edtFpCode, this);
    edtFpCode->hide();
    lblFpCode->hide();

    edtSn = new QLineEdit(this);
    edtSn->setObjectName(QStringLiteral("edtSn"));
    edtSn->setStyleSheet(QStringLiteral("QLineEdit { background-color: #FFFFAC; }"));
    lblSn = MakeEditLabel(QStringLiteral("扫描条码"), edtSn, this);

    // The grid is created with GridLines lines. resetGrid brings it back to that count.
    strGrid = new NoteLineGrid(GridLines, this);
    strGrid->setObjectName(QStringLiteral("strGrid"));
    strGrid->setToolTip(QStringLiteral("在商品编码栏可以输入编码、名称、条码") + QLatin1Char('\n') +
                        QStringLiteral("规格、拼音等关键字并按回车检索商品信息"));
    strGrid->setContextMenuPolicy(Qt::CustomContextMenu);

    // The four "..." buttons start hidden and take no focus, so a click leaves focus in the grid.
    // placeGridButtons shows at most one of them beside the current cell.
    auto makeDots = [this](const char *name) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QStringLiteral("..."));
        b->setFixedSize(18, 18);
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        return b;
    };
    btnSelectSP = makeDots("btnSelectSP");
    btnKG = makeDots("btnKG");
    btnDW = makeDots("btnDW");
    btnQueryPrice = makeDots("btnQueryPrice");
    btnQueryPrice->setToolTip(QStringLiteral("查看该客户该商品的近期价格"));

    btnAdd->setText(QStringLiteral("开单(&A)"));
    btnSave->setText(QStringLiteral("保存(&S)"));
    btnClose->setText(QStringLiteral("关闭(&C)"));
    btnPrint = new QPushButton(QStringLiteral("打印(&P)"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnSh = new QPushButton(QStringLiteral("审核(&Y)"), this);
    btnSh->setObjectName(QStringLiteral("btnSh"));
    for (QPushButton *b : {btnPrint, btnSh})
        b->setAutoDefault(false);

    // The barcode box goes to the left of the button row; 打印 and 审核 sit
    // between 保存 and 关闭.
    auto *outer = qobject_cast<QVBoxLayout *>(layout());
    // The last item of the outer layout is taken as the button row. If it is not a QHBoxLayout,
    // the barcode box, 打印 and 审核 are not placed in it.
    QHBoxLayout *buttons =
        outer ? qobject_cast<QHBoxLayout *>(outer->itemAt(outer->count() - 1)->layout()) : nullptr;
    if (buttons) {
        buttons->insertWidget(0, lblSn);
        buttons->insertWidget(1, edtSn);
        const int closeAt = buttons->indexOf(btnClose);
        // Inserting at 关闭's index pushes 关闭 right. Example: with 关闭 at index 5, 打印 goes to 5 and
        // 关闭 to 6, then 审核 goes to 6 and 关闭 to 7.
        buttons->insertWidget(closeAt, btnPrint);
        buttons->insertWidget(closeAt + 1, btnSh);
    }
    edtSn->setFixedWidth(180);

    m_header = new QVBoxLayout;
    m_header->setSpacing(2);
    m_footer = new QVBoxLayout;
    bodyLayout()->addLayout(m_header);
    // Stretch 1 gives the grid all spare height, while the header and footer keep their natural
    // size.
    bodyLayout()->addWidget(strGrid, 1);
    bodyLayout()->addLayout(m_footer);

    pMenu = new QMenu(this);
    pMenu->setObjectName(QStringLiteral("pMenu"));
    auto item = [this](const char *name, const QString &text) {
        QAction *a = pMenu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mmAddSp = item("mmAddSp", QStringLiteral("增加信息"));
    mmPrint = item("mmPrint", QStringLiteral("打印单据"));
    mmDel = item("mmDel", QStringLiteral("删除选中行"));
    N2 = item("N2", QStringLiteral("复制表格信息"));
    N1 = pMenu->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    mmAddRow = item("mmAddRow", QStringLiteral("增加表格行"));
    mmClean = item("mmClean", QStringLiteral("清除表格数据"));

    connect(btnSave, &QPushButton::clicked, this, &TfrmBaseBillInput::btnSaveClick);
    connect(btnSh, &QPushButton::clicked, this, &TfrmBaseBillInput::btnShClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmBaseBillInput::btnAddClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmBaseBillInput::btnPrintClick);
    connect(mmAddSp, &QAction::triggered, this, &TfrmBaseBillInput::btnSelectSPClick);
    connect(mmPrint, &QAction::triggered, this, &TfrmBaseBillInput::btnPrintClick);
    connect(mmDel, &QAction::triggered, this, &TfrmBaseBillInput::mmDelClick);
    connect(N2, &QAction::triggered, this, &TfrmBaseBillInput::N2Click);
    connect(mmAddRow, &QAction::triggered, this, &TfrmBaseBillInput::mmAddRowClick);
    connect(mmClean, &QAction::triggered, this, &TfrmBaseBillInput::mmCleanClick);
    connect(btnSelectSP, &QToolButton::clicked, this, &TfrmBaseBillInput::btnSelectSPClick);
    connect(btnKG, &QToolButton::clicked, this, &TfrmBaseBillInput::btnKGClick);
    connect(btnDW, &QToolButton::clicked, this, &TfrmBaseBillInput::btnDWClick);
    connect(btnQueryPrice, &QToolButton::clicked, this, &TfrmBaseBillInput::btnQueryPriceClick);
    connect(edtEmp, &ButtonEdit::buttonClicked, this, &TfrmBaseBillInput::edtEmpButtonClick);
    connect(edtSn, &QLineEdit::returnPressed, this, &TfrmBaseBillInput::edtSnReturn);
    connect(strGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pMenu->popup(strGrid->viewport()->mapToGlobal(pos)); });
    // On each cell change the matching "..." button moves to the new cell and its editor opens.
    connect(strGrid, &NoteLineGrid::cellSelected, this, [this](int, int) {
        placeGridButtons();
        strGrid->editCurrent();
    });
    connect(strGrid, &NoteLineGrid::enterPressed, this, &TfrmBaseBillInput::gridEnter);
    connect(strGrid, &NoteLineGrid::keyReleased, this, &TfrmBaseBillInput::strGridClick);
    connect(strGrid, &NoteLineGrid::gridClicked, this, &TfrmBaseBillInput::strGridClick);
    // The model index counts columns from 0, while the Col constants count from 1, hence the +1.
    connect(strGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const int col = index.column() + 1;
        if (FOpt != otView && (col == ColCode || col == ColName))
            btnSelectSPClick();
    });

    // A fresh window counts as unsaved. 开单 stays off until a new bill has been saved.
    FifSave = false;
    btnAdd->setEnabled(false);
    resize(862, 530);
}

bool TfrmBaseBillInput::keepsEnter(QWidget *) const
{
    // Bill windows move with Enter only where they say so.
    return true;
}

QString TfrmBaseBillInput::layoutFile() const
{
    // Example: a window named frmX keeps its layout in GridDB/frmX.ini under SysVar.AppPath.
    return SysVar.AppPath + QStringLiteral("GridDB/") + objectName() + QStringLiteral(".ini");
}

void TfrmBaseBillInput::SaveFormInfo()
{
    // A missing folder is made; a file that cannot be written is let go, as
    // the layout is a convenience.
    QDir().mkpath(SysVar.AppPath + QStringLiteral("GridDB"));
    IniFile ini(layoutFile());
    ini.beginUpdate();
    ini.writeInteger(QStringLiteral("FormXY"), QStringLiteral("x"), width());
    ini.writeInteger(QStringLiteral("FormXY"), QStringLiteral("Y"), height());
    // Column 0 is skipped. Widths are keyed by column title, not position, and GetFormInfo finds
    // them by title again.
    for (int c = 1; c < GridCols; ++c)
        ini.writeInteger(QStringLiteral("FormGrid"), lineModel()->title(c), strGrid->colWidth(c));
    ini.endUpdate();
}

void TfrmBaseBillInput::GetFormInfo()
{
    IniFile ini(layoutFile());
    if (!ini.exists())
        return;
    // The defaults are the constructor's own size, used when a key is absent.
    resize(ini.readInteger(QStringLiteral("FormXY"), QStringLiteral("X"), 862),
           ini.readInteger(QStringLiteral("FormXY"), QStringLiteral("Y"), 530));
    const QStringList keys = ini.keys(QStringLiteral("FormGrid"));
    for (int c = 1; c < GridCols; ++c) {
        const QString title = lineModel()->title(c).trimmed();
        for (const QString &k : keys) {
            // Titles are compared trimmed and case-insensitively. A column with no matching key
            // keeps its current width, and the first matching key wins.
            if (k.trimmed().compare(title, Qt::CaseInsensitive) == 0) {
                strGrid->setColWidth(c, ini.readInteger(QStringLiteral("FormGrid"), k, 80));
                break;
            }
        }
    }
}

// Runs once per showing, guarded by m_shown. 清除表格数据 is offered only for a new bill, and view mode
// turns off all four editing items.
void TfrmBaseBillInput::prepareShow()
{
    FisSh = false;
    GetFormInfo();
    mmClean->setEnabled(FOpt == otAdd);
    if (FOpt == otView) {
        mmAddSp->setEnabled(false);
        mmAddRow->setEnabled(false);
        mmDel->setEnabled(false);
        mmClean->setEnabled(false);
    }
}

void TfrmBaseBillInput::showEvent(QShowEvent *event)
{
    if (!m_shown) {
        // m_shown is cleared only on an accepted close, so a window shown again later prepares
        // itself again.
        m_shown = true;
        prepareShow();
    }
    TfrmBaseInput::showEvent(event);
}

void TfrmBaseBillInput::closeEvent(QCloseEvent *event)
{
    // One click on 关闭 or the close box must not lose typed lines; a bill
    // on view or just saved has nothing to lose.
    if (FOpt != otView && !FifSave && isModified() &&
        !AskYesNo(QStringLiteral("单据内容已修改但尚未保存，是否放弃修改？"), AskCaption)) {
        event->ignore();
        return;
    }
    TfrmBaseInput::closeEvent(event);
    // The base class may still refuse the close. Layout is saved and the window reset only when it
    // really closes.
    if (event->isAccepted()) {
        SaveFormInfo();
        m_shown = false;
    }
}

bool TfrmBaseBillInput::NewBill()
{
    // Only the mode is set here, and the result is always true.
    FOpt = otAdd;
    return true;
}

void TfrmBaseBillInput::AddRecord()
{
    FOpt = otAdd;
}

void TfrmBaseBillInput::EditRecord(const QString &)
{
    FOpt = otEdit;
    // Saving is turned on again because btnSaveClick turns it off after each save.
    btnSave->setEnabled(true);
}

void TfrmBaseBillInput::ViewRecord(const QString &)
{
    // Besides hiding the edit controls, the model is made read-only. placeGridButtons and the grid
    // handlers also return early in this mode.
    FOpt = otView;
    for (QToolButton *b : {btnSelectSP, btnKG, btnDW, btnQueryPrice}) {
        b->setEnabled(false);
        b->hide();
    }
    btnSave->hide();
    btnSh->hide();
    btnAdd->hide();
    lineModel()->setReadOnly(true);
}

void TfrmBaseBillInput::resetGrid()
{
    NoteLineModel *m = lineModel();
    m->setLineCount(GridLines);
    for (int r = 1; r <= m->lineCount(); ++r) {
        NoteLineModel::Row empty;
        empty.sh = r;
        m->setRow(r, empty);
    }
}

QString TfrmBaseBillInput::gridText() const
{
    // The title row, then the lines, as they are shown.
    const NoteLineModel *m = lineModel();
    QStringList text;
    // The title row is written only when the code column has a title. Every cell, the last
    // included, is followed by a tab, and lines for which isLine is false are left out.
    if (!m->title(ColCode).trimmed().isEmpty()) {
        QString titles;
        for (int c = 1; c < GridCols; ++c)
            titles += m->title(c).trimmed() + QLatin1Char('\t');
        text << titles;
    }
    for (int r = 1; r <= m->lineCount(); ++r) {
        if (!m->isLine(r))
            continue;
        QString line;
        for (int c = 1; c < GridCols; ++c)
            line += m->cellText(r, c).trimmed() + QLatin1Char('\t');
        text << line;
    }
    return text.join(QLatin1Char('\n'));
}

void TfrmBaseBillInput::N2Click()
{
    QApplication::clipboard()->setText(gridText());
}

void TfrmBaseBillInput::hideGridButtons()
{
    for (QToolButton *b : {btnSelectSP, btnKG, btnDW, btnQueryPrice})
        b->hide();
}

void TfrmBaseBillInput::placeGridButtons()
{
    // Hiding all four first keeps at most one button visible.
    hideGridButtons();
    if (FOpt == otView)
        return;
    QToolButton *b = nullptr;
    switch (strGrid->col()) {
    case ColCode:
    case ColName:
        b = btnSelectSP;
        break;
    case ColKg:
        b = btnKG;
        break;
    case ColDw:
        b = btnDW;
        break;
    case ColPrice:
        b = btnQueryPrice;
        break;
    default:
        return;
    }
    const QRect cell = strGrid->cellRect(strGrid->col(), strGrid->row());
    const QPoint gridPos = strGrid->mapTo(this, QPoint(0, 0));
    // Cell coordinates are mapped to window coordinates through the grid's offset. The button sits
    // bottom-aligned with the cell, its right edge 3 pixels past the cell's. Example: grid at
    // (10,100), cell right 199 and bottom 39, 18×18 button: x = 10+200-18+3 = 195, y = 100+40-18 =
    // 122.
    b->move(gridPos.x() + cell.right() + 1 - b->width() + 3, gridPos.y() + cell.bottom() + 1 - b->height());
    b->show();
    b->raise();
}

// Enter moves 数量 → 单价 → 备注 → the next line's code column. On the last line's 备注 it saves the bill
// instead.
void TfrmBaseBillInput::gridEnter()
{
    const int r = strGrid->row();
    switch (strGrid->col()) {
    case ColQty:
        strGrid->setCurrentCell(ColPrice, r);
        break;
    case ColPrice:
        strGrid->setCurrentCell(ColNote, r);
        break;
    case ColNote:
        if (r < lineModel()->lineCount())
            strGrid->setCurrentCell(ColCode, r + 1);
        else
            btnSaveClick();
        break;
    default:
        break;
    }
    // The search runs when Enter was pressed in the code column, or when Enter has just moved the
    // cursor there onto a goods line.
    if (FOpt == otView || strGrid->col() != ColCode || !isLineRow(strGrid->row()))
        return;
    // The search runs once the key has been delivered: the cell editor that
    // took the Enter is gone by then.
    QTimer::singleShot(0, this, &TfrmBaseBillInput::searchAtCurrentCell);
}

void TfrmBaseBillInput::searchAtCurrentCell()
{
    if (strGrid->col() != ColCode)
        return;
    // An empty code cell starts no search and the cursor stays put.
    const QString keyword = lineModel()->text(strGrid->row(), ColCode).trimmed();
    if (keyword.isEmpty())
        return;
    // On success the cursor jumps to the quantity of the filled line.
    if (searchGoods(keyword)) {
        strGrid->setFocus();
        strGrid->setCurrentCell(ColQty, strGrid->row());
        strGridClick();
    }
}

bool TfrmBaseBillInput::searchGoods(const QString &keyword)
{
    DataSet *ds = dm->dsQrySelectSp;
    // Only goods in state 启用 are offered. keywordCondition matches the keyword across eight fields
    // and adds its bound values to params.
    QVariantMap params{{QStringLiteral(":sState"), QStringLiteral("启用")}};
    const QString where = QStringLiteral(" WHERE (SpState=:sState) and ") +
                          Lookup::keywordCondition({QStringLiteral("SpCode"), QStringLiteral("SpName"),
                                                    QStringLiteral("SpKg"), QStringLiteral("SpSn"),
                                                    QStringLiteral("IMCode"), QStringLiteral("IMCodeAll"),
                                                    QStringLiteral("SpPinPai"), QStringLiteral("SpColor")},
                                                   keyword, &params);
    if (!Lookup::reload(ds, where, params)) {
        ShowError(QStringLiteral("提示：") + ds->lastError(), ErrorCaption);
        ds->close();
        return false;
    }
    bool taken = false;
    {
        TfrmSelectSp dialog(this);
        dialog.bIsSnScan = true;
        dialog.ShowSpInfo(QStringLiteral("SX"));
        taken = !dialog.GetSpCode().isEmpty();
        // A non-empty code is taken to mean the operator chose goods rather than cancelling.
        if (taken)
            FillSpToGrid(dialog.GetSpCode(), QStringLiteral("SX"), QStringLiteral("1"), dialog.selectedRows(),
                         false);
    }
    ds->close();
    return taken;
}

void TfrmBaseBillInput::fillRowFromGoods(int gridRow, int dataRow)
{
    DataSet *ds = dm->dsQrySelectSp;
    auto text = [ds, dataRow](const char *field) {
        return ds->value(dataRow, QString::fromLatin1(field)).toString().trimmed();
    };
    // The amount is left for the recalculation; the quantity and the goods
    // item's delivery price are shown as they are.
    NoteLineModel::Row line = lineModel()->row(gridRow);
    line.spCode = text("SpCode");
    line.spName = text("SpName");
    line.spKg = text("SpKg");
    line.spDw = text("SpDw");
    line.qty = {Money::fromInt(1), QString()};
    line.price = {Money::fromVariant(ds->value(dataRow, QStringLiteral("SpOutPrice"))), QString()};
    line.note = text("SpNote");
    lineModel()->setRow(gridRow, line);
    goodsEntered(gridRow);
}

void TfrmBaseBillInput::FillSpToGrid(const QString &, const QString &AstrBillType, const QString &,
                                     const QList<int> &rows, bool)
{
    if (rows.isEmpty())
        return;
    for (int dataRow : rows) {
        int target = 0;
        if (lineModel()->lineCount() > 0) {
            if (rows.size() == 1)
                target = qMax(1, strGrid->row());
            else
                target = lineModel()->firstEmptyRow();
        }
        if (target == 0) {
            ShowWarning(GridFullText, WarnCaption);
            return;
        }
        // The current row is moved even for a bill type other than SX, but only SX fills the grid.
        dm->dsQrySelectSp->setCurrentRow(dataRow);
        if (AstrBillType.compare(QLatin1String("SX"), Qt::CaseInsensitive) != 0)
            continue;
        fillRowFromGoods(target, dataRow);
    }
}

void TfrmBaseBillInput::FillSpToGrid_SN(const QString &AstrSpSN, const QString &AstrBillType)
{
    Q_UNUSED(AstrBillType)
    const QString sn = AstrSpSN.trimmed();
    if (sn.isEmpty())
        return;
    DataSet *ds = dm->dsQrySelectSp;
    // The WHERE part of the base query is replaced by an exact barcode match.
    ds->setSql(SqlBeforeWhere(ds->baseSql()) + QStringLiteral(" WHERE SpSn=:sSN"));
    ds->bindValue(QStringLiteral(":sSN"), sn);
    if (!ds->open() || ds->isEmpty()) {
        ds->close();
        ShowWarning(QStringLiteral("系统找不到该货品条码，请重新扫描。"), WarnCaption);
        edtSn->selectAll();
        edtSn->setFocus();
        return;
    }
    int dataRow = 0;
    // With one match, row 0 is used. With several, the row the dialog leaves current is used, and
    // cancelling changes nothing.
    if (ds->recordCount() > 1) {
        // Several goods carry the code: the operator picks one of them.
        TfrmSelectSp dialog(this);
        dialog.bIsSnScan = true;
        dialog.ShowSpInfo(QStringLiteral("SX"));
        if (dialog.GetSpCode().isEmpty() || ds->currentRow() < 0) {
            ds->close();
            return;
        }
        dataRow = ds->currentRow();
    }
    const QString code = ds->value(dataRow, QStringLiteral("SpCode")).toString().trimmed();
    NoteLineModel *m = lineModel();
    for (int r = 1; r <= m->lineCount(); ++r) {
        // Goods already on the bill get their quantity raised instead of a new line. valueOrZero
        // makes a blank quantity 1, and 2 becomes 3.
        if (!isLineRow(r) || m->text(r, ColCode).trimmed() != code)
            continue;
        // One more, shown as it is.
        m->setNumber(r, ColQty, {m->number(r, ColQty).valueOrZero() + Money::fromInt(1), QString()});
        ds->close();
        return;
    }
    const int target = m->firstEmptyRow();
    if (target == 0) {
        ShowWarning(GridFullText, WarnCaption);
    } else {
        fillRowFromGoods(target, dataRow);
    }
    ds->close();
}

void TfrmBaseBillInput::edtSnReturn()
{
    // In view mode or with a blank box nothing is filled, but the box is still selected and
    // focused for the next scan.
    if (FOpt != otView && !edtSn->text().trimmed().isEmpty()) {
        FillSpToGrid_SN(edtSn->text(), QStringLiteral("SX"));
        strGridClick();
    }
    edtSn->selectAll();
    edtSn->setFocus();
}

void TfrmBaseBillInput::DeleteDetailInfo()
{
    const int r = strGrid->row();
    if (r < 1)
        return;
    const int c = strGrid->col();
    lineModel()->deleteLine(r);
    // The cursor stays in the same column, at least column 1, and at the same row, clamped to the
    // line count.
    strGrid->setCurrentCell(qMax(1, c), qMin(r, lineModel()->lineCount()));
}

void TfrmBaseBillInput::mmDelClick()
{
    if (!AskYesNo(QStringLiteral("是否真的要删除选中的信息行？删除后不能恢复。"), AskCaption))
        return;
    // The row is checked after the question, so a Yes with no current line deletes nothing.
    if (strGrid->row() < 1)
        return;
    DeleteDetailInfo();
    strGridClick();
}

void TfrmBaseBillInput::mmCleanClick()
{
    // This repeats the menu's own enabling from prepareShow, so the item cannot clear an edited or
    // viewed bill.
    if (FOpt != otAdd)
        return;
    if (!AskYesNo(QStringLiteral("确定要清除表格中的数据吗？"), AskCaption))
        return;
    resetGrid();
}

void TfrmBaseBillInput::btnSelectSPClick()
{
    if (FOpt == otView)
        return;
    // When no goods exist at all, the operator may add one first. After that, or on No, the
    // selection dialog still opens.
    if (!dm->CheckSp()) {
        if (!AskYesNo(QStringLiteral("系统还没有商品资料，是否现在添加一条商品资料？"), AskCaption))
            return;
        Lookup::SharedSetGuard shared(dm->dsQrySp);
        TfrmEditSp add(this);
        add.AddRecord();
    }
    {
        TfrmSelectSp dialog(this);
        dialog.ShowSpInfo(QStringLiteral("SX"));
        if (!dialog.GetSpCode().isEmpty()) {
            FillSpToGrid(dialog.GetSpCode(), QStringLiteral("SX"), QStringLiteral("1"), dialog.selectedRows(),
                         false);
            dm->dsQrySelectSp->close();
            strGrid->setFocus();
            strGrid->setCurrentCell(ColQty, qMax(1, strGrid->row()));
            strGridClick();
            return;
        }
    }
    // The shared data set is closed on cancel too, as on the success path above.
    dm->dsQrySelectSp->close();
}

void TfrmBaseBillInput::btnKGClick()
{
    // Both pickers write their FClassName into the current line, so the line must exist.
    if (FOpt == otView || strGrid->row() < 1)
        return;
    const int r = strGrid->row();
    TfrmGroup picker(this);
    picker.ShowME(3);
    lineModel()->setText(r, ColKg, picker.FClassName);
}

void TfrmBaseBillInput::btnDWClick()
{
    if (FOpt == otView || strGrid->row() < 1)
        return;
    const int r = strGrid->row();
    TfrmGroup picker(this);
    picker.ShowME(5);
    lineModel()->setText(r, ColDw, picker.FClassName);
}

void TfrmBaseBillInput::edtEmpButtonClick()
{
    if (FOpt == otView)
        return;
    TfrmSelectEmp dialog(this);
    dialog.exec();
    // The code is written whatever way the dialog was closed.
    edtEmp->setText(dialog.GetEmpCode());
}

void TfrmBaseBillInput::btnSaveClick()
{
    // Nothing is saved in view mode: saved stays false and the failure message shows.
    if (!CheckInput())
        return;
    bool saved = false;
    if (FOpt == otAdd)
        saved = SaveAddBill();
    else if (FOpt == otEdit)
        saved = SaveEditBill();
    if (!saved) {
        ShowError(QStringLiteral("保存失败"), ErrorCaption);
        return;
    }
    btnSave->setEnabled(false);
    // After a save the grid and 保存 are locked. 开单 is enabled again only for a new bill.
    strGrid->setEnabled(false);
    hideGridButtons();
    if (FOpt == otAdd)
        btnAdd->setEnabled(true);
    FifSave = true;

    const auto printAfterSave = [this] {
        if (SysVar.SavedPopPrint == 1)
            btnPrintClick();
    };
    // With 审核 disabled, the bill stays a draft. Otherwise, with SaveAndSh 1 it is confirmed at
    // once, and else the operator is asked. Printing follows only when SavedPopPrint is 1, and
    // never after a failed confirm.
    if (!btnSh->isEnabled()) {
        FisSh = false;
        ShowInfo(QStringLiteral("单据已成功存入草稿。"), InfoCaption);
        printAfterSave();
        return;
    }
    // FisSh records that 审核 was available for this bill, even if the confirm below fails.
    // btnAddClick passes it on to the next bill's 审核 button.
    FisSh = true;
    if (SysVar.SaveAndSh == 1) {
        if (ConfirmBill()) {
            ShowInfo(QStringLiteral("单据信息已保存并审核入账成功。"), InfoCaption);
            printAfterSave();
        } else {
            ShowError(QStringLiteral("单据审核失败，请关闭该窗口，刷新后重试。"), ErrorCaption);
        }
        return;
    }
    if (!AskYesNo(QStringLiteral("单据信息已成功存入草稿，审核后单据正式生效，是否审核？"), AskCaption)) {
        printAfterSave();
        return;
    }
    if (ConfirmBill()) {
        ShowInfo(QStringLiteral("单据信息已审核入账成功。"), InfoCaption);
        printAfterSave();
    } else {
        ShowError(QStringLiteral("单据审核失败，请关闭该窗口，刷新后重试。"), ErrorCaption);
    }
}

void TfrmBaseBillInput::btnShClick()
{
    // Only a bill that was saved in this window can be confirmed.
    if (!FifSave) {
        ShowWarning(QStringLiteral("单据未保存，不能执行审核过程。"), WarnCaption);
        return;
    }
    if (ConfirmBill()) {
        FisSh = true;
        if (FOpt == otAdd)
            btnAdd->setEnabled(true);
        ShowInfo(QStringLiteral("审核成功，本单据已生效！"), InfoCaption);
    } else {
        ShowError(QStringLiteral("审核失败，请关闭窗口重试。"), ErrorCaption);
    }
}

void TfrmBaseBillInput::btnAddClick()
{
    // A new bill starts in the same window: it is unsaved again, the grid and 保存 are unlocked, and
    // 审核 is restored from FisSh.
    FifSave = false;
    NewBill();
    btnAdd->setEnabled(false);
    btnSave->setEnabled(true);
    btnSh->setEnabled(FisSh);
    strGrid->setEnabled(true);
}

void TfrmBaseBillInput::btnPrintClick()
{
    PrintBill();
}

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
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "clock.h"

const QString GridFullText =
    QStringLiteral("当前表格不足填充您所选择的商品，部份选择的商品行被载断，请在下一张单中录入。");

namespace {

const QString WarnCaption = QStringLiteral("系统警告");
const QString AskCaption = QStringLiteral("系统询问");
const QString InfoCaption = QStringLiteral("友情提示");
const QString ErrorCaption = QStringLiteral("错误提示");

} // namespace

// ---------------------------------------------------------------------------
// StringGridModel

StringGridModel::StringGridModel(int cols, int rows, QObject *parent)
    : QAbstractTableModel(parent), m_cols(cols), m_rows(rows)
{
    m_cells.resize(rows);
    for (QStringList &r : m_cells)
        r = QStringList(QList<QString>(cols));
}

void StringGridModel::setRowCount(int rows)
{
    rows = qMax(1, rows);
    if (rows == m_rows)
        return;
    beginResetModel();
    m_cells.resize(rows);
    for (int r = m_rows; r < rows; ++r)
        m_cells[r] = QStringList(QList<QString>(m_cols));
    m_rows = rows;
    endResetModel();
}

QString StringGridModel::cells(int col, int row) const
{
    if (col < 0 || col >= m_cols || row < 0 || row >= m_rows)
        return QString();
    return m_cells.at(row).at(col);
}

void StringGridModel::setCells(int col, int row, const QString &text)
{
    if (col < 0 || col >= m_cols || row < 0 || row >= m_rows)
        return;
    if (m_cells.at(row).at(col) == text)
        return;
    m_cells[row][col] = text;
    if (row == 0 && col > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, col - 1, col - 1);
    else if (col == 0 && row > 0)
        Q_EMIT headerDataChanged(Qt::Vertical, row - 1, row - 1);
    else if (row > 0 && col > 0)
        Q_EMIT dataChanged(index(row - 1, col - 1), index(row - 1, col - 1));
}

void StringGridModel::removeGridRow(int row)
{
    if (row < 1 || row >= m_rows || m_rows <= 2)
        return;
    beginRemoveRows(QModelIndex(), row - 1, row - 1);
    m_cells.remove(row);
    --m_rows;
    endRemoveRows();
}

int StringGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows - 1;
}

int StringGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cols - 1;
}

QVariant StringGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int row = index.row() + 1;
    const int col = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cells(col, row);
    case Qt::BackgroundRole:
        return row % 2 ? QColor(0xF5, 0xF5, 0xF5) : QColor(Qt::white);
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

bool StringGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    setCells(index.column() + 1, index.row() + 1, value.toString());
    return true;
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!m_readOnly && isEditableColumn(index.column() + 1))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole)
        return orientation == Qt::Horizontal ? cells(section + 1, 0) : cells(0, section + 1);
    if (role == Qt::BackgroundRole && orientation == Qt::Horizontal)
        return QColor(0xDA, 0xEC, 0xF9);
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

// ---------------------------------------------------------------------------
// BillGrid

// Cell editors: the text goes into the cell as it is typed (as in a string
// grid, so a key release already sees it); numeric columns drop other keys;
// Enter stores the text and hands the key to the grid's movement.
class BillGridDelegate : public QStyledItemDelegate {
public:
    explicit BillGridDelegate(BillGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        e->setProperty("gridColumn", index.column() + 1);
        const QPersistentModelIndex at(index);
        connect(e, &QLineEdit::textEdited, e, [this, at](const QString &text) {
            if (at.isValid())
                m_grid->m_model->setCells(at.column() + 1, at.row() + 1, text);
        });
        return e;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *e = static_cast<QLineEdit *>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        if (e->text() != text)
            e->setText(text);
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QLineEdit *>(object);
        if (!editor)
            return QStyledItemDelegate::eventFilter(object, event);
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                Q_EMIT m_grid->enterPressed();
                return true;
            }
            const int col = editor->property("gridColumn").toInt();
            if (m_grid->isNumericColumn(col) && !key->text().isEmpty() && key->key() != Qt::Key_Backspace &&
                key->key() != Qt::Key_Tab && !BillGrid::acceptsNumericKey(key->text()))
                return true;
        } else if (event->type() == QEvent::KeyRelease) {
            Q_EMIT m_grid->keyReleased();
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    BillGrid *m_grid;
};

BillGrid::BillGrid(int cols, int rows, QWidget *parent) : QTableView(parent)
{
    m_model = new StringGridModel(cols, rows, this);
    setModel(m_model);
    setItemDelegate(new BillGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(25);
    verticalHeader()->setMinimumSectionSize(10);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setFixedWidth(40);
    horizontalHeader()->setFixedHeight(30);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #D7D7D7; }"
                                 "QHeaderView::section:horizontal { background-color: #DAECF9; color: black;"
                                 " padding-left: 6px; border: 1px solid #D7D7D7; }"
                                 "QHeaderView::section:vertical { background-color: #DAECF9; color: black;"
                                 " padding-left: 2px; border: 1px solid #D7D7D7; }"));
}

bool BillGrid::acceptsNumericKey(const QString &text)
{
    for (QChar c : text) {
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                        c == QLatin1Char('.') || c == QLatin1Char('\b') || c == QLatin1Char('\t') ||
                        c == QLatin1Char('\r') || c == QLatin1Char('\n');
        if (!ok)
            return false;
    }
    return true;
}

int BillGrid::col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() + 1 : 0;
}

int BillGrid::row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void BillGrid::setCurrentCell(int col, int row)
{
    if (col < 1 || row < 1 || col >= ColCount() || row >= RowCount())
        return;
    setCurrentIndex(m_model->index(row - 1, col - 1));
}

void BillGrid::editCurrent()
{
    const QModelIndex i = currentIndex();
    if (i.isValid() && (m_model->flags(i) & Qt::ItemIsEditable) && state() != QAbstractItemView::EditingState)
        edit(i);
}

int BillGrid::colWidth(int col) const
{
    if (col == 0)
        return verticalHeader()->width();
    return columnWidth(col - 1);
}

void BillGrid::setColWidth(int col, int width)
{
    if (col == 0)
        verticalHeader()->setFixedWidth(width);
    else
        setColumnWidth(col - 1, width);
}

QRect BillGrid::cellRect(int col, int row) const
{
    if (col < 1 || row < 1)
        return QRect();
    const QRect r = visualRect(m_model->index(row - 1, col - 1));
    return r.translated(viewport()->pos());
}

void BillGrid::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        Q_EMIT enterPressed();
        return;
    }
    if (isNumericColumn(col()) && !event->text().isEmpty() && event->key() != Qt::Key_Backspace &&
        event->key() != Qt::Key_Tab && !acceptsNumericKey(event->text()))
        return;
    QTableView::keyPressEvent(event);
}

void BillGrid::keyReleaseEvent(QKeyEvent *event)
{
    QTableView::keyReleaseEvent(event);
    Q_EMIT keyReleased();
}

void BillGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    Q_EMIT gridClicked();
}

void BillGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        Q_EMIT cellSelected(current.column() + 1, current.row() + 1);
}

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

    strGrid = new BillGrid(GridCols, GridRows, this);
    strGrid->setObjectName(QStringLiteral("strGrid"));
    strGrid->setToolTip(QStringLiteral("在商品编码栏可以输入编码、名称、条码") + QLatin1Char('\n') +
                        QStringLiteral("规格、拼音等关键字并按回车检索商品信息"));
    strGrid->setContextMenuPolicy(Qt::CustomContextMenu);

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
    QHBoxLayout *buttons =
        outer ? qobject_cast<QHBoxLayout *>(outer->itemAt(outer->count() - 1)->layout()) : nullptr;
    if (buttons) {
        buttons->insertWidget(0, lblSn);
        buttons->insertWidget(1, edtSn);
        const int closeAt = buttons->indexOf(btnClose);
        buttons->insertWidget(closeAt, btnPrint);
        buttons->insertWidget(closeAt + 1, btnSh);
    }
    edtSn->setFixedWidth(180);

    m_header = new QVBoxLayout;
    m_header->setSpacing(2);
    m_footer = new QVBoxLayout;
    bodyLayout()->addLayout(m_header);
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
    connect(strGrid, &BillGrid::cellSelected, this, [this](int, int) {
        placeGridButtons();
        strGrid->editCurrent();
    });
    connect(strGrid, &BillGrid::enterPressed, this, &TfrmBaseBillInput::gridEnter);
    connect(strGrid, &BillGrid::keyReleased, this, &TfrmBaseBillInput::strGridClick);
    connect(strGrid, &BillGrid::gridClicked, this, &TfrmBaseBillInput::strGridClick);
    connect(strGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const int col = index.column() + 1;
        if (FOpt != otView && (col == ColCode || col == ColName))
            btnSelectSPClick();
    });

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
    for (int c = 1; c < strGrid->ColCount(); ++c)
        ini.writeInteger(QStringLiteral("FormGrid"), strGrid->cells(c, 0), strGrid->colWidth(c));
    ini.endUpdate();
}

void TfrmBaseBillInput::GetFormInfo()
{
    IniFile ini(layoutFile());
    if (!ini.exists())
        return;
    resize(ini.readInteger(QStringLiteral("FormXY"), QStringLiteral("X"), 862),
           ini.readInteger(QStringLiteral("FormXY"), QStringLiteral("Y"), 530));
    const QStringList keys = ini.keys(QStringLiteral("FormGrid"));
    for (int c = 1; c < strGrid->ColCount(); ++c) {
        const QString title = strGrid->cells(c, 0).trimmed();
        for (const QString &k : keys) {
            if (k.trimmed().compare(title, Qt::CaseInsensitive) == 0) {
                strGrid->setColWidth(c, ini.readInteger(QStringLiteral("FormGrid"), k, 80));
                break;
            }
        }
    }
}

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
        m_shown = true;
        prepareShow();
    }
    TfrmBaseInput::showEvent(event);
}

void TfrmBaseBillInput::closeEvent(QCloseEvent *event)
{
    TfrmBaseInput::closeEvent(event);
    if (event->isAccepted()) {
        SaveFormInfo();
        m_shown = false;
    }
}

bool TfrmBaseBillInput::NewBill()
{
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
    btnSave->setEnabled(true);
}

void TfrmBaseBillInput::ViewRecord(const QString &)
{
    FOpt = otView;
    for (QToolButton *b : {btnSelectSP, btnKG, btnDW, btnQueryPrice}) {
        b->setEnabled(false);
        b->hide();
    }
    btnSave->hide();
    btnSh->hide();
    btnAdd->hide();
    strGrid->gridModel()->setReadOnly(true);
}

bool TfrmBaseBillInput::isLineRow(int row) const
{
    return row >= 1 && !strGrid->cells(ColCode, row).trimmed().isEmpty();
}

int TfrmBaseBillInput::firstEmptyRow() const
{
    for (int r = 1; r < strGrid->RowCount(); ++r)
        if (strGrid->cells(ColCode, r).trimmed().isEmpty())
            return r;
    return 0;
}

void TfrmBaseBillInput::resetGrid()
{
    strGrid->setRowCount(GridRows);
    for (int r = 1; r < strGrid->RowCount(); ++r) {
        for (int c = 1; c < strGrid->ColCount(); ++c)
            strGrid->setCells(c, r, QString());
        strGrid->setCells(ColSH, r, QString::number(r));
    }
}

QString TfrmBaseBillInput::gridText() const
{
    QStringList lines;
    for (int r = 0; r < strGrid->RowCount(); ++r) {
        if (strGrid->cells(ColCode, r).trimmed().isEmpty())
            continue;
        QString line;
        for (int c = 1; c < strGrid->ColCount(); ++c)
            line += strGrid->cells(c, r).trimmed() + QLatin1Char('\t');
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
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
    b->move(gridPos.x() + cell.right() + 1 - b->width() + 3, gridPos.y() + cell.bottom() + 1 - b->height());
    b->show();
    b->raise();
}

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
        if (r < strGrid->RowCount() - 1)
            strGrid->setCurrentCell(ColCode, r + 1);
        else
            btnSaveClick();
        break;
    default:
        break;
    }
    if (FOpt == otView || strGrid->col() != ColCode ||
        strGrid->cells(ColCode, strGrid->row()).trimmed().isEmpty())
        return;
    // The search runs once the key has been delivered: the cell editor that
    // took the Enter is gone by then.
    QTimer::singleShot(0, this, &TfrmBaseBillInput::searchAtCurrentCell);
}

void TfrmBaseBillInput::searchAtCurrentCell()
{
    if (strGrid->col() != ColCode)
        return;
    const QString keyword = strGrid->cells(ColCode, strGrid->row()).trimmed();
    if (keyword.isEmpty())
        return;
    if (searchGoods(keyword)) {
        strGrid->setFocus();
        strGrid->setCurrentCell(ColQty, strGrid->row());
        strGridClick();
    }
}

bool TfrmBaseBillInput::searchGoods(const QString &keyword)
{
    DataSet *ds = dm->dsQrySelectSp;
    QVariantMap params{{QStringLiteral(":sState"), QStringLiteral("启用")}};
    const QString where =
        QStringLiteral(" WHERE (SpState=:sState) and ") +
        Lookup::keywordCondition({QStringLiteral("SpCode"), QStringLiteral("SpName"), QStringLiteral("SpKg"),
                                  QStringLiteral("SpSn"), QStringLiteral("IMCode"),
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
        if (taken)
            FillSpToGrid(dialog.GetSpCode(), QStringLiteral("SX"), QStringLiteral("1"), dialog.selectedRows(),
                         false);
    }
    ds->close();
    return taken;
}

void TfrmBaseBillInput::fillRowFromGoods(int gridRow, int dataRow, const QString &qty)
{
    DataSet *ds = dm->dsQrySelectSp;
    auto text = [ds, dataRow](const char *field) {
        return ds->value(dataRow, QString::fromLatin1(field)).toString().trimmed();
    };
    strGrid->setCells(ColCode, gridRow, text("SpCode"));
    strGrid->setCells(ColName, gridRow, text("SpName"));
    strGrid->setCells(ColKg, gridRow, text("SpKg"));
    strGrid->setCells(ColDw, gridRow, text("SpDw"));
    strGrid->setCells(ColQty, gridRow, qty);
    strGrid->setCells(ColPrice, gridRow, PlainDecimalText(ds->value(dataRow, QStringLiteral("SpOutPrice"))));
    strGrid->setCells(ColNote, gridRow, text("SpNote"));
}

void TfrmBaseBillInput::FillSpToGrid(const QString &, const QString &AstrBillType, const QString &,
                                     const QList<int> &rows, bool)
{
    if (rows.isEmpty())
        return;
    for (int dataRow : rows) {
        int target = 0;
        if (strGrid->RowCount() > 1) {
            if (rows.size() == 1)
                target = qMax(1, strGrid->row());
            else
                target = firstEmptyRow();
        }
        if (target == 0) {
            ShowWarning(GridFullText, WarnCaption);
            return;
        }
        dm->dsQrySelectSp->setCurrentRow(dataRow);
        if (AstrBillType.compare(QLatin1String("SX"), Qt::CaseInsensitive) != 0)
            continue;
        fillRowFromGoods(target, dataRow, QStringLiteral("1"));
    }
}

void TfrmBaseBillInput::FillSpToGrid_SN(const QString &AstrSpSN, const QString &AstrBillType)
{
    Q_UNUSED(AstrBillType)
    const QString sn = AstrSpSN.trimmed();
    if (sn.isEmpty())
        return;
    DataSet *ds = dm->dsQrySelectSp;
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
    for (int r = 1; r < strGrid->RowCount(); ++r) {
        if (!isLineRow(r) || strGrid->cells(ColCode, r).trimmed() != code)
            continue;
        const Money qty = Money::parse(strGrid->cells(ColQty, r)) + Money::fromInt(1);
        strGrid->setCells(ColQty, r, PlainDecimalText(qty.toSqlText()));
        ds->close();
        return;
    }
    const int target = firstEmptyRow();
    if (target == 0) {
        ShowWarning(GridFullText, WarnCaption);
    } else {
        fillRowFromGoods(target, dataRow, QStringLiteral("1"));
    }
    ds->close();
}

void TfrmBaseBillInput::edtSnReturn()
{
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
    strGrid->gridModel()->removeGridRow(r);
    strGrid->setCurrentCell(qMax(1, c), qMin(r, strGrid->RowCount() - 1));
}

void TfrmBaseBillInput::mmDelClick()
{
    if (!AskYesNo(QStringLiteral("是否真的要删除选中的信息行？删除后不能恢复。"), AskCaption))
        return;
    if (strGrid->row() < 1)
        return;
    DeleteDetailInfo();
    strGridClick();
}

void TfrmBaseBillInput::mmCleanClick()
{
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
    dm->dsQrySelectSp->close();
}

void TfrmBaseBillInput::btnKGClick()
{
    if (FOpt == otView || strGrid->row() < 1)
        return;
    const int r = strGrid->row();
    TfrmGroup picker(this);
    picker.ShowME(3);
    strGrid->setCells(ColKg, r, picker.FClassName);
}

void TfrmBaseBillInput::btnDWClick()
{
    if (FOpt == otView || strGrid->row() < 1)
        return;
    const int r = strGrid->row();
    TfrmGroup picker(this);
    picker.ShowME(5);
    strGrid->setCells(ColDw, r, picker.FClassName);
}

void TfrmBaseBillInput::edtEmpButtonClick()
{
    if (FOpt == otView)
        return;
    TfrmSelectEmp dialog(this);
    dialog.exec();
    edtEmp->setText(dialog.GetEmpCode());
}

void TfrmBaseBillInput::btnSaveClick()
{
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
    strGrid->setEnabled(false);
    hideGridButtons();
    if (FOpt == otAdd)
        btnAdd->setEnabled(true);
    FifSave = true;

    const auto printAfterSave = [this] {
        if (SysVar.SavedPopPrint == 1)
            btnPrintClick();
    };
    if (!btnSh->isEnabled()) {
        FisSh = false;
        ShowInfo(QStringLiteral("单据已成功存入草稿。"), InfoCaption);
        printAfterSave();
        return;
    }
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

/*
 * Product picker with a class tree on the left and, on the right, a keyword box and a grid bound
 * to the shared set dm->dsQrySelectSp. Choosing a tree node reloads the list with the enabled
 * products of the classes from GetChildClassIDs, and Enter in the box reloads it with a keyword
 * test; both go through RefreshRecord. The grid allows several rows to be selected.
 * onSelectionChanged keeps m_selectionOrder, the source rows in the order they were chosen, and
 * selectedRows reads it back. That order is cleared whenever the set opens, closes or is
 * refreshed. Confirming records the current row's SpCode, and the dialog itself never closes the
 * shared set.
 */
#include "selectsp.h"

#include "dataset.h"
#include "dbgrid.h"
#include "formutil.h"
#include "editsp.h"
#include "gridlayout.h"
#include "lookuputil.h"
#include "prompter.h"
#include "rights.h"
#include "spclasstree.h"
#include "sysvar.h"
#include "tdm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

const QString TfrmSelectSp::KeyPlaceholder =
    QStringLiteral("输入编码、名称、规格、条码、拼音码等关键字按回车键搜索");

namespace {
const QString FormName = QStringLiteral("frmSelectSp");
const QString EnabledState = QStringLiteral("启用");

// Widens the shown columns whose title, with the header's margins and the
// sort mark a click puts beside it, is wider than the column: at larger grid
// fonts the default width cuts four characters.
void fitTitles(DBGrid *grid)
{
    const QHeaderView *header = grid->view()->horizontalHeader();
    const QFontMetrics fm(header->font());
    const QStyle *style = header->style();
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // The extra width is three header margins, plus the sort mark, plus 4 pixels. For example,
    // with a margin of 4 and a mark of 16 that is 12+16+4=32, so a title 60 pixels wide needs 92,
    // and an 80-pixel column is widened to 92.
    const int room = 3 * margin + style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 4;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const DBGrid::Column &col = grid->columns().at(c);
        const int need = fm.horizontalAdvance(col.title()) + room;
        // Hidden columns and columns that are already wide enough keep their width.
        if (col.visible && col.width < need)
            grid->setColumnWidth(c, need);
    }
}

bool isEnter(const QKeyEvent *key)
{
    // Counts both the main Return key and the keypad Enter key.
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}
} // namespace

TfrmSelectSp::TfrmSelectSp(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("商品选择"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);

    tvClass = new QTreeWidget(this);
    tvClass->setObjectName(QStringLiteral("tvClass"));
    tvClass->setHeaderHidden(true);
    tvClass->setEditTriggers(QAbstractItemView::NoEditTriggers);

    edtSpKey = new QLineEdit(this);
    edtSpKey->setObjectName(QStringLiteral("edtSpKey"));

    DBGridEh1 = new DBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setToolTip(QStringLiteral("双击可选中商品信息"));
    // Several rows can be selected at once; selectedRows reports them in the order they were
    // chosen.
    DBGridEh1->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The font size is set before the columns, so fitTitles measures the header at the operator's
    // size.
    DBGridEh1->setFontSize(SysVar.FontSize);
    // A column is shown unless visible=false is passed; the hidden ones stay in the grid's column
    // list.
    auto col = [](const char *field, const QString &caption, bool visible = true) {
        DBGrid::Column c(QString::fromLatin1(field), caption);
        c.visible = visible;
        return c;
    };
    DBGrid::Column price = col("SpOutPrice", QStringLiteral("送货单价"));
    // The price uses the display format from SysVar.PriceSet and is treated as a number.
    price.displayFormat = SysVar.PriceSet;
    price.kind = DBGrid::Kind::Number;
    DBGridEh1->setColumns(
        {col("SpCode", QStringLiteral("货品编码")), col("SpName", QStringLiteral("货品名称")),
         col("SpKg", QStringLiteral("规格型号")), col("SpSn", QStringLiteral("条码")),
         col("SpDw", QStringLiteral("单位")), price, col("SpState", QStringLiteral("状态")),
         col("SpPinPai", QStringLiteral("品牌"), false), col("SpColor", QStringLiteral("颜色"), false),
         col("SpClass", QStringLiteral("SpClass"), false), col("SpPrice", QStringLiteral("参考进价"), false),
         col("SpNote", QStringLiteral("SpNote"), false), col("SpCount", QStringLiteral("库存数量"), false),
         col("InputDate", QStringLiteral("InputDate"), false),
         col("LastModDate", QStringLiteral("LastModDate"), false),
         col("OperMan", QStringLiteral("OperMan"), false),
         col("SpCosPrice", QStringLiteral("SpCosPrice"), false)});
    // The grid is bound to the shared set in dm, not to a set of the dialog's own.
    DBGridEh1->bindDataSet(dm->dsQrySelectSp);
    fitTitles(DBGridEh1);

    lblHint = new QLabel(QStringLiteral("双击可选中商品信息"), this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // With auto-default off, focusing a button does not make it the default, so Enter stays
        // with the event filter's handling.
        b->setAutoDefault(false);
        return b;
    };
    btnAddSp = button("btnAddSp", QStringLiteral("新商品录入(&A)"));
    btnOK = button("btnOK", QStringLiteral("确定(&Y)"));
    btnCancel = button("btnCancel", QStringLiteral("取消(&C)"));

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(edtSpKey);
    rightLayout->addWidget(DBGridEh1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblHint);
    bottom->addStretch(1);
    bottom->addWidget(btnAddSp);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    rightLayout->addLayout(bottom);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(tvClass);
    splitter->addWidget(right);
    // The right side takes any extra width; the tree starts at 180 pixels.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 620});
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(splitter);
    resize(800, 500);

    setTabOrder(edtSpKey, DBGridEh1->view());
    setTabOrder(DBGridEh1->view(), btnAddSp);
    setTabOrder(btnAddSp, btnOK);
    setTabOrder(btnOK, btnCancel);
    Lookup::leaveGridByTab(DBGridEh1->view(), edtSpKey);

    showPlaceholder();
    edtSpKey->installEventFilter(this);
    DBGridEh1->view()->installEventFilter(this);

    connect(btnOK, &QPushButton::clicked, this, &TfrmSelectSp::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSelectSp::btnCancelClick);
    connect(btnAddSp, &QPushButton::clicked, this, &TfrmSelectSp::btnAddSpClick);
    connect(DBGridEh1, &DBGrid::rowDoubleClicked, this, &TfrmSelectSp::btnOKClick);
    connect(tvClass, &QTreeWidget::currentItemChanged, this, [this] {
        // Filling the tree selects its top node; whether that loads the list
        // is decided by prepareShow.
        if (!m_fillingTree)
            tvClassChange();
    });
    // Every change to the grid selection updates m_selectionOrder.
    connect(DBGridEh1->view()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmSelectSp::onSelectionChanged);
    // Once the set is reopened or closed, source row numbers refer to other rows, so the recorded
    // order is dropped.
    connect(dm->dsQrySelectSp, &DataSet::opened, this, [this] { m_selectionOrder.clear(); });
    connect(dm->dsQrySelectSp, &DataSet::closed, this, [this] { m_selectionOrder.clear(); });
}

TfrmSelectSp::~TfrmSelectSp()
{
    // The shared set outlives the dialog; the caller closes it.
    DBGridEh1->bindDataSet(nullptr);
}

void TfrmSelectSp::prepareShow()
{
    btnAddSp->setEnabled(HasMenuRight(QStringLiteral("mmSpInfo")));
    // The flag is raised around the fill, so the currentItemChanged signals it causes do not each
    // reload the list.
    m_fillingTree = true;
    LoadClassTree(QStringLiteral("ZlSpClass"), tvClass);
    m_fillingTree = false;
    // Unless bIsSnScan is set, the list loads once for the node current after the fill; with it
    // set, the set is left as it was.
    if (!bIsSnScan)
        tvClassChange();
    // Without a layout of the operator's the columns come back at the
    // default width, which cuts titles at larger grid fonts.
    const bool ownLayout = QFileInfo::exists(GridLayoutFile(FormName));
    // The check is made before GetDBGridCol, which applies the saved layout when there is one.
    GetDBGridCol(FormName, DBGridEh1);
    if (!ownLayout)
        fitTitles(DBGridEh1);
    DBGridEh1->view()->setFocus();
}

// The bill type is ignored. The dialog is prepared, then run modally until it closes.
void TfrmSelectSp::ShowSpInfo(const QString &AstrBillType)
{
    Q_UNUSED(AstrBillType)
    prepareShow();
    exec();
}

QString TfrmSelectSp::GetSpCode() const
{
    return FstrSpCode.trimmed();
}

void TfrmSelectSp::RefreshRecord(const QString &sWhere, const QVariantMap &params)
{
    // The wait cursor lasts for the whole reload. Events other than user input are processed
    // first, so the cursor and the window are updated before the query runs.
    WaitCursor wait;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The order is cleared before the reload, because the old source rows will no longer match.
    m_selectionOrder.clear();
    if (!Lookup::reload(dm->dsQrySelectSp, sWhere, params))
        ShowError(dm->dsQrySelectSp->lastError(), QStringLiteral("错误提示"));
}

void TfrmSelectSp::tvClassChange()
{
    QTreeWidgetItem *node = tvClass->currentItem();
    // A missing current node, or a node with empty text, leaves the list as it is.
    if (!node || node->text(0).isEmpty())
        return;
    const QVariantMap params{{QStringLiteral(":sState"), EnabledState}};
    // The top node stands for all classes, so it lists every enabled product.
    if (node == tvClass->topLevelItem(0)) {
        RefreshRecord(QStringLiteral(" WHERE SpState=:sState "), params);
        return;
    }
    // The ids are the tree's own integers, never typed text.
    QStringList ids;
    for (int id : GetChildClassIDs(node))
        ids << QString::number(id);
    if (ids.isEmpty())
        return;
    // For example, ids 3, 7 and 9 give " WHERE SpState=:sState AND SpClass IN (3,7,9)". When there
    // are no ids, the list is left unchanged.
    RefreshRecord(QStringLiteral(" WHERE SpState=:sState AND SpClass IN (") + ids.join(QLatin1Char(',')) +
                      QLatin1Char(')'),
                  params);
}

void TfrmSelectSp::searchKeyword()
{
    const QString keyword = Lookup::keywordOf(edtSpKey, KeyPlaceholder);
    if (keyword.isEmpty())
        return;
    QVariantMap params{{QStringLiteral(":sState"), EnabledState}};
    const QString test = Lookup::keywordCondition({QStringLiteral("SpCode"), QStringLiteral("SpName"),
                                                   QStringLiteral("SpKg"), QStringLiteral("SpSn"),
                                                   QStringLiteral("IMCode"), QStringLiteral("IMCodeAll"),
                                                   QStringLiteral("SpPinPai"), QStringLiteral("SpColor")},
                                                  keyword, &params);
    // As in the customer picker, the state test is ANDed with a keyword test over eight columns,
    // including the quick codes, brand and colour.
    RefreshRecord(QStringLiteral(" Where (SpState=:sState) AND ") + test, params);
}

// Returns the source rows of the selected grid rows, each row only once and skipping negative
// source rows. The rows recorded in m_selectionOrder come first, in that order, followed by any
// others in the order shown.
QList<int> TfrmSelectSp::selectedRows() const
{
    QSet<int> selected;
    QList<int> inViewOrder;
    const QModelIndexList rows = DBGridEh1->view()->selectionModel()->selectedRows();
    for (const QModelIndex &index : rows) {
        const int src = DBGridEh1->sourceRow(index.row());
        // A row can appear more than once among the selected indexes, so the set keeps only its
        // first occurrence.
        if (src >= 0 && !selected.contains(src)) {
            selected.insert(src);
            inViewOrder << index.row();
        }
    }
    QList<int> out;
    for (int src : m_selectionOrder)
        if (selected.remove(src))
            out << src;
    // Rows selected without the selection signal (none expected) follow in
    // the order shown.
    std::sort(inViewOrder.begin(), inViewOrder.end());
    for (int row : std::as_const(inViewOrder)) {
        const int src = DBGridEh1->sourceRow(row);
        if (selected.remove(src))
            out << src;
    }
    return out;
}

// Rebuilds m_selectionOrder from the current selection. Rows still selected keep their old place,
// and new ones are added at the end in the order shown. For example, [4,1] with the selection now
// {1,6,8} and 8 shown above 6 becomes [1,8,6].
void TfrmSelectSp::onSelectionChanged()
{
    QSet<int> now;
    QList<int> shown;
    for (const QModelIndex &index : DBGridEh1->view()->selectionModel()->selectedRows()) {
        shown << index.row();
        now.insert(DBGridEh1->sourceRow(index.row()));
    }
    QList<int> kept;
    for (int src : std::as_const(m_selectionOrder))
        if (now.contains(src))
            kept << src;
    // Newly selected rows (a range takes the order shown) go to the end.
    std::sort(shown.begin(), shown.end());
    for (int row : std::as_const(shown)) {
        const int src = DBGridEh1->sourceRow(row);
        if (!kept.contains(src))
            kept << src;
    }
    m_selectionOrder = kept;
}

void TfrmSelectSp::btnOKClick()
{
    DataSet *ds = dm->dsQrySelectSp;
    if (!ds->isOpen() || ds->isEmpty() || ds->currentRow() < 0) {
        ShowWarning(QStringLiteral("没有商品信息。"), QStringLiteral("系统警告"));
        return;
    }
    // Only the current row's SpCode is returned; the other selected rows are not used here.
    FstrSpCode = ds->text(QStringLiteral("SpCode"));
    close();
}

void TfrmSelectSp::btnCancelClick()
{
    FstrSpCode.clear();
    close();
}

void TfrmSelectSp::btnAddSpClick()
{
    {
        // The inner block ends after the refresh, so the guard on dm->dsQrySp covers both the edit
        // dialog and the reload.
        Lookup::SharedSetGuard shared(dm->dsQrySp);
        TfrmEditSp dialog(this);
        dialog.AddRecord();
        // Whatever the tree or the keyword showed, the new item is listed
        // when it is enabled.
        RefreshRecord(QStringLiteral(" Where SpState=:sState "), {{QStringLiteral(":sState"), EnabledState}});
    }
}

void TfrmSelectSp::showPlaceholder()
{
    Lookup::showPlaceholder(edtSpKey, KeyPlaceholder);
}

bool TfrmSelectSp::keepsEnter(QWidget *target) const
{
    // Enter is kept only in the keyword box and the grid; for every other widget the base class
    // decides.
    return target == edtSpKey || target == DBGridEh1->view();
}

bool TfrmSelectSp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtSpKey) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Entering the box, not the window coming back to the front.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
                Lookup::enterSearchBox(edtSpKey);
            break;
        case QEvent::FocusOut:
            if (edtSpKey->text().trimmed().isEmpty())
                showPlaceholder();
            break;
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (isEnter(key)) {
                searchKeyword();
                // The key is consumed, so it neither moves the focus nor presses a button.
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                DBGridEh1->view()->setFocus();
                // Down moves to the grid and resets the box to its placeholder.
                showPlaceholder();
                return true;
            }
            break;
        }
        default:
            break;
        }
    } else if (watched == DBGridEh1->view() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isEnter(key)) {
            const QModelIndex current = DBGridEh1->view()->currentIndex();
            // Enter adds the current row to the selection before confirming, so onSelectionChanged
            // records it as well.
            if (current.isValid())
                DBGridEh1->view()->selectionModel()->select(current, QItemSelectionModel::Select |
                                                                         QItemSelectionModel::Rows);
            btnOKClick();
            return true;
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

void TfrmSelectSp::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape goes through the cancel path, so the result is cleared before the dialog closes.
        btnCancelClick();
        return;
    }
    TfrmBase::keyPressEvent(event);
}

void TfrmSelectSp::closeEvent(QCloseEvent *event)
{
    TfrmBase::closeEvent(event);
    // Only the layout is saved: the shared set is not closed here.
    if (event->isAccepted())
        SaveDBGridCol(FormName, DBGridEh1);
}

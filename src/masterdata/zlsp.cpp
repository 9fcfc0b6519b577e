/*
 * Builds the goods list page: MasterListPage supplies the grid, search and record actions, and
 * this page adds a category tree in a splitter to the grid's left. Selecting a tree node filters
 * the list by SpClass to that category's ids, or shows all goods for a node with no category
 * record. The tree's context menu edits categories through the shared class-tree helpers.
 * ClassTreeNotifier reports of ZlSpClass changes made elsewhere reload the tree, and the list is
 * refreshed only when the shown set of categories changed. m_ownClassChange marks the menu's own
 * edits so that path skips them.
 */
#include "zlsp.h"
#include "exceltosp.h"

#include "dbgrid.h"
#include "editsp.h"
#include "prompter.h"
#include "spclasstree.h"
#include "sysvar.h"
#include "tdm.h"

#include <QMenu>
#include <QSplitter>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// This category table name is passed to every tree helper and compared with the table that
// ClassTreeNotifier reports.
const QString ClassTable = QStringLiteral("ZlSpClass");

MasterListPage::Texts goodsTexts()
{
    MasterListPage::Texts t;
    t.noRowToEdit = QStringLiteral("当前没有货品记录。");
    t.emptyCodeOnEdit = QStringLiteral("货品编码为空，不能修改。");
    t.noRowToView = QStringLiteral("当前没有货品记录。");
    t.noRowToDelete = QStringLiteral("当前没有货品记录。");
    t.usedByNotes = QStringLiteral("该商品已经开始使用，不能删除，如不使用请修改为停用状态。");
    t.askDelete = QStringLiteral("是否真的要删除当前选中的货品资料。");
    t.noRowForQuickCodes = QStringLiteral("当前没有商品记录。");
    return t;
}
} // namespace

TfrmZlSp::TfrmZlSp(QWidget *parent)
    : MasterListPage(MasterKind::Goods, dm->dsQrySp, QStringLiteral("mmSpInfo"), goodsTexts(), parent)
{
    setObjectName(QStringLiteral("frmZlSp"));
    setWindowTitle(QStringLiteral("货品资料管理"));
    auto col = [](const char *field, const QString &caption, bool visible = true) {
        DBGrid::Column c;
        c.fieldName = QString::fromLatin1(field);
        c.caption = caption;
        c.visible = visible;
        return c;
    };
    const QString preset = QStringLiteral("预设字段");
    dbGrid->setColumns({col("SpCode", QStringLiteral("货品编码")),
                        col("SpName", QStringLiteral("货品名称")),
                        col("SpPinPai", QStringLiteral("商品品牌"), false),
                        col("SpColor", QStringLiteral("商品颜色"), false),
                        col("SpKg", QStringLiteral("规格型号")),
                        col("SpSn", QStringLiteral("条形码")),
                        col("SpClass", QStringLiteral("所属类别"), false),
                        col("SpDw", QStringLiteral("计量单位")),
                        col("SpPrice", preset, false),
                        col("SpOutPrice", QStringLiteral("送货单价")),
                        col("SpNote", QStringLiteral("备注")),
                        col("SpCount", preset, false),
                        col("InputDate", QStringLiteral("录入时间")),
                        col("LastModDate", QStringLiteral("最后修改时间")),
                        col("OperMan", QStringLiteral("操作员")),
                        col("SpState", QStringLiteral("状态")),
                        col("SpCosPrice", QString(), false),
                        col("SpLow", preset, false),
                        col("SpHi", preset, false),
                        col("IMCode", QStringLiteral("拼音简码"))});

    tvClass = new QTreeWidget(this);
    tvClass->setObjectName(QStringLiteral("tvClass"));
    tvClass->setHeaderHidden(true);
    tvClass->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Panel1 is taken out of the page layout before it is added to the splitter. The splitter then
    // goes back in with stretch 1, so it fills the space Panel1 had.
    pageLayout()->removeWidget(Panel1);
    Splitter1->addWidget(tvClass);
    Splitter1->addWidget(Panel1);
    Splitter1->setStretchFactor(1, 1);
    // Starting widths are 213 px for the tree and the rest for Panel1, which alone grows with the
    // window because of its stretch factor of 1.
    Splitter1->setSizes({213, 800});
    pageLayout()->addWidget(Splitter1, 1);

    pMenu = new QMenu(this);
    pMenu->setObjectName(QStringLiteral("pMenu"));
    // Adds one menu action. Its handler sets m_ownClassChange around run(), so classesChanged
    // ignores any notifier signal raised during the edit, and then reloads the tree itself.
    auto item = [this](const char *name, const QString &caption, auto run) {
        QAction *a = pMenu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, run] {
            // The tree's own menu reloads to the top node (all goods) itself.
            m_ownClassChange = true;
            run();
            m_ownClassChange = false;
            LoadClassTree(ClassTable, tvClass);
        });
    };
    // The refresh item has no work of its own; the reload that follows run() is the refresh.
    item("N20", QStringLiteral("刷新商品类别"), [] {});
    item("N16", QStringLiteral("新增同级类别"), [this] { AddSiblingClass(ClassTable, tvClass); });
    item("N18", QStringLiteral("新增下级类别"), [this] { AddSubClass(ClassTable, tvClass); });
    item("N19", QStringLiteral("修改商品类别"), [this] { RenameClass(ClassTable, tvClass); });
    item("N17", QStringLiteral("删除商品类别"), [this] {
        if (AskYesNo(QStringLiteral("确定要删除选中的分类吗？"), QStringLiteral("系统询问")))
            DeleteClass(ClassTable, QStringLiteral("ZlSpInfo"), tvClass);
    });
    tvClass->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvClass, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pMenu->popup(tvClass->viewport()->mapToGlobal(pos)); });
    connect(tvClass, &QTreeWidget::currentItemChanged, this, [this] { tvClassChange(); });
    connect(ClassTreeNotifier::instance(), &ClassTreeNotifier::changed, this, [this](const QString &table) {
        if (table == ClassTable)
            classesChanged();
    });
}

void TfrmZlSp::classesChanged()
{
    // Before the first show the tree is loaded by FirstLoad.
    if (m_ownClassChange || !tvClass->topLevelItemCount())
        return;
    // The categories the list shows; none stands for all goods.
    auto shownClasses = [this] {
        TNoteRecord record;
        return ClassRecord(tvClass->currentItem(), &record) ? GetChildClassIDs(tvClass->currentItem())
                                                            : QList<int>();
    };
    // Example: if the selected category's subtree holds ids 3 and 7 and id 12 is added under it,
    // the set differs after the reload, so the list is refetched.
    const QList<int> before = shownClasses();
    ReloadClassTree(ClassTable, tvClass);
    // The list follows only when that set changed (the selected category
    // deleted, or one added or removed below it).
    if (shownClasses() != before)
        tvClassChange();
}

void TfrmZlSp::FirstLoad()
{
    // Selecting the top node loads the whole list.
    LoadClassTree(ClassTable, tvClass);
}

void TfrmZlSp::tvClassChange()
{
    QTreeWidgetItem *node = tvClass->currentItem();
    if (!node)
        return;
    // The top node shows every goods item, those of no known category too.
    TNoteRecord record;
    // Any node without a class record falls back to a default-constructed SqlFilter.
    if (!ClassRecord(node, &record)) {
        RefreshRecord(SqlFilter());
        return;
    }
    const QList<int> ids = GetChildClassIDs(node);
    // The ids are the tree's own integers, not typed text.
    QStringList list;
    list.reserve(ids.size());
    for (int id : ids)
        list << QString::number(id);
    SqlFilter filter;
    // Example: ids 3, 7 and 12 give " WHERE SpClass IN(3,7,12)".
    filter.where = QStringLiteral(" WHERE SpClass IN(") + list.join(QLatin1Char(',')) + QLatin1Char(')');
    RefreshRecord(filter);
}

void TfrmZlSp::RefreshRecord(const SqlFilter &filter)
{
    MasterListPage::RefreshRecord(filter);
    // This runs after the base reload on every refresh, including those from the category tree, so
    // SpOutPrice always follows the SysVar.PriceSet format.
    dbGrid->setDisplayFormat(QStringLiteral("SpOutPrice"), SysVar.PriceSet);
}

void TfrmZlSp::FillComboBoxField()
{
    addSearchField(QStringLiteral("SpCode"), QStringLiteral("货品编码"));
    addSearchField(QStringLiteral("SpName"), QStringLiteral("货品名称"));
    addSearchField(QStringLiteral("SpKg"), QStringLiteral("规格型号"));
    addSearchField(QStringLiteral("SpDW"), QStringLiteral("单位"));
    addSearchField(QStringLiteral("SpState"), QStringLiteral("状态"));
    addSearchField(QStringLiteral("IMCode"), QStringLiteral("拼音简码"));
}

std::unique_ptr<MasterEditDialog> TfrmZlSp::createDialog()
{
    // The caller owns the returned dialog, and this page is its Qt parent.
    return std::make_unique<TfrmEditSp>(this);
}

void TfrmZlSp::ImportRecords()
{
    // exec() blocks until the import closes; the list is not reloaded here afterwards.
    TfrmExcelToSp dialog(this);
    dialog.exec();
}

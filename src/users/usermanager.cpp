/*
 * Runs the operator page: a toolbar, a check tree of rights, and a grid bound to the shared user
 * list dm->dsQryUser. The tree follows the list's current row through followCurrentOperator, which
 * reloads rights only when the selected code differs from m_rightsCode; after a reopen of the list
 * the follow is queued to the event loop. Every button except Set and Exit first checks its right
 * through mayUse, then the admin and self rules, and then works on the tree or through UserStore.
 * Saving writes the tree only while it still belongs to the selected operator. An accepted close
 * saves the column layout and emits closed().
 */
#include "usermanager.h"

#include "dbgrid.h"
#include "edituser.h"
#include "formutil.h"
#include "gridlayout.h"
#include "progress.h"
#include "prompter.h"
#include "rights.h"
#include "setcol.h"
#include "sysvar.h"
#include "tdm.h"
#include "transaction.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

const QString Warning = QStringLiteral("系统警告");
const QString ParentRight = QStringLiteral("mmOperMan");
// Role under which each tree item carries its TNoteRecord; SaveRights reads the MainKey back from
// it.
constexpr int RecordRole = Qt::UserRole + 1;

// Adds a fixed 55x44 text-under-icon button to the bar; its object name is also the right name
// that mayUse checks under ParentRight.
QToolButton *toolButton(const char *name, const QString &caption, QToolBar *bar)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFixedSize(55, 44);
    bar->addWidget(b);
    return b;
}

} // namespace

TfrmUserManager::TfrmUserManager(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmUserManager"));
    setWindowTitle(QStringLiteral("操作员权限管理"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowState(windowState() | Qt::WindowMaximized);

    tbTop = new QToolBar(this);
    tbTop->setObjectName(QStringLiteral("tbTop"));
    btnAdd = toolButton("btnAdd", QStringLiteral("新建"), tbTop);
    btnMod = toolButton("btnMod", QStringLiteral("修改"), tbTop);
    btnDel = toolButton("btnDel", QStringLiteral("删除"), tbTop);
    btnSave = toolButton("btnSave", QStringLiteral("保存权限"), tbTop);
    btnSelectAll = toolButton("btnSelectAll", QStringLiteral("全选"), tbTop);
    btnClean = toolButton("btnClean", QStringLiteral("全清"), tbTop);
    btnClose = toolButton("btnClose", QStringLiteral("退出"), tbTop);
    btnSet = toolButton("btnSet", QStringLiteral("设置"), tbTop);

    TVQX = new QTreeWidget(this);
    TVQX->setObjectName(QStringLiteral("TVQX"));
    TVQX->setHeaderHidden(true);
    TVQX->setColumnCount(1);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    QAction *setColumns = PopupMenu->addAction(QStringLiteral("表格列设置"));
    setColumns->setObjectName(QStringLiteral("N1"));

    // PopupMenu must exist first, since createUserGrid hands it to the grid.
    DBGrid = createUserGrid();

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(TVQX);
    splitter->addWidget(DBGrid);
    splitter->setStretchFactor(1, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(tbTop);
    outer->addWidget(splitter, 1);

    connect(btnAdd, &QToolButton::clicked, this, &TfrmUserManager::btnAddClick);
    connect(btnMod, &QToolButton::clicked, this, &TfrmUserManager::btnModClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmUserManager::btnDelClick);
    connect(btnSave, &QToolButton::clicked, this, &TfrmUserManager::btnSaveClick);
    connect(btnSelectAll, &QToolButton::clicked, this, &TfrmUserManager::btnSelectAllClick);
    connect(btnClean, &QToolButton::clicked, this, &TfrmUserManager::btnCleanClick);
    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);
    connect(btnSet, &QToolButton::clicked, this, &TfrmUserManager::btnSetClick);
    connect(setColumns, &QAction::triggered, this, &TfrmUserManager::btnSetClick);
    // Whoever moves the shared list (a click or a key in the grid, a dialog
    // that saved an operator), the tree follows. After a reopen the list
    // passes the first row on its way back to the operator shown: the tree
    // waits for the end of it, so unsaved checks are not thrown away.
    connect(dm->dsQryUser, &DataSet::opened, this, [this] { m_listReopened = true; });
    connect(dm->dsQryUser, &DataSet::currentRowChanged, this, &TfrmUserManager::listRowChanged);
}

::DBGrid *TfrmUserManager::createUserGrid()
{
    auto *grid = new ::DBGrid(this);
    grid->setObjectName(QStringLiteral("DBGrid"));
    grid->setAlternateRowColor(::DBGrid::MasterDataRowColor);
    grid->setFooterVisible(false);
    ::DBGrid::Column state(QStringLiteral("UseState"), QStringLiteral("使用状态"));
    state.kind = ::DBGrid::Kind::Number;
    // The password, question and answer are no columns at all: neither the
    // column chooser nor a layout file can bring them into view.
    grid->setColumns({{QStringLiteral("UserCode"), QStringLiteral("操作员编码")},
                      {QStringLiteral("UserName"), QStringLiteral("操作员名称")},
                      state,
                      {QStringLiteral("UserNote"), QStringLiteral("操作员描述")}});
    grid->setPopupMenu(PopupMenu);
    // The grid and the shared list keep the same row, also in a sorted grid.
    grid->bindDataSet(dm->dsQryUser);
    return grid;
}

void TfrmUserManager::showEvent(QShowEvent *event)
{
    TfrmBase::showEvent(event);
    // showEvent runs on every show; m_shown keeps FormShow to the first, so a later show neither
    // reopens the list nor drops unsaved checks.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmUserManager::closeEvent(QCloseEvent *event)
{
    TfrmBase::closeEvent(event);
    // A close refused by the base class leaves the layout unsaved and sends no closed().
    if (!event->isAccepted())
        return;
    // A layout that cannot be written is reported there; the page closes all the same.
    SaveDBGridCol(objectName(), DBGrid);
    Q_EMIT closed();
}

void TfrmUserManager::FormShow()
{
    // The right check comes first, then the list is opened, which also loads the current
    // operator's rights, and only then is the saved column layout applied.
    ModuleIfTrue(ParentRight, this);
    RefreshUserList();
    GetDBGridCol(objectName(), DBGrid);
}

void TfrmUserManager::RefreshUserList()
{
    DataSet *users = dm->dsQryUser;
    // Closing first forces a fresh query even when the list is already open. After a failed open
    // the follow still runs, and it empties the tree if the list has no row.
    users->close();
    if (!users->open())
        ShowError(users->lastError(), QStringLiteral("错误提示"));
    // The direct follow also clears the m_listReopened flag that the open just set.
    followCurrentOperator();
}

void TfrmUserManager::listRowChanged()
{
    if (!m_listReopened) {
        followCurrentOperator();
        return;
    }
    // After a reopen the list may pass several rows before it settles. At most one queued follow
    // exists, and it reads the row the list stands on when the event loop runs it. E.g. the list
    // lands on row 1, then returns to row 7: two signals give one follow, and only row 7's rights
    // are loaded.
    if (m_followQueued)
        return;
    m_followQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_followQueued = false;
            followCurrentOperator();
        },
        Qt::QueuedConnection);
}

void TfrmUserManager::followCurrentOperator()
{
    m_listReopened = false;
    // The tree keeps unsaved checks while it already shows this operator.
    const QString code = selectedCode();
    // With no row the tree is emptied and m_rightsCode cleared, so SaveRights refuses until an
    // operator is shown again.
    if (code.isEmpty()) {
        TVQX->clear();
        m_rightsCode.clear();
    } else if (code != m_rightsCode) {
        LoadRights(code);
    }
}

QString TfrmUserManager::selectedCode() const
{
    return dm->dsQryUser->isEmpty() ? QString() : dm->dsQryUser->text(QStringLiteral("UserCode"));
}

QString TfrmUserManager::selectedName() const
{
    return dm->dsQryUser->isEmpty() ? QString() : dm->dsQryUser->text(QStringLiteral("UserName"));
}

bool TfrmUserManager::adminLoggedIn() const
{
    // Case-sensitive match on the trimmed login code, while selectedIsSelf and selectedIsAdmin
    // compare without regard to case.
    return SysVar.UserCode.trimmed() == QLatin1String("admin");
}

bool TfrmUserManager::selectedIsSelf() const
{
    return selectedCode().compare(SysVar.UserCode.trimmed(), Qt::CaseInsensitive) == 0;
}

bool TfrmUserManager::selectedIsAdmin() const
{
    return selectedCode().toUpper() == QLatin1String("ADMIN");
}

bool TfrmUserManager::mayUse(const QToolButton *button)
{
    // The button's object name is the right looked up under the page's own right ParentRight; a
    // missing right is reported here and the action stops.
    if (HasRight(ParentRight, button->objectName()))
        return true;
    ShowWarning(QStringLiteral("您没有此项操作的权限，请联系系统管理员。"), Warning);
    return false;
}

void TfrmUserManager::LoadRights(const QString &AUserCode)
{
    if (AUserCode.trimmed().isEmpty())
        return;
    WaitCursor wait;
    ProgressNote note;
    bool ok = false;
    QString error;
    const QList<UserStore::Right> rows = UserStore::rights(AUserCode, &ok, &error);
    if (!ok) {
        // An emptied tree, so that nobody saves another operator's rights
        // onto this one.
        TVQX->clear();
        m_rightsCode.clear();
        ShowError(error, QStringLiteral("错误提示"));
        return;
    }
    FillRightTree(rows, TVQX);
    // m_rightsCode is set only after a successful fill; SaveRights compares against it.
    m_rightsCode = AUserCode.trimmed();
}

void TfrmUserManager::FillRightTree(const QList<UserStore::Right> &rows, QTreeWidget *ATree)
{
    ATree->setUpdatesEnabled(false);
    ATree->clear();
    QHash<int, QTreeWidgetItem *> nodes;
    // Each node carries its record and starts checked when canPop is 1. It is checkable but not
    // auto-tristate, so a parent's check is its own right and is not derived from its children. A
    // duplicate mainKey replaces the earlier index entry, so later children attach to the later
    // node.
    auto addNode = [&](const UserStore::Right &r, QTreeWidgetItem *parent) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ATree);
        item->setText(0, r.chName);
        item->setData(0, RecordRole,
                      QVariant::fromValue(TNoteRecord{r.mainKey, r.upKey, r.chName, r.ifForm, r.canPop}));
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
        item->setCheckState(0, r.canPop == 1 ? Qt::Checked : Qt::Unchecked);
        nodes.insert(r.mainKey, item);
    };
    // Parents normally come first; a row whose parent appears later waits
    // for it, and a row whose parent never appears stands at the top so
    // that its right can still be edited.
    QList<UserStore::Right> waiting;
    // First pass: upKey 0 marks a top-level row, and a row whose parent is already placed is added
    // under it.
    for (const UserStore::Right &r : rows) {
        if (r.upKey == 0)
            addNode(r, nullptr);
        else if (QTreeWidgetItem *parent = nodes.value(r.upKey))
            addNode(r, parent);
        else
            waiting << r;
    }
    bool placed = true;
    // Passes repeat until one places nothing or no row waits. E.g. a child with UpKey 2 sorts
    // before its parent 2, whose own UpKey is 7, so it waits and is placed in the next pass. Rows
    // still left, such as orphans or two rows naming each other as parent, go to the top level
    // below.
    while (!waiting.isEmpty() && placed) {
        placed = false;
        for (qsizetype i = 0; i < waiting.size();) {
            if (QTreeWidgetItem *parent = nodes.value(waiting.at(i).upKey)) {
                addNode(waiting.takeAt(i), parent);
                placed = true;
            } else {
                ++i;
            }
        }
    }
    for (const UserStore::Right &r : std::as_const(waiting))
        addNode(r, nullptr);
    ATree->expandAll();
    ATree->setUpdatesEnabled(true);
}

void TfrmUserManager::setAllChecks(bool granted)
{
    // Every node, parents included, gets the same state; only the tree changes until Save.
    for (QTreeWidgetItemIterator it(TVQX); *it; ++it)
        (*it)->setCheckState(0, granted ? Qt::Checked : Qt::Unchecked);
}

void TfrmUserManager::CheckAllRights()
{
    setAllChecks(true);
}

void TfrmUserManager::ClearAllRights()
{
    setAllChecks(false);
}

bool TfrmUserManager::SaveRights(const QString &AUserCode)
{
    // Returns false when the tree holds another operator's rights or none, for example after a
    // failed load, so checks are never written onto the wrong operator.
    if (AUserCode.trimmed() != m_rightsCode)
        return false;
    WaitCursor wait;
    QList<QPair<int, int>> rights;
    for (QTreeWidgetItemIterator it(TVQX); *it; ++it) {
        const auto record = (*it)->data(0, RecordRole).value<TNoteRecord>();
        rights.append({record.MainKey, (*it)->checkState(0) == Qt::Checked ? 1 : 0});
    }
    return UserStore::saveRights(AUserCode, rights);
}

bool TfrmUserManager::DeleteUser(const QString &AUserCode)
{
    // Deletion opens its own transaction, so it is refused while one is already running on the
    // main connection.
    if (TransactionRunning(dm->ADOCon().connectionName())) {
        ShowWarning(QStringLiteral("系统正忙。。。请稍后再试。"), Warning);
        return false;
    }
    if (!UserStore::deleteUser(AUserCode))
        return false;
    // Reopening drops the deleted row; the direct follow then loads whoever the list stands on, or
    // empties the tree.
    dm->dsQryUser->reopen();
    followCurrentOperator();
    return true;
}

void TfrmUserManager::btnAddClick()
{
    if (!mayUse(btnAdd))
        return;
    TfrmEditUser dialog(this);
    dialog.AddUser();
    followCurrentOperator();
}

void TfrmUserManager::btnModClick()
{
    if (!mayUse(btnMod))
        return;
    if (dm->dsQryUser->isEmpty()) {
        ShowWarning(QStringLiteral("请选中列表中的用户。"), Warning);
        return;
    }
    if (!adminLoggedIn() && !selectedIsSelf()) {
        ShowWarning(QStringLiteral("您不是系统管理员，不能修改其它操作员信息。"), Warning);
        return;
    }
    TfrmEditUser dialog(this);
    dialog.EditUser(selectedCode());
    followCurrentOperator();
}

void TfrmUserManager::btnDelClick()
{
    if (!mayUse(btnDel))
        return;
    if (dm->dsQryUser->isEmpty()) {
        ShowWarning(QStringLiteral("请选择一个操作员。"), Warning);
        return;
    }
    // Only the admin login may delete, and the built-in admin account, matched without case, is
    // never deleted.
    if (!adminLoggedIn()) {
        ShowWarning(QStringLiteral("不是系统管理员，不能删除操作员，请用系统管理员登陆再操作。"), Warning);
        return;
    }
    if (selectedIsAdmin()) {
        ShowWarning(QStringLiteral("系统内置的管理员帐号不能删除。"), Warning);
        return;
    }
    if (!AskYesNo(QStringLiteral("确定要从系统中删除操作员：") + selectedName() + QStringLiteral(" 吗？"),
                  QStringLiteral("系统询问")))
        return;
    if (DeleteUser(selectedCode()))
        ShowTip(QStringLiteral("已成功删除该操作员。"), QStringLiteral("友情提示"));
    else
        ShowError(QStringLiteral("删除失败，请重试。"), QStringLiteral("错误提示"));
}

void TfrmUserManager::btnSaveClick()
{
    if (!mayUse(btnSave))
        return;
    // The admin account's rights are refused before the self rule is checked, so even admin
    // selecting itself cannot save them.
    if (selectedIsAdmin()) {
        ShowWarning(QStringLiteral("当前选中的为系统管理员，不能更改权限。"), Warning);
        return;
    }
    if (!adminLoggedIn() && !selectedIsSelf()) {
        ShowWarning(QStringLiteral("您不是系统管理员，不能保存其它操作员信息，请联系管理员来操作。"),
                    Warning);
        return;
    }
    if (!AskYesNo(QStringLiteral("确定要更改用户：") + selectedName() + QStringLiteral(" 的权限吗？"),
                  QStringLiteral("系统询问")))
        return;
    if (SaveRights(selectedCode()))
        ShowTip(QStringLiteral("操作员权限已分配成功，该操作员在下次登陆系统后设置方可生效。"),
                QStringLiteral("友情提示"));
    else
        ShowError(QStringLiteral("保存操作员权限失败，请重试。"), QStringLiteral("错误提示"));
}

void TfrmUserManager::btnSelectAllClick()
{
    if (!mayUse(btnSelectAll))
        return;
    if (!adminLoggedIn() && !selectedIsSelf()) {
        ShowWarning(QStringLiteral("您不是系统管理员，不能更改其它操作员信息，请联系管理员来操作。"),
                    Warning);
        return;
    }
    if (selectedIsAdmin()) {
        ShowWarning(QStringLiteral("当前选中的为系统操作员，已捅有全权，不需再执行此操作。"), Warning);
        return;
    }
    CheckAllRights();
}

void TfrmUserManager::btnCleanClick()
{
    if (!mayUse(btnClean))
        return;
    if (!adminLoggedIn() && !selectedIsSelf()) {
        ShowWarning(QStringLiteral("您不是系统管理员，不能更改其它操作员信息，请联系管理员来操作。"),
                    Warning);
        return;
    }
    if (selectedIsAdmin()) {
        ShowWarning(QStringLiteral("系经内置的管理员帐号，不能修改权限。"), Warning);
        return;
    }
    ClearAllRights();
}

void TfrmUserManager::btnSetClick()
{
    TfrmSetCol chooser(this);
    chooser.ShowMe(DBGrid);
}

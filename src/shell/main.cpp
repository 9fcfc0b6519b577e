/*
 * Builds the main window: a tabbed MDI area of pages, a menu bar from a fixed definition, and a
 * status bar of fixed-width labels. Each menu action calls runMenuItem with its object name.
 * runMenuItem looks first in menuActions and then in MenuTable, and either opens a page through
 * ShowMPIForm or runs the entry. ShowMPIForm keeps one page per class name in m_slots and the
 * creation order in m_order; when a page is destroyed it leaves both, and the tab before it is
 * activated. Closing and restarting run the automatic backup once, guarded by m_closeAsked.
 */
#include "main.h"

#include "accountsetfile.h"
#include "base.h"
#include "clock.h"
#include "inifile.h"
#include "menutable.h"
#include "progress.h"
#include "prompter.h"
#include "rights.h"
#include "sysvar.h"
#include "tdm.h"
#include "tip.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

// Set by the constructor and cleared by the destructor only while it still points at that window.
TfrmMain *frmMain = nullptr;
std::function<void()> TfrmMain::restartHook;

namespace {

// The tab of a page: it closes only when its page agrees.
class PageHost : public QMdiSubWindow {
public:
    using QMdiSubWindow::QMdiSubWindow;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The page is flagged only while the host's close handling runs, and the flag is cleared
        // whether or not the close was accepted.
        auto *page = qobject_cast<TfrmBase *>(widget());
        if (page)
            page->setClosingFromHost(true);
        QMdiSubWindow::closeEvent(event);
        if (page)
            page->setClosingFromHost(false);
    }
};

// The tab host switches pages on Ctrl+Tab through a filter on every key of
// the application, and finds itself by walking up the parents, which leads
// from a dialog to the page that opened it. Keys typed in another window (a
// note being written, a lookup) are that window's own: only the main
// window's keys reach the tab host.
class MainWindowKeysOnly : public QObject {
public:
    MainWindowKeysOnly(QMdiArea *area, QWidget *mainWindow)
        : QObject(mainWindow), m_area(area), m_main(mainWindow)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Once the area is gone, every event passes through unfiltered.
        if (!m_area)
            return false;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto *widget = qobject_cast<QWidget *>(watched);
            // Only key events are screened by window; all other events still reach the area's own
            // filter.
            if (!widget || widget->window() != m_main)
                return false;
        }
        QObject *area = m_area.data();
        return area->eventFilter(watched, event);
    }

private:
    QPointer<QMdiArea> m_area;
    QWidget *m_main;
};

const QString AppTitle = QStringLiteral("Movanta商业送货单打印软件");

struct MenuItemDef {
    const char *name;
    QString caption;
    // Puts a menu separator below the item.
    bool separatorAfter = false;
};

struct MenuGroupDef {
    const char *name;
    QString caption;
    QList<MenuItemDef> items;
};

QList<MenuGroupDef> menuDefinition()
{
    // Each item's name becomes its action's object name and the key runMenuItem looks up;
    // "mmBackup", for example, is the backup command that BackupCommands registers.
    return {
        {"N38",
         QStringLiteral("系统管理"),
         {{"mmSysSet", QStringLiteral("系统全局参数设置")},
          {"mmNetConne", QStringLiteral("服务器连接设置")},
          {"mmOperMan", QStringLiteral("系统操作员管理")},
          {"mmModWenTi", QStringLiteral("修改密码提示问题")},
          {"mmModPas", QStringLiteral("修改我的登陆密码"), true},
          {"mmBackup", QStringLiteral("备份当前账套数据")},
          {"mmRest", QStringLiteral("恢复旧的账套数据")},
          {"mmReBuildData", QStringLiteral("压缩整理当前账套")},
          {"mmSQL", QStringLiteral("SQL命令维护工具"), true},
          {"mmClean", QStringLiteral("系统状态初始化管理")},
          {"mmClose", QStringLiteral("关闭打开的所有页面"), true},
          {"N9", QStringLiteral("重启软件")},
          {"mmLock", QStringLiteral("锁定系统")},
          {"mmOut", QStringLiteral("退出系统")}}},
        {"N15",
         QStringLiteral("业务管理"),
         {{"mmSXCH", QStringLiteral("送货单据管理"), true},
          {"mmCustom", QStringLiteral("客户资料管理")},
          {"mmEmp", QStringLiteral("员工资料管理"), true},
          {"mmSpKG", QStringLiteral("商品规格管理")},
          {"mmDW", QStringLiteral("计量单位管理")},
          {"mmCls", QStringLiteral("货品分类管理")},
          {"mmSpInfo", QStringLiteral("货品资料管理"), true},
          {"mmMoneyType", QStringLiteral("结算方式管理")},
          {"mmShType", QStringLiteral("提货方式管理")}}},
        {"N8",
         QStringLiteral("对账分析"),
         {{"mmDaySaleReport", QStringLiteral("每日送货报表")},
          {"mmMonthSaleReport", QStringLiteral("每月送货报表")},
          {"mmYearSaleReport", QStringLiteral("年终送货报表"), true},
          {"mmSXCHDetail", QStringLiteral("送货明细报表"), true},
          {"mmkhsum", QStringLiteral("按客户统计报表")},
          {"mmempsum", QStringLiteral("按经手人统计报表")},
          {"mmspsum", QStringLiteral("按货品统计报表"), true},
          {"mmYsSum", QStringLiteral("应收客户货款总账")},
          {"mmYs", QStringLiteral("应收客户账款对账单")}}},
    };
}

} // namespace

QString FileVersion()
{
    return QStringLiteral(MVSALE_VERSION);
}

QString ShortVersion()
{
    // Major 3 and minor 2 give "3.2", which goes into the window title.
    return QStringLiteral("%1.%2").arg(MVSALE_VERSION_MAJOR).arg(MVSALE_VERSION_MINOR);
}

QHash<QString, std::function<void(TfrmMain *)>> &TfrmMain::menuActions()
{
    // A single table for the whole program; entries must be registered before their item is
    // triggered to take effect.
    static QHash<QString, std::function<void(TfrmMain *)>> actions;
    return actions;
}

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    frmMain = this;
    setWindowTitle(AppTitle + QLatin1Char(' ') + ShortVersion() + QStringLiteral(" - 【") +
                   SysVar.CompanyName.trimmed() + QStringLiteral("】"));

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MainPage"));
    m_mdi->setViewMode(QMdiArea::TabbedView);
    m_mdi->setTabPosition(QTabWidget::North);
    m_mdi->setTabsMovable(false);
    m_mdi->setTabsClosable(false);
    m_mdi->setActivationOrder(QMdiArea::CreationOrder);
    m_mdi->setDocumentMode(true);
    setCentralWidget(m_mdi);
    // The area's application-wide filter is replaced by the wrapper, which forwards the events it
    // lets through to the area.
    qApp->removeEventFilter(m_mdi);
    qApp->installEventFilter(new MainWindowKeysOnly(m_mdi, this));
    // The tab bar's events come to this window's eventFilter, where a double-click closes the
    // active page.
    if (QTabBar *tabs = m_mdi->findChild<QTabBar *>())
        tabs->installEventFilter(this);

    buildMenu();
    buildStatusBar();
    MenuPop(menuBar());
}

TfrmMain::~TfrmMain()
{
    // The pages go after this object's members; they must not report back.
    for (QMdiSubWindow *sub : std::as_const(m_order))
        disconnect(sub, nullptr, this, nullptr);
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // The lambda captures a copy of the object name, so each action runs its own item.
    auto addItem = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        const QString key = a->objectName();
        connect(a, &QAction::triggered, this, [this, key] { runMenuItem(key); });
        return a;
    };
    for (const MenuGroupDef &g : menuDefinition()) {
        QMenu *menu = bar->addMenu(g.caption);
        menu->setObjectName(QString::fromLatin1(g.name));
        menu->menuAction()->setObjectName(QString::fromLatin1(g.name));
        for (const MenuItemDef &item : g.items) {
            addItem(menu, item.name, item.caption);
            if (item.separatorAfter)
                menu->addSeparator();
        }
    }
    // The help menu is built by hand because it holds a submenu, and the definition has no
    // nesting.
    QMenu *help = bar->addMenu(QStringLiteral("系统帮助"));
    help->setObjectName(QStringLiteral("N57"));
    help->menuAction()->setObjectName(QStringLiteral("N57"));
    addItem(help, "N5", QStringLiteral("操作手册"));
    help->addSeparator();
    QMenu *contact = help->addMenu(QStringLiteral("联系我们"));
    contact->setObjectName(QStringLiteral("N11Menu"));
    contact->menuAction()->setObjectName(QStringLiteral("N11"));
    addItem(contact, "N24", QStringLiteral("访问官方网站"));
    addItem(contact, "N26", QStringLiteral("发送电子邮件【推荐】"));
    addItem(contact, "QQQQ1", QStringLiteral("在线QQ咨询(本机需装QQ软件)"));
    help->addSeparator();
    addItem(help, "N65", QStringLiteral("关于..."));
}

void TfrmMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("sbMain"));
    const QList<std::pair<int, QString>> panels = {
        {200, QStringLiteral("当前帐套：") + SysVar.DBName},
        {200, QStringLiteral("操作员：[") + SysVar.UserCode + QStringLiteral("]") + SysVar.UserName},
        {180, QStringLiteral("www.movanta.cn")},
        {180, QStringLiteral("service@movanta.cn")},
        {200, QStringLiteral("程序版本号：") + FileVersion()},
        {100, SysVar.DBType == SwitchOff ? QStringLiteral("单机版") : QStringLiteral("网络版")},
    };
    // The labels are named sbPanel1 to sbPanel6 in panel order and kept in m_panels.
    int n = 1;
    for (const auto &[width, text] : panels) {
        auto *label = new QLabel(text, bar);
        label->setObjectName(QStringLiteral("sbPanel%1").arg(n++));
        label->setFixedWidth(width);
        bar->addWidget(label);
        m_panels << label;
    }
}

QAction *TfrmMain::menuItem(const QString &objectName) const
{
    // A linear search over every child action: the first with the name is returned, or null when
    // there is none.
    for (QAction *a : findChildren<QAction *>())
        if (a->objectName() == objectName)
            return a;
    return nullptr;
}

void TfrmMain::runMenuItem(const QString &name)
{
    // Registered actions come first, so a test can supply an item's window.
    const auto &actions = menuActions();
    const auto registered = actions.constFind(name);
    if (registered != actions.cend()) {
        registered.value()(this);
        return;
    }
    if (const MenuTable::Entry *entry = MenuTable::find(name)) {
        if (entry->isPage())
            ShowMPIForm(entry->pageClass, entry->createPage);
        else
            entry->run(this);
        return;
    }
    ShowInfo(QStringLiteral("该功能将在后续版本中提供。"), QStringLiteral("友情提示"));
}

QWidget *TfrmMain::pageOf(const QString &className) const
{
    // The QPointer turns a destroyed page's slot into null, so a page closed since then returns
    // nullptr.
    const QPointer<QMdiSubWindow> sub = m_slots.value(className);
    return sub ? sub->widget() : nullptr;
}

QWidget *TfrmMain::ShowMPIForm(const QString &className, const std::function<QWidget *()> &factory)
{
    QPointer<QMdiSubWindow> sub = m_slots.value(className);
    // At most one page exists per class name; a second call reuses it and only brings it forward.
    // A factory that returns null opens nothing.
    if (!sub) {
        QWidget *form = factory();
        if (!form)
            return nullptr;
        // Qt::Widget replaces the form's window flags, so the form sits inside the tab instead of
        // opening as a window.
        form->setWindowFlags(Qt::Widget);
        sub = new PageHost;
        sub->setWidget(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(form->windowTitle().trimmed());
        m_mdi->addSubWindow(sub);
        m_slots.insert(className, sub);
        // The plain pointer is kept for m_order and for the destroyed handler, which only compares
        // it and never uses it as an object.
        QMdiSubWindow *raw = sub;
        m_order.append(raw);
        connect(sub, &QObject::destroyed, this, [this, className, raw] {
            m_slots.remove(className);
            onSubWindowDestroyed(raw);
        });
        sub->showMaximized();
    }
    m_mdi->setActiveSubWindow(sub);
    sub->widget()->show();
    sub->widget()->setFocus();
    return sub->widget();
}

void TfrmMain::onSubWindowDestroyed(QMdiSubWindow *closing)
{
    const qsizetype index = m_order.indexOf(closing);
    if (index < 0)
        return;
    m_order.removeAt(index);
    // Closing the first tab activates nothing; closing C in the order A, B, C (index 2) activates
    // B.
    if (index == 0 || index > m_order.size())
        return;
    // The tab before the closed one becomes active; Qt's own choice comes
    // first, so this runs one event later.
    QPointer<QMdiSubWindow> previous = m_order.at(index - 1);
    QTimer::singleShot(0, this, [this, previous] {
        if (previous)
            m_mdi->setActiveSubWindow(previous);
    });
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // A left double-click on the tab bar closes the active page and is consumed; other buttons
    // fall through to the base filter.
    if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QTabBar *>(watched)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (QMdiSubWindow *active = m_mdi->activeSubWindow())
                active->close();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::closeAllPages()
{
    const QList<QMdiSubWindow *> tabs = m_mdi->subWindowList(QMdiArea::CreationOrder);
    // Pages close from newest to oldest; a page that refuses stays open.
    for (auto it = tabs.crbegin(); it != tabs.crend(); ++it)
        (*it)->close();
}

void TfrmMain::autoBackup()
{
    // Runs only when AutoBackup is 1, in the single-user edition, and with a data module.
    if (SysVar.AutoBackup != 1 || SysVar.DBType != SwitchOff || !dm)
        return;
    // Each set's copies carry its name, so that the newest of every set can
    // be kept and the older ones removed.
    const QString setName = SysVar.DBName.trimmed();
    const QString copyName = AccountSetFile::automaticCopyName(setName, Clock::now());
    QString folder = SysVar.AppPath + QStringLiteral("Backup");
    const QString dir = SysVar.AutoDir.trimmed();
    if (!dir.isEmpty()) {
        // A configured folder that does not exist stops the backup with a note, instead of falling
        // back to Backup/.
        if (!QDir(dir).exists()) {
            ShowInfo(QStringLiteral("指定的自动备份目录不存在，本次备份不成功，请在系统管理-"
                                    "系统全局参数设置处重新指定目录。"),
                     QStringLiteral("友情提示"));
            return;
        }
        folder = dir;
    }
    bool done = false;
    {
        ProgressNote note;
        QString error;
        // The copy is checked before it takes its name.
        done = dm->BackupTo(QDir(folder).filePath(copyName), &error);
    }
    if (!done) {
        ShowWarning(QStringLiteral("本次自动备份不成功，请手工备份。"), QStringLiteral("系统警告"));
        return;
    }
    // Only after a good copy: a failing backup never costs an older one.
    const int keep =
        IniFile(SysVar.iniFileName())
            .readInteger(QStringLiteral("SysSet"), QStringLiteral("AutoBackupKeep"), DefaultBackupsKept);
    AccountSetFile::pruneAutomaticCopies(folder, setName, keep);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // m_closeAsked lets the question and the backup happen once: any later close event, including
    // the one after restart, is accepted at once.
    if (!m_closeAsked) {
        if (SysVar.OutIfTip == 0 && !AskYesNo(QStringLiteral("退出软件吗？"), QStringLiteral("系统询问"))) {
            event->ignore();
            return;
        }
        autoBackup();
        m_closeAsked = true;
    }
    // Pages close with the window; the home page's refusal does not hold
    // the program.
    event->accept();
}

void TfrmMain::restart()
{
    // The same question as on closing, but here the answer only decides whether the backup runs;
    // the restart goes ahead either way.
    const bool quit =
        SysVar.OutIfTip != 0 || AskYesNo(QStringLiteral("退出软件吗？"), QStringLiteral("系统询问"));
    if (quit)
        autoBackup();
    if (dm)
        dm->closeConnection();
    // When restartHook is set it replaces starting a new process; otherwise the program is started
    // again with --home and the application path.
    if (restartHook) {
        restartHook();
    } else {
        QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--home"), SysVar.AppPath});
    }
    // Set before close() so that closeEvent neither asks again nor repeats the backup.
    m_closeAsked = true;
    close();
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_firstShown) {
        m_firstShown = true;
        // The tip waits one event turn, so the window is painted first; m_firstShown limits it to
        // the first show.
        QTimer::singleShot(0, this, &TfrmMain::showStartTip);
    }
}

void TfrmMain::showStartTip()
{
    if (SysVar.FirstRun != 0)
        return;
    // Marked before the tip opens, so any later call returns at once.
    SysVar.FirstRun = 1;
    TfrmTip tip(this);
    tip.exec();
}

/*
 * Qt Test suite that drives the main window, TfrmMain, and checks its menus, status bar, page
 * area, lock, quit question, automatic backup and home page buttons against fixed expectations.
 * Before each test, init builds a fresh TestHome and ScriptedPrompter and resets the shared SysVar
 * user fields, and cleanup destroys both, so no log or answer carries over from one test to the
 * next. Prompts are checked through the prompter's log as "title|text" strings, and yes/no answers
 * come from its yesNoAnswers list. Modal windows are handled by ModalTest::whenModal callbacks,
 * which receive the modal widget while its exec is running. The helpers in the anonymous namespace
 * turn page titles and menu contents into string lists for comparison.
 */
#include "base.h"
#include "clock.h"
#include "inifile.h"
#include "installation.h"
#include "locksys.h"
#include "main.h"
#include "menuitems.h"
#include "menutable.h"
#include "modaldriver.h"
#include "passwordhash.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"
#include "tip.h"
#include "ui.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QtTest>

namespace {

// Small pages standing in for the program's lists.
class PageA : public TfrmBase {
    Q_OBJECT
public:
    // The spaces around the title are deliberate: onePagePerClass expects the tab to show the
    // trimmed caption "页面A".
    PageA() { setWindowTitle(QStringLiteral(" 页面A ")); }
};
class PageB : public TfrmBase {
    Q_OBJECT
public:
    PageB() { setWindowTitle(QStringLiteral("页面B")); }
};
class PageC : public TfrmBase {
    Q_OBJECT
public:
    PageC() { setWindowTitle(QStringLiteral("页面C")); }
};

// Uses creation order rather than activation order, so after a close the remaining pages are
// listed in the order they were opened.
QStringList tabTitles(TfrmMain &w)
{
    QStringList titles;
    for (QMdiSubWindow *s : w.MainPage()->subWindowList(QMdiArea::CreationOrder))
        titles << s->windowTitle();
    return titles;
}

// Returns an empty string when no page is active, so a comparison fails with a readable value
// instead of dereferencing null.
QString activeTitle(TfrmMain &w)
{
    return w.MainPage()->activeSubWindow() ? w.MainPage()->activeSubWindow()->windowTitle() : QString();
}

// Items of a menu with "-" for separators.
QStringList layoutOf(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + QLatin1Char('=') + a->text());
    return out;
}

} // namespace

// QTest runs the private slots in declaration order and calls init before and cleanup after each
// one.
class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void menusCaptionsAndSeparators();
    void statusBarAndCaption();
    void onePagePerClass();
    void closingActivatesThePreviousTab();
    void doubleClickClosesTheActiveTab();
    void closeAllLeavesTheHomePage();
    void ctrlTabInADialogLeavesThePages();
    void lockCoversThePages();
    void quitQuestion();
    void automaticBackup();
    void backupFailures();
    void itemsThatComeLater();
    void homePageFollowsMenuRights();
    void homePageHover();
    void startTipStoresFirstRun();

private:
    // Test installation and database connection for one test; it is recreated by init each time.
    std::unique_ptr<TestHome> m_home;
    // Records every prompt and supplies scripted yes/no answers.
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestMainWindow::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    // Registered once for the whole run. itemsThatComeLater removes an entry and registers
    // everything again, so later tests still see the full table.
    RegisterProgramMenuItems();
}

void TestMainWindow::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    // SysVar is global state, so these fields are set again for every test; statusBarAndCaption
    // expects the operator panel to read "[admin]系统管理员".
    SysVar.UserCode = QStringLiteral("admin");
    SysVar.UserName = QStringLiteral("系统管理员");
    SysVar.FirstRun = 1;
}

void TestMainWindow::cleanup()
{
    // Destroyed in the reverse order of creation.
    m_home.reset();
    m_prompter.reset();
}

void TestMainWindow::menusCaptionsAndSeparators()
{
    TfrmMain w;
    QCOMPARE(w.menuBar()->objectName(), QStringLiteral("MainMenu"));
    QStringList groups;
    for (QAction *a : w.menuBar()->actions())
        groups << a->objectName() + QLatin1Char('=') + a->text();
    // The four top-level menus, in order, with their object names and captions.
    QCOMPARE(groups, (QStringList{"N38=系统管理", "N15=业务管理", "N8=对账分析", "N57=系统帮助"}));

    QCOMPARE(layoutOf(w.menuBar()->findChild<QMenu *>("N38")),
             (QStringList{"mmSysSet=系统全局参数设置", "mmNetConne=服务器连接设置", "mmOperMan=系统操作员管理",
                          "mmModWenTi=修改密码提示问题", "mmModPas=修改我的登陆密码", "-",
                          "mmBackup=备份当前账套数据", "mmRest=恢复旧的账套数据", "mmReBuildData=压缩整理当前账套",
                          "mmSQL=SQL命令维护工具", "-", "mmClean=系统状态初始化管理", "mmClose=关闭打开的所有页面", "-",
                          "N9=重启软件", "mmLock=锁定系统", "mmOut=退出系统"}));
    QCOMPARE(layoutOf(w.menuBar()->findChild<QMenu *>("N15")),
             (QStringList{"mmSXCH=送货单据管理", "-", "mmCustom=客户资料管理", "mmEmp=员工资料管理", "-",
                          "mmSpKG=商品规格管理", "mmDW=计量单位管理", "mmCls=货品分类管理", "mmSpInfo=货品资料管理", "-",
                          "mmMoneyType=结算方式管理", "mmShType=提货方式管理"}));
    QCOMPARE(layoutOf(w.menuBar()->findChild<QMenu *>("N8")),
             (QStringList{"mmDaySaleReport=每日送货报表", "mmMonthSaleReport=每月送货报表",
                          "mmYearSaleReport=年终送货报表", "-", "mmSXCHDetail=送货明细报表", "-",
                          "mmkhsum=按客户统计报表", "mmempsum=按经手人统计报表", "mmspsum=按货品统计报表", "-",
                          "mmYsSum=应收客户货款总账", "mmYs=应收客户账款对账单"}));
    QCOMPARE(layoutOf(w.menuBar()->findChild<QMenu *>("N57")),
             (QStringList{"N5=操作手册", "-", "N11=联系我们", "-", "N65=关于..."}));
    // The submenu under "联系我们" is found by its own object name, because findChild searches
    // recursively below the menu bar.
    QCOMPARE(layoutOf(w.menuBar()->findChild<QMenu *>("N11Menu")),
             (QStringList{"N24=访问官方网站", "N26=发送电子邮件【推荐】", "QQQQ1=在线QQ咨询(本机需装QQ软件)"}));
}

void TestMainWindow::statusBarAndCaption()
{
    // Set before the window is built, because the caption is expected to contain the company name
    // in 【】.
    SysVar.CompanyName = QStringLiteral("宏达五金");
    TfrmMain w;
    QCOMPARE(w.statusBar()->objectName(), QStringLiteral("sbMain"));
    QStringList panels;
    // Panels sbPanel1..sbPanel6 map to indexes 0..5; indexes 2 and 3 are not checked here.
    for (int i = 1; i <= 6; ++i)
        panels << w.findChild<QLabel *>(QStringLiteral("sbPanel%1").arg(i))->text();
    QCOMPARE(panels[0], QStringLiteral("当前帐套：") + SysVar.DBName);
    QCOMPARE(panels[1], QStringLiteral("操作员：[admin]系统管理员"));
    QCOMPARE(panels[4], QStringLiteral("程序版本号：") + FileVersion());
    QCOMPARE(FileVersion().split(QLatin1Char('.')).size(), 4);
    QCOMPARE(panels[5], TestBackend::isPostgres() ? QStringLiteral("网络版") : QStringLiteral("单机版"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Movanta商业送货单打印软件 ") + ShortVersion() + QStringLiteral(" - 【宏达五金】"));
}

void TestMainWindow::onePagePerClass()
{
    TfrmMain w;
    // The home page is opened first, so it is first in creation order and in every expected title
    // list.
    w.ShowMPIForm<TfrmUI>();
    auto *a1 = w.ShowMPIForm<PageA>();
    w.ShowMPIForm<PageB>();
    // A second request for the same class returns the existing page instead of adding a window,
    // and it becomes active again even though PageB was opened after it.
    auto *a2 = w.ShowMPIForm<PageA>();
    QCOMPARE(a1, a2);
    QCOMPARE(tabTitles(w), (QStringList{"软件首页", "页面A", "页面B"}));
    QCOMPARE(activeTitle(w), QStringLiteral("页面A")); // the caption trimmed, brought to the front
}

void TestMainWindow::closingActivatesThePreviousTab()
{
    TfrmMain w;
    w.show();
    w.ShowMPIForm<TfrmUI>();
    w.ShowMPIForm<PageA>();
    auto *b = w.ShowMPIForm<PageB>();
    w.ShowMPIForm<PageC>();
    // Index 2 is PageB (home, A, B, C). Activating it means closing it has to choose between A
    // before it and C after it; the test expects A.
    w.MainPage()->setActiveSubWindow(w.MainPage()->subWindowList(QMdiArea::CreationOrder)[2]);
    b->close();
    // QTRY_ is used because removing the closed subwindow can happen later in the event loop.
    QTRY_COMPARE(tabTitles(w), (QStringList{"软件首页", "页面A", "页面C"}));
    QTRY_COMPARE(activeTitle(w), QStringLiteral("页面A"));
    // Once closed, the page is no longer found by class name, so the next ShowMPIForm creates a
    // new one and the count rises to 4.
    QVERIFY(!w.pageOf(QStringLiteral("PageB")));
    // The page can be opened again afterwards.
    w.ShowMPIForm<PageB>();
    QCOMPARE(tabTitles(w).size(), 4);
}

void TestMainWindow::doubleClickClosesTheActiveTab()
{
    TfrmMain w;
    w.show();
    w.ShowMPIForm<TfrmUI>();
    w.ShowMPIForm<PageA>();
    QTabBar *bar = w.MainPage()->findChild<QTabBar *>();
    QVERIFY(bar);
    // Tab 1 is PageA; a double-click on it is expected to close it.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QTRY_COMPARE(tabTitles(w), QStringList{"软件首页"});
    // The home page refuses.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    // A fixed wait gives the event loop time to perform a close that must not happen, which QTRY_
    // cannot test.
    QTest::qWait(20);
    QCOMPARE(tabTitles(w), QStringList{"软件首页"});
}

void TestMainWindow::closeAllLeavesTheHomePage()
{
    TfrmMain w;
    w.ShowMPIForm<TfrmUI>();
    w.ShowMPIForm<PageA>();
    w.ShowMPIForm<PageB>();
    w.menuItem(QStringLiteral("mmClose"))->trigger();
    QTRY_COMPARE(tabTitles(w), QStringList{"软件首页"});
    // Triggering close-all a second time with only the home page open leaves it unchanged.
    w.menuItem(QStringLiteral("mmClose"))->trigger();
    QCOMPARE(tabTitles(w), QStringList{"软件首页"});
}

void TestMainWindow::ctrlTabInADialogLeavesThePages()
{
    TfrmMain w;
    w.show();
    // Made the active window so that the Ctrl+Tab key sequences are delivered as they would be
    // from a user.
    QApplication::setActiveWindow(&w);
    w.ShowMPIForm<TfrmUI>();
    w.ShowMPIForm<PageA>();
    auto *b = w.ShowMPIForm<PageB>();
    QCOMPARE(activeTitle(w), QStringLiteral("页面B"));
    // Simulates the full sequence: press Ctrl, click Tab with Ctrl held, release Ctrl.
    const auto ctrlTab = [](QWidget *target) {
        QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyRelease(target, Qt::Key_Control, Qt::NoModifier);
    };

    // A window opened modally from the page (a note being written): its
    // Ctrl+Tab is its own, the pages behind it stay as they are.
    QDialog dialog(b);
    auto *edit = new QLineEdit(&dialog);
    int ctrlTabsSeen = 0;
    class Counter : public QObject {
    public:
        explicit Counter(int *seen) : m_seen(seen) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            auto *key = static_cast<QKeyEvent *>(event);
            if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Tab &&
                (key->modifiers() & Qt::ControlModifier))
                ++*m_seen;
            // Returns false, so the count is kept but the edit still receives the key.
            return false;
        }

    private:
        int *m_seen;
    } counter(&ctrlTabsSeen);
    edit->installEventFilter(&counter);
    // The callback runs while dialog.exec() below is blocking; accept() makes exec return.
    ModalTest::whenModal([&](QWidget *) {
        edit->setFocus();
        ctrlTab(edit);
        QTest::qWait(50);
        QCOMPARE(activeTitle(w), QStringLiteral("页面B"));
        // Exactly one Ctrl+Tab reached the edit: the dialog received the key and the active page
        // did not change.
        QCOMPARE(ctrlTabsSeen, 1);
        dialog.accept();
    });
    dialog.exec();
    QCOMPARE(activeTitle(w), QStringLiteral("页面B"));

    // In the main window itself Ctrl+Tab still goes to the page before.
    QApplication::setActiveWindow(&w);
    b->setFocus();
    ctrlTab(b);
    // Any page other than B counts as a switch, and QTRY_ allows the change to arrive through the
    // event loop.
    QTRY_VERIFY(activeTitle(w) != QStringLiteral("页面B"));
}

void TestMainWindow::lockCoversThePages()
{
    // The stored password is the hash of "pw", which the lock dialog must accept when "pw" is
    // typed.
    SysVar.UserPWD = PasswordHash::hash(QStringLiteral("pw"));
    TfrmMain w;
    w.show();
    w.ShowMPIForm<TfrmUI>();
    w.ShowMPIForm<PageA>();
    const QPoint middle = w.MainPage()->geometry().center();
    // Baseline: before locking, the middle point hits the page area or a widget inside it, so a
    // different hit while locked can only come from a cover.
    QVERIFY(w.MainPage()->isAncestorOf(w.childAt(middle)) || w.childAt(middle) == w.MainPage());
    // What stands over the pages' middle while locked, and whether it hides
    // the whole window (menus and status bar too).
    QString seenThere;
    bool coversAll = false;
    ModalTest::whenModal([&](QWidget *modal) {
        auto *lock = qobject_cast<TfrmLockSys *>(modal);
        QVERIFY(lock);
        QWidget *top = w.childAt(middle);
        seenThere = top ? top->objectName() : QString();
        // A geometry equal to w.rect() means the cover spans the whole window, including the menu
        // bar and status bar.
        coversAll = top && top->geometry() == w.rect();
        lock->edtPWD->setText(QStringLiteral("pw"));
        // Typing the right password and clicking BitBtn1 unlocks, and this ends the modal lock.
        lock->BitBtn1->click();
    });
    w.menuItem(QStringLiteral("mmLock"))->trigger();
    QCOMPARE(seenThere, QStringLiteral("lockCover"));
    QVERIFY(coversAll);
    // After unlocking, the cover is removed from the window, and a correct password produces no
    // prompt.
    QVERIFY(!w.findChild<QWidget *>(QStringLiteral("lockCover")));
    QVERIFY(m_prompter->entries.isEmpty());
}

void TestMainWindow::quitQuestion()
{
    // Automatic backup is on with the default folder, to show that answering "no" to the quit
    // question makes no backup.
    SysVar.AutoBackup = 1;
    SysVar.AutoDir.clear();
    {
        TfrmMain w;
        w.show();
        m_prompter->yesNoAnswers = {false};
        // close() returns false when the close is refused, and the window and the database
        // connection stay up.
        QVERIFY(!w.close());
        QCOMPARE(m_prompter->log(), QStringList{"系统询问|退出软件吗？"});
        QVERIFY(w.isVisible());
        QVERIFY(dm->isConnected());
        QVERIFY(QDir(m_home->appPath() + QStringLiteral("Backup")).isEmpty());
    }
    m_prompter->clear();
    // With OutIfTip set to 1 and backup off, the window is expected to close without asking
    // anything.
    SysVar.OutIfTip = 1;
    SysVar.AutoBackup = 0;
    TfrmMain w;
    w.show();
    QVERIFY(w.close());
    QVERIFY(m_prompter->entries.isEmpty());
}

void TestMainWindow::automaticBackup()
{
    if (TestBackend::isPostgres()) {
        // The network edition makes no backup.
        SysVar.AutoBackup = 1;
        TfrmMain w;
        w.autoBackup();
        QVERIFY(m_prompter->entries.isEmpty());
        QVERIFY(QDir(m_home->appPath() + QStringLiteral("Backup")).isEmpty());
        return;
    }
    SysVar.AutoBackup = 1;
    SysVar.AutoDir.clear();
    // The fixed clock makes the backup file name predictable: "<set> 2026-12-12 18_05_09.db", with
    // underscores in the time.
    Clock::Override clock(QDateTime(QDate(2026, 12, 12), QTime(18, 5, 9)));
    TfrmMain w;
    w.show();
    m_prompter->yesNoAnswers = {true};
    QVERIFY(w.close());
    // Named after the set, so that each set's copies can be told apart.
    const QString backup = m_home->appPath() + QStringLiteral("Backup/") + m_home->setName() +
                           QStringLiteral(" 2026-12-12 18_05_09.db");
    QVERIFY(QFileInfo::exists(backup));
    QCOMPARE(m_prompter->log(), QStringList{"系统询问|退出软件吗？"});

    // The copy is a whole account set.
    {
        // A separate connection name keeps the default connection used by dm untouched.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        db.setDatabaseName(backup);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM ZlUserInfo")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }
    // Called after the block ends, so db and q are destroyed before the connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));

    // A chosen folder is used when it exists.
    QTemporaryDir chosen;
    SysVar.AutoDir = chosen.path();
    // The closed window object still exists, so autoBackup can be called directly.
    w.autoBackup();
    QVERIFY(QFileInfo::exists(chosen.path() + QLatin1Char('/') + m_home->setName() +
                              QStringLiteral(" 2026-12-12 18_05_09.db")));

    // Only the newest AutoBackupKeep copies of the set stay; older ones,
    // also those an earlier version named by the time alone, go; other
    // files stay.
    IniFile ini(m_home->iniFile());
    QVERIFY(ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("AutoBackupKeep"), 2));
    const QDir folder(chosen.path());
    // These are a copy named only by time, a copy from the set "分店", and an unrelated text file.
    for (const char *other : {"2026-12-01 08_00_00.db", "分店 2026-11-01 08_00_00.db", "说明.txt"}) {
        QFile f(folder.filePath(QString::fromUtf8(other)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Worked example with keep = 2: the set now has copies from 18:05:09, 18:06 and 18:07 plus the
    // time-only copy, and only 18:06 and 18:07 should remain.
    for (int minute : {6, 7}) {
        Clock::Override later(QDateTime(QDate(2026, 12, 12), QTime(18, minute, 0)));
        w.autoBackup();
    }
    QStringList expected{m_home->setName() + QStringLiteral(" 2026-12-12 18_06_00.db"),
                         m_home->setName() + QStringLiteral(" 2026-12-12 18_07_00.db"),
                         QStringLiteral("分店 2026-11-01 08_00_00.db"), QStringLiteral("说明.txt")};
    QCOMPARE(m_home->setName(), Installation::DefaultSetName);
    // Both lists are sorted, because entryList does not guarantee the order of the expected list.
    expected.sort();
    QStringList found = folder.entryList(QDir::Files);
    found.sort();
    QCOMPARE(found, expected);
    QCOMPARE(m_prompter->log(), QStringList{"系统询问|退出软件吗？"});
}

void TestMainWindow::backupFailures()
{
    if (TestBackend::isPostgres())
        QSKIP("the network edition makes no automatic backup");
    SysVar.AutoBackup = 1;
    Clock::Override clock(QDateTime(QDate(2026, 12, 12), QTime(18, 5, 9)));
    TfrmMain w;

    // A folder that does not exist gives the "目录不存在" hint, and no backup is made.
    SysVar.AutoDir = m_home->appPath() + QStringLiteral("no-such-folder");
    w.autoBackup();
    QCOMPARE(m_prompter->log(),
             QStringList{"友情提示|指定的自动备份目录不存在，本次备份不成功，请在系统管理-系统全局参数设置处重新指定目录。"});

    // Two backups within one second: the second does not overwrite the first.
    m_prompter->clear();
    SysVar.AutoDir.clear();
    w.autoBackup();
    QVERIFY(m_prompter->entries.isEmpty());
    const QString first = m_home->appPath() + QStringLiteral("Backup/") + m_home->setName() +
                          QStringLiteral(" 2026-12-12 18_05_09.db");
    const QDateTime written = QFileInfo(first).lastModified();
    // The clock is still fixed, so the second backup gets the same name. It must fail and leave
    // the first file's modification time unchanged.
    w.autoBackup();
    QCOMPARE(m_prompter->log(), QStringList{"系统警告|本次自动备份不成功，请手工备份。"});
    QCOMPARE(QFileInfo(first).lastModified(), written);

    // Without the Backup folder the copy fails with the same message.
    m_prompter->clear();
    // The test expects the copy to fail rather than the Backup folder being created again.
    QVERIFY(QDir(m_home->appPath() + QStringLiteral("Backup")).removeRecursively());
    w.autoBackup();
    QCOMPARE(m_prompter->log(), QStringList{"系统警告|本次自动备份不成功，请手工备份。"});
    // The database connection survives a failed backup.
    QVERIFY(dm->isConnected());
}

void TestMainWindow::itemsThatComeLater()
{
    TfrmMain w;
    // An item nothing is registered for.
    MenuTable::remove(QStringLiteral("mmYs"));
    w.menuItem(QStringLiteral("mmYs"))->trigger();
    // Registered again before any check, because a failing QCOMPARE returns at once and would
    // otherwise leave mmYs missing for later tests.
    RegisterProgramMenuItems();
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|该功能将在后续版本中提供。"});
    m_prompter->clear();
    // The network edition opens the server dialog modally; it is closed here at once.
    QString opened;
    if (TestBackend::isPostgres())
        ModalTest::whenModal([&opened](QWidget *modal) { opened = modal->objectName(); });
    w.menuItem(QStringLiteral("mmNetConne"))->trigger();
    if (TestBackend::isPostgres()) {
        QCOMPARE(opened, QStringLiteral("frmNetConfig"));
        QVERIFY(m_prompter->entries.isEmpty());
    } else {
        QCOMPARE(m_prompter->log(), QStringList{"系统警告|单机版不需设置服务器连接信息。"});
    }
}

void TestMainWindow::homePageFollowsMenuRights()
{
    TfrmMain w;
    auto *home = w.ShowMPIForm<TfrmUI>();
    int opened = 0;
    // menuActions() is a static map shared by all windows, so each stub is removed again before
    // the test moves on.
    TfrmMain::menuActions().insert(QStringLiteral("mmSXCH"), [&](TfrmMain *m) {
        ++opened;
        m->ShowMPIForm<PageA>();
    });
    auto *button = home->findChild<QToolButton *>(QStringLiteral("Panel6"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("开送货单据"));
    QCOMPARE(home->findChild<QTabWidget *>()->tabText(home->findChild<QTabWidget *>()->currentIndex()),
             QStringLiteral("送货管理"));

    // A disabled menu item stands for a missing right: the home button then shows the
    // no-permission hint and does not run the action.
    w.menuItem(QStringLiteral("mmSXCH"))->setEnabled(false);
    button->click();
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|对不起，您没有查看该应用的权限，请与管理员联系。"});
    QCOMPARE(opened, 0);
    QCOMPARE(tabTitles(w), QStringList{"软件首页"});
    QVERIFY(!w.menuItem(QStringLiteral("mmSXCH"))->isEnabled());

    w.menuItem(QStringLiteral("mmSXCH"))->setEnabled(true);
    m_prompter->clear();
    button->click();
    QCOMPARE(opened, 1);
    QVERIFY(m_prompter->entries.isEmpty());
    TfrmMain::menuActions().remove(QStringLiteral("mmSXCH"));

    // The lock runs whatever the right says.
    int locked = 0;
    TfrmMain::menuActions().insert(QStringLiteral("mmLock"), [&](TfrmMain *) { ++locked; });
    w.menuItem(QStringLiteral("mmLock"))->setEnabled(false);
    // The lock button runs its action even though the mmLock item is disabled.
    home->findChild<QToolButton *>(QStringLiteral("SpeedButton14"))->click();
    QCOMPARE(locked, 1);
    QVERIFY(!w.menuItem(QStringLiteral("mmLock"))->isEnabled());
    TfrmMain::menuActions().remove(QStringLiteral("mmLock"));

    // "退出系统" on the home page asks like the menu item.
    w.show();
    m_prompter->clear();
    m_prompter->yesNoAnswers = {false};
    // panel13 goes through the same quit question; the "no" answer keeps the window visible.
    home->findChild<QToolButton *>(QStringLiteral("panel13"))->click();
    QCOMPARE(m_prompter->log(), QStringList{"系统询问|退出软件吗？"});
    QVERIFY(w.isVisible());

    // Every button of the three pages runs an existing menu item.
    for (auto *b : home->findChildren<QToolButton *>()) {
        // Only HomeButton instances are checked; menuItemOf maps each button's object name to a
        // menu item that must exist.
        if (qobject_cast<HomeButton *>(b))
            QVERIFY2(w.menuItem(static_cast<TfrmUI *>(home)->menuItemOf(b->objectName())), qPrintable(b->objectName()));
    }
}

void TestMainWindow::homePageHover()
{
    TfrmUI home;
    auto *b = home.findChild<QToolButton *>(QStringLiteral("Panel2"));
    auto *note = home.findChild<QToolButton *>(QStringLiteral("Panel6"));
    // The positions do not matter; only the enter and leave handling is tested.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &enter);
    QVERIFY(b->font().bold());
    QVERIFY(b->styleSheet().contains(QStringLiteral("red")));
    QApplication::sendEvent(b, &leave);
    QVERIFY(!b->font().bold());
    QVERIFY(b->styleSheet().contains(QStringLiteral("black")));
    // Panel6 is handled differently: it is not bolded on enter and stays red after leave.
    QApplication::sendEvent(note, &enter);
    QVERIFY(!note->font().bold());
    QVERIFY(note->styleSheet().contains(QStringLiteral("red")));
    QApplication::sendEvent(note, &leave);
    QVERIFY(note->styleSheet().contains(QStringLiteral("red")));
}

void TestMainWindow::startTipStoresFirstRun()
{
    // Unticked, the tip leaves FirstRun as it was (0, or missing).
    {
        // The block destroys the first tip before the ini file is read.
        TfrmTip tip;
        tip.accept();
    }
    // The default of 0 lets a missing key pass as well as a stored 0.
    QCOMPARE(IniFile(SysVar.iniFileName()).readInteger(QStringLiteral("SysSet"), QStringLiteral("FirstRun"), 0), 0);
    TfrmTip tip;
    tip.cbxNoMore->setChecked(true);
    tip.accept();
    // The default of -1 means only a stored value of 1 passes.
    QCOMPARE(IniFile(SysVar.iniFileName()).readInteger(QStringLiteral("SysSet"), QStringLiteral("FirstRun"), -1), 1);
}

// QTEST_MAIN creates the application and runs the slots; the moc include is needed for the
// Q_OBJECT classes defined in this file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

/*
 * Checks that TfrmMain's menu commands reach the master-data list pages and dialogs. MasterFixture
 * starts the backend for each test, and the test sets SysVar.FirstRun. pages opens a page, brings
 * another to the front, then repeats the first command to prove the page is reused. dialogs
 * catches the modal dialog a command opens through whenModal and reads its title. emptyListTexts
 * empties the three master tables, then records the warnings that the edit, view, delete and
 * quick-code commands show.
 */
#include "editspclass.h"
#include "group.h"
#include "main.h"
#include "masterfixture.h"
#include "menuitems.h"
#include "menutable.h"
#include "zlcustom.h"
#include "zlemployee.h"
#include "zlsp.h"

#include <QAction>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>

using namespace MasterTest;

// The main menu reaches the master-data pages and dialogs.
class TestMasterMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        MVSALE_REQUIRE_BACKEND();
        // Menu items are registered once, before any TfrmMain is built.
        RegisterProgramMenuItems();
    }
    void init()
    {
        QVERIFY(m_fx.start());
        SysVar.FirstRun = 1;
    }
    void cleanup() { m_fx.stop(); }

    void pages_data();
    void pages();
    void dialogs_data();
    void dialogs();
    void emptyListTexts_data();
    void emptyListTexts();

private:
    MasterFixture m_fx;
};

void TestMasterMenu::pages_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("otherItem"); // another page, opened in between
    QTest::newRow("customers") << "mmCustom"
                               << "TfrmZlCustom"
                               << "客户资料管理"
                               << "mmEmp";
    QTest::newRow("employees") << "mmEmp"
                               << "TfrmZlEmployee"
                               << "员工资料管理"
                               << "mmSpInfo";
    QTest::newRow("goods") << "mmSpInfo"
                           << "TfrmZlSp"
                           << "货品资料管理"
                           << "mmCustom";
}

void TestMasterMenu::pages()
{
    QFETCH(QString, item);
    QFETCH(QString, page);
    QFETCH(QString, caption);
    QFETCH(QString, otherItem);
    TfrmMain w;
    w.show();
    QMdiArea *tabs = w.MainPage();
    // Gives an empty title when no sub-window is active, so a missing page fails the comparison
    // instead of dereferencing null.
    auto activeTitle = [tabs] {
        return tabs->activeSubWindow() ? tabs->activeSubWindow()->windowTitle() : QString();
    };

    w.menuItem(item)->trigger();
    QWidget *opened = w.pageOf(page);
    QVERIFY(opened);
    QCOMPARE(opened->windowTitle(), caption);
    QCOMPARE(activeTitle(), caption);
    QVERIFY(opened->isVisible());

    // With another page in front, the command brings the open page back
    // instead of opening a second one.
    w.menuItem(otherItem)->trigger();
    QVERIFY(activeTitle() != caption);
    w.menuItem(item)->trigger();
    // pageOf returns the same widget, so the command reactivated the page rather than building a
    // new one.
    QCOMPARE(w.pageOf(page), opened);
    QCOMPARE(activeTitle(), caption);
    // Only the page and the other page exist.
    QCOMPARE(tabs->subWindowList().size(), 2);
    // No message was shown at any point.
    QVERIFY(m_fx.prompter->entries.isEmpty());
}

void TestMasterMenu::dialogs_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::newRow("categories") << "mmCls"
                                << "商品分类管理";
    QTest::newRow("sizes") << "mmSpKG"
                           << "商品规格管理";
    QTest::newRow("units") << "mmDW"
                           << "计量单位管理";
    QTest::newRow("settlement") << "mmMoneyType"
                                << "结算方式管理";
    QTest::newRow("pickup") << "mmShType"
                            << "提货方式管理";
}

void TestMasterMenu::dialogs()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    TfrmMain w;
    QString seen;
    // The callback receives the modal dialog that the command opens, and keeps only its title.
    whenModal([&seen](QWidget *d) { seen = d->windowTitle(); });
    w.menuItem(item)->trigger();
    QCOMPARE(seen, caption);
}

void TestMasterMenu::emptyListTexts_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("log"); // edit, view, delete, quick codes
    QTest::newRow("customers") << "mmCustom"
                               << QStringList{"系统警告|当前没有客户资料记录。",
                                              "系统警告|当前没有客户记录。", "系统警告|当前没有客户记录。",
                                              "系统警告|当前没有往来单位记录。"};
    QTest::newRow("employees") << "mmEmp"
                               << QStringList{"系统警告|当前没有员工记录。", "系统警告|当前没有职员记录。",
                                              "系统警告|当前没有员工记录。", "系统警告|当前没有职员记录。"};
    QTest::newRow("goods") << "mmSpInfo"
                           << QStringList{"系统警告|当前没有货品记录。", "系统警告|当前没有货品记录。",
                                          "系统警告|当前没有货品记录。", "系统警告|当前没有商品记录。"};
}

void TestMasterMenu::emptyListTexts()
{
    QFETCH(QString, item);
    QFETCH(QStringList, log);
    // All three tables are emptied, so whichever page opens has no current record.
    exec("DELETE FROM ZlCustom");
    exec("DELETE FROM ZlEmployee");
    exec("DELETE FROM ZlSpInfo");
    TfrmMain w;
    w.menuItem(item)->trigger();
    // Maps the menu item to the page class name that pageOf looks up.
    const QHash<QString, QString> pages{
        {"mmCustom", "TfrmZlCustom"}, {"mmEmp", "TfrmZlEmployee"}, {"mmSpInfo", "TfrmZlSp"}};
    auto *page = qobject_cast<MasterListPage *>(w.pageOf(pages.value(item)));
    QVERIFY(page);
    // Each command on the empty list adds one warning, in the order of the expected log; the
    // wording differs from command to command.
    page->EditRecord();
    page->ViewRecord();
    page->DelRecord();
    page->BitBtn1Click();
    QCOMPARE(m_fx.prompter->log(), log);
}

QTEST_MAIN(TestMasterMenu)
#include "tst_mastermenu.moc"

#include "editspclass.h"
#include "group.h"
#include "main.h"
#include "masterfixture.h"
#include "zlcustom.h"
#include "zlemployee.h"
#include "zlsp.h"

#include <QAction>

using namespace MasterTest;

// The main menu reaches the master-data pages and dialogs.
class TestMasterMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { MVSALE_REQUIRE_BACKEND(); }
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

private:
    MasterFixture m_fx;
};

void TestMasterMenu::pages_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("page");
    QTest::newRow("customers") << "mmCustom"
                               << "TfrmZlCustom";
    QTest::newRow("employees") << "mmEmp"
                               << "TfrmZlEmployee";
    QTest::newRow("goods") << "mmSpInfo"
                           << "TfrmZlSp";
}

void TestMasterMenu::pages()
{
    QFETCH(QString, item);
    QFETCH(QString, page);
    TfrmMain w;
    w.menuItem(item)->trigger();
    QWidget *opened = w.pageOf(page);
    QVERIFY(opened);
    QCOMPARE(opened->metaObject()->className(), page.toLatin1());
    // A second command re-activates the same page.
    w.menuItem(item)->trigger();
    QCOMPARE(w.pageOf(page), opened);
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
    whenModal([&seen](QWidget *d) { seen = d->windowTitle(); });
    w.menuItem(item)->trigger();
    QCOMPARE(seen, caption);
}

QTEST_MAIN(TestMasterMenu)
#include "tst_mastermenu.moc"

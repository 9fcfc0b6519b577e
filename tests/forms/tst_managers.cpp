/*
 * Widget tests for two list-window families, run against a test database: a customer list on the
 * master-data base and a document list on the document base. Each subclass counts the hooks the
 * base calls. For every test, init creates a fresh ScriptedPrompter and TestHome, logs in as admin
 * and inserts three customers. cleanup destroys them in reverse order. The tests click buttons,
 * press keys, trigger popup actions or emit grid signals. They then check which override ran, what
 * the grid shows or what the prompter logged.
 */
#include "basebaseinfomanager.h"
#include "basedatamanager.h"
#include "clock.h"
#include "dbgrid.h"
#include "gridlayout.h"
#include "prompter.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

namespace {

// A customer list built on the master-data list family.
class CustomerList : public TfrmBaseBaseInfoLeftManager {
    Q_OBJECT
public:
    CustomerList()
    {
        setWindowTitle(QStringLiteral(" 客户资料管理 "));
        // refusedRightDisablesButtonAndShortcut refuses its delete right under the module named
        // mmCustom, so this name ties the list to those right rows.
        setModuleName(QStringLiteral("mmCustom"));
        dbGrid->setColumns({{QStringLiteral("CusCode"), QStringLiteral("客户编码")},
                            {QStringLiteral("CusName"), QStringLiteral("客户名称")},
                            {QStringLiteral("InputDate"), QStringLiteral("录入时间")}});
        // The grid is bound to the same query that RefreshRecord reloads, so codes() reads
        // whatever the last refresh loaded.
        dbGrid->bindDataSet(dm->dsQryZlCustom);
    }
    // Counters the tests read to tell whether a button, shortcut, popup item or double click
    // reached EditRecord or DelRecord, and how many refreshes ran.
    int edits = 0, deletes = 0, refreshes = 0;
    SqlFilter lastFilter;

    // These captions are what the tests pick in cbbField with setCurrentText. The tests call this
    // themselves before searching, and masterSearchRefusals expects a search made before any call
    // to be refused for want of a field.
    void FillComboBoxField() override
    {
        addSearchField(QStringLiteral("CusCode"), QStringLiteral("客户编码"));
        addSearchField(QStringLiteral("CusName"), QStringLiteral("客户名称"));
        addSearchField(QStringLiteral("InputDate"), QStringLiteral("录入日期"));
    }
    void EditRecord() override { ++edits; }
    void DelRecord() override { ++deletes; }
    void RefreshRecord(const SqlFilter &filter) override
    {
        ++refreshes;
        lastFilter = filter;
        // CusCode is passed as the last argument, and masterToolbarAndPopup expects the rows in
        // code order (K00001, K00002, K00003), although init inserts K00002 first.
        refreshDataSet(dm->dsQryZlCustom, filter, QStringLiteral("CusCode"));
    }
    // Reads column 0 of every grid row, in display order. Column 0 is CusCode, the first column
    // set in the constructor.
    QStringList codes() const
    {
        QStringList out;
        for (int r = 0; r < dbGrid->rowCount(); ++r)
            out << dbGrid->cellText(r, 0);
        return out;
    }

protected:
    // The first load uses an empty filter, so a shown list holds all three customers that init
    // inserted.
    void FirstLoad() override { RefreshRecord(SqlFilter()); }
};

// A document list that records the searches it is asked for.
class NoteList : public TfrmBaseDataLeftManager {
    Q_OBJECT
public:
    NoteList()
    {
        setWindowTitle(QStringLiteral("送货单据管理"));
        setModuleName(QStringLiteral("mmSXCH"));
        // Runs in the constructor, before any show. documentPeriodsAndStates expects exactly one
        // search for the current month to be recorded at this point.
        initialSearch();
    }
    QStringList searches;
    int views = 0;
    void FillComboBoxField() override { addSearchField(QStringLiteral("TheUnit"), QStringLiteral("客户名称")); }
    void ViewRecord() override { ++views; }
    void SearchRecord(const QString &b, const QString &e, const QString &f, const QString &v, bool like,
                      TBillState bs) override
    {
        // Records each call as begin..end|field=value|like|state. For example, the first load with
        // no field gives 2025-01-01..2025-01-31|=|0|2, with like and the state printed as
        // integers.
        searches << QStringLiteral("%1..%2|%3=%4|%5|%6").arg(b, e, f, v).arg(like).arg(int(bs));
    }
};

// Runs setup SQL on the test connection and ends the whole test binary through qFatal, printing
// the statement, when it fails.
void exec(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(sql))
        qFatal("%s", qPrintable(sql));
}

} // namespace

class TestManagers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void masterToolbarAndPopup();
    void masterSearch_data();
    void masterSearch();
    void masterSearchRefusals();
    void popupItemsFollowTheirButtons();
    void refusedRightDisablesButtonAndShortcut();
    void layoutKeptAcrossOpenings();
    void documentPeriodsAndStates();
    void documentToolbar();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestManagers::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
}

void TestManagers::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    // Tests run as admin; refusedRightDisablesButtonAndShortcut switches to op1 and back.
    SysVar.UserCode = QStringLiteral("admin");
    // The rows are inserted out of code order. The names hold a percent sign, an underscore and a
    // doubled quote, so that masterSearch can check that these are matched as plain text. Two rows
    // share the day 2011-01-01 for the whole-day date search.
    exec(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName, InputDate) VALUES "
                        "('K00002', '宏达五金', '2011-01-01 15:30:00'), ('K00001', '百分之50%_商行', '2011-01-02 08:00:00'), "
                        "('K00003', 'O''Neil 贸易', '2011-01-01 00:00:00')"));
}

void TestManagers::cleanup()
{
    // The home is destroyed before the prompter, the reverse of their creation in init.
    m_home.reset();
    m_prompter.reset();
}

void TestManagers::masterToolbarAndPopup()
{
    CustomerList list;
    list.show();
    QCOMPARE(list.codes(), (QStringList{"K00001", "K00002", "K00003"})); // ordered by code
    QCOMPARE(list.btnAdd->text(), QStringLiteral("    新增    "));
    QCOMPARE(list.btnAdd->toolTip(), QStringLiteral("打开新增记录窗体"));
    QCOMPARE(list.btnExcel->toolTip(), QStringLiteral("把当前数据列表中的所有记录导出到EXCEL文件"));
    QVERIFY(list.btnView->isHidden());
    QVERIFY(list.btnPrint->isHidden());
    QVERIFY(!list.btnPrint->isEnabled());
    // The navigation buttons start hidden; popupItemsFollowTheirButtons relies on this.
    for (QToolButton *b : {list.btnFirst, list.btnUp, list.btnNext, list.btnLast})
        QVERIFY(b->isHidden());
    QStringList items;
    // One entry per popup action, as objectName=text with - for separators, so that a single
    // comparison checks order, names and separators together.
    for (QAction *a : list.PopupMenu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + QLatin1Char('=') + a->text());
    QCOMPARE(items, (QStringList{"N1=新增记录", "N2=修改记录", "N3=删除记当", "N4=查看记录", "N5=刷新记录",
                                 "N6=导出EXCEL文件", "N7=打印报表", "-", "N8=定位到首笔记录", "N9=定位到上笔记录",
                                 "N10=定位到下笔记录", "N11=定位到尾笔记录", "-", "N12=关闭当前窗口", "-"}));
    QCOMPARE(list.findChild<QAction *>("N1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    QCOMPARE(list.findChild<QAction *>("N6")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    // N7 is the print item, whose button btnPrint is hidden above.
    QVERIFY(!list.findChild<QAction *>("N7")->isVisible());
    QCOMPARE(list.cbxLike->text(), QStringLiteral("精确查询"));
    QCOMPARE(list.btnSearch->text(), QStringLiteral("查找(&S)"));

    // A double click opens the current row for editing.
    Q_EMIT list.dbGrid->rowDoubleClicked(0);
    QCOMPARE(list.edits, 1);
    // With btnMod hidden, the double click must no longer reach EditRecord, so edits stays at 1.
    list.btnMod->hide();
    Q_EMIT list.dbGrid->rowDoubleClicked(0);
    QCOMPARE(list.edits, 1);
}

void TestManagers::masterSearch_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("codes");
    // The value is padded with spaces, and it still matches K00002, so the search value is
    // expected to be trimmed.
    QTest::newRow("contains") << "客户名称" << " 五金 " << false << QStringList{"K00002"};
    // The % and _ must not act as LIKE wildcards: 50%_ matches only the name that holds those
    // exact characters.
    QTest::newRow("percent and underscore are plain text") << "客户名称" << "50%_" << false << QStringList{"K00001"};
    QTest::newRow("a quote is plain text") << "客户名称" << "O'Neil" << false << QStringList{"K00003"};
    // With the box ticked, a part of the name matches nothing.
    QTest::newRow("exact needs the whole value") << "客户名称" << "五金" << true << QStringList();
    QTest::newRow("exact") << "客户编码" << "K00003" << true << QStringList{"K00003"};
    QTest::newRow("empty value: whole list") << "客户名称" << "" << false << QStringList{"K00001", "K00002", "K00003"};
    // A date value covers every time on that day: K00002 at 15:30 and K00003 at midnight match,
    // but K00001 on the next day does not.
    QTest::newRow("date: the whole day") << "录入日期" << "2011-01-01" << false << QStringList{"K00002", "K00003"};
}

void TestManagers::masterSearch()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, exact);
    QFETCH(QStringList, codes);
    CustomerList list;
    list.show();
    list.FillComboBoxField();
    // The captions set by FillComboBoxField are what setCurrentText selects by.
    list.cbbField->setCurrentText(field);
    list.edtKey->setText(value);
    // A ticked cbxLike means an exact match (its caption reads as exact query), so false here
    // means a contains search.
    list.cbxLike->setChecked(exact);
    list.btnSearch->click();
    // None of these searches may raise a prompt.
    QVERIFY(m_prompter->entries.isEmpty());
    QCOMPARE(list.codes(), codes);
}

void TestManagers::masterSearchRefusals()
{
    CustomerList list;
    list.show();
    const int before = list.refreshes;
    // No field has been chosen yet, so the search must be refused with a prompt.
    list.btnSearch->click();
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|请选择查询字段。"});
    // The drop-down of the field box is closed after the refusal, before the next input.
    list.cbbField->hidePopup();

    m_prompter->clear();
    list.FillComboBoxField();
    list.cbbField->setCurrentText(QStringLiteral("录入日期"));
    // Month 13 is not a date, so the search is refused with the date-format warning and
    // RefreshRecord must not run, which the refresh count checks.
    list.edtKey->setText(QStringLiteral("2011-13-01"));
    list.btnSearch->click();
    QCOMPARE(m_prompter->log(), QStringList{"系统警告|日期非法，请重新输入。格式如：2011-01-01"});
    QCOMPARE(list.refreshes, before);

    // Enter in the value field searches.
    m_prompter->clear();
    list.cbbField->setCurrentText(QStringLiteral("客户编码"));
    list.edtKey->setText(QStringLiteral("K00002"));
    list.cbxLike->setChecked(true);
    // Return in edtKey runs the same search as the button; an exact search on K00002 leaves one
    // row.
    QTest::keyClick(list.edtKey, Qt::Key_Return);
    QCOMPARE(list.codes(), QStringList{"K00002"});
}

void TestManagers::popupItemsFollowTheirButtons()
{
    CustomerList list;
    list.show();
    // Navigation items of the master-data list stay inert while their
    // buttons are hidden.
    dm->dsQryZlCustom->setCurrentRow(0);
    // With btnLast hidden, N11 (go to the last record) must leave the current row at 0.
    list.findChild<QAction *>("N11")->trigger();
    QCOMPARE(dm->dsQryZlCustom->currentRow(), 0);
    // Once the button is shown, the same action moves to the last row in code order, K00003.
    list.btnLast->show();
    list.findChild<QAction *>("N11")->trigger();
    QCOMPARE(dm->dsQryZlCustom->text(QStringLiteral("CusCode")), QStringLiteral("K00003"));
    list.btnFirst->show();
    list.findChild<QAction *>("N8")->trigger();
    QCOMPARE(dm->dsQryZlCustom->text(QStringLiteral("CusCode")), QStringLiteral("K00001"));
}

void TestManagers::refusedRightDisablesButtonAndShortcut()
{
    // An operator whose right to delete customers is refused.
    exec(QStringLiteral("INSERT INTO ZlUserInfo (UserCode, UserName, UseState) VALUES ('op1', '操作员一', 1)"));
    // Grants op1 every module from the function tree with CanPop=1, so that only the next
    // statement refuses anything.
    exec(QStringLiteral("INSERT INTO ZlUserModule (UserCode, MainKey, UpKey, ModuleEnName, ModuleChName, IfForm, CanPop) "
                        "SELECT 'op1', MainKey, UpKey, ModuleEnName, ModuleChName, IfForm, 1 FROM ZlFunModule"));
    // Only the btnDel entry whose parent is the mmCustom module is refused, so delete buttons
    // under other modules stay granted.
    exec(QStringLiteral("UPDATE ZlUserModule SET CanPop=0 WHERE UserCode='op1' AND ModuleEnName='btnDel' AND UpKey="
                        "(SELECT MainKey FROM ZlFunModule WHERE ModuleEnName='mmCustom')"));
    SysVar.UserCode = QStringLiteral("op1");
    CustomerList list;
    list.show();
    // The window is made active so that the Ctrl+D key click can reach its shortcuts.
    QApplication::setActiveWindow(&list);
    QVERIFY(!list.btnDel->isEnabled());
    QVERIFY(list.btnMod->isEnabled());
    list.dbGrid->setFocus();
    // Neither the shortcut nor popup item N3 may reach DelRecord, so deletes stays at 0.
    QTest::keyClick(&list, Qt::Key_D, Qt::ControlModifier);
    list.findChild<QAction *>("N3")->trigger();
    QCOMPARE(list.deletes, 0);

    SysVar.UserCode = QStringLiteral("admin");
    // A fresh list for admin has delete granted again, and N3 reaches DelRecord.
    CustomerList granted;
    granted.show();
    granted.findChild<QAction *>("N3")->trigger();
    QCOMPARE(granted.deletes, 1);
}

void TestManagers::layoutKeptAcrossOpenings()
{
    {
        CustomerList list;
        list.show();
        list.dbGrid->setColumnWidth(1, 233);
        list.dbGrid->setColumnVisible(2, false);
        // The test expects closing the list to write its grid layout to a file named after the
        // class, under GridDB in the application path.
        QVERIFY(list.close());
    }
    QVERIFY(QFileInfo::exists(m_home->appPath() + QStringLiteral("GridDB/CustomerList.db")));
    CustomerList again;
    again.show();
    // A new instance of the same class reads that file back: the width of 233 and the hidden third
    // column both survive.
    QCOMPARE(again.dbGrid->columns().at(1).width, 233);
    QVERIFY(!again.dbGrid->columns().at(2).visible);
}

void TestManagers::documentPeriodsAndStates()
{
    // The clock is pinned to 2025-01-31 for this scope, so the this-year and this-month defaults
    // and the month ends are fixed.
    Clock::Override clock(QDateTime(QDate(2025, 1, 31), QTime(9, 0)));
    NoteList list;
    QCOMPARE(list.lsbYear->currentItem()->text(), QStringLiteral("今年"));
    QCOMPARE(list.lsbMonth->currentItem()->text(), QStringLiteral("1月份"));
    // The trailing 2 is the state the first search uses; btnShed and btnNotSh below switch it to 0
    // and 1.
    QCOMPARE(list.searches, QStringList{"2025-01-01..2025-01-31|=|0|2"});

    // setCurrentItem alone does not emit itemClicked, so the lambda emits that signal by hand, as
    // a mouse click would.
    auto click = [](QListWidget *l, const QString &text) {
        QListWidgetItem *item = l->findItems(text, Qt::MatchExactly).value(0);
        l->setCurrentItem(item);
        Q_EMIT l->itemClicked(item);
    };
    click(list.lsbYear, QStringLiteral("上一年"));
    click(list.lsbMonth, QStringLiteral("2月份"));
    // Previous year with February gives 2024-02-01..2024-02-29, which shows that the leap day is
    // handled.
    QCOMPARE(list.searches.last(), QStringLiteral("2024-02-01..2024-02-29|=|0|2"));
    click(list.lsbYear, QStringLiteral("去年"));
    click(list.lsbMonth, QStringLiteral("下半年"));
    // The second half of the year covers July 1 to December 31.
    QCOMPARE(list.searches.last(), QStringLiteral("2024-07-01..2024-12-31|=|0|2"));

    list.btnShed->click();
    QCOMPARE(list.searches.last(), QStringLiteral("2024-07-01..2024-12-31|=|0|0"));
    list.btnNotSh->click();
    QCOMPARE(list.searches.last(), QStringLiteral("2024-07-01..2024-12-31|=|0|1"));

    // The field search: contains unless "确精查询" is ticked.
    list.FillComboBoxField();
    list.cbbField->setCurrentIndex(0);
    // The value is padded with spaces. The recorded search shows it trimmed, with like=1 while
    // cbxLike is unticked; ticking the box turns like to 0.
    list.edtKey->setText(QStringLiteral(" 宏达 "));
    list.btnSearch->click();
    QCOMPARE(list.searches.last(), QStringLiteral("2024-07-01..2024-12-31|TheUnit=宏达|1|1"));
    list.cbxLike->setChecked(true);
    list.btnSearch->click();
    QCOMPARE(list.searches.last(), QStringLiteral("2024-07-01..2024-12-31|TheUnit=宏达|0|1"));
    // The document list uses its own captions, which differ from the master list's 精确查询 and
    // 查找(&S).
    QCOMPARE(list.cbxLike->text(), QStringLiteral("确精查询"));
    QCOMPARE(list.btnSearch->text(), QStringLiteral("查询(&S)"));
}

void TestManagers::documentToolbar()
{
    NoteList list;
    list.show();
    QCOMPARE(list.btnAdd->text(), QStringLiteral("  新开单  "));
    QCOMPARE(list.btnSh->toolTip(), QStringLiteral("过帐(审核)当前记录"));
    QCOMPARE(list.btnNoSh->toolTip(), QStringLiteral("出帐(去审)当前记录"));
    QCOMPARE(list.findChild<QAction *>("N15")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(list.findChild<QAction *>("N16")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(list.findChild<QAction *>("N4")->text(), QStringLiteral("查看单据"));
    // A double click views the document while "查看" is enabled.
    Q_EMIT list.DBGridMain->rowDoubleClicked(0);
    QCOMPARE(list.views, 1);
    // With btnView disabled, neither the double click nor popup N4 may reach ViewRecord, so views
    // stays at 1.
    list.btnView->setEnabled(false);
    Q_EMIT list.DBGridMain->rowDoubleClicked(0);
    list.findChild<QAction *>("N4")->trigger();
    QCOMPARE(list.views, 1);
}

QTEST_MAIN(TestManagers)
#include "tst_managers.moc"

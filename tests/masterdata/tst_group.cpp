/*
 * Tests TfrmGroup, the one-column name list that prepare(type) binds to one of seven tables for
 * types 1 to 7, and its use by TfrmEditSp to pick the unit and the size. init resets ZlDW to three
 * units, one of them stored with blanks around it, so the trimming rules can be seen. Add, rename,
 * delete and choose are driven through the fixture's ScriptedPrompter, whose log is compared as
 * "caption|text" lines.
 */
#include "dataset.h"
#include "dbgrid.h"
#include "editsp.h"
#include "formutil.h"
#include "group.h"
#include "masterfixture.h"
#include "namedlists.h"

#include <QLineEdit>
#include <QPushButton>

using namespace MasterTest;

class TestGroup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { MVSALE_REQUIRE_BACKEND(); }
    void init();
    void cleanup() { m_fx.stop(); }

    void kinds_data();
    void kinds();
    void addRefusesATrimmedDuplicate();
    void renameAndDelete();
    void choose();
    void goodsDialogPicksUnitAndSize();

private:
    MasterFixture m_fx;
    ScriptedPrompter &p() { return *m_fx.prompter; }
    // Sorted, because only the set of shown names is checked, not their order.
    QStringList names(TfrmGroup &g)
    {
        QStringList out;
        for (int r = 0; r < g.dbGrid->rowCount(); ++r)
            out << g.dbGrid->cellText(r, 0);
        out.sort();
        return out;
    }
};

void TestGroup::init()
{
    QVERIFY(m_fx.start());
    exec("DELETE FROM ZlDW");
    // '  件  ' is stored padded, so the tests can see that stored blanks survive and that only a
    // choice trims them.
    exec("INSERT INTO ZlDW (DWName) VALUES ('个'), ('箱'), ('  件  ')");
}

void TestGroup::kinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("addPrompt");
    // Each row maps a type number to its window title, its table and its add prompt.
    QTest::newRow("colours") << 1 << "商品颜色管理"
                             << "ZlSpColor"
                             << "新增商品颜色";
    QTest::newRow("brands") << 2 << "商品品牌管理"
                            << "ZlSpPinPai"
                            << "新增商品品牌";
    QTest::newRow("sizes") << 3 << "商品规格管理"
                                    << "ZlKg"
                                    << "新增商品规格";
    QTest::newRow("in/out kinds") << 4 << "出入库类型管理"
                                  << "ZlInOutType"
                                  << "新增出入库类型";
    QTest::newRow("units") << 5 << "计量单位管理"
                           << "ZlDW"
                           << "计量单位";
    QTest::newRow("settlement") << 6 << "结算方式管理"
                                << "ZlMoneyType"
                                << "新增结算方式";
    QTest::newRow("pickup") << 7 << "提货方式管理"
                            << "ZlShType"
                            << "新增提货方式";
}

void TestGroup::kinds()
{
    QFETCH(int, type);
    QFETCH(QString, caption);
    QFETCH(QString, table);
    QFETCH(QString, addPrompt);
    TfrmGroup group;
    QVERIFY(group.prepare(type));
    QCOMPARE(group.windowTitle(), caption);
    QCOMPARE(group.dbGrid->columns().at(0).title(), QStringLiteral("名称"));
    const int before = count("SELECT COUNT(*) FROM " + table);
    QCOMPARE(group.dbGrid->rowCount(), before);
    // The answer has blanks and a quote. It is stored trimmed, and the quote stays part of the
    // name.
    p().inputAnswers = {QStringLiteral(" 新名称' ")};
    group.btnAddClick();
    QCOMPARE(p().log(), QStringList{"新增记录|" + addPrompt});
    QCOMPARE(count("SELECT COUNT(*) FROM " + table), before + 1);
    QCOMPARE(group.dbGrid->rowCount(), before + 1);
    QCOMPARE(group.currentName(), QStringLiteral("新名称'"));
}

void TestGroup::addRefusesATrimmedDuplicate()
{
    TfrmGroup group;
    QVERIFY(group.prepare(5));
    // " 箱 " trims to an existing name and is refused with an error. The blank answer and the
    // cancelled one (nullopt) add nothing and raise no message. Each of the three calls prompts
    // once.
    p().inputAnswers = {QStringLiteral(" 箱 "), QStringLiteral("   "), std::nullopt};
    group.btnAddClick();
    group.btnAddClick();
    group.btnAddClick();
    QCOMPARE(p().log(), (QStringList{"新增记录|计量单位", "错误提示|已存在该名称，请重新输入。",
                                     "新增记录|计量单位", "新增记录|计量单位"}));
    QCOMPARE(count("SELECT COUNT(*) FROM ZlDW"), 3);
}

void TestGroup::renameAndDelete()
{
    exec("INSERT INTO ZlSpInfo (SpCode, SpName, SpDw) VALUES ('S00001', '扳手', '个')");
    TfrmGroup group;
    QVERIFY(group.prepare(5));
    QVERIFY(group.dsQry->locate("名称", "个"));
    p().inputAnswers = {QStringLiteral(" 只 ")};
    // The new name is stored trimmed as 只. Goods still referring to 个 are not updated.
    group.btnModClick();
    QCOMPARE(p().log(), QStringList{"修改记录|输入新的计量单位"});
    QCOMPARE(names(group), (QStringList{"  件  ", "只", "箱"}));
    QCOMPARE(group.currentName(), QStringLiteral("只"));
    // The names in use elsewhere stay as they were.
    QCOMPARE(text("SELECT SpDw FROM ZlSpInfo"), QStringLiteral("个"));

    p().clear();
    // The first delete is declined. The second removes 只 from the table but not from goods that
    // used it.
    p().yesNoAnswers = {false, true};
    group.btnDelClick();
    group.btnDelClick();
    QCOMPARE(p().log(),
             (QStringList{"系统询问|确定要删除选中的项目吗？", "系统询问|确定要删除选中的项目吗？"}));
    QCOMPARE(names(group), (QStringList{"  件  ", "箱"}));
    QCOMPARE(count("SELECT COUNT(*) FROM ZlDW WHERE DWName='只'"), 0);
    QCOMPARE(text("SELECT SpDw FROM ZlSpInfo"), QStringLiteral("个"));

    // A rename onto a name another row has is refused by the unique name.
    QVERIFY(group.dsQry->locate("名称", "  件  "));
    p().clear();
    p().inputAnswers = {QStringLiteral(" 箱")};
    // " 箱" trims to 箱, which another row holds. The prompt is followed by an error message, and
    // the names stay as they were.
    group.btnModClick();
    QCOMPARE(p().log().size(), 2);
    QVERIFY(p().log().at(1).startsWith("错误提示|"));
    QCOMPARE(names(group), (QStringList{"  件  ", "箱"}));
}

void TestGroup::choose()
{
    TfrmGroup group;
    QVERIFY(group.prepare(5));
    group.show();
    QVERIFY(group.dsQry->locate("名称", "  件  "));
    // The chosen name comes back trimmed as 件. Choosing hides the dialog and closes its dataset.
    group.BitBtn1Click();
    QCOMPARE(group.FClassName, QStringLiteral("件"));
    QVERIFY(!group.isVisible());
    QVERIFY(!group.dsQry->isOpen());
    // Type 8 is outside the range 1 to 7, so prepare returns false.
    QVERIFY(!group.prepare(8));
}

void TestGroup::goodsDialogPicksUnitAndSize()
{
    exec("INSERT INTO ZlKg (SpKg) VALUES ('大号')");
    TfrmEditSp goods;
    goods.prepareAdd();
    whenModal([](QWidget *w) {
        auto *g = qobject_cast<TfrmGroup *>(w);
        QVERIFY(g);
        QCOMPARE(g->windowTitle(), QStringLiteral("计量单位管理"));
        QVERIFY(g->dsQry->locate("名称", "箱"));
        // A double-click on the current row chooses it, just as BitBtn1Click does.
        Q_EMIT g->dbGrid->rowDoubleClicked(g->dbGrid->currentSourceRow());
    });
    goods.edtDWButtonClick();
    QCOMPARE(goods.edtDW->text(), QStringLiteral("箱"));
    whenModal([](QWidget *w) {
        auto *g = qobject_cast<TfrmGroup *>(w);
        QVERIFY(g);
        QCOMPARE(g->windowTitle(), QStringLiteral("商品规格管理"));
        // BitBtn1Click takes the current row, whose name 大号 the goods size field receives.
        g->BitBtn1Click();
    });
    goods.edtKGButtonClick();
    QCOMPARE(goods.edtKG->text(), QStringLiteral("大号"));
    // Closed without a choice: the field keeps its text.
    whenModal([](QWidget *) {});
    goods.edtDWButtonClick();
    QCOMPARE(goods.edtDW->text(), QStringLiteral("箱"));
}

QTEST_MAIN(TestGroup)
#include "tst_group.moc"

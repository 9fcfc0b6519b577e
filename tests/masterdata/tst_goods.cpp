/*
 * Tests the goods master data: the TfrmEditSp dialog in add, edit and view modes, the TfrmZlSp
 * list with its category tree, the category-tree helpers (LoadClassTree, AddSiblingClass,
 * AddSubClass, RenameClass, DeleteClass) and the TfrmEditSpClass dialog that edits and picks
 * categories. Before each test, init inserts five categories, three goods and one bill line that
 * uses S00001, and cleanup stops the fixture. Questions and inputs are answered from queues on the
 * ScriptedPrompter. Its log, compared as "caption|text" lines, shows exactly which messages each
 * step raised. Modal pickers are driven by a callback handed to whenModal before the click that
 * opens them.
 */
#include "dataset.h"
#include "dbgrid.h"
#include "editsp.h"
#include "editspclass.h"
#include "formutil.h"
#include "imcode.h"
#include "masterfixture.h"
#include "masterstore.h"
#include "money.h"
#include "spclasstree.h"
#include "zlsp.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

using namespace MasterTest;

namespace {
// The tree as indented captions, for compact comparisons.
QStringList shape(const QTreeWidgetItem *node, int depth = 0)
{
    // Each node becomes one line, indented two blanks per level of depth. For example, 螺丝 at depth
    // 3 gets six blanks, which matches "      螺丝" in the expected lists.
    QStringList out{QString(depth * 2, ' ') + node->text(0)};
    for (int i = 0; i < node->childCount(); ++i)
        out << shape(node->child(i), depth + 1);
    return out;
}
QStringList shape(const QTreeWidget *tree)
{
    // Only the first top-level item is walked, because the expected lists hang everything under
    // the single root 所有类别. An empty tree gives an empty list.
    return tree->topLevelItemCount() ? shape(tree->topLevelItem(0)) : QStringList();
}
QTreeWidgetItem *find(QTreeWidget *tree, const QString &caption)
{
    // Searches every depth for an exact caption. With duplicate captions the first match wins, and
    // a caption that is not found gives nullptr.
    const auto items = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}
QStringList shownCodes(const DBGrid *grid)
{
    QStringList out;
    // Takes column 0 of each row in shown order, which the tests compare as goods codes.
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->cellText(r, 0);
    return out;
}
} // namespace

// Each slot is a Qt Test case. The _data slots feed rows to the slot of the same name, and init
// and cleanup run around every case and every data row.
class TestGoods : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { MVSALE_REQUIRE_BACKEND(); }
    void init();
    void cleanup() { m_fx.stop(); }

    void checkInput_data();
    void checkInput();
    void addSaveKeepsPickedValues();
    void priceKeysAndBadPrice();
    void editFillsAndSaves();
    void codeChangeCarriedIntoLines();
    void codeChangeRollsBackWhenAStepFails();
    void deleteRefusedWhileALineUsesTheGoods();
    void treeBuild();
    void treeAddSiblingAndChild();
    void treeRefusals_data();
    void treeRefusals();
    void treeRename();
    void treeDeleteRefusedWhileUsed();
    void treeBrokenParentStopsTheBuild();
    void listFiltersByCategoryAndDescendants();
    void listTreeFollowsTheCategoryDialog();
    void categoryPicker();

private:
    MasterFixture m_fx;
    ScriptedPrompter &p() { return *m_fx.prompter; }
    // Category MainIDs set by init. They build the "id)name" texts of the category field and are
    // compared with stored SpClass values.
    int m_tools = 0, m_screws = 0, m_wood = 0, m_food = 0;
};

void TestGoods::init()
{
    QVERIFY(m_fx.start());
    // With AutoSpCode on, prepareAdd proposes the next free code (S00004 here), while checkInput
    // turns it off to type codes from its rows. With this PriceSet the list test expects 12.5 to
    // be shown as 12.50.
    SysVar.AutoSpCode = 1;
    SysVar.PriceSet = "0.00";
    // 五金 (工具 (螺丝)), 木材; 食品 — inserted parent first, as the program does.
    auto add = [](int parent, const QString &name) {
        QSqlQuery q(dm->ADOCon());
        q.prepare("INSERT INTO ZlSpClass (ParentID, ClsName) VALUES (?, ?)");
        q.addBindValue(parent);
        q.addBindValue(name);
        if (!q.exec())
            qFatal("class");
        // The new id is read back as the highest MainID, which relies on MainID growing with each
        // insert.
        return count("SELECT MAX(MainID) FROM ZlSpClass");
    };
    // Parents are inserted first so that each child can store its parent's new id. ParentID 0 puts
    // a category directly under the root 所有类别.
    const int hardware = add(0, "五金");
    m_tools = add(hardware, "工具");
    m_screws = add(m_tools, "螺丝");
    m_wood = add(0, "木材");
    m_food = add(0, "食品");
    // S00001 sits under 工具, S00002 under 螺丝, and S00003 is stopped (停用) under 木材. Later tests
    // depend on these placements, on the stopped state and on S00002's empty quick code.
    exec(QString(
             "INSERT INTO ZlSpInfo (SpCode, SpName, SpClass, SpState, SpOutPrice, SpKg, SpDw, IMCode) VALUES "
             "('S00001', '扳手', %1, '启用', 12.5, '大号', '把', 'BS'), "
             "('S00002', '螺丝钉', %2, '启用', 0.05, '', '个', ''), "
             "('S00003', '木板', %3, '停用', 30, '', '块', '')")
             .arg(m_tools)
             .arg(m_screws)
             .arg(m_wood));
    // This single bill line makes S00001 count as in use. Deleting it is therefore refused, and a
    // code change has to be carried into this line.
    exec("INSERT INTO SXCH_2 (BillCode, SH, SpCode, SpName) VALUES ('No.20110101-00001', 1, 'S00001', "
         "'扳手')");
}

void TestGoods::checkInput_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("rows");

    // Expected prompter log entries, in "caption|text" form.
    const QString saved = "友情提示|保存成功，可继续录入下笔记录。";
    const QString stopQuestion =
        "系统询问|是否真的要停用该货品资料？停用后将不能在业务单据中使用本货品资料，继续吗？";
    // The first four rows fail a check before any question is asked. The queued yes is never
    // consumed, and the table keeps its three goods.
    QTest::newRow("no code") << ""
                             << "锤子"
                             << "1)五金"
                             << "启用" << true << QStringList{"系统警告|货品编码不能为空。"} << 3;
    QTest::newRow("no name") << "S9"
                             << ""
                             << "1)五金"
                             << "启用" << true << QStringList{"系统警告|货品名称不能为空。"} << 3;
    QTest::newRow("no category")
        << "S9"
        << "锤子"
        << " "
        << "启用" << true << QStringList{"系统警告|该货品所属类别不能为空，请检查是否添加了货品分类信息。"}
        << 3;
    QTest::newRow("code taken")
        << "S00002"
        << "锤子"
        << "1)五金"
        << "启用" << true
        << QStringList{"系统警告|"
                       "注：货品编号具有唯一性，不能重复。系统已存在了相同的货品资料编号，重新录入。"}
        << 3;
    // Picking 停用 asks first. Answering no abandons the save and leaves 3 rows; answering yes
    // saves, and the count rises to 4.
    QTest::newRow("stopped, no") << "S9"
                                 << "锤子"
                                 << "1)五金"
                                 << "停用" << false << QStringList{stopQuestion} << 3;
    QTest::newRow("stopped, yes") << "S9"
                                  << "锤子"
                                  << "1)五金"
                                  << "停用" << true << QStringList{stopQuestion, saved} << 4;
}

void TestGoods::checkInput()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, cls);
    QFETCH(QString, state);
    QFETCH(bool, answer);
    QFETCH(QStringList, log);
    QFETCH(int, rows);
    // Codes come from each data row rather than from automatic numbering.
    SysVar.AutoSpCode = 0;
    TfrmEditSp dialog;
    dialog.prepareAdd();
    dialog.edtCode->setText(code);
    dialog.edtName->setText(name);
    dialog.cbbCls->setText(cls);
    dialog.cbbState->setCurrentText(state);
    // One queued answer, consumed only by the rows that reach the stop question.
    p().yesNoAnswers = {answer};
    dialog.btnSaveClick();
    QCOMPARE(p().log(), log);
    QCOMPARE(count("SELECT COUNT(*) FROM ZlSpInfo"), rows);
    // An empty price is taken as 0 once the checks before it passed.
    if (rows == 4)
        QVERIFY(Money::fromVariant(scalar("SELECT SpOutPrice FROM ZlSpInfo WHERE SpCode='S9'")).isZero());
}

void TestGoods::addSaveKeepsPickedValues()
{
    // The dialog works with the shared dm->dsQrySp, so it is opened first. At the end it must sit
    // on the new row.
    QVERIFY(dm->dsQrySp->open());
    TfrmEditSp dialog;
    dialog.prepareAdd();
    // With S00001 to S00003 stored, automatic numbering proposes S00004.
    QCOMPARE(dialog.edtCode->text(), QStringLiteral("S00004"));
    dialog.edtName->setText("羊角锤");
    dialog.edtSn->setText("6901234567890");
    dialog.edtKG->setText("500g");
    dialog.edtDW->setText("把");
    dialog.cbbCls->setText(QString::number(m_tools) + ")工具");
    // Three decimals are kept as typed: the stored price equals Money::parse("18.355"), not a
    // value rounded to the 0.00 setting.
    dialog.edtOutPrice->setText("18.355");
    dialog.edtRemark->setText("新品");
    dialog.btnSaveClick();
    QCOMPARE(p().log(), QStringList{"友情提示|保存成功，可继续录入下笔记录。"});
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec("SELECT SpName, SpSn, SpKg, SpDw, SpClass, SpOutPrice, SpNote, SpState, SpCount, IMCode "
                   "FROM ZlSpInfo WHERE SpCode='S00004'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("羊角锤"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("6901234567890"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("500g"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("把"));
    QCOMPARE(q.value(4).toInt(), m_tools);
    QCOMPARE(Money::fromVariant(q.value(5)), Money::parse("18.355"));
    QCOMPARE(q.value(6).toString(), QStringLiteral("新品"));
    // Defaults for a new row: state 启用 and a zero SpCount. The quick-code field was left empty,
    // and the stored IMCode is YJC for the name 羊角锤.
    QCOMPARE(q.value(7).toString(), QStringLiteral("启用"));
    QVERIFY(Money::fromVariant(q.value(8)).isZero());
    QCOMPARE(q.value(9).toString(), QStringLiteral("YJC"));
    QCOMPARE(dm->dsQrySp->text("SpCode"), QStringLiteral("S00004"));
    // Cleared: name, bar code, price, remark, quick code; kept: the picked values.
    for (QLineEdit *e :
         {dialog.edtName, dialog.edtSn, dialog.edtOutPrice, dialog.edtRemark, dialog.edtIMCode})
        QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    QCOMPARE(dialog.edtKG->text(), QStringLiteral("500g"));
    QCOMPARE(dialog.edtDW->text(), QStringLiteral("把"));
    QCOMPARE(dialog.cbbCls->text(), QString::number(m_tools) + ")工具");
    QCOMPARE(dialog.cbbState->currentText(), QStringLiteral("启用"));
    // After the save the form is ready for the next record, with the code moved on to S00005.
    QCOMPARE(dialog.edtCode->text(), QStringLiteral("S00005"));
}

void TestGoods::priceKeysAndBadPrice()
{
    TfrmEditSp dialog;
    dialog.prepareAdd();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.edtOutPrice->setFocus();
    // The price field filters keystrokes. From "1a2,-.5e " only the digits and the point survive,
    // which gives 12.5.
    QTest::keyClicks(dialog.edtOutPrice, "1a2,-.5e ");
    QCOMPARE(dialog.edtOutPrice->text(), QStringLiteral("12.5"));
    // Backspace drops the 5, and typing ".3" then makes "12..3". The key filter lets the second
    // point through, so only the save check catches it.
    QTest::keyClick(dialog.edtOutPrice, Qt::Key_Backspace);
    QCOMPARE(dialog.edtOutPrice->text(), QStringLiteral("12."));
    QTest::keyClicks(dialog.edtOutPrice, ".3");
    dialog.edtName->setText("锤子");
    dialog.cbbCls->setText("1)五金");
    dialog.btnSaveClick();
    // The invalid text is quoted in the warning, nothing is inserted, and the dialog stays in add
    // mode.
    QCOMPARE(p().log(), QStringList{"系统警告|提示：“12..3”不是有效的数值。"});
    QCOMPARE(count("SELECT COUNT(*) FROM ZlSpInfo"), 3);
    QCOMPARE(dialog.FOpt, otAdd);
}

void TestGoods::editFillsAndSaves()
{
    // The shared dataset is opened and positioned on S00001 before the dialog is prepared for
    // edit.
    QVERIFY(dm->dsQrySp->open());
    QVERIFY(dm->dsQrySp->locate("SpCode", "S00001"));
    TfrmEditSp dialog;
    QVERIFY(dialog.prepareEdit("S00001"));
    // The stored category is shown in the same "id)name" form that the picker writes.
    QCOMPARE(dialog.cbbCls->text(), QString::number(m_tools) + ")工具");
    QCOMPARE(dialog.edtOutPrice->text(), QStringLiteral("12.5"));
    QCOMPARE(dialog.edtKG->text(), QStringLiteral("大号"));
    QCOMPARE(dialog.edtIMCode->text(), QStringLiteral("BS"));
    dialog.show();
    // Switching to 停用 raises the stop question, answered yes. A successful edit save then closes
    // the dialog, while an add save keeps it open.
    dialog.cbbState->setCurrentText("停用");
    dialog.edtOutPrice->setText("13");
    p().yesNoAnswers = {true};
    dialog.btnSaveClick();
    QCOMPARE(p().log().last(), QStringLiteral("友情提示|保存成功，即将关闭该窗口。"));
    QCOMPARE(text("SELECT SpState FROM ZlSpInfo WHERE SpCode='S00001'"), QStringLiteral("停用"));
    QCOMPARE(Money::fromVariant(scalar("SELECT SpOutPrice FROM ZlSpInfo WHERE SpCode='S00001'")),
             Money::fromInt(13));
    QVERIFY(!dialog.isVisible());

    // View mode disables the editable fields but leaves Close enabled.
    TfrmEditSp view;
    QVERIFY(view.prepareView("S00001"));
    QVERIFY(!view.cbbCls->isEnabled());
    QVERIFY(!view.edtOutPrice->isEnabled());
    QVERIFY(view.btnClose->isEnabled());
}

void TestGoods::codeChangeCarriedIntoLines()
{
    QVERIFY(dm->dsQrySp->open());
    QVERIFY(dm->dsQrySp->locate("SpCode", "S00001"));
    TfrmEditSp dialog;
    QVERIFY(dialog.prepareEdit("S00001"));
    // btn1Click asks for the new code and then for confirmation. S10001 is unused, so the goods
    // row, the SXCH_2 line and the shared dataset all move to it.
    p().inputAnswers = {QStringLiteral("S10001")};
    p().yesNoAnswers = {true};
    dialog.btn1Click();
    QCOMPARE(p().log().last(), QStringLiteral("友情提示|编码更新成功。将关闭该窗口"));
    QCOMPARE(text("SELECT SpCode FROM SXCH_2"), QStringLiteral("S10001"));
    QCOMPARE(text("SELECT SpName FROM ZlSpInfo WHERE SpCode='S10001'"), QStringLiteral("扳手"));
    QCOMPARE(dm->dsQrySp->text("SpCode"), QStringLiteral("S10001"));
}

void TestGoods::codeChangeRollsBackWhenAStepFails()
{
    QString error;
    // Changing to S00002, which already exists, fails. The checks that follow show that no step
    // was left applied: the bill line still says S00001 and the goods row is unchanged.
    QCOMPARE(MasterStore::changeCode(MasterKind::Goods, "S00001", "S00002",
                                     storedRow(MasterKind::Goods, "S00001"), &error),
             MasterStore::WriteResult::Failed);
    QCOMPARE(text("SELECT SpCode FROM SXCH_2"), QStringLiteral("S00001"));
    QCOMPARE(count("SELECT COUNT(*) FROM ZlSpInfo WHERE SpCode='S00001'"), 1);
}

void TestGoods::deleteRefusedWhileALineUsesTheGoods()
{
    // After show, dm->dsQrySp can be located, and DelRecord acts on its current row.
    TfrmZlSp list;
    list.show();
    QVERIFY(dm->dsQrySp->locate("SpCode", "S00001"));
    // S00001 is referenced by the bill line, so deletion is refused without asking.
    list.DelRecord();
    QCOMPARE(p().log(), QStringList{"系统警告|该商品已经开始使用，不能删除，如不使用请修改为停用状态。"});
    // S00003 is stopped but unused, so it can be deleted after a yes, and the grid no longer shows
    // it.
    QVERIFY(dm->dsQrySp->locate("SpCode", "S00003"));
    p().clear();
    p().yesNoAnswers = {true};
    list.DelRecord();
    QCOMPARE(p().log(), (QStringList{"系统询问|是否真的要删除当前选中的货品资料。", "友情提示|删除成功。"}));
    QCOMPARE(shownCodes(list.dbGrid), (QStringList{"S00001", "S00002"}));
}

void TestGoods::treeBuild()
{
    QTreeWidget tree;
    // After loading, the root is current and 工具 is expanded.
    LoadClassTree("ZlSpClass", &tree);
    QCOMPARE(shape(&tree), (QStringList{"所有类别", "  五金", "    工具", "      螺丝", "  木材", "  食品"}));
    QCOMPARE(tree.currentItem(), tree.topLevelItem(0));
    QVERIFY(find(&tree, "工具")->isExpanded());
    TNoteRecord r;
    // The root has no stored row, so ClassRecord returns false for it. A real category fills
    // MainKey and ClassName.
    QVERIFY(!ClassRecord(tree.topLevelItem(0), &r));
    QVERIFY(ClassRecord(find(&tree, "工具"), &r));
    QCOMPARE(r.MainKey, m_tools);
    QCOMPARE(r.ClassName, QStringLiteral("工具"));
    // The ids include the item itself and all its descendants: 五金 gives 五金, 工具 and 螺丝, which is 3,
    // and 工具 gives itself and 螺丝.
    QCOMPARE(GetChildClassIDs(find(&tree, "五金")).size(), 3);
    QCOMPARE(GetChildClassIDs(find(&tree, "工具")), (QList<int>{m_tools, m_screws}));
    // Refused table names are left alone.
    LoadClassTree("ZlSpInfo; DROP TABLE ZlSpClass", &tree);
    QCOMPARE(count("SELECT COUNT(*) FROM ZlSpClass"), 5);
}

void TestGoods::treeAddSiblingAndChild()
{
    QTreeWidget tree;
    LoadClassTree("ZlSpClass", &tree);
    // A sibling of a top-level category is another top-level category,
    // stored with the blanks as typed.
    tree.setCurrentItem(find(&tree, "木材"));
    // 木材 is top-level, so its sibling gets ParentID 0. The name is stored untrimmed as " 建材 ".
    p().inputAnswers = {QStringLiteral(" 建材 ")};
    AddSiblingClass("ZlSpClass", &tree);
    // count returns the query's first value, here a ParentID rather than a row count.
    QCOMPARE(count("SELECT ParentID FROM ZlSpClass WHERE ClsName=' 建材 '"), 0);
    // A sibling of 螺丝 hangs under 工具.
    LoadClassTree("ZlSpClass", &tree);
    tree.setCurrentItem(find(&tree, "螺丝"));
    p().inputAnswers = {QStringLiteral("钉子")};
    AddSiblingClass("ZlSpClass", &tree);
    QCOMPARE(count("SELECT ParentID FROM ZlSpClass WHERE ClsName='钉子'"), m_tools);
    // A child of the top node is top-level; of 食品, under it.
    tree.setCurrentItem(tree.topLevelItem(0));
    // Three answers for three AddSubClass calls: 杂货 under the root, 饮料 under 食品, and a blank
    // answer that adds nothing.
    p().inputAnswers = {QStringLiteral("杂货"), QStringLiteral("饮料"), QStringLiteral("  ")};
    AddSubClass("ZlSpClass", &tree);
    LoadClassTree("ZlSpClass", &tree);
    tree.setCurrentItem(find(&tree, "食品"));
    AddSubClass("ZlSpClass", &tree);
    AddSubClass("ZlSpClass", &tree); // blank answer: nothing
    LoadClassTree("ZlSpClass", &tree);
    // Top-level categories appear in insertion order, so 建材 and 杂货 come after 食品 and its new child
    // 饮料.
    QCOMPARE(shape(&tree), (QStringList{"所有类别", "  五金", "    工具", "      螺丝", "      钉子",
                                        "  木材", "  食品", "    饮料", "   建材 ", "  杂货"}));
    // Five name prompts, one per add call including the blank one, and no other message. A blank
    // name is dropped silently.
    QCOMPARE(p().log().count("增加分类|请输入该分类下的不同名称分类："), 5);
    QCOMPARE(p().log().size(), 5);
}

void TestGoods::treeRefusals_data()
{
    QTest::addColumn<QString>("select"); // "" for none, "top", or a caption
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("message");
    QTest::newRow("sibling, nothing") << ""
                                      << "sibling"
                                      << "友情提示|请选中一个分类再执行操作。";
    QTest::newRow("sibling, top") << "top"
                                  << "sibling"
                                  << "友情提示|当前选中的已经是项级分类。。。请新增该项的下级分类";
    QTest::newRow("child, nothing") << ""
                                    << "child"
                                    << "友情提示|请选中一个分类再执行操作。";
    QTest::newRow("rename, nothing") << ""
                                     << "rename"
                                     << "友情提示|请选择一个要修改的分类";
    QTest::newRow("rename, top") << "top"
                                 << "rename"
                                 << "友情提示|顶级分类，不能再修改。。。";
    QTest::newRow("delete, nothing") << ""
                                     << "delete"
                                     << "友情提示|请选中一个待删除的分类。";
    QTest::newRow("delete, top") << "top"
                                 << "delete"
                                 << "友情提示|顶级分类不能再删除。";
    // 工具 still has the child 螺丝.
    QTest::newRow("delete, has children")
        << "工具"
        << "delete"
        << "友情提示|删除失败：该分类下已含有子类，请删除该分类下的子类后再删除该类。";
    // The only goods under 木材 is stopped, yet it still blocks the deletion.
    QTest::newRow("delete, has stopped goods") << "木材"
                                               << "delete"
                                               << "友情提示|该分类下有商品资料不能删除。";
    // The only row that deletes, which takes the count from five to four.
    QTest::newRow("delete, leaf without goods") << "食品"
                                                << "delete"
                                                << "友情提示|删除成功。";
}

void TestGoods::treeRefusals()
{
    QFETCH(QString, select);
    QFETCH(QString, operation);
    QFETCH(QString, message);
    QTreeWidget tree;
    LoadClassTree("ZlSpClass", &tree);
    // An empty select clears the selection, and "top" keeps the root that LoadClassTree made
    // current.
    if (select.isEmpty())
        tree.setCurrentItem(nullptr);
    else if (select != "top")
        tree.setCurrentItem(find(&tree, select));
    // A name is queued for operations that would ask for one. Refused operations never ask, so the
    // log holds only the refusal.
    p().inputAnswers = {QStringLiteral("新的")};
    if (operation == "sibling")
        AddSiblingClass("ZlSpClass", &tree);
    else if (operation == "child")
        AddSubClass("ZlSpClass", &tree);
    else if (operation == "rename")
        RenameClass("ZlSpClass", &tree);
    else
        DeleteClass("ZlSpClass", "ZlSpInfo", &tree);
    QCOMPARE(p().log(), QStringList{message});
    const int expected = message.endsWith("删除成功。") ? 4 : 5;
    QCOMPARE(count("SELECT COUNT(*) FROM ZlSpClass"), expected);
}

void TestGoods::treeRename()
{
    QTreeWidget tree;
    LoadClassTree("ZlSpClass", &tree);
    tree.setCurrentItem(find(&tree, "工具"));
    // The same name with blanks around it is no change.
    p().inputAnswers = {QStringLiteral(" 工具 "), QStringLiteral("手动工具")};
    RenameClass("ZlSpClass", &tree);
    RenameClass("ZlSpClass", &tree);
    QCOMPARE(p().log(), (QStringList{"分类修改|请输入新的分类名称：", "分类修改|请输入新的分类名称：",
                                     "友情提示|修改成功"}));
    QCOMPARE(text(QString("SELECT ClsName FROM ZlSpClass WHERE MainID=%1").arg(m_tools)),
             QStringLiteral("手动工具"));
}

void TestGoods::treeDeleteRefusedWhileUsed()
{
    // The dialog builds its own tree from ZlSpClass, which has six captions.
    TfrmEditSpClass dialog;
    dialog.show();
    QCOMPARE(shape(dialog.tvClass).size(), 6);
    dialog.tvClass->setCurrentItem(find(dialog.tvClass, "螺丝"));
    // The first confirmation is declined and nothing happens. The second is accepted, but S00002
    // still uses 螺丝, so the deletion is refused.
    p().yesNoAnswers = {false, true};
    dialog.btnDelClick();
    dialog.tvClass->setCurrentItem(find(dialog.tvClass, "螺丝"));
    dialog.btnDelClick();
    QCOMPARE(p().log(), (QStringList{"系统询问|确定要删除吗？", "系统询问|确定要删除吗？",
                                     "友情提示|该分类下有商品资料不能删除。"}));
    QCOMPARE(shape(dialog.tvClass).size(), 6);
    // With the only goods under 螺丝 removed, the same deletion succeeds and the dialog's tree drops
    // the node.
    exec("DELETE FROM ZlSpInfo WHERE SpCode='S00002'");
    dialog.tvClass->setCurrentItem(find(dialog.tvClass, "螺丝"));
    p().yesNoAnswers = {true};
    dialog.btnDelClick();
    QCOMPARE(p().log().last(), QStringLiteral("友情提示|删除成功。"));
    QCOMPARE(shape(dialog.tvClass), (QStringList{"所有类别", "  五金", "    工具", "  木材", "  食品"}));
}

void TestGoods::treeBrokenParentStopsTheBuild()
{
    // ParentID 999 matches no category. It is followed by a valid top-level row.
    exec("INSERT INTO ZlSpClass (ParentID, ClsName) VALUES (999, '孤儿')");
    exec("INSERT INTO ZlSpClass (ParentID, ClsName) VALUES (0, '其后')");
    QTreeWidget tree;
    LoadClassTree("ZlSpClass", &tree);
    QCOMPARE(p().log(), QStringList{"错误提示|分类“孤儿”的上级分类（999）不存在。"});
    // Loading stops at the error: the six earlier captions are present and 其后 is not added.
    QCOMPARE(shape(&tree).size(), 6);
}

void TestGoods::listFiltersByCategoryAndDescendants()
{
    TfrmZlSp list;
    list.show();
    QCOMPARE(list.windowTitle(), QStringLiteral("货品资料管理"));
    // Without a category every goods row shows, including the stopped S00003.
    QCOMPARE(shownCodes(list.dbGrid), (QStringList{"S00001", "S00002", "S00003"}));
    QCOMPARE(list.dbGrid->cellText(0, list.dbGrid->columnIndex("SpOutPrice")), QStringLiteral("12.50"));
    // A category shows its own goods and those of its descendants: 五金 shows S00001 (工具) and S00002
    // (螺丝), while 食品 has none.
    list.tvClass->setCurrentItem(find(list.tvClass, "五金"));
    QCOMPARE(shownCodes(list.dbGrid), (QStringList{"S00001", "S00002"}));
    list.tvClass->setCurrentItem(find(list.tvClass, "螺丝"));
    QCOMPARE(shownCodes(list.dbGrid), (QStringList{"S00002"}));
    list.tvClass->setCurrentItem(find(list.tvClass, "食品"));
    QVERIFY(shownCodes(list.dbGrid).isEmpty());
    // The tree menu adds and reloads, which shows all goods again.
    p().inputAnswers = {QStringLiteral("零食")};
    // The N18 menu action asks for a name, adds 零食, and reloads the tree with the root current.
    list.findChild<QAction *>("N18")->trigger();
    QVERIFY(find(list.tvClass, "零食"));
    QCOMPARE(list.tvClass->currentItem(), list.tvClass->topLevelItem(0));
    QCOMPARE(list.dbGrid->rowCount(), 3);
    // A search combined with no category; a contains-search on the quick code.
    list.FillComboBoxField();
    list.cbbField->setCurrentText("拼音简码");
    // The lower-case "bs" finds S00001, whose quick code is stored as BS.
    list.SearchRecord("IMCode", "bs", false);
    QCOMPARE(shownCodes(list.dbGrid), QStringList{"S00001"});
    // Editing with an empty code is refused by name.
    exec("INSERT INTO ZlSpInfo (SpCode, SpName) VALUES ('', '无编码')");
    list.RefreshRecord(SqlFilter());
    QVERIFY(dm->dsQrySp->locate("SpName", "无编码"));
    p().clear();
    // Editing is refused with the warning, and the following ViewRecord adds no message.
    list.EditRecord();
    list.ViewRecord();
    QCOMPARE(p().log(), QStringList{"系统警告|货品编码为空，不能修改。"});
}

void TestGoods::listTreeFollowsTheCategoryDialog()
{
    // Goods of no known category belong to "所有类别" as well.
    exec("INSERT INTO ZlSpInfo (SpCode, SpName, SpClass, SpState) VALUES ('S00004', '散货', 0, '启用')");
    TfrmZlSp list;
    list.show();
    // S00004 has SpClass 0, which matches no category, and it still appears under the root.
    QCOMPARE(shownCodes(list.dbGrid), (QStringList{"S00001", "S00002", "S00003", "S00004"}));
    list.tvClass->setCurrentItem(find(list.tvClass, "工具"));
    QCOMPARE(shownCodes(list.dbGrid), (QStringList{"S00001", "S00002"}));

    // The dialog and the list are open at the same time. The dialog's changes reach the list's
    // tree without reloading it by hand.
    TfrmEditSpClass dialog;
    dialog.show();
    // A rename shows at once; the list keeps its category and its rows.
    dialog.tvClass->setCurrentItem(find(dialog.tvClass, "螺丝"));
    // 螺栓 answers the rename, and 扳手类 answers the later add.
    p().inputAnswers = {QStringLiteral("螺栓"), QStringLiteral("扳手类")};
    dialog.btnRenameClick();
    QCOMPARE(shape(list.tvClass),
             (QStringList{"所有类别", "  五金", "    工具", "      螺栓", "  木材", "  食品"}));
    QCOMPARE(list.tvClass->currentItem(), find(list.tvClass, "工具"));
    QCOMPARE(shownCodes(list.dbGrid), (QStringList{"S00001", "S00002"}));
    // A category added below the selected one, then deleted.
    dialog.tvClass->setCurrentItem(find(dialog.tvClass, "工具"));
    dialog.btnAddSubClassClick();
    QCOMPARE(shape(list.tvClass), (QStringList{"所有类别", "  五金", "    工具", "      螺栓", "      扳手类",
                                               "  木材", "  食品"}));
    QCOMPARE(list.tvClass->currentItem(), find(list.tvClass, "工具"));
    // Moves S00004 into the newest category, 扳手类, which has the highest MainID, so that deleting
    // it is refused.
    exec(QString("UPDATE ZlSpInfo SET SpClass=(SELECT MAX(MainID) FROM ZlSpClass) WHERE SpCode='S00004'"));
    dialog.tvClass->setCurrentItem(find(dialog.tvClass, "扳手类"));
    p().yesNoAnswers = {true};
    dialog.btnDelClick();
    QCOMPARE(p().log().last(), QStringLiteral("友情提示|该分类下有商品资料不能删除。"));
    exec("DELETE FROM ZlSpInfo WHERE SpCode='S00004'");
    dialog.tvClass->setCurrentItem(find(dialog.tvClass, "扳手类"));
    p().yesNoAnswers = {true};
    dialog.btnDelClick();
    QVERIFY(!find(list.tvClass, "扳手类"));
    QCOMPARE(list.tvClass->currentItem(), find(list.tvClass, "工具"));
    // Deleting the category the list shows falls back to all goods.
    list.tvClass->setCurrentItem(find(list.tvClass, "食品"));
    QVERIFY(shownCodes(list.dbGrid).isEmpty());
    dialog.tvClass->setCurrentItem(find(dialog.tvClass, "食品"));
    p().yesNoAnswers = {true};
    dialog.btnDelClick();
    QVERIFY(!find(list.tvClass, "食品"));
    // Once the shown category is gone, the list falls back to the root and unfiltered goods.
    // S00004 was already deleted, so three remain.
    QCOMPARE(list.tvClass->currentItem(), list.tvClass->topLevelItem(0));
    QCOMPARE(shownCodes(list.dbGrid), (QStringList{"S00001", "S00002", "S00003"}));
}

void TestGoods::categoryPicker()
{
    TfrmEditSpClass dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("商品分类管理"));
    QVERIFY(dialog.btnAdd->isEnabled());
    QVERIFY(dialog.edtCode->isHidden());
    // With the root current the choice is refused, and FClassName stays empty.
    dialog.BitBtn1Click();
    QCOMPARE(p().log(), QStringList{"友情提示|当前选中的已经是项级分类，不能选择，请重新选择。"});
    QVERIFY(dialog.FClassName.isEmpty());
    dialog.tvClass->setCurrentItem(find(dialog.tvClass, "工具"));
    dialog.BitBtn1Click();
    // A real category is returned as "id)name", and the dialog hides.
    QCOMPARE(dialog.FClassName, QString::number(m_tools) + ")工具");
    QVERIFY(!dialog.isVisible());

    // The goods dialog takes the pick through the category field's button.
    TfrmEditSp goods;
    goods.prepareAdd();
    // The callback acts on the TfrmEditSpClass that cbbClsButtonClick opens modally. It picks 木材,
    // and the goods field takes the result.
    whenModal([](QWidget *w) {
        auto *picker = qobject_cast<TfrmEditSpClass *>(w);
        QVERIFY(picker);
        picker->tvClass->setCurrentItem(find(picker->tvClass, "木材"));
        picker->BitBtn1Click();
    });
    goods.cbbClsButtonClick();
    QCOMPARE(goods.cbbCls->text(), QString::number(m_wood) + ")木材");
    // Closed without a choice: the field keeps its text.
    whenModal([](QWidget *) {});
    goods.cbbClsButtonClick();
    QCOMPARE(goods.cbbCls->text(), QString::number(m_wood) + ")木材");
}

QTEST_MAIN(TestGoods)
#include "tst_goods.moc"

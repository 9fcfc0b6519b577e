/*
 * Tests the customer edit dialog (TfrmEditCustom) and customer list (TfrmZlCustom) against a
 * database that MasterFixture builds fresh for each test function. init seeds customer K00001,
 * which has balances and a stored quick code, and customer K00002, which is empty. It also adds
 * one SXCH note whose UnitCode is K00001, so K00001 counts as in use and K00002 does not. Each
 * test queues yes/no and input answers on the scripted prompter, then compares the prompter's log
 * of messages, each written as two parts joined by '|'. The dialog is always set up through
 * prepareAdd, prepareEdit or prepareView before it saves. The rollback test calls
 * MasterStore::changeCode directly.
 */
#include "dataset.h"
#include "dbgrid.h"
#include "editcustom.h"
#include "imcode.h"
#include "masterfixture.h"
#include "masterstore.h"
#include "masterwidgets.h"
#include "money.h"
#include "zlcustom.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace MasterTest;

class TestCustomers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { MVSALE_REQUIRE_BACKEND(); }
    void init();
    // Runs after every test function and releases the fixture's home and prompter, so the next
    // init starts from a new account set.
    void cleanup() { m_fx.stop(); }

    void checkInput_data();
    void checkInput();
    void addSaveDrawsTheCodeAgainAndResets();
    void stateIsPickedFromTheListOnly();
    void addSaveWithTypedCode();
    void editSaveKeepsBalances();
    void viewModeIsReadOnly();
    void codeChangeCarriedIntoNotes();
    void codeChangeRefusals();
    void codeChangeRollsBackWhenAStepFails();
    void deleteRefusedWhileANoteUsesTheCustomer();
    void deleteUnusedCustomer();
    void quickCodesInBulk();
    void listOpensDialogOnCurrentRow();
    void listTexts();

private:
    MasterFixture m_fx;
    // Dereferences the fixture's prompter, so it is only usable between m_fx.start() in init and
    // m_fx.stop() in cleanup.
    ScriptedPrompter &p() { return *m_fx.prompter; }
};

void TestCustomers::init()
{
    QVERIFY(m_fx.start());
    // With automatic codes on, prepareAdd proposes a code and disables the code box. Tests that
    // type their own code switch this back to 0.
    SysVar.AutoCusCode = 1;
    exec(QStringLiteral(
        "INSERT INTO ZlCustom (CusCode, CusName, CusState, YsMoney, YfMoney, IMCode) VALUES "
        "('K00001', '宏达五金', '启用', 120.5, 30, 'HDWJ'), ('K00002', '百货商行', '启用', 0, 0, '')"));
    // This note is what makes K00001 "in use": deleting it is refused, and a code change must
    // carry the new code into SXCH.UnitCode.
    exec(QStringLiteral(
        "INSERT INTO SXCH (BillCode, UnitCode, SXMan) VALUES ('No.20110101-00001', 'K00001', '张三')"));
}

void TestCustomers::checkInput_data()
{
    // Each row gives the typed code, name and state, the answer queued for the yes/no question,
    // the expected prompter log, and the object name that should hold focus ("" skips the focus
    // check). It ends with the customer count afterwards: 2 when nothing is saved, 3 when the save
    // goes through.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("rows"); // customers afterwards

    QTest::newRow("no code") << " "
                             << "新客户"
                             << "启用" << true << QStringList{"系统警告|客户编码不能为空。"} << "edtCode"
                             << 2;
    QTest::newRow("no name") << "K00009"
                             << "  "
                             << "启用" << true << QStringList{"系统警告|客户名称不能为空。"} << "edtName"
                             << 2;
    // Blanks around the code are trimmed before the existence check, so " K00002 " collides with
    // the seeded K00002.
    QTest::newRow("code taken, with blanks")
        << " K00002 "
        << "新客户"
        << "启用" << true << QStringList{"系统警告|系统已存在相同的客户编码，重新录入。"} << "edtCode" << 2;
    // Choosing the stopped state asks a question before saving. "No" stores nothing and leaves
    // focus unchecked; the next row answers "yes" and the count rises to 3.
    QTest::newRow("stopped, answered no")
        << "K00009"
        << "新客户"
        << "停用" << false
        << QStringList{"系统询问|是否要停用该客户信息？停用后在业务单据中将不能使用本信息，继续吗？"} << ""
        << 2;
    QTest::newRow("stopped, answered yes")
        << "K00009"
        << "新客户"
        << "停用" << true
        << QStringList{"系统询问|是否要停用该客户信息？停用后在业务单据中将不能使用本信息，继续吗？",
                       "友情提示|保存成功，可继续录入下笔记录。"}
        << "" << 3;
}

void TestCustomers::checkInput()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, state);
    QFETCH(bool, answer);
    QFETCH(QStringList, log);
    QFETCH(QString, focus);
    QFETCH(int, rows);
    // Turns automatic codes off so that the code typed into edtCode is the one checked and stored.
    SysVar.AutoCusCode = 0;
    TfrmEditCustom dialog;
    dialog.prepareAdd();
    dialog.show();
    // Focus can only be compared once the dialog is the active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.edtCode->setText(code);
    dialog.edtName->setText(name);
    dialog.cbbState->setCurrentText(state);
    // Exactly one answer is queued. Only the two stopped-state rows use it; the validation
    // failures return before any question is asked.
    p().yesNoAnswers = {answer};
    // Clicking the button goes through its signal connection, unlike the direct btnSaveClick calls
    // in the other tests.
    QTest::mouseClick(dialog.findChild<QPushButton *>("btnSave"), Qt::LeftButton);
    QCOMPARE(p().log(), log);
    if (!focus.isEmpty())
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(count("SELECT COUNT(*) FROM ZlCustom"), rows);
}

void TestCustomers::addSaveDrawsTheCodeAgainAndResets()
{
    // With the list dataset open, the test can check afterwards that it moved to the newly saved
    // row.
    dm->dsQryZlCustom->open();
    TfrmEditCustom dialog;
    dialog.prepareAdd();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("新增记录"));
    // The seeded codes end at K00002, so the proposal is K00003.
    QCOMPARE(dialog.edtCode->text(), QStringLiteral("K00003"));
    QVERIFY(!dialog.edtCode->isEnabled());
    // Another workstation stores a customer meanwhile: the code stored is
    // drawn at the moment of saving, not the one proposed.
    exec(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName) VALUES ('K00006', '别处录入')"));
    // The name carries blanks: the quick code SHDW is filled in as the name is set, and the stored
    // name is trimmed.
    dialog.edtName->setText(QStringLiteral(" 送货单位 "));
    QCOMPARE(dialog.edtIMCode->text(), QStringLiteral("SHDW"));
    dialog.edtPhone->setText(QStringLiteral("0755-1234"));
    dialog.cbbState->setCurrentText(QStringLiteral("启用"));
    // The code is drawn at the moment of saving. The highest stored code is then K00006, so the
    // row is stored as K00007, and the proposed K00003 is never written.
    dialog.btnSaveClick();
    QCOMPARE(p().log(), QStringList{"友情提示|保存成功，可继续录入下笔记录。"});

    QSqlQuery q(dm->ADOCon());
    QVERIFY(
        q.exec("SELECT CusName, CusPhone, CusType, CusState, YsMoney, YfMoney, IMCode, OperMan FROM ZlCustom "
               "WHERE CusCode='K00007'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("送货单位"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("0755-1234"));
    // The type field was never filled in, so the save supplies a default. Both balances start at
    // zero, and OperMan takes the SysVar.UserName that the fixture set.
    QCOMPARE(q.value(2).toString(), QStringLiteral("我的客户"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("启用"));
    QVERIFY(Money::fromVariant(q.value(4)).isZero());
    QVERIFY(Money::fromVariant(q.value(5)).isZero());
    QCOMPARE(q.value(6).toString(), QStringLiteral("SHDW"));
    QCOMPARE(q.value(7).toString(), QStringLiteral("系统管理员"));
    // The list is on the new row at once.
    QCOMPARE(dm->dsQryZlCustom->text("CusCode"), QStringLiteral("K00007"));
    // Ready for the next one: edits cleared, the state kept, a new proposal.
    QCOMPARE(dialog.FOpt, otAdd);
    QVERIFY(dialog.edtName->text().isEmpty());
    QVERIFY(dialog.edtPhone->text().isEmpty());
    QVERIFY(dialog.edtIMCode->text().isEmpty());
    QCOMPARE(dialog.cbbState->currentText(), QStringLiteral("启用"));
    // After K00007 is stored, the next proposal is K00008. The dialog stays in add mode rather
    // than closing.
    QCOMPARE(dialog.edtCode->text(), QStringLiteral("K00008"));
    QCOMPARE(count("SELECT COUNT(*) FROM ZlCustom WHERE CusCode='K00003'"), 0);

    // A proposal another workstation has taken meanwhile is refused by the
    // existence check, as a typed code would be.
    exec(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName) VALUES ('K00008', '别处录入')"));
    dialog.edtName->setText(QStringLiteral("乙"));
    // Clears the log so that only this save's message is compared.
    p().clear();
    dialog.btnSaveClick();
    QCOMPARE(p().log(), QStringList{"系统警告|系统已存在相同的客户编码，重新录入。"});
}

void TestCustomers::stateIsPickedFromTheListOnly()
{
    TfrmEditCustom dialog;
    dialog.prepareAdd();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.cbbState->setFocus();
    // Typed text, Down and End are all meant to leave the state unchanged, as the check below
    // shows.
    QTest::keyClicks(dialog.cbbState, "s");
    QTest::keyClick(dialog.cbbState, Qt::Key_Down);
    QTest::keyClick(dialog.cbbState, Qt::Key_End);
    QCOMPARE(dialog.cbbState->currentText(), QStringLiteral("启用"));
    // Enter still moves on to the next field.
    QTest::keyClick(dialog.cbbState, Qt::Key_Return);
    QVERIFY(QApplication::focusWidget() != dialog.cbbState);
}

void TestCustomers::addSaveWithTypedCode()
{
    SysVar.AutoCusCode = 0;
    TfrmEditCustom dialog;
    dialog.prepareAdd();
    QVERIFY(dialog.edtCode->isEnabled());
    // With automatic codes off, the code box starts empty and editable.
    QVERIFY(dialog.edtCode->text().isEmpty());
    dialog.edtCode->setText(QStringLiteral("  A-1 "));
    dialog.edtName->setText(QStringLiteral("甲"));
    dialog.btnSaveClick();
    // The typed code "  A-1 " is stored trimmed as A-1, and the code box is emptied for the next
    // entry.
    QCOMPARE(text("SELECT CusName FROM ZlCustom WHERE CusCode='A-1'"), QStringLiteral("甲"));
    QVERIFY(dialog.edtCode->text().isEmpty());
}

void TestCustomers::editSaveKeepsBalances()
{
    QVERIFY(dm->dsQryZlCustom->open());
    // The list dataset is placed on K00001 so that the edit save can refresh that row in the list.
    QVERIFY(dm->dsQryZlCustom->locate("CusCode", "K00001"));
    TfrmEditCustom dialog;
    // prepareEdit returns whether the code was found; it returns false once the table is empty.
    QVERIFY(dialog.prepareEdit("K00001"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("修改记录"));
    QVERIFY(!dialog.edtCode->isEnabled());
    QVERIFY(!dialog.btn1->isHidden());
    QCOMPARE(dialog.edtName->text(), QStringLiteral("宏达五金"));
    QCOMPARE(dialog.edtIMCode->text(), QStringLiteral("HDWJ")); // stored code wins
    dialog.show();
    dialog.edtName->setText(QStringLiteral("宏达五金 二店"));
    dialog.edtRemark->setText(QStringLiteral("老客户"));
    // An edit save reports success and hides the dialog, instead of resetting it as an add save
    // does.
    dialog.btnSaveClick();
    QCOMPARE(p().log(), QStringList{"友情提示|保存成功，即将关闭该窗口。"});
    QVERIFY(!dialog.isVisible());
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec("SELECT CusName, CusNote, YsMoney, YfMoney, IMCode FROM ZlCustom WHERE CusCode='K00001'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("宏达五金 二店"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("老客户"));
    // The balances are not shown in the dialog and keep their seeded values of 120.5 and 30.
    QCOMPARE(Money::fromVariant(q.value(2)), Money::parse("120.5"));
    QCOMPARE(Money::fromVariant(q.value(3)), Money::parse("30"));
    // On load the stored HDWJ was shown, but the save recomputes the quick code from the new name.
    QCOMPARE(q.value(4).toString(), QuickCodeOf("宏达五金 二店"));
    QCOMPARE(dm->dsQryZlCustom->text("CusName"), QStringLiteral("宏达五金 二店"));
}

void TestCustomers::viewModeIsReadOnly()
{
    QVERIFY(dm->dsQryZlCustom->open());
    TfrmEditCustom dialog;
    // View mode loads the row but disables the editing widgets and the save button. Close stays
    // enabled and the code-change button btn1 is hidden.
    QVERIFY(dialog.prepareView("K00001"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("查看记录"));
    QCOMPARE(dialog.edtCode->text(), QStringLiteral("K00001"));
    for (QWidget *w : {static_cast<QWidget *>(dialog.edtName), static_cast<QWidget *>(dialog.cbbState),
                       static_cast<QWidget *>(dialog.btnSave), static_cast<QWidget *>(dialog.edtRemark)})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(dialog.btnClose->isEnabled());
    QVERIFY(dialog.btn1->isHidden());
    // Calling the slot directly gets past the disabled button, so the save reaches its mode check
    // and refuses with an error message.
    dialog.btnSaveClick();
    QCOMPARE(p().log(), QStringList{"错误提示|保存失败，不是新增或修改状态。"});

    // An empty list shows nothing.
    exec("DELETE FROM ZlCustom");
    // The list is reopened on an empty table; both prepare calls then return false and load
    // nothing.
    QVERIFY(dm->dsQryZlCustom->open());
    TfrmEditCustom empty;
    QVERIFY(!empty.prepareView("K00001"));
    QVERIFY(!empty.prepareEdit("K00001"));
}

void TestCustomers::codeChangeCarriedIntoNotes()
{
    QVERIFY(dm->dsQryZlCustom->open());
    QVERIFY(dm->dsQryZlCustom->locate("CusCode", "K00001"));
    TfrmEditCustom dialog;
    QVERIFY(dialog.prepareEdit("K00001"));
    dialog.show();
    // The new code is given with blanks and is used trimmed, as K10001.
    p().inputAnswers = {QStringLiteral("  K10001 ")};
    p().yesNoAnswers = {true};
    // The code change asks for a new code and then asks for confirmation. It rewrites the note and
    // the customer row, moves the list to the new code and closes the dialog.
    QTest::mouseClick(dialog.btn1, Qt::LeftButton);
    QCOMPARE(p().log(),
             (QStringList{
                 "编码修改|请输入一个新的编码",
                 "系统询问|将对所有与该资料相关的信息更新，如果使用的是网络版，请其它客户端停止软件的操作\r\n"
                 "点击“是” 开始执行更新,点击”否“ 取消操作。",
                 "友情提示|编码更新成功，将关闭该窗口。"}));
    QCOMPARE(text("SELECT UnitCode FROM SXCH"), QStringLiteral("K10001"));
    QCOMPARE(count("SELECT COUNT(*) FROM ZlCustom WHERE CusCode='K10001'"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM ZlCustom WHERE CusCode='K00001'"), 0);
    QCOMPARE(dialog.edtCode->text(), QStringLiteral("K10001"));
    QCOMPARE(dm->dsQryZlCustom->text("CusCode"), QStringLiteral("K10001"));
    QVERIFY(!dialog.isVisible());
}

void TestCustomers::codeChangeRefusals()
{
    QVERIFY(dm->dsQryZlCustom->open());
    TfrmEditCustom dialog;
    QVERIFY(dialog.prepareEdit("K00001"));
    // Cancelled, blank, taken, then "No" to the question: nothing changes.
    p().inputAnswers = {std::nullopt, QStringLiteral("   "), QStringLiteral("K00002"),
                        QStringLiteral("K00009")};
    p().yesNoAnswers = {false};
    // Each click consumes one input answer. A cancelled answer and a blank one end quietly, K00002
    // triggers the taken-code warning, and K00009 reaches the yes/no question, where "No" stops
    // the change.
    for (int i = 0; i < 4; ++i)
        dialog.btn1Click();
    const QString input = "编码修改|请输入一个新的编码";
    // That gives six entries: four input prompts, with the warning after the third and the
    // question last.
    QCOMPARE(p().log().mid(0, 5),
             (QStringList{input, input, input, "系统警告|系统已存在该编码，请输入另一个。", input}));
    QCOMPARE(p().log().size(), 6);
    QVERIFY(p().log().at(5).startsWith("系统询问|"));
    QCOMPARE(text("SELECT UnitCode FROM SXCH"), QStringLiteral("K00001"));
    QCOMPARE(count("SELECT COUNT(*) FROM ZlCustom WHERE CusCode IN ('K00001', 'K00002')"), 2);
}

void TestCustomers::codeChangeRollsBackWhenAStepFails()
{
    // The notes are updated first; the customer's own row then meets the
    // unique code, and the notes' change must be undone with it.
    QString error;
    // The old row is read with storedRow, the same way a list would read it. K00002 already
    // exists, so the customer update fails after the notes have already been changed.
    QCOMPARE(MasterStore::changeCode(MasterKind::Customer, "K00001", "K00002",
                                     storedRow(MasterKind::Customer, "K00001"), &error),
             MasterStore::WriteResult::Failed);
    // The failure also comes with a non-empty error text.
    QVERIFY(!error.isEmpty());
    QCOMPARE(text("SELECT UnitCode FROM SXCH"), QStringLiteral("K00001"));
    QCOMPARE(text("SELECT CusName FROM ZlCustom WHERE CusCode='K00001'"), QStringLiteral("宏达五金"));
    // The connection is usable afterwards (no transaction left open).
    QCOMPARE(MasterStore::changeCode(MasterKind::Customer, "K00002", "K00003",
                                     storedRow(MasterKind::Customer, "K00002"), &error),
             MasterStore::WriteResult::Written);
    // K00002 has no notes, so this change only moves its own row, to K00003.
    QCOMPARE(count("SELECT COUNT(*) FROM ZlCustom WHERE CusCode='K00003'"), 1);
}

void TestCustomers::deleteRefusedWhileANoteUsesTheCustomer()
{
    // Showing the list loads dsQryZlCustom, so locate finds rows without an explicit open.
    TfrmZlCustom list;
    list.show();
    QVERIFY(dm->dsQryZlCustom->locate("CusCode", "K00001"));
    // The queued "yes" is never used: the in-use check refuses before the delete question is
    // asked.
    p().yesNoAnswers = {true};
    list.DelRecord();
    QCOMPARE(p().log(), QStringList{"系统警告|该客户已经开始使用，不能删除，如不使用请修改为停用状态。"});
    QCOMPARE(count("SELECT COUNT(*) FROM ZlCustom WHERE CusCode='K00001'"), 1);
}

void TestCustomers::deleteUnusedCustomer()
{
    TfrmZlCustom list;
    list.show();
    QVERIFY(dm->dsQryZlCustom->locate("CusCode", "K00002"));
    // The first delete is answered "no" and keeps the row; the second is answered "yes" and
    // deletes it.
    p().yesNoAnswers = {false, true};
    list.DelRecord();
    QCOMPARE(count("SELECT COUNT(*) FROM ZlCustom WHERE CusCode='K00002'"), 1);
    QVERIFY(dm->dsQryZlCustom->locate("CusCode", "K00002"));
    list.DelRecord();
    QCOMPARE(p().log(), (QStringList{"系统询问|是否真的要删除当前选中的客户信息。",
                                     "系统询问|是否真的要删除当前选中的客户信息。", "友情提示|删除成功。"}));
    QCOMPARE(count("SELECT COUNT(*) FROM ZlCustom WHERE CusCode='K00002'"), 0);
    // After the delete the grid is reloaded and holds only K00001.
    QCOMPARE(list.dbGrid->rowCount(), 1);

    exec("DELETE FROM SXCH");
    exec("DELETE FROM ZlCustom");
    // Reloads the grid on an empty table. Each action below then warns with its own message and
    // does nothing.
    list.RefreshRecord(SqlFilter());
    p().clear();
    list.DelRecord();
    list.EditRecord();
    list.ViewRecord();
    list.BitBtn1Click();
    QCOMPARE(p().log(), (QStringList{"系统警告|当前没有客户记录。", "系统警告|当前没有客户资料记录。",
                                     "系统警告|当前没有客户记录。", "系统警告|当前没有往来单位记录。"}));
}

void TestCustomers::quickCodesInBulk()
{
    // Every quick code is first set to X, so the rows that get rewritten are easy to tell apart
    // from the rest.
    exec("UPDATE ZlCustom SET IMCode='X'");
    exec("INSERT INTO ZlCustom (CusCode, CusName, IMCode) VALUES ('K00003', "
         "'深圳市福田区华强北路电子市场第一分店零售部', 'X')");
    TfrmZlCustom list;
    list.show();
    // Only the rows of the list are written.
    list.FillComboBoxField();
    list.cbbField->setCurrentText("编码");
    list.edtKey->setText("K0000");
    // A search on codes containing K0000 shows three rows. Z1 is inserted only after that, so it
    // is not in the list and keeps X.
    list.SearchRecord("CusCode", "K0000", false);
    QCOMPARE(list.dbGrid->rowCount(), 3);
    exec("INSERT INTO ZlCustom (CusCode, CusName, IMCode) VALUES ('Z1', '不在列表', 'X')");
    list.BitBtn1Click();
    QCOMPARE(p().log(), QStringList{"友情提示|生成拼音简码成功。"});
    QCOMPARE(text("SELECT IMCode FROM ZlCustom WHERE CusCode='K00001'"), QStringLiteral("HDWJ"));
    QCOMPARE(text("SELECT IMCode FROM ZlCustom WHERE CusCode='K00002'"), QStringLiteral("BHSH"));
    const QString longCode = text("SELECT IMCode FROM ZlCustom WHERE CusCode='K00003'");
    // The name has 21 characters but its quick code has 20, so generated codes are held to 20
    // characters.
    QCOMPARE(longCode.size(), 20);
    QCOMPARE(text("SELECT IMCode FROM ZlCustom WHERE CusCode='Z1'"), QStringLiteral("X"));
    // The grid shows the new code without being reloaded.
    QCOMPARE(list.dbGrid->cellText(0, list.dbGrid->columnIndex("IMCode")), QStringLiteral("HDWJ"));
}

void TestCustomers::listOpensDialogOnCurrentRow()
{
    TfrmZlCustom list;
    list.show();
    QVERIFY(dm->dsQryZlCustom->locate("CusCode", "K00002"));
    QString seen;
    // The callback receives the modal dialog opened by the click and records what it shows, so the
    // check can confirm it loaded the list's current row, K00002.
    whenModal([&seen](QWidget *w) {
        auto *d = qobject_cast<TfrmEditCustom *>(w);
        QVERIFY(d);
        seen = d->objectName() + '|' + d->edtCode->text() + '|' + d->edtName->text();
    });
    QTest::mouseClick(list.btnMod, Qt::LeftButton);
    QCOMPARE(seen, QStringLiteral("frmEditCustom|K00002|百货商行"));
}

void TestCustomers::listTexts()
{
    TfrmZlCustom list;
    list.show();
    QCOMPARE(list.windowTitle(), QStringLiteral("客户资料管理"));
    QCOMPARE(list.btnPrint->text(), QStringLiteral("导入"));
    QVERIFY(!list.btnPrint->isHidden());
    QVERIFY(list.btnPrint->isEnabled());
    QCOMPARE(list.BitBtn1->text(), QStringLiteral("生成拼音简码"));
    QCOMPARE(list.dbGrid->rowCount(), 2);
    // The YsMoney balance column is in the grid but hidden.
    QVERIFY(!list.dbGrid->columns().at(list.dbGrid->columnIndex("YsMoney")).visible);
    list.FillComboBoxField();
    // The search field box offers 13 fields, and the quick code is the last of them.
    QCOMPARE(list.cbbField->count(), 13);
    QCOMPARE(list.cbbField->itemText(12), QStringLiteral("拼音简码"));
    // A contains-search on the quick code.
    list.cbbField->setCurrentIndex(12);
    // The search is case-insensitive and matches anywhere in the value: "wj" matches HDWJ only,
    // giving one row.
    list.SearchRecord("IMCode", "wj", false);
    QCOMPARE(list.dbGrid->rowCount(), 1);
    // "导入" opens the customer import and ends with a fresh list, so rows
    // stored meanwhile appear.
    exec("INSERT INTO ZlCustom (CusCode, CusName) VALUES ('K00005', '导入的客户')");
    QString importCaption;
    whenModal([&importCaption](QWidget *dialog) { importCaption = dialog->metaObject()->className(); });
    QTest::mouseClick(list.btnPrint, Qt::LeftButton);
    QCOMPARE(importCaption, QStringLiteral("TfrmExcelToCustom"));
    QCOMPARE(list.dbGrid->rowCount(), 3);
    // A refused right: the button is disabled and the operation refuses.
    exec("UPDATE ZlUserModule SET CanPop=0 WHERE UserCode='admin' AND ModuleEnName='btnDel' AND UpKey=202");
    TfrmZlCustom second;
    second.show();
    QVERIFY(!second.btnDel->isEnabled());
    second.DelRecord();
    QCOMPARE(p().log(), QStringList{"系统警告|您没有此项操作的权限，请联系系统管理员。"});
}

QTEST_MAIN(TestCustomers)
#include "tst_customers.moc"

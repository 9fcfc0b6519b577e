/*
 * Tests the employee edit dialog (TfrmEditEmployee) and employee list (TfrmZlEmployee). This
 * includes the default-handler setting, which is kept both in SysVar.DefaultEmp and in the
 * settings file's SysSet/DefaultEmp entry. init seeds three employees, two of them named 张三 (one
 * of whom has left), and one SXCH note whose SXMan is 张三. The tests show that an employee's use is
 * tied to the note by name: a rename or code change leaves the note as it was, and both 张三 rows
 * are refused deletion.
 */
#include "clock.h"
#include "dataset.h"
#include "dbgrid.h"
#include "editemployee.h"
#include "imcode.h"
#include "inifile.h"
#include "masterfixture.h"
#include "masterwidgets.h"
#include "zlemployee.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace MasterTest;

class TestEmployees : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { MVSALE_REQUIRE_BACKEND(); }
    void init();
    void cleanup() { m_fx.stop(); }

    void checkInput_data();
    void checkInput();
    void addSaveWithDefaultHandler();
    void editShowsAndKeepsTheDefault();
    void unwritableSettingsAbortTheSave();
    void renameLeavesNotesAlone();
    void codeChangeWithoutQuestion();
    void deleteRefusedWhileAHandlerNameIsUsed();
    void searchAndQuickCodes();

private:
    MasterFixture m_fx;
    ScriptedPrompter &p() { return *m_fx.prompter; }
    QString iniDefault() const
    {
        return IniFile(SysVar.iniFileName()).readString("SysSet", "DefaultEmp", "<none>");
    }
};

void TestEmployees::init()
{
    QVERIFY(m_fx.start());
    SysVar.AutoEmpCode = 1;
    // Starts every test with no default handler, so that any value seen later was written by the
    // test itself.
    SysVar.DefaultEmp.clear();
    exec("INSERT INTO ZlEmployee (EmpCode, EmpName, EmpSex, EmpState, EmpInDate, IMCode) VALUES "
         "('E00001', '张三', '男性', '在职', '2010-05-06 00:00:00', 'ZS'), "
         "('E00002', '李四', '女性', '在职', '2011-01-01 00:00:00', ''), "
         "('E00003', '张三', '男性', '离职', '2009-01-01 00:00:00', '')");
    exec("INSERT INTO SXCH (BillCode, UnitCode, SXMan) VALUES ('No.20110101-00001', 'K00001', '张三')");
}

void TestEmployees::checkInput_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    // Sex and state are combo-box indexes; -1 leaves the box with nothing selected.
    QTest::addColumn<int>("sex");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("no code") << ""
                             << "王五" << 0 << 0 << "工号不能为空。"
                             << "edtCode";
    QTest::newRow("no name") << "E9"
                             << " " << 0 << 0 << "姓名不能为空。"
                             << "edtName";
    // The combo-box rows name no field, so focus is not checked for them.
    QTest::newRow("no sex") << "E9"
                            << "王五" << -1 << 0 << "请选择性别。"
                            << "";
    QTest::newRow("no state") << "E9"
                              << "王五" << 0 << -1 << "请选择职员状态。"
                              << "";
    QTest::newRow("number taken") << "E00002"
                                  << "王五" << 0 << 0 << "系统已存在相同的工号。"
                                  << "edtCode";
    // No question for an employee who has left.
    QTest::newRow("left: saved") << "E9"
                                 << "王五" << 0 << 1 << ""
                                 << "";
}

void TestEmployees::checkInput()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(int, sex);
    QFETCH(int, state);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    SysVar.AutoEmpCode = 0;
    TfrmEditEmployee dialog;
    dialog.prepareAdd();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.edtCode->setText(code);
    dialog.edtName->setText(name);
    dialog.cbbSex->setCurrentIndex(sex);
    dialog.cbbState->setCurrentIndex(state);
    dialog.btnSaveClick();
    // An empty message means the save should succeed. Only the last row does, storing E9 with
    // state index 1, which is stored as the left state.
    if (message.isEmpty()) {
        QCOMPARE(p().log(), QStringList{"友情提示|保存成功，可继续录入下笔记录。"});
        QCOMPARE(text("SELECT EmpState FROM ZlEmployee WHERE EmpCode='E9'"), QStringLiteral("离职"));
    } else {
        QCOMPARE(p().log(), QStringList{"系统警告|" + message});
        // Every refused save leaves just the three seeded employees.
        QCOMPARE(count("SELECT COUNT(*) FROM ZlEmployee"), 3);
    }
    if (!focus.isEmpty())
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
}

void TestEmployees::addSaveWithDefaultHandler()
{
    // Fixes "now" for this scope at one second before midnight on 29 February 2016. The dialog's
    // date defaults to that day, both on opening and after the reset.
    Clock::Override clock(QDateTime(QDate(2016, 2, 29), QTime(23, 59, 59)));
    QVERIFY(dm->dsQryZlEmployee->open());
    TfrmEditEmployee dialog;
    dialog.prepareAdd();
    // Three employees are seeded, so the first proposal is E00004.
    QCOMPARE(dialog.edtCode->text(), QStringLiteral("E00004"));
    QCOMPARE(dialog.dDate->date(), QDate(2016, 2, 29));
    dialog.edtName->setText("王小五");
    QCOMPARE(dialog.edtIMCode->text(), QStringLiteral("WXW"));
    dialog.cbbSex->setCurrentText("女性");
    dialog.cbbState->setCurrentText("离职");
    dialog.dDate->setDate(QDate(2012, 3, 4));
    dialog.mmNote->setPlainText("司机");
    // Ticking the box makes the save write the name as the default, both in SysVar and in the
    // settings file.
    dialog.btnDefault->setChecked(true);
    dialog.btnSaveClick();
    QCOMPARE(p().log(), QStringList{"友情提示|保存成功，可继续录入下笔记录。"});
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec("SELECT EmpName, EmpSex, EmpState, EmpInDate, EmpNote, IMCode, OperMan FROM ZlEmployee "
                   "WHERE EmpCode='E00004'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("王小五"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("女性"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("离职"));
    QCOMPARE(SqlDialect::toDateTime(q.value(3)).date(), QDate(2012, 3, 4));
    QCOMPARE(q.value(4).toString(), QStringLiteral("司机"));
    QCOMPARE(q.value(5).toString(), QStringLiteral("WXW"));
    QCOMPARE(q.value(6).toString(), QStringLiteral("系统管理员"));
    QCOMPARE(SysVar.DefaultEmp, QStringLiteral("王小五"));
    QCOMPARE(iniDefault(), QStringLiteral("王小五"));
    QCOMPARE(dm->dsQryZlEmployee->text("EmpCode"), QStringLiteral("E00004"));
    // Reset: sex and state kept, the date back to today, the memo and the box cleared.
    QCOMPARE(dialog.cbbSex->currentText(), QStringLiteral("女性"));
    QCOMPARE(dialog.cbbState->currentText(), QStringLiteral("离职"));
    QCOMPARE(dialog.dDate->date(), QDate(2016, 2, 29));
    QVERIFY(dialog.mmNote->toPlainText().isEmpty());
    QVERIFY(!dialog.btnDefault->isChecked());
    // After E00004 is saved, the next proposal is E00005.
    QCOMPARE(dialog.edtCode->text(), QStringLiteral("E00005"));

    // Saving another without the box leaves the default as it was.
    dialog.edtName->setText("赵六");
    // This save of E00005, with the box unticked, leaves the default unchanged in memory and in
    // the file.
    dialog.btnSaveClick();
    QCOMPARE(SysVar.DefaultEmp, QStringLiteral("王小五"));
    QCOMPARE(iniDefault(), QStringLiteral("王小五"));
}

void TestEmployees::editShowsAndKeepsTheDefault()
{
    // The default is matched by name, so editing E00002 (李四) opens with the box ticked.
    SysVar.DefaultEmp = "李四";
    QVERIFY(dm->dsQryZlEmployee->open());
    QVERIFY(dm->dsQryZlEmployee->locate("EmpCode", "E00002"));
    {
        TfrmEditEmployee dialog;
        QVERIFY(dialog.prepareEdit("E00002"));
        QVERIFY(dialog.btnDefault->isChecked());
        QCOMPARE(dialog.cbbSex->currentText(), QStringLiteral("女性"));
        QCOMPARE(dialog.dDate->date(), QDate(2011, 1, 1));
        // Unticking does not clear the default handler.
        dialog.btnDefault->setChecked(false);
        dialog.edtPhone->setText("13800000000");
        dialog.btnSaveClick();
        QCOMPARE(p().log(), QStringList{"友情提示|保存成功，即将关闭该窗口。"});
        QCOMPARE(SysVar.DefaultEmp, QStringLiteral("李四"));
        QCOMPARE(text("SELECT EmpPhone FROM ZlEmployee WHERE EmpCode='E00002'"),
                 QStringLiteral("13800000000"));
    }
    QVERIFY(dm->dsQryZlEmployee->locate("EmpCode", "E00001"));
    TfrmEditEmployee other;
    // E00001 is not the default, so its box is unticked. In view mode the box and the date are
    // disabled, while Close stays enabled.
    QVERIFY(other.prepareView("E00001"));
    QVERIFY(!other.btnDefault->isChecked());
    QVERIFY(!other.btnDefault->isEnabled());
    QVERIFY(!other.dDate->isEnabled());
    QVERIFY(other.btnClose->isEnabled());
    QCOMPARE(other.edtIMCode->text(), QStringLiteral("ZS"));
}

void TestEmployees::unwritableSettingsAbortTheSave()
{
    // The settings file cannot be written when a folder stands in its place.
    QVERIFY(QFile::remove(SysVar.iniFileName()));
    QVERIFY(QDir().mkdir(SysVar.iniFileName()));
    TfrmEditEmployee dialog;
    dialog.prepareAdd();
    dialog.edtName->setText("王五");
    dialog.btnDefault->setChecked(true);
    // The failed write to the settings file stops the whole save. The log holds one warning, no
    // row is stored and the default stays empty. The typed name and the ticked box are kept, so
    // the user can try again.
    dialog.btnSaveClick();
    QCOMPARE(p().log().size(), 1);
    QVERIFY(p().log().at(0).startsWith("系统警告|提示："));
    QCOMPARE(count("SELECT COUNT(*) FROM ZlEmployee"), 3);
    QVERIFY(SysVar.DefaultEmp.isEmpty());
    QCOMPARE(dialog.edtName->text(), QStringLiteral("王五"));
    QVERIFY(dialog.btnDefault->isChecked());
}

void TestEmployees::renameLeavesNotesAlone()
{
    QVERIFY(dm->dsQryZlEmployee->open());
    QVERIFY(dm->dsQryZlEmployee->locate("EmpCode", "E00001"));
    TfrmEditEmployee dialog;
    QVERIFY(dialog.prepareEdit("E00001"));
    dialog.edtName->setText("张三丰");
    dialog.btnSaveClick();
    QCOMPARE(text("SELECT EmpName FROM ZlEmployee WHERE EmpCode='E00001'"), QStringLiteral("张三丰"));
    // The note names 张三 and still does after the employee is renamed.
    QCOMPARE(text("SELECT SXMan FROM SXCH"), QStringLiteral("张三"));
}

void TestEmployees::codeChangeWithoutQuestion()
{
    QVERIFY(dm->dsQryZlEmployee->open());
    QVERIFY(dm->dsQryZlEmployee->locate("EmpCode", "E00001"));
    TfrmEditEmployee dialog;
    QVERIFY(dialog.prepareEdit("E00001"));
    // No yes/no answer is queued, because an employee code change asks no question. The first
    // answer is refused as taken, and the second succeeds and closes the dialog.
    p().inputAnswers = {QStringLiteral("E00002"), QStringLiteral("E10001")};
    dialog.btn1Click();
    dialog.btn1Click();
    QCOMPARE(p().log(),
             (QStringList{"编码修改|请输入一个新的编码", "系统警告|系统已存在该编码，请输入另一个。",
                          "编码修改|请输入一个新的编码", "友情提示|更新成功。将关闭该窗口。"}));
    QCOMPARE(text("SELECT EmpName FROM ZlEmployee WHERE EmpCode='E10001'"), QStringLiteral("张三"));
    QCOMPARE(dm->dsQryZlEmployee->text("EmpCode"), QStringLiteral("E10001"));
    QCOMPARE(text("SELECT SXMan FROM SXCH"), QStringLiteral("张三"));
}

void TestEmployees::deleteRefusedWhileAHandlerNameIsUsed()
{
    TfrmZlEmployee list;
    list.show();
    // Two employees share the name on the note: neither can go.
    for (const char *code : {"E00001", "E00003"}) {
        QVERIFY(dm->dsQryZlEmployee->locate("EmpCode", code));
        // No question is queued; both employees are refused before any delete question is asked.
        list.DelRecord();
    }
    const QString refused = "系统警告|该人事资料已经开始使用，不能删除，如不使用请修改为离职状态。";
    QCOMPARE(p().log(), (QStringList{refused, refused}));
    QVERIFY(dm->dsQryZlEmployee->locate("EmpCode", "E00002"));
    p().clear();
    p().yesNoAnswers = {true};
    list.DelRecord();
    QCOMPARE(p().log(), (QStringList{"系统询问|是否真的要删除该人事资料。", "友情提示|删除成功。"}));
    QCOMPARE(count("SELECT COUNT(*) FROM ZlEmployee"), 2);
    // Two employees remain, and the grid is reloaded to match them.
    QCOMPARE(list.dbGrid->rowCount(), 2);
}

void TestEmployees::searchAndQuickCodes()
{
    TfrmZlEmployee list;
    list.show();
    QCOMPARE(list.windowTitle(), QStringLiteral("员工资料管理"));
    list.FillComboBoxField();
    list.cbbField->setCurrentText("入职日期");
    // Month 13 is rejected with a warning before any search runs, so the grid keeps all three
    // rows.
    list.edtKey->setText("2011-13-01");
    list.btnSearchClick();
    QCOMPARE(p().log(), QStringList{"系统警告|日期非法，请重新输入。格式如：2011-01-01"});
    QCOMPARE(list.dbGrid->rowCount(), 3);
    list.edtKey->setText("2010-05-06");
    list.btnSearchClick();
    // Only E00001 has the date 2010-05-06.
    QCOMPARE(list.dbGrid->rowCount(), 1);

    // Resets the grid to every employee, so that quick codes are generated for all three rows.
    list.RefreshRecord(SqlFilter());
    p().clear();
    list.BitBtn1Click();
    QCOMPARE(p().log(), QStringList{"友情提示|生成拼音简码成功。"});
    QCOMPARE(text("SELECT IMCode FROM ZlEmployee WHERE EmpCode='E00002'"), QStringLiteral("LS"));
    // E00003's empty quick code is filled in from its name, 张三, just as E00001's stored ZS was.
    QCOMPARE(text("SELECT IMCode FROM ZlEmployee WHERE EmpCode='E00003'"), QStringLiteral("ZS"));
}

QTEST_MAIN(TestEmployees)
#include "tst_employees.moc"

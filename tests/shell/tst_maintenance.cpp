/*
 * Exercises the SQL console TfrmSQL and the initialisation dialog TfrmInitSys on a test home
 * seeded with demo data. init connects a fresh TestHome, seeds it and records each table's row
 * count in m_counts, so later checks compare against the seeded numbers rather than fixed ones.
 * Console tests pick a mode radio button, fill in the text and press the run button through
 * runSql, then inspect the grid, the data set, the prompter's log and the tables. Initialisation
 * tests tick rows, answer the confirmation, and check each row's status and which tables were
 * emptied. The last tests check that rights are read at each action and that the menu entries open
 * the right dialogs.
 */
#include "dataset.h"
#include "dberror.h"
#include "dbgrid.h"
#include "demodata.h"
#include "initsys.h"
#include "menuitems.h"
#include "menutable.h"
#include "modaldriver.h"
#include "prompter.h"
#include "sql.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

bool exec(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(sql)) {
        // Prints the statement with the driver's error so that a failed setup statement is
        // explained in the test output.
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

QVariant scalar(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    // A failed query or an empty result gives an invalid QVariant, which toInt reads as 0.
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

int rowsOf(const QString &table)
{
    // The table name is pasted in unquoted, so callers pass fixed names only.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// Every customer's note, distinct values only.
QStringList customerNotes()
{
    QSqlQuery q(dm->ADOCon());
    QStringList out;
    // Distinct and sorted, so customers that all share one note give a one-item list.
    if (q.exec(QStringLiteral("SELECT DISTINCT CusNote FROM ZlCustom ORDER BY CusNote")))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

// The confirmation shown before initialisation; the '\\' in the source is a single backslash in
// the text.
const QString Question = QStringLiteral(
    "系统询问|是否真的要执行系统初始化\\清除所有系统数据操作，系统初始化后，数据将不能再恢复，继续吗？");
const QString NoRight = QStringLiteral("系统警告|您没有此项操作的权限，请联系系统管理员。");

} // namespace

// The SQL console and the initialisation dialog on a small believable
// account set, on both editions.
class TestMaintenance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // SQL console
    void consoleOpensReady();
    void queryShowsRowsInGrid();
    void queryErrorIsShown();
    void updateMode_data();
    void updateMode();
    void statementAcrossLinesIsOneQuery();
    void noModeDoesNothing();
    void emptyTextWarns_data();
    void emptyTextWarns();
    void loadFile_data();
    void loadFile();
    void loadedChineseScriptRuns();
    void clearAndExit();
    void enterBreaksTheLine();
    void findInGrid();

    // Initialisation
    void initDialogOpensUnticked();
    void tickAllAndNone();
    void clearTicked_data();
    void clearTicked();
    void nothingTickedWarns();
    void answeringNoStops();
    void failedRowDoesNotStopTheWalk_data();
    void failedRowDoesNotStopTheWalk();

    // Both
    void operatorWithoutRightIsRefused();
    void menuItemsOpenTheDialogs();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    QTemporaryDir m_files;
    // Filled in init after seeding; tables must keep these counts unless a dialog emptied them.
    QHash<QString, int> m_counts; // rows of every table the dialogs may touch, after seeding

    static QStringList seededTables();
    void runSql(TfrmSQL &dlg, QRadioButton *mode, const QString &text);
};

QStringList TestMaintenance::seededTables()
{
    // Every table either dialog could change, including ones no offered row names, such as
    // ZlUserInfo and ZlCompany.
    return {"ZlEmployee", "ZlCustom",     "ZlSpClass",   "ZlSpInfo",  "SXCH",     "SXCH_2",
            "ZlUserInfo", "ZlUserModule", "ZlFunModule", "ZlCompany", "ZlReport", "ZlDW"};
}

void TestMaintenance::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    QVERIFY(m_files.isValid());
}

void TestMaintenance::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    SysVar.UserCode = QStringLiteral("admin");
    QString error;
    QVERIFY2(DemoData::seed(*dm, 6, &error, nullptr, {}), qPrintable(error));
    m_counts.clear();
    for (const QString &t : seededTables())
        m_counts.insert(t, rowsOf(t));
    // These tables must hold rows so that emptying them can be seen; the other seeded tables may
    // hold any count.
    for (const char *t :
         {"ZlEmployee", "ZlCustom", "ZlSpClass", "ZlSpInfo", "SXCH", "SXCH_2", "ZlUserModule"})
        QVERIFY2(m_counts.value(QString::fromLatin1(t)) > 0, t);
}

void TestMaintenance::cleanup()
{
    m_home.reset();
    m_prompter.reset();
}

void TestMaintenance::runSql(TfrmSQL &dlg, QRadioButton *mode, const QString &text)
{
    // A null mode leaves both radio buttons as they are, which is unchecked on a new dialog.
    if (mode)
        mode->setChecked(true);
    dlg.mmSQL->setPlainText(text);
    // BitBtn1 is the run button.
    dlg.BitBtn1->click();
}

void TestMaintenance::consoleOpensReady()
{
    TfrmSQL dlg;
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("SQL脚本维护工具"));
    const QList<QPair<QString, QString>> captions{{"RadioButton1", "查询命令"}, {"RadioButton2", "更新命令"},
                                                  {"BitBtn1", "执行"},          {"BitBtn2", "载入SQL文件"},
                                                  {"BitBtn4", "清空命令"},      {"BitBtn3", "退出"}};
    // Each button is found by its object name, so renaming one in the form breaks this check.
    for (const auto &[name, caption] : captions) {
        auto *b = dlg.findChild<QAbstractButton *>(name);
        QVERIFY2(b, qPrintable(name));
        QCOMPARE(b->text(), caption);
    }
    QVERIFY(!dlg.RadioButton1->isChecked());
    QVERIFY(!dlg.RadioButton2->isChecked());
    QCOMPARE(dlg.findChild<QPlainTextEdit *>("mmSQL"), dlg.mmSQL);
    QCOMPARE(dlg.findChild<DBGrid *>("DBGridEh1"), dlg.DBGridEh1);
    // The text box holds the focus when the console opens.
    QCOMPARE(dlg.focusWidget(), static_cast<QWidget *>(dlg.mmSQL));
    QVERIFY(!dlg.ADODataSet1->isOpen());
}

void TestMaintenance::queryShowsRowsInGrid()
{
    TfrmSQL dlg;
    // Blanks around the statement are accepted.
    runSql(dlg, dlg.RadioButton1, "  SELECT SpCode, SpName FROM ZlSpInfo ORDER BY SpCode  ");
    QCOMPARE(m_prompter->log(), QStringList());
    QCOMPARE(dlg.DBGridEh1->rowCount(), m_counts.value("ZlSpInfo"));
    QCOMPARE(dlg.DBGridEh1->columnCount(), 2);
    // Row 0, column 0 holds the smallest code, since the query orders by SpCode.
    QCOMPARE(dlg.DBGridEh1->cellText(0, 0), scalar("SELECT MIN(SpCode) FROM ZlSpInfo").toString());

    // Another query replaces rows and columns.
    runSql(dlg, dlg.RadioButton1, "SELECT CusCode, CusName, CusAddr FROM ZlCustom WHERE 1=2");
    QCOMPARE(dlg.DBGridEh1->columnCount(), 3);
    QCOMPARE(dlg.DBGridEh1->rowCount(), 0);
    // Columns follow the new query's fields: CusAddr is there and SpName is gone.
    QVERIFY(dlg.DBGridEh1->columnIndex("CusAddr") >= 0);
    QVERIFY(dlg.DBGridEh1->columnIndex("SpName") < 0);
}

void TestMaintenance::queryErrorIsShown()
{
    TfrmSQL dlg;
    runSql(dlg, dlg.RadioButton1, "SELECT SpCode FROM ZlSpInfo");
    QVERIFY(dlg.DBGridEh1->rowCount() > 0);
    runSql(dlg, dlg.RadioButton1, "SELECT * FROM NoSuchTable");
    // A failed query gives exactly one warning and empties the grid.
    QCOMPARE(m_prompter->entries.size(), 1);
    const ScriptedPrompter::Entry e = m_prompter->entries.first();
    QCOMPARE(e.kind, Prompter::Kind::Warning);
    QCOMPARE(e.caption, QStringLiteral("系统警告"));
    QVERIFY2(e.text.startsWith(QStringLiteral("查询失败：")), qPrintable(e.text));
    QVERIFY2(e.text.contains("nosuchtable", Qt::CaseInsensitive), qPrintable(e.text));
    // The explanation comes first; the server's own text after it names the table.
    QCOMPARE(e.text.section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("查询失败：") + DbError::message(DbError::Kind::MissingObject));
    QCOMPARE(dlg.DBGridEh1->rowCount(), 0); // the earlier rows are gone
}

void TestMaintenance::updateMode_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message"); // the start of the one message
    QTest::addColumn<QStringList>("notes");

    // In update mode each non-blank line is one statement, run in order; the last update wins, so
    // the notes end as '二'.
    QTest::newRow("every line runs, blank lines skipped")
        << "UPDATE ZlCustom SET CusNote='一'\n\n   \n  UPDATE ZlCustom SET CusNote='二'  \n"
        << "友情提示|更新成功。" << QStringList{"二"};
    // Statements before a failing line stay applied and those after it never run, so the notes end
    // as '一'.
    QTest::newRow("second of three fails")
        << "UPDATE ZlCustom SET CusNote='一'\nUPDATE NoSuchTable SET x=1\nUPDATE ZlCustom SET CusNote='三'"
        << "系统警告|更新失败：" << QStringList{"一"};
    QTest::newRow("first fails") << "UPDATE ZlCustom SET NoSuchColumn='一'\nUPDATE ZlCustom SET CusNote='二'"
                                 << "系统警告|更新失败：" << QStringList{""};
    // A statement split over two lines becomes two statements in update mode, so its first half
    // fails alone and nothing changes.
    QTest::newRow("statement across two lines") << "UPDATE ZlCustom\nSET CusNote='二'"
                                                << "系统警告|更新失败：" << QStringList{""};
}

void TestMaintenance::updateMode()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    QFETCH(QStringList, notes);
    // Blanks every note first so that an update that never ran shows as the empty note.
    QVERIFY(exec("UPDATE ZlCustom SET CusNote=''"));
    TfrmSQL dlg;
    runSql(dlg, dlg.RadioButton2, script);
    QCOMPARE(m_prompter->log().size(), 1);
    QVERIFY2(m_prompter->log().first().startsWith(message), qPrintable(m_prompter->log().first()));
    QCOMPARE(customerNotes(), notes);
    // Update mode never opens the result set.
    QVERIFY(!dlg.ADODataSet1->isOpen());
}

void TestMaintenance::statementAcrossLinesIsOneQuery()
{
    TfrmSQL dlg;
    // In query mode the whole text is one statement, line breaks included.
    runSql(dlg, dlg.RadioButton1, "SELECT CusCode, CusName\nFROM ZlCustom\nWHERE CusCode <> ''\n");
    QCOMPARE(m_prompter->log(), QStringList());
    QCOMPARE(dlg.DBGridEh1->rowCount(), m_counts.value("ZlCustom"));
}

void TestMaintenance::noModeDoesNothing()
{
    TfrmSQL dlg;
    // With no mode chosen the text is not run and nothing is said.
    runSql(dlg, nullptr, "DELETE FROM ZlCustom");
    QCOMPARE(m_prompter->log(), QStringList());
    QCOMPARE(rowsOf("ZlCustom"), m_counts.value("ZlCustom"));
    QVERIFY(!dlg.ADODataSet1->isOpen());
}

void TestMaintenance::emptyTextWarns_data()
{
    QTest::addColumn<int>("mode"); // 0 none, 1 query, 2 update
    QTest::addColumn<QString>("text");
    QTest::newRow("query, empty") << 1 << "";
    // Text of only whitespace counts as empty, and the empty check comes before the mode check, as
    // the no-mode row shows.
    QTest::newRow("update, blanks and line breaks") << 2 << "  \n\t\n  ";
    QTest::newRow("no mode") << 0 << " ";
}

void TestMaintenance::emptyTextWarns()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    TfrmSQL dlg;
    dlg.show();
    // Focus is moved away first so the test can see the warning put it back on the text box.
    dlg.BitBtn1->setFocus();
    runSql(dlg, mode == 1 ? dlg.RadioButton1 : mode == 2 ? dlg.RadioButton2 : nullptr, text);
    QCOMPARE(m_prompter->log(), QStringList{"系统警告|SQL命令不能为空。"});
    QCOMPARE(dlg.focusWidget(), static_cast<QWidget *>(dlg.mmSQL));
}

void TestMaintenance::loadFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString script = QStringLiteral("UPDATE ZlCustom SET CusNote='北京客户'\nSELECT * FROM ZlCustom\n");
    // The same script as UTF-8 with and without a byte-order mark, as GB18030 and as UTF-16LE with
    // a mark must all load to the same text; an empty file loads as empty text.
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + script.toUtf8() << script;
    QTest::newRow("UTF-8") << script.toUtf8() << script;
    QStringEncoder gb("GB18030");
    QVERIFY(gb.isValid());
    QTest::newRow("GB18030") << QByteArray(gb.encode(script)) << script;
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QTest::newRow("UTF-16 with mark") << QByteArray(utf16.encode(script)) << script;
    QTest::newRow("empty file") << QByteArray() << QString();
}

void TestMaintenance::loadFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString path = m_files.filePath(QStringLiteral("脚本.sql"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();

    TfrmSQL dlg;
    dlg.mmSQL->setPlainText("old text");
    // Only one answer is queued, so the second click finds none and acts as a cancel.
    m_prompter->fileAnswers << path;
    dlg.BitBtn2->click();
    QCOMPARE(dlg.mmSQL->toPlainText(), text);
    // The open-file dialog is the only prompt: a successful load shows no message.
    QCOMPARE(m_prompter->entries.size(), 1);
    QCOMPARE(m_prompter->entries.first().kind, Prompter::Kind::OpenFile);

    // Cancelling the dialog keeps the text.
    dlg.BitBtn2->click();
    QCOMPARE(dlg.mmSQL->toPlainText(), text);
}

void TestMaintenance::loadedChineseScriptRuns()
{
    const QString path = m_files.filePath(QStringLiteral("gb.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QStringEncoder gb("GB18030");
    // CRLF line ends with a blank line between the statements; both updates must still run.
    f.write(gb.encode(QStringLiteral(
        "UPDATE ZlCustom SET CusNote='华东区'\r\n\r\nUPDATE ZlCustom SET CusName='客户'\r\n")));
    f.close();
    TfrmSQL dlg;
    m_prompter->fileAnswers << path;
    dlg.BitBtn2->click();
    dlg.RadioButton2->setChecked(true);
    dlg.BitBtn1->click();
    QCOMPARE(m_prompter->log().last(), QStringLiteral("友情提示|更新成功。"));
    QCOMPARE(customerNotes(), QStringList{"华东区"});
    // Both updates ran, so every customer now has the new name.
    QCOMPARE(scalar("SELECT COUNT(*) FROM ZlCustom WHERE CusName='客户'").toInt(),
             m_counts.value("ZlCustom"));
}

void TestMaintenance::clearAndExit()
{
    TfrmSQL dlg;
    dlg.show();
    runSql(dlg, dlg.RadioButton1, "SELECT * FROM ZlEmployee");
    QVERIFY(dlg.ADODataSet1->isOpen());
    dlg.BitBtn1->setFocus();
    dlg.BitBtn4->click();
    QCOMPARE(dlg.mmSQL->toPlainText(), QString());
    QCOMPARE(dlg.focusWidget(), static_cast<QWidget *>(dlg.mmSQL));
    QVERIFY(dlg.ADODataSet1->isOpen()); // clearing the text keeps the rows
    // BitBtn3 closes the console, which also closes its data set.
    dlg.BitBtn3->click();
    QVERIFY(!dlg.isVisible());
    QVERIFY(!dlg.ADODataSet1->isOpen());
    QCOMPARE(m_prompter->log(), QStringList());
}

void TestMaintenance::enterBreaksTheLine()
{
    TfrmSQL dlg;
    dlg.show();
    // The window must be active for keystrokes to reach the text box; QTRY_COMPARE waits until
    // focus arrives.
    QApplication::setActiveWindow(&dlg);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.mmSQL));
    QTest::keyClicks(dlg.mmSQL, "SELECT *");
    QTest::keyClick(dlg.mmSQL, Qt::Key_Return);
    QTest::keyClicks(dlg.mmSQL, "FROM ZlDW");
    // Both Return and keypad Enter insert a line break in the text box instead of moving the
    // focus.
    QTest::keyClick(dlg.mmSQL, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(dlg.mmSQL->toPlainText(), QStringLiteral("SELECT *\nFROM ZlDW\n"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.mmSQL));

    // Elsewhere in the console Enter still moves on.
    dlg.BitBtn1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.BitBtn1));
    // On a button, Return moves focus to the next control, from BitBtn1 to BitBtn2.
    QTest::keyClick(dlg.BitBtn1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.BitBtn2));
    QCOMPARE(dlg.mmSQL->toPlainText(), QStringLiteral("SELECT *\nFROM ZlDW\n"));
}

void TestMaintenance::findInGrid()
{
    TfrmSQL dlg;
    dlg.show();
    runSql(dlg, dlg.RadioButton1, "SELECT SpCode, SpName FROM ZlSpInfo ORDER BY SpCode");
    QVERIFY(dlg.DBGridEh1->rowCount() >= 3);
    const QString third = dlg.DBGridEh1->cellText(2, 0);
    // Two scripted answers to the search input: the third row's code, then a code that does not
    // exist.
    m_prompter->inputAnswers << std::optional<QString>(third) << std::optional<QString>("没有这样的货品");
    dlg.findInGrid();
    // The grid's current row maps back to view row 2, and the data set's current record agrees
    // with it.
    QCOMPARE(dlg.DBGridEh1->rowOfSourceRow(dlg.DBGridEh1->currentSourceRow()), 2);
    QCOMPARE(dlg.ADODataSet1->text("SpCode"), third);
    dlg.findInGrid();
    QCOMPARE(m_prompter->log().last(), QStringLiteral("友情提示|没有找到“没有这样的货品”。"));
    // A failed search leaves the current row where it was.
    QCOMPARE(dlg.DBGridEh1->rowOfSourceRow(dlg.DBGridEh1->currentSourceRow()), 2);
}

void TestMaintenance::initDialogOpensUnticked()
{
    TfrmInitSys dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("系统初始化\\清除所有系统数据"));
    QCOMPARE(dlg.lstView->objectName(), QStringLiteral("lstView"));
    QCOMPARE(dlg.lstView->columnCount(), 3);
    QCOMPARE(dlg.lstView->horizontalHeaderItem(1)->text(), QStringLiteral("表名描述"));
    QCOMPARE(dlg.lstView->horizontalHeaderItem(2)->text(), QStringLiteral("状态"));
    // Five offered rows, each given as table name and description, in this order.
    const QStringList expected{"ZlEmployee|清空员工资料", "ZlCustom|清空客户资料",
                               "ZlSpClass|清空货品分类资料", "ZlSpInfo|清空货品资料", "SXCH|清空送货单据"};
    QStringList shown;
    for (int i = 0; i < dlg.lstView->rowCount(); ++i) {
        shown << dlg.lstView->item(i, 0)->text() + "|" + dlg.lstView->item(i, 1)->text();
        QVERIFY(!dlg.isTicked(i));
        QCOMPARE(dlg.statusOf(i), QString());
    }
    QCOMPARE(shown, expected);
    QCOMPARE(dlg.RadioButton1->text(), QStringLiteral("全选"));
    QCOMPARE(dlg.RadioButton2->text(), QStringLiteral("全不选"));
    QCOMPARE(dlg.btnYes->text(), QStringLiteral("开始清除(&Y)"));
    QCOMPARE(dlg.btnClose->text(), QStringLiteral("关闭(&C)"));
}

void TestMaintenance::tickAllAndNone()
{
    TfrmInitSys dlg;
    auto ticked = [&dlg] {
        int n = 0;
        for (int i = 0; i < dlg.lstView->rowCount(); ++i)
            n += dlg.isTicked(i) ? 1 : 0;
        return n;
    };
    // RadioButton1 ticks every row and RadioButton2 clears every tick, each time it is clicked,
    // even when it is already chosen.
    dlg.RadioButton1->click();
    QCOMPARE(ticked(), 5);
    dlg.setTicked(3, false);
    QCOMPARE(ticked(), 4);
    dlg.RadioButton1->click(); // already chosen: ticks again
    QCOMPARE(ticked(), 5);
    dlg.RadioButton2->click();
    QCOMPARE(ticked(), 0);
    dlg.setTicked(0, true);
    dlg.RadioButton2->click();
    QCOMPARE(ticked(), 0);
}

void TestMaintenance::clearTicked_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("emptied");
    QTest::newRow("goods only") << QList<int>{3} << QStringList{"ZlSpInfo"};
    // Row 4 clears the notes together with their lines table.
    QTest::newRow("notes take their lines") << QList<int>{4} << QStringList{"SXCH", "SXCH_2"};
    QTest::newRow("employees and categories") << QList<int>{0, 2} << QStringList{"ZlEmployee", "ZlSpClass"};
    QTest::newRow("everything offered")
        << QList<int>{0, 1, 2, 3, 4}
        << QStringList{"ZlEmployee", "ZlCustom", "ZlSpClass", "ZlSpInfo", "SXCH", "SXCH_2"};
}

void TestMaintenance::clearTicked()
{
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, emptied);
    TfrmInitSys dlg;
    dlg.show();
    for (int r : rows)
        dlg.setTicked(r, true);
    m_prompter->yesNoAnswers << true;
    dlg.btnYes->click();
    QCOMPARE(m_prompter->log(), QStringList{Question});
    QVERIFY(dlg.isVisible()); // the statuses stay on show
    // Ticked rows read '已清除' and the others stay blank.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(dlg.statusOf(i), rows.contains(i) ? QStringLiteral("已清除") : QString());
    for (const QString &t : seededTables())
        QCOMPARE(rowsOf(t), emptied.contains(t) ? 0 : m_counts.value(t));
    // When the lines are kept, they still carry goods names even if ZlSpInfo was emptied.
    if (!emptied.contains("SXCH_2")) {
        // The lines keep the goods names they copied.
        QCOMPARE(scalar("SELECT COUNT(*) FROM SXCH_2 WHERE SpName IS NULL OR SpName=''").toInt(), 0);
    }
}

void TestMaintenance::nothingTickedWarns()
{
    TfrmInitSys dlg;
    m_prompter->yesNoAnswers << true;
    dlg.btnYes->click();
    // The question comes before the check for ticked rows, then the warning follows, and nothing
    // is deleted.
    QCOMPARE(m_prompter->log(), (QStringList{Question, "系统警告|至少要选中列表中的一个项目。"}));
    for (const QString &t : seededTables())
        QCOMPARE(rowsOf(t), m_counts.value(t));
}

void TestMaintenance::answeringNoStops()
{
    TfrmInitSys dlg;
    dlg.RadioButton1->click();
    m_prompter->yesNoAnswers << false;
    dlg.btnYes->click();
    // Answering No only logs the question; statuses and tables stay as they were.
    QCOMPARE(m_prompter->log(), QStringList{Question});
    for (int i = 0; i < 5; ++i)
        QCOMPARE(dlg.statusOf(i), QString());
    for (const QString &t : seededTables())
        QCOMPARE(rowsOf(t), m_counts.value(t));
}

void TestMaintenance::failedRowDoesNotStopTheWalk_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QStringList>("kept"); // tables of ticked rows that keep their rows
    // Each row drops one table so that its clearing fails, and the walk still goes on to the later
    // rows.
    QTest::newRow("customers missing")
        << "ZlCustom" << QStringList{"已清除", "已失败", "已清除", "已清除", "已清除"} << QStringList{};
    QTest::newRow("employees missing, first row")
        << "ZlEmployee" << QStringList{"已失败", "已清除", "已清除", "已清除", "已清除"} << QStringList{};
    // The lines go first, so a failure there leaves the notes whole.
    QTest::newRow("note lines missing")
        << "SXCH_2" << QStringList{"已清除", "已清除", "已清除", "已清除", "已失败"} << QStringList{"SXCH"};
}

void TestMaintenance::failedRowDoesNotStopTheWalk()
{
    QFETCH(QString, dropped);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, kept);
    // Drops the table behind one offered row; the next test gets a new home from init.
    QVERIFY(exec("DROP TABLE " + dropped));
    TfrmInitSys dlg;
    dlg.RadioButton1->click();
    m_prompter->yesNoAnswers << true;
    dlg.btnYes->click();
    QCOMPARE(m_prompter->log(), QStringList{Question});
    QStringList shown;
    for (int i = 0; i < 5; ++i)
        shown << dlg.statusOf(i);
    QCOMPARE(shown, statuses);
    // Every offered table except the dropped one is emptied, unless it is listed in kept.
    for (const QString &t : QStringList{"ZlEmployee", "ZlCustom", "ZlSpClass", "ZlSpInfo", "SXCH"})
        if (t != dropped)
            QCOMPARE(rowsOf(t), kept.contains(t) ? m_counts.value(t) : 0);
    // The failed row tells why.
    QVERIFY(!dlg.lstView->item(statuses.indexOf("已失败"), TfrmInitSys::ColStatus)->toolTip().isEmpty());

    // A second start clears every status before it walks.
    m_prompter->clear();
    // Clears every tick, then ticks only row 3.
    dlg.RadioButton2->click();
    dlg.setTicked(3, true);
    m_prompter->yesNoAnswers << true;
    dlg.btnYes->click();
    QCOMPARE(dlg.statusOf(3), QStringLiteral("已清除"));
    for (int i : {0, 1, 2, 4})
        QCOMPARE(dlg.statusOf(i), QString());
}

void TestMaintenance::operatorWithoutRightIsRefused()
{
    // The rights are taken away while both dialogs are open.
    TfrmSQL console;
    TfrmInitSys init;
    init.RadioButton1->click();
    // Rights are removed in ZlUserModule while both dialogs are already open, so they must be read
    // at each action.
    QVERIFY(exec(
        "UPDATE ZlUserModule SET CanPop=0 WHERE UserCode='admin' AND ModuleEnName IN ('mmSQL','mmClean')"));

    runSql(console, console.RadioButton2, "DELETE FROM ZlCustom");
    runSql(console, console.RadioButton1, "SELECT * FROM ZlCustom");
    m_prompter->yesNoAnswers << true;
    init.btnYes->click();
    // One refusal for each of the three actions, and the initialisation refuses before asking its
    // question.
    QCOMPARE(m_prompter->log(), (QStringList{NoRight, NoRight, NoRight}));
    QVERIFY(!console.ADODataSet1->isOpen());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(init.statusOf(i), QString());
    for (const QString &t : seededTables())
        QCOMPARE(rowsOf(t), m_counts.value(t));

    // Granted again, both work without reopening.
    QVERIFY(exec(
        "UPDATE ZlUserModule SET CanPop=1 WHERE UserCode='admin' AND ModuleEnName IN ('mmSQL','mmClean')"));
    // With the rights restored, both work at once: the query fills the grid and initialisation
    // empties the ticked customers.
    m_prompter->clear();
    runSql(console, console.RadioButton1, "SELECT * FROM ZlCustom");
    QCOMPARE(console.DBGridEh1->rowCount(), m_counts.value("ZlCustom"));
    m_prompter->yesNoAnswers << true;
    init.btnYes->click();
    QCOMPARE(m_prompter->log(), QStringList{Question});
    QCOMPARE(rowsOf("ZlCustom"), 0);

    // Nobody logged in may do nothing either.
    SysVar.UserCode.clear();
    // With no operator code, every action is refused the same way.
    m_prompter->clear();
    runSql(console, console.RadioButton2, "DELETE FROM ZlUserModule");
    QCOMPARE(m_prompter->log(), QStringList{NoRight});
    QCOMPARE(rowsOf("ZlUserModule"), m_counts.value("ZlUserModule"));
}

void TestMaintenance::menuItemsOpenTheDialogs()
{
    // Menu entries must be registered before MenuTable::find can return them.
    RegisterProgramMenuItems();
    QWidget mainWindow;
    for (const char *item : {"mmSQL", "mmClean"}) {
        const MenuTable::Entry *entry = MenuTable::find(QString::fromLatin1(item));
        QVERIFY2(entry && !entry->isPage(), item);
        QString shown;
        // Registers a callback for the next modal window that records its class name; entry->run
        // then opens the dialog.
        ModalTest::whenModal(
            [&shown](QWidget *modal) { shown = QString::fromLatin1(modal->metaObject()->className()); });
        entry->run(&mainWindow);
        // mmSQL must open TfrmSQL and mmClean must open TfrmInitSys.
        QCOMPARE(shown, QString::fromLatin1(qstrcmp(item, "mmSQL") == 0 ? "TfrmSQL" : "TfrmInitSys"));
    }
}

QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"

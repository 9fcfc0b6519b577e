/*
 * Checks that A's edit dialogs and list pages refuse writes to rows that B changed after A read
 * them. Each test opens a list with openList, locates the row in the data set that sharedOf
 * returns, lets B run one statement, then acts as A. It compares B's reading of the master table
 * and the note tables before and after. AskingPrompter records every message and can run B's
 * statement during a yes/no question, which shows that delete checks the row again after the
 * answer.
 */
#include "dataset.h"
#include "mastereditdialog.h"
#include "masterfixture.h"
#include "masterlistpage.h"
#include "masterstore.h"
#include "zlcustom.h"
#include "zlemployee.h"
#include "zlsp.h"

#include <QLineEdit>
#include <QSqlRecord>

#include <functional>
#include <utility>

using namespace MasterTest;

// Workstation A is the global `dm` with its list open; workstation B is a
// second data module on the same account set that acts after A's list read
// the rows. Whatever A then does to a row B changed must be refused with
// nothing written, and A's list must show what B stored.

namespace {

// Save edits the name in the dialog. Delete goes through the list's confirmation. ChangeCode
// answers a new-code input and a confirmation from the dialog.
enum Action { Save, Delete, ChangeCode };

// A scripted prompter that lets workstation B act while A's question is up.
class AskingPrompter : public ScriptedPrompter {
public:
    // Runs at most once: std::exchange empties it before the call, so any later question gets only
    // the scripted answer.
    std::function<void()> onQuestion;
    bool askYesNo(const QString &text, const QString &caption) override
    {
        if (onQuestion)
            std::exchange(onQuestion, {})();
        return ScriptedPrompter::askYesNo(text, caption);
    }
};

// The log line, caption and text joined by '|', expected when a write of each kind is refused as
// stale.
QString staleMessage(MasterKind kind)
{
    switch (kind) {
    case MasterKind::Goods:
        return "系统警告|该货品资料已被其他工作站修改，请刷新后再操作。";
    case MasterKind::Customer:
        return "系统警告|该客户资料已被其他工作站修改，请刷新后再操作。";
    case MasterKind::Employee:
        break;
    }
    return "系统警告|该员工资料已被其他工作站修改，请刷新后再操作。";
}

// Any failure of B's statement aborts the run, because every later comparison assumes the
// statement took effect.
void execOn(Tdm *data, const QString &sql)
{
    QSqlQuery q(data->ADOCon());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Writes <null> for NULL, so a NULL and an empty text compare as different rows.
QString rowText(const QSqlRecord &r)
{
    QStringList values;
    for (int i = 0; i < r.count(); ++i)
        values << (r.isNull(i) ? QStringLiteral("<null>") : r.value(i).toString());
    return values.join(QLatin1Char('|'));
}

// Every row of a table in key order, as one connection reads it.
QStringList tableRows(Tdm *data, const QString &table, const QString &order)
{
    QSqlQuery q(data->ADOCon());
    if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order)))
        qFatal("%s", qPrintable(q.lastError().text()));
    QStringList out;
    while (q.next())
        out << rowText(q.record());
    return out;
}

// The master table and the notes a code change would carry into.
QStringList everything(Tdm *data, MasterKind kind)
{
    const MasterTable &t = masterTable(kind);
    return tableRows(data, t.table, t.codeColumn) + tableRows(data, "SXCH", "BillCode") +
           tableRows(data, "SXCH_2", "BillCode, SH");
}

// Uses the same text form as tableRows, so A's list and the table can be compared directly.
QStringList listedRows(DataSet *ds)
{
    QStringList out;
    const int rows = ds->recordCount();
    for (int r = 0; r < rows; ++r)
        out << rowText(ds->model()->record(r));
    return out;
}

// The caller owns the page, which is shown before it is returned.
std::unique_ptr<MasterListPage> openList(MasterKind kind)
{
    std::unique_ptr<MasterListPage> list;
    switch (kind) {
    case MasterKind::Goods:
        list = std::make_unique<TfrmZlSp>();
        break;
    case MasterKind::Customer:
        list = std::make_unique<TfrmZlCustom>();
        break;
    case MasterKind::Employee:
        list = std::make_unique<TfrmZlEmployee>();
        break;
    }
    list->show();
    return list;
}

// The dm data set behind each kind's list page; tests locate rows in it and read A's list back
// through it.
DataSet *sharedOf(MasterKind kind)
{
    switch (kind) {
    case MasterKind::Goods:
        return dm->dsQrySp;
    case MasterKind::Customer:
        return dm->dsQryZlCustom;
    case MasterKind::Employee:
        break;
    }
    return dm->dsQryZlEmployee;
}

} // namespace

class TestOtherWorkstation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { MVSALE_REQUIRE_BACKEND(); }
    void init();
    void cleanup();

    void staleWriteRefused_data();
    void staleWriteRefused();
    void unchangedRowSavesTwice_data();
    void unchangedRowSavesTwice();
    void deleteChecksAgainAfterTheQuestion_data();
    void deleteChecksAgainAfterTheQuestion();
    void longListSeesTheOtherSave();

private:
    MasterFixture m_fx;
    std::unique_ptr<AskingPrompter> m_prompter;
    // Workstation B, taken from the fixture's home in init.
    Tdm *m_b = nullptr;
    AskingPrompter &p() { return *m_prompter; }
};

void TestOtherWorkstation::init()
{
    QVERIFY(m_fx.start());
    m_prompter = std::make_unique<AskingPrompter>();
    SysVar.DefaultEmp.clear();
    SysVar.PriceSet = "0.00";
    exec("INSERT INTO ZlSpClass (ParentID, ClsName) VALUES (0, '五金')");
    // The new category's id, used as SpClass for both goods rows.
    const int cls = count("SELECT MAX(MainID) FROM ZlSpClass");
    // Every kind of column holds a value a driver could read differently:
    // decimals, date-times, Booleans, NULL and empty text.
    exec(
        QString("INSERT INTO ZlSpInfo (SpCode, SpName, SpClass, SpState, SpOutPrice, SpPrice, SpCount, SpKg, "
                "SpDw, SpNote, IMCode, OperMan, InputDate, LastModDate) VALUES "
                "('S00001', '扳手', %1, '启用', 12.5, 10.1234, 3, '大号', '把', NULL, 'BS', '张三', "
                "'2011-01-01 08:00:00', '2011-01-02 09:30:15'), "
                "('S00002', '螺丝钉', %1, '启用', 0.05, 0, 0, '', '个', '备注', 'LSD', '张三', "
                "'2011-01-01 08:00:00', '2011-01-02 09:30:15')")
            .arg(cls));
    exec("INSERT INTO ZlCustom (CusCode, CusName, CusState, CusPhone, CusNote, YsMoney, YfMoney, CusPrice, "
         "IMCode, "
         "OperMan, InputDate, LastModDate) VALUES "
         "('K00001', '宏达五金', '启用', '0731-1234', NULL, 120.5, 30, 0, 'HDWJ', '张三', "
         "'2011-01-01 08:00:00', '2011-01-02 09:30:15'), "
         "('K00002', '百货商行', '启用', '', '老客户', 0, 0.0001, 0, 'BHSH', '张三', "
         "'2011-01-01 08:00:00', '2011-01-02 09:30:15')");
    exec("INSERT INTO ZlEmployee (EmpCode, EmpName, EmpSex, EmpState, EmpInDate, EmpNote, IfDefault, IMCode, "
         "OperMan, InputDate, LastModDate) VALUES "
         "('E00001', '张三', '男性', '在职', '2010-05-06 00:00:00', NULL, TRUE, 'ZS', '张三', "
         "'2011-01-01 08:00:00', '2011-01-02 09:30:15'), "
         "('E00002', '李四', '女性', '在职', '2011-01-01 00:00:00', '', FALSE, 'LS', '张三', "
         "'2011-01-01 08:00:00', '2011-01-02 09:30:15')");
    // The one note uses customer K00001 and E00001's name as handler, and its line uses S00001.
    // That puts row 1 of each kind in use.
    exec("INSERT INTO SXCH (BillCode, UnitCode, SXMan) VALUES ('No.20110101-00001', 'K00001', '张三')");
    exec("INSERT INTO SXCH_2 (BillCode, SH, SpCode, SpName) VALUES ('No.20110101-00001', 1, 'S00001', "
         "'扳手')");
    m_b = m_fx.home->otherWorkstation();
    QVERIFY(m_b);
}

void TestOtherWorkstation::cleanup()
{
    m_prompter.reset();
    m_fx.stop();
}

void TestOtherWorkstation::staleWriteRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("other"); // what workstation B does

    const int goods = int(MasterKind::Goods);
    const int customer = int(MasterKind::Customer);
    const int employee = int(MasterKind::Employee);
    // Rows 1 are used by a note (their code changes reach it); rows 2 are
    // free to delete.
    QTest::newRow("goods save: renamed within the same second")
        << goods << int(Save) << "S00001"
        << "UPDATE ZlSpInfo SET SpName='扳手(大)' WHERE SpCode='S00001'";
    // A change of one ten-thousandth in a decimal counts as a change; so does a one-second change
    // in LastModDate below.
    QTest::newRow("goods save: price up by a ten-thousandth")
        << goods << int(Save) << "S00001"
        << "UPDATE ZlSpInfo SET SpOutPrice=12.5001 WHERE SpCode='S00001'";
    QTest::newRow("goods save: code changed") << goods << int(Save) << "S00001"
                                              << "UPDATE ZlSpInfo SET SpCode='S09999' WHERE SpCode='S00001'";
    QTest::newRow("goods delete: deleted") << goods << int(Delete) << "S00002"
                                           << "DELETE FROM ZlSpInfo WHERE SpCode='S00002'";
    QTest::newRow("goods delete: set out of use")
        << goods << int(Delete) << "S00002"
        << "UPDATE ZlSpInfo SET SpState='停用' WHERE SpCode='S00002'";
    QTest::newRow("goods code change: stock changed")
        << goods << int(ChangeCode) << "S00001"
        << "UPDATE ZlSpInfo SET SpCount=4 WHERE SpCode='S00001'";
    QTest::newRow("customer save: balance changed")
        << customer << int(Save) << "K00001"
        << "UPDATE ZlCustom SET YsMoney=120.51 WHERE CusCode='K00001'";
    QTest::newRow("customer save: deleted") << customer << int(Save) << "K00001"
                                            << "DELETE FROM ZlCustom WHERE CusCode='K00001'";
    QTest::newRow("customer delete: renamed")
        << customer << int(Delete) << "K00002"
        << "UPDATE ZlCustom SET CusName='百货商店' WHERE CusCode='K00002'";
    QTest::newRow("customer code change: phone cleared")
        << customer << int(ChangeCode) << "K00001"
        << "UPDATE ZlCustom SET CusPhone='' WHERE CusCode='K00001'";
    QTest::newRow("customer code change: code changed first")
        << customer << int(ChangeCode) << "K00001"
        << "UPDATE ZlCustom SET CusCode='K05555' WHERE CusCode='K00001'";
    QTest::newRow("employee save: no longer the default")
        << employee << int(Save) << "E00001"
        << "UPDATE ZlEmployee SET IfDefault=FALSE WHERE EmpCode='E00001'";
    QTest::newRow("employee save: saved one second later")
        << employee << int(Save) << "E00001"
        << "UPDATE ZlEmployee SET LastModDate='2011-01-02 09:30:16' WHERE EmpCode='E00001'";
    QTest::newRow("employee delete: joining date changed")
        << employee << int(Delete) << "E00002"
        << "UPDATE ZlEmployee SET EmpInDate='2011-01-02 00:00:00' WHERE EmpCode='E00002'";
    QTest::newRow("employee code change: deleted") << employee << int(ChangeCode) << "E00001"
                                                   << "DELETE FROM ZlEmployee WHERE EmpCode='E00001'";
}

void TestOtherWorkstation::staleWriteRefused()
{
    QFETCH(int, kind);
    QFETCH(int, action);
    QFETCH(QString, code);
    QFETCH(QString, other);
    const MasterKind k = MasterKind(kind);
    const QString codeColumn = masterTable(k).codeColumn;

    std::unique_ptr<MasterListPage> list = openList(k);
    DataSet *ds = sharedOf(k);
    // A's data set holds the row as it was before B acts.
    QVERIFY(ds->locate(codeColumn, code));
    const QStringList before = listedRows(ds);
    std::unique_ptr<MasterEditDialog> dialog = list->createDialog();
    // Delete works on the list's current row, so only Save and ChangeCode load the dialog with the
    // code.
    if (action != Delete)
        QVERIFY(dialog->prepareEdit(code));

    execOn(m_b, other);
    // What B reads right after its own change is the expected end state, since A must write
    // nothing.
    const QStringList asBLeftIt = everything(m_b, k);

    switch (action) {
    case Save:
        dialog->edtName->setText("甲站的名称");
        dialog->btnSaveClick();
        break;
    case Delete:
        // Confirms the delete question.
        p().yesNoAnswers = {true};
        list->DelRecord();
        break;
    case ChangeCode:
        // Supplies the new code and confirms the change.
        p().inputAnswers = {QStringLiteral("X00001")};
        p().yesNoAnswers = {true};
        dialog->btn1Click();
        break;
    }

    // The last message must be the stale warning, and no success message may appear at any step.
    // B's unchanged view shows that nothing was written.
    QVERIFY2(!p().log().isEmpty(), "nothing shown");
    QCOMPARE(p().log().last(), staleMessage(k));
    for (const QString &line : p().log())
        QVERIFY2(!line.startsWith("友情提示|"), qPrintable(line));
    QCOMPARE(everything(m_b, k), asBLeftIt);

    // A's list was read again: it shows B's row, and stays on it while it exists.
    const QStringList listed = listedRows(ds);
    QVERIFY(listed != before);
    QCOMPARE(listed, tableRows(dm, masterTable(k).table, codeColumn));
    // If B deleted or recoded the row, any current row will do; otherwise the list must stay on
    // the code.
    if (storedRow(k, code).isEmpty())
        QVERIFY(ds->currentRow() >= 0);
    else
        QCOMPARE(ds->text(codeColumn), code);

    if (action == Save) {
        // The dialog keeps what A typed, and a second try is refused too:
        // only a dialog opened on the refreshed list may write.
        QCOMPARE(dialog->edtName->text(), QStringLiteral("甲站的名称"));
        p().clear();
        dialog->btnSaveClick();
        QCOMPARE(p().log(), QStringList{staleMessage(k)});
        QCOMPARE(everything(m_b, k), asBLeftIt);
    }
}

void TestOtherWorkstation::unchangedRowSavesTwice_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("other"); // what workstation B does first (may be nothing)
    QTest::addColumn<QString>("later"); // what B does after A's two saves

    QTest::newRow("goods") << int(MasterKind::Goods) << "S00001"
                           << ""
                           << "UPDATE ZlSpInfo SET SpKg='小号' WHERE SpCode='S00001'";
    // Writing back what is stored, or an empty text for NULL, is no change.
    QTest::newRow("goods, B writes the same values")
        << int(MasterKind::Goods) << "S00001"
        << "UPDATE ZlSpInfo SET SpName=SpName, SpOutPrice=12.5000, SpNote='', LastModDate=LastModDate "
           "WHERE SpCode='S00001'"
        << "UPDATE ZlSpInfo SET SpNote='x' WHERE SpCode='S00001'";
    QTest::newRow("customer") << int(MasterKind::Customer) << "K00002"
                              << "UPDATE ZlCustom SET YfMoney=YfMoney, CusPhone=NULL WHERE CusCode='K00002'"
                              << "UPDATE ZlCustom SET YfMoney=0 WHERE CusCode='K00002'";
    QTest::newRow("employee") << int(MasterKind::Employee) << "E00001"
                              << "UPDATE ZlEmployee SET IfDefault=TRUE, EmpInDate='2010-05-06 00:00:00' "
                                 "WHERE EmpCode='E00001'"
                              << "UPDATE ZlEmployee SET EmpState='离职' WHERE EmpCode='E00001'";
}

void TestOtherWorkstation::unchangedRowSavesTwice()
{
    QFETCH(int, kind);
    QFETCH(QString, code);
    QFETCH(QString, other);
    QFETCH(QString, later);
    const MasterKind k = MasterKind(kind);
    const MasterTable &t = masterTable(k);

    std::unique_ptr<MasterListPage> list = openList(k);
    QVERIFY(sharedOf(k)->locate(t.codeColumn, code));
    std::unique_ptr<MasterEditDialog> dialog = list->createDialog();
    QVERIFY(dialog->prepareEdit(code));
    if (!other.isEmpty())
        execOn(m_b, other);

    const QString saved = "友情提示|保存成功，即将关闭该窗口。";
    const QString nameSql =
        QStringLiteral("SELECT %1 FROM %2 WHERE %3='%4'").arg(t.nameColumn, t.table, t.codeColumn, code);
    // Both rounds must succeed, so the first save must not make the row look changed by another
    // station to the second.
    for (const QString name : {"第一次", "第二次"}) {
        p().clear();
        dialog->edtName->setText(name);
        dialog->btnSaveClick();
        QCOMPARE(p().log(), QStringList{saved});
        // Both the stored row and A's shared list show each name as it is saved.
        QCOMPARE(text(nameSql), name);
        QCOMPARE(sharedOf(k)->text(t.nameColumn), name);
    }

    // What the dialog now compares with is its own save, nothing later.
    execOn(m_b, later);
    const QStringList asBLeftIt = everything(m_b, k);
    p().clear();
    dialog->edtName->setText("第三次");
    dialog->btnSaveClick();
    QCOMPARE(p().log(), QStringList{staleMessage(k)});
    QCOMPARE(everything(m_b, k), asBLeftIt);
}

void TestOtherWorkstation::deleteChecksAgainAfterTheQuestion_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("other"); // what B does while A's question is up
    QTest::addColumn<QStringList>("log");

    // A's delete question is up when B adds a use or renames the row; the check after the answer
    // has to see that change.
    QTest::newRow("goods: a line now uses it")
        << int(MasterKind::Goods) << "S00002"
        << "INSERT INTO SXCH_2 (BillCode, SH, SpCode, SpName) VALUES ('No.20110101-00001', 2, 'S00002', "
           "'螺丝钉')"
        << QStringList{"系统询问|是否真的要删除当前选中的货品资料。",
                       "系统警告|该商品已经开始使用，不能删除，如不使用请修改为停用状态。"};
    QTest::newRow("customer: a note now uses it")
        << int(MasterKind::Customer) << "K00002"
        << "INSERT INTO SXCH (BillCode, UnitCode, SXMan) VALUES ('No.20110101-00002', 'K00002', '张三')"
        << QStringList{"系统询问|是否真的要删除当前选中的客户信息。",
                       "系统警告|该客户已经开始使用，不能删除，如不使用请修改为停用状态。"};
    // Using the employee's name as SXMan is what puts the employee in use.
    QTest::newRow("employee: a note now names the handler")
        << int(MasterKind::Employee) << "E00002"
        << "INSERT INTO SXCH (BillCode, UnitCode, SXMan) VALUES ('No.20110101-00002', 'K00001', '李四')"
        << QStringList{"系统询问|是否真的要删除该人事资料。",
                       "系统警告|该人事资料已经开始使用，不能删除，如不使用请修改为离职状态。"};
    // A rename is not a use, so it gives the stale warning instead of the in-use one.
    QTest::newRow("employee: renamed")
        << int(MasterKind::Employee) << "E00002"
        << "UPDATE ZlEmployee SET EmpName='李四四' WHERE EmpCode='E00002'"
        << QStringList{"系统询问|是否真的要删除该人事资料。", staleMessage(MasterKind::Employee)};
}

void TestOtherWorkstation::deleteChecksAgainAfterTheQuestion()
{
    QFETCH(int, kind);
    QFETCH(QString, code);
    QFETCH(QString, other);
    QFETCH(QStringList, log);
    const MasterKind k = MasterKind(kind);

    std::unique_ptr<MasterListPage> list = openList(k);
    QVERIFY(sharedOf(k)->locate(masterTable(k).codeColumn, code));
    // One yes answer. onQuestion runs B's statement inside askYesNo, before that answer is
    // returned, and then reads B's view.
    p().yesNoAnswers = {true};
    QStringList asBLeftIt;
    p().onQuestion = [&] {
        execOn(m_b, other);
        asBLeftIt = everything(m_b, k);
    };
    list->DelRecord();
    QCOMPARE(p().log(), log);
    QCOMPARE(everything(m_b, k), asBLeftIt);
    // The row is still stored.
    QVERIFY(!storedRow(k, code).isEmpty());
}

void TestOtherWorkstation::longListSeesTheOtherSave()
{
    // A list longer than one read of the grid keeps its query open; the
    // check must still see what B stored meanwhile.
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.prepare("INSERT INTO ZlCustom (CusCode, CusName, CusState) VALUES (?, ?, '启用')"));
    // A thousand extra customers, K00010 through K01009, make the list longer than one read of the
    // grid.
    for (int i = 10; i < 1010; ++i) {
        q.addBindValue(QStringLiteral("K%1").arg(i, 5, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("客户%1").arg(i));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    // Releases the insert query before the list opens.
    q.finish();
    std::unique_ptr<MasterListPage> list = openList(MasterKind::Customer);
    DataSet *ds = sharedOf(MasterKind::Customer);
    QVERIFY(ds->locate("CusCode", "K00001"));
    std::unique_ptr<MasterEditDialog> dialog = list->createDialog();
    QVERIFY(dialog->prepareEdit("K00001"));

    execOn(m_b, "UPDATE ZlCustom SET CusName='乙站的名称' WHERE CusCode='K00001'");
    dialog->edtName->setText("甲站的名称");
    dialog->btnSaveClick();
    QCOMPARE(p().log(), QStringList{staleMessage(MasterKind::Customer)});
    // B's name is still stored, and A's list shows it after the refusal.
    QCOMPARE(MasterTest::text("SELECT CusName FROM ZlCustom WHERE CusCode='K00001'"),
             QStringLiteral("乙站的名称"));
    QCOMPARE(ds->text("CusName"), QStringLiteral("乙站的名称"));
}

QTEST_MAIN(TestOtherWorkstation)
#include "tst_otherworkstation.moc"

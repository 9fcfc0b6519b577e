/*
 * Qt Test suite that drives the delivery-note entry window TfrmSXCHBill against a live backend:
 * typing and scanning lines, recalculating totals, the checks and messages around saving and
 * confirming, and editing, viewing and printing stored notes. Before each test, init() builds a
 * fresh TestHome, resets the SysVar settings, installs a print hook that records printed note
 * codes, and seeds five goods, two customers and one employee; cleanup() undoes all of it.
 * newNote, readyNote and openForEdit open windows in add or edit mode, and storeNote writes notes
 * directly through NoteStore. exec, scalar and storedLines then read back what a save stored.
 * Every message the window shows lands in m_prompter's log as "title|text", and answers to its
 * questions are queued in yesNoAnswers before the action that asks.
 */
#include "clock.h"
#include "dataset.h"
#include "editsp.h"
#include "formutil.h"
#include "inifile.h"
#include "lookupfixture.h"
#include "money.h"
#include "notelinemodel.h"
#include "notestore.h"
#include "prompter.h"
#include "queryprice.h"
#include "selectcustom.h"
#include "selectemp.h"
#include "selectsp.h"
#include "sqldialect.h"
#include "sxchbill.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"
#include "textutil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

using enum NoteLineModel::Column;

// The delivery-note entry window driven as the operator does: lines typed
// or scanned into the grid, the totals, the checks before a save, the save
// and confirm messages, editing and showing a stored note.
class TestSXCHBill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void recalculation_data();
    void recalculation();
    void keyRulesOfTheNumberCells();
    void enterMovesThroughTheLine();
    void tabWalksTheHeaderAsItReads();
    void tabLeavesTheGrid_data();
    void tabLeavesTheGrid();
    void numberBoxesTakeTheirWholeText_data();
    void numberBoxesTakeTheirWholeText();
    void closingAsksBeforeTypingIsLost_data();
    void closingAsksBeforeTypingIsLost();
    void lineNumbersCarryTheirTitle();
    void checkInput_data();
    void checkInput();
    void saveFlows_data();
    void saveFlows();
    void confirmAndNextNote();
    void settlement_data();
    void settlement();
    void contactPanelUntickedKeepsStoredValues();
    void savedAfterMidnightTakesTheNewDaysNumber();
    void editStoresExactlyTheLinesOnScreen();
    void savesTheValuesNotTheirDisplay();
    void deleteInUnsavedNoteTouchesNoStoredNote();
    void editReadsAndChecksTheStoredNote();
    void numberTakenMeanwhileIsDrawnAgain();
    void failedSaveLeavesNothing();
    void customerDeletedWhileOpen();
    void barcodeScan();
    void fillFromLookupRows();
    void gridFull();
    void storedNoteNumbersRowsOn();
    void viewShowsReadOnly();
    void newNoteIsListedInRegister();
    void layoutRoundTrip();
    void clipboardText();
    void panelsFollowSettings();
    void goodsLookupFillsLines();
    void keywordSearchFromTheCodeColumn();
    void barcodeOfSeveralGoods();
    void customerCarrierAndHandlerLookups();
    void priceHistoryTakesAPrice();

private:
    // Per-test environment with its own database connection, created in init() and destroyed in
    // cleanup(), so no test sees another's rows.
    std::unique_ptr<TestHome> m_home;
    // Records each message as "title|text" in its log and supplies queued yes/no answers; tests
    // call clear() between steps so each comparison sees only the messages of one action.
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Note codes handed to the print hook, in call order; saveFlows and viewShowsReadOnly count
    // and compare them.
    QStringList m_printed;

    // Runs one statement with named parameters on dm's connection; returns false on a prepare or
    // execution error, so wrapping it in QVERIFY makes bad SQL fail the test.
    bool exec(const QString &sql, const QVariantMap &params = {});
    // Returns the first column of the first result row, or -1 when the query fails or returns no
    // row; -1 can never equal a COUNT(*), so a broken query fails the comparison.
    qint64 scalar(const QString &sql, const QVariantMap &params = {});
    std::unique_ptr<TfrmSXCHBill> newNote();
    // Fills code, name, quantity and price of one grid row (rows start at 1) through the line
    // model, as typing would.
    void setLine(TfrmSXCHBill *w, int row, const QString &code, const QString &qty, const QString &price);
    // A complete new note with two lines, ready to save.
    std::unique_ptr<TfrmSXCHBill> readyNote();
    // Stores a note directly with the given number of lines and returns the code NoteStore
    // assigned to it.
    QString storeNote(int lines);
    // Reads the stored lines of one note as [line number, goods code, quantity without decimals],
    // in line-number order.
    QList<QStringList> storedLines(const QString &code);
    // Opens a stored note in edit mode the way the register does, or returns nullptr when the note
    // cannot be found or edited.
    std::unique_ptr<TfrmSXCHBill> openForEdit(const QString &code);
};

// Runs once, before the first per-test init().
void TestSXCHBill::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
}

// Each key in params is a placeholder such as ":c" and is bound by name, so the order of the map
// does not matter.
bool TestSXCHBill::exec(const QString &sql, const QVariantMap &params)
{
    QSqlQuery q(dm->ADOCon());
    // The warning carries the driver's error text into the test log before the caller's QVERIFY
    // fails.
    if (!q.prepare(sql)) {
        qWarning() << q.lastError().text();
        return false;
    }
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(it.key(), it.value());
    if (!q.exec()) {
        qWarning() << q.lastError().text();
        return false;
    }
    return true;
}

// The prepare result is not checked: an unprepared query then fails in exec(), which leads to the
// same -1.
qint64 TestSXCHBill::scalar(const QString &sql, const QVariantMap &params)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(it.key(), it.value());
    // Only the first row is read; every caller asks for a single COUNT(*).
    return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
}

// Runs before every test, so each test starts from the same seeded database and the same settings.
void TestSXCHBill::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    // QVERIFY2 ends the test here with the environment's own error text when the environment could
    // not be built.
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    // The user code matches the permission row that saveFlows edits, so withdrawing that row's
    // right affects this operator.
    SysVar.UserCode = QStringLiteral("admin");
    SysVar.UserName = QStringLiteral("操作员甲");
    SysVar.ManType = 1; // the operator is the handler
    // Price, quantity and money patterns of two decimals; the tests that need four decimals set
    // PriceSet themselves.
    SysVar.PriceSet = QStringLiteral("0.00");
    SysVar.CountSet = QStringLiteral("0.00");
    SysVar.MoneySet = QStringLiteral("0.00");
    // With both at 0, saving asks whether to confirm and does not print; saveFlows sets other
    // combinations.
    SysVar.SaveAndSh = 0;
    SysVar.SavedPopPrint = 0;
    m_printed.clear();
    // The hook records the code instead of opening a print window; cleanup() resets it to nullptr.
    TfrmSXCHBill::printWindowHook = [this](QWidget *, const QString &code) { m_printed << code; };

    // The goods rows are chosen for particular tests: S002's four-decimal price drives the
    // rounding cases, S003 has the state that the keyword lookup leaves out (four of five goods
    // are listed), and S004 and S005 share barcode 7777, so scanning it opens a choice of two.
    const QString goods =
        QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName, SpKg, SpDw, SpOutPrice, SpSn, SpState, SpNote) "
                       "VALUES (:c, :n, :k, :d, :p, :s, :st, :note)");
    struct G {
        const char *code, *name, *kg, *dw, *price, *sn, *state, *note;
    };
    const G rows[] = {{"S001", "扳手", "10寸", "把", "12.5", "6901", "启用", "常用"},
                      {"S002", "螺丝刀", "小号", "支", "1.3333", "6902", "启用", ""},
                      {"S003", "钳子", "", "把", "8", "6903", "停用", ""},
                      {"S004", "锤子甲", "", "把", "20", "7777", "启用", ""},
                      {"S005", "锤子乙", "", "把", "21", "7777", "启用", ""}};
    // A failing insert ends init() at that row, and Qt Test then reports the test as failed.
    for (const G &g : rows) {
        QVERIFY(exec(goods, {{QStringLiteral(":c"), QString::fromUtf8(g.code)},
                             {QStringLiteral(":n"), QString::fromUtf8(g.name)},
                             {QStringLiteral(":k"), QString::fromUtf8(g.kg)},
                             {QStringLiteral(":d"), QString::fromUtf8(g.dw)},
                             {QStringLiteral(":p"), QString::fromUtf8(g.price)},
                             {QStringLiteral(":s"), QString::fromUtf8(g.sn)},
                             {QStringLiteral(":st"), QString::fromUtf8(g.state)},
                             {QStringLiteral(":note"), QString::fromUtf8(g.note)}}));
    }
    // K001 is the customer of readyNote and of storeNote; K002 is picked as the carrier in the
    // lookup test.
    QVERIFY(
        exec(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName, CusAddr, CusMan, CusPhone, CusState) "
                            "VALUES ('K001', '宏达五金', '北京路1号', '王经理', '123', '启用')")));
    QVERIFY(
        exec(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName, CusAddr, CusMan, CusPhone, CusState) "
                            "VALUES ('K002', '顺路物流', '港口路', '李四', '456', '启用')")));
    // The single employee is the row the handler lookup confirms with OK.
    QVERIFY(exec(QStringLiteral(
        "INSERT INTO ZlEmployee (EmpCode, EmpName, EmpState) VALUES ('E001', '张三', '在职')")));
}

// Runs after every test, whether it passed or not.
void TestSXCHBill::cleanup()
{
    // Cleared so that no print hook refers to this test object after the test has ended.
    TfrmSXCHBill::printWindowHook = nullptr;
    // Emptied so that clipboardText cannot read text left by an earlier test.
    QApplication::clipboard()->clear();
    m_home.reset();
    m_prompter.reset();
}

// Opens a fresh, empty note in add mode.
std::unique_ptr<TfrmSXCHBill> TestSXCHBill::newNote()
{
    auto w = std::make_unique<TfrmSXCHBill>();
    w->prepareAdd();
    w->show();
    // The tests read QApplication::focusWidget() and send keys, so the window must be the active
    // one.
    QApplication::setActiveWindow(w.get());
    return w;
}

void TestSXCHBill::setLine(TfrmSXCHBill *w, int row, const QString &code, const QString &qty,
                           const QString &price)
{
    w->lineModel()->enter(row, ColCode, code);
    // A line needs a name to pass the input check, so a fixed prefix plus the code stands in for
    // it; an empty code leaves the name empty and the row blank.
    w->lineModel()->enter(row, ColName, code.isEmpty() ? QString() : QStringLiteral("货品") + code);
    w->lineModel()->enter(row, ColQty, qty);
    w->lineModel()->enter(row, ColPrice, price);
}

// Opens a new note with a customer and two lines that passes CheckInput as it stands.
std::unique_ptr<TfrmSXCHBill> TestSXCHBill::readyNote()
{
    auto w = newNote();
    // The customer box holds "code)name", the form the customer lookup writes and the form the
    // save stores as the customer code and name.
    w->edtCustomName->setText(QStringLiteral("K001)宏达五金"));
    setLine(w.get(), 1, QStringLiteral("S001"), QStringLiteral("2"), QStringLiteral("12.5"));
    setLine(w.get(), 2, QStringLiteral("S002"), QStringLiteral("3"), QStringLiteral("1.3333"));
    // Recalculates; with the two-decimal price pattern the lines come to 2 × 12.5 = 25.00 and 3 ×
    // 1.3333 rounded to 4.00, a total of 29.00.
    w->strGridClick();
    return w;
}

// Line i gets goods S00i, quantity i, price 10 and amount 10 × i; storeNote(3) therefore gives
// amounts 10, 20 and 30, a total of 60 and a quantity of 6.
QString TestSXCHBill::storeNote(int lines)
{
    Note n;
    n.header.dDate = Clock::today();
    n.header.sxMan = QStringLiteral("张三");
    n.header.unitCode = QStringLiteral("K001");
    n.header.theUnit = QStringLiteral("宏达五金");
    n.header.useContact = true;
    n.header.unitAddr = QStringLiteral("旧地址");
    n.header.unitMan = QStringLiteral("旧收货人");
    n.header.unitPhone = QStringLiteral("000");
    // The totals are summed here because insertNote stores the header as given.
    for (int i = 1; i <= lines; ++i) {
        NoteLine l;
        l.sh = i;
        l.spCode = QStringLiteral("S00%1").arg(i);
        l.spName = QStringLiteral("货品%1").arg(i);
        l.qty = Money::fromInt(i);
        l.price = Money::fromInt(10);
        l.amount = Money::fromInt(10 * i);
        n.lines << l;
        n.header.billMoney += l.amount;
        n.header.billQty += l.qty;
    }
    // With no discount, the amount due equals the total.
    n.header.ysMoney = n.header.billMoney;
    QString code, error;
    if (!NoteStore::insertNote(*dm, n, Clock::now(), &code, &error))
        qWarning() << error;
    return code;
}

// An empty list means that the note has no stored lines or that the query failed.
QList<QStringList> TestSXCHBill::storedLines(const QString &code)
{
    QList<QStringList> out;
    QSqlQuery q(dm->ADOCon());
    // Ordered by SH, so the comparisons see line numbers in ascending order whatever order they
    // were stored in.
    q.prepare(QStringLiteral("SELECT SH, SpCode, SpQty FROM SXCH_2 WHERE BillCode=:c ORDER BY SH"));
    q.bindValue(QStringLiteral(":c"), code);
    if (q.exec())
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(),
                               Money::fromVariant(q.value(2)).toString(0)};
    return out;
}

// The register list is reopened and positioned on the code first, as it is when the operator edits
// from the register.
std::unique_ptr<TfrmSXCHBill> TestSXCHBill::openForEdit(const QString &code)
{
    DataSet *list = dm->dsQrySXCH1;
    list->setSql(list->baseSql());
    // Either refusal returns nullptr, so callers guard with QVERIFY(w) before using the window.
    if (!list->open() || !list->locate(QStringLiteral("BillCode"), code))
        return nullptr;
    auto w = std::make_unique<TfrmSXCHBill>();
    if (!w->prepareEdit(code))
        return nullptr;
    w->show();
    QApplication::setActiveWindow(w.get());
    return w;
}

// Each row lists its lines as "qty*price" and the expected amounts, total, quantity total and
// amount due after a click in the grid.
void TestSXCHBill::recalculation_data()
{
    QTest::addColumn<QString>("priceSet");
    QTest::addColumn<QStringList>("lines"); // "qty*price" per row
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("qtyTotal");
    QTest::addColumn<QString>("due");
    // Under a four-decimal price pattern the line keeps 3 × 1.3333 = 3.9999, while the total box
    // still shows two decimals, 4.00.
    QTest::newRow("four-decimal price, two-decimal money")
        << "0.0000" << QStringList{"3*1.3333"} << "0" << QStringList{"3.9999"} << "4.00"
        << "3.00"
        << "4.00";
    QTest::newRow("two-decimal price rounds the line")
        << "0.00" << QStringList{"3*1.3333", "2*12.5"} << "0" << QStringList{"4.00", "25.00"} << "29.00"
        << "5.00"
        << "29.00";
    // The discount comes off the total only: 10 × 100 = 1000.00, minus 30, leaves 970.00 due.
    QTest::newRow("discount lowers the amount due")
        << "0.00" << QStringList{"10*100"} << "30" << QStringList{"1000.00"} << "1000.00"
        << "10.00"
        << "970.00";
    // "abc" counts as 0, so its line amounts to 0.00 and the quantity total is only the 2 of the
    // second line.
    QTest::newRow("unparsable quantity counts 0")
        << "0.00" << QStringList{"abc*5", "2*5"} << "0" << QStringList{"0.00", "10.00"} << "10.00"
        << "2.00"
        << "10.00";
    // "2*" splits into "2" and an empty price; that line gets no amount, and its quantity is also
    // left out of the quantity total, which is therefore 1.00, not 3.00.
    QTest::newRow("line without price is left out")
        << "0.00" << QStringList{"2*", "1*3"} << "0" << QStringList{"", "3.00"} << "3.00"
        << "1.00"
        << "3.00";
}

// Checks the line amounts and the three total boxes that a click in the grid produces.
void TestSXCHBill::recalculation()
{
    QFETCH(QString, priceSet);
    QFETCH(QStringList, lines);
    QFETCH(QString, discount);
    QFETCH(QStringList, amounts);
    QFETCH(QString, total);
    QFETCH(QString, qtyTotal);
    QFETCH(QString, due);
    SysVar.PriceSet = priceSet;
    auto w = newNote();
    for (int i = 0; i < lines.size(); ++i) {
        // Splitting "2*" still yields two parts, the second empty, so parts.at(1) always exists.
        const QStringList parts = lines.at(i).split(QLatin1Char('*'));
        // Lines go into rows 1 and up, with goods codes S001 and onward.
        setLine(w.get(), i + 1, QStringLiteral("S00%1").arg(i + 1), parts.at(0), parts.at(1));
    }
    w->edtYhMoney->setText(discount);
    // A click in the grid recalculates.
    QTest::mouseClick(w->strGrid->viewport(), Qt::LeftButton, {},
                      w->strGrid->cellRect(3, 1).center() - w->strGrid->viewport()->pos());
    // The expected values are the text the cells show, so the number patterns are part of what is
    // checked.
    for (int i = 0; i < amounts.size(); ++i)
        QCOMPARE(w->lineModel()->cellText(i + 1, ColMoney), amounts.at(i));
    QCOMPARE(w->edtMoney->text(), total);
    QCOMPARE(w->edtBillQty->text(), qtyTotal);
    QCOMPARE(w->edtYsMoney->text(), due);
}

// Checks which characters each number cell and number box accepts, and what value a half-typed
// number holds.
void TestSXCHBill::keyRulesOfTheNumberCells()
{
    auto w = newNote();
    // Grid cells are addressed as (column, row); column 5 is the quantity cell of the first line,
    // whose editor takes the focus.
    w->strGrid->setFocus();
    w->strGrid->setCurrentCell(5, 1);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("1a2.-x5"));
    // Letters are dropped while digits, "." and "-" pass; the result is not a number, so the model
    // holds 0 for it.
    QCOMPARE(editor->text(), QStringLiteral("12.-5"));
    // Not a number: the cell holds 0, as the operator sees once the editor
    // closes; the editor keeps what was typed meanwhile.
    QCOMPARE(w->lineModel()->number(1, ColQty).value, std::optional<Money>(Money()));
    // A number half typed is not rewritten under the operator's fingers,
    // though "-" and "." alone already count as 0.
    for (const QString &typed : {QStringLiteral(".5"), QStringLiteral("-3")}) {
        // Moving away and back opens a new editor on row 2's quantity, so every typed value starts
        // from a fresh cell.
        w->strGrid->setCurrentCell(6, 1);
        w->strGrid->setCurrentCell(5, 2);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // Selecting all first makes the typing replace the cell's text instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QCOMPARE(editor->text(), typed);
        QCOMPARE(w->lineModel()->number(2, ColQty).value, std::optional<Money>(Money::parse(typed)));
    }

    // The remark column takes any text.
    w->strGrid->setCurrentCell(8, 1);
    // Column 8 is the remark, whose editor accepts letters and signs without filtering.
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("a-1"));
    QCOMPARE(w->lineModel()->cellText(1, ColNote), QStringLiteral("a-1"));

    // The name and amount columns are not editable.
    w->strGrid->setCurrentCell(2, 1);
    // With no editor in the name column, the focus stays off any QLineEdit.
    QVERIFY(!qobject_cast<QLineEdit *>(QApplication::focusWidget()));

    // The discount box takes digits and "."; its key release updates the due amount.
    setLine(w.get(), 2, QStringLiteral("S001"), QStringLiteral("10"), QStringLiteral("10"));
    // The line of 10 × 10 gives the total of 100.00 that the discount is taken from.
    w->strGridClick();
    QCOMPARE(w->edtMoney->text(), QStringLiteral("100.00"));
    w->edtYhMoney->clear();
    // The discount box drops "-" and letters, leaving "12.5", so the amount due becomes 100 − 12.5
    // = 87.50.
    QTest::keyClicks(w->edtYhMoney, QStringLiteral("1-a2.5"));
    QCOMPARE(w->edtYhMoney->text(), QStringLiteral("12.5"));
    QCOMPARE(w->edtYsMoney->text(), QStringLiteral("87.50"));
    w->edtGetedMoney->clear();
    QTest::keyClicks(w->edtGetedMoney, QStringLiteral("-9x"));
    // The received box drops the sign as well; "-9x" leaves "9".
    QCOMPARE(w->edtGetedMoney->text(), QStringLiteral("9"));
}

// Checks the order in which Tab walks through the header boxes into the grid, and through the
// boxes after it.
void TestSXCHBill::tabWalksTheHeaderAsItReads()
{
    // Both panels shown, so every header box is on the way.
    auto w = newNote();
    // Both panels are ticked and their click handlers called, so every header box is visible and
    // lies on the Tab path.
    w->CheckBox1->setChecked(true);
    w->CheckBox2->setChecked(true);
    w->CheckBox1Click();
    w->CheckBox2Click();
    w->CheckBox1->setFocus();
    QStringList walked;
    // The bound of 40 Tabs ends the walk even if the focus chain never reaches the grid.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *f = QApplication::focusWidget();
        QVERIFY(f);
        if (f == w->strGrid || w->strGrid->isAncestorOf(f)) {
            walked << QStringLiteral("strGrid");
            break;
        }
        // The date box walks its year, month and day sections first.
        if (walked.isEmpty() || walked.last() != f->objectName())
            walked << f->objectName();
    }
    const QStringList expected = {
        QStringLiteral("CheckBox2"),    QStringLiteral("dDate"),         QStringLiteral("edtEmp"),
        QStringLiteral("edtMoneyType"), QStringLiteral("edtCustomName"), QStringLiteral("edtDBillCode"),
        QStringLiteral("edtSHType"),    QStringLiteral("edtCusAddr"),    QStringLiteral("edtCusMan"),
        QStringLiteral("edtCusPhone"),  QStringLiteral("edtWLUnit"),     QStringLiteral("edtUnitMan"),
        QStringLiteral("edtWLPhone"),   QStringLiteral("edtWLBillCode"), QStringLiteral("edtWlMoney"),
        QStringLiteral("edtFpCode"),    QStringLiteral("edtRemark"),     QStringLiteral("strGrid")};
    // Joined into one string so that a failure prints the whole walk next to the expected one.
    QCOMPARE(walked.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
    // The grid keeps Tab for its cells; the boxes after it follow in order.
    w->edtYhMoney->setFocus();
    // Tab from the discount goes to the received amount and then to the scanner box.
    QTest::keyClick(w->edtYhMoney, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->edtGetedMoney));
    QTest::keyClick(w->edtGetedMoney, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->edtSn));
}

// Each row puts the cursor on one cell, presses one key, and names the widget expected to receive
// the focus; an empty name means the focus stays in the grid.
void TestSXCHBill::tabLeavesTheGrid_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("to"); // empty: stays in the grid
    const int tab = Qt::Key_Tab;
    const int none = Qt::NoModifier;
    // Two lines on the note.
    QTest::newRow("Tab in the remark of the last line") << int(ColNote) << 2 << tab << none << "edtYhMoney";
    // readyNote fills two lines, so row 3 is the first empty row and row 40 lies well below them.
    QTest::newRow("Tab in the first empty row") << int(ColCode) << 3 << tab << none << "edtYhMoney";
    QTest::newRow("Tab further down") << int(ColQty) << 40 << tab << none << "edtYhMoney";
    QTest::newRow("Ctrl+Tab in the first line")
        << int(ColQty) << 1 << tab << int(Qt::ControlModifier) << "edtYhMoney";
    QTest::newRow("Ctrl+Tab in a cell without editor")
        << int(ColName) << 2 << tab << int(Qt::ControlModifier) << "edtYhMoney";
    // Backtab from the first cell goes back to edtRemark, the last box of the header.
    QTest::newRow("Shift+Tab in the first cell")
        << int(ColCode) << 1 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "edtRemark";
    // Inside or at the end of a filled line that is not the last, Tab moves between cells and
    // stays in the grid.
    QTest::newRow("Tab inside a line walks its cells") << int(ColQty) << 2 << tab << none << "";
    QTest::newRow("Tab at the end of an earlier line") << int(ColNote) << 1 << tab << none << "";
    QTest::newRow("Shift+Tab inside a line walks back")
        << int(ColQty) << 1 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "";
}

// Checks when Tab and Shift+Tab leave the grid, and that text typed just before Tab is kept.
void TestSXCHBill::tabLeavesTheGrid()
{
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, to);
    // Every row starts from the two-line note.
    auto w = readyNote();
    w->strGrid->setFocus();
    w->strGrid->setCurrentCell(col, row);
    QWidget *at = QApplication::focusWidget();
    QVERIFY(at == w->strGrid || w->strGrid->isAncestorOf(at));
    // "AM" typed in the remark editor checks below that leaving by Tab commits the editor's text
    // to the model.
    if (col == ColNote) {
        QVERIFY(qobject_cast<QLineEdit *>(at));
        QTest::keyClicks(at, QStringLiteral("AM"));
    }
    // Key and modifiers come from the data as ints and are cast back for QTest.
    QTest::keyClick(at, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QWidget *now = QApplication::focusWidget();
    QVERIFY(now);
    // Staying in the grid, the cell must have changed, and from rows 1 and 2 the move must never
    // jump to the bottom of the grid.
    if (to.isEmpty()) {
        QVERIFY(now == w->strGrid || w->strGrid->isAncestorOf(now));
        QVERIFY(w->strGrid->col() != col || w->strGrid->row() != row);
        QVERIFY(w->strGrid->row() <= 2); // never wrapped round to the last row
        return;
    }
    // The name of the focused widget, which is the row's expected target.
    QCOMPARE(now->objectName(), to);
    if (col == ColNote)
        QCOMPARE(w->lineModel()->text(row, ColNote), QStringLiteral("AM"));
    // Only the rows that land on the discount go on to walk the boxes after it.
    if (to != QLatin1String("edtYhMoney"))
        return;
    // On from the discount: the amount received, the scanner box and the
    // buttons (开单 is not available before the note is saved).
    QStringList walked;
    // Three Tabs from the discount pass the received box and the scanner box and reach the save
    // button; the add button is skipped while it is disabled.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, (QStringList{"edtGetedMoney", "edtSn", "btnSave"}));
    // Leaving the grid by Tab must raise no message and must not start a save.
    QVERIFY(m_prompter->entries.isEmpty());
}

// Each box is reached by Tab, by a click and by a programmatic focus; after 15 is typed and Tab is
// pressed, the box shows "15.00".
void TestSXCHBill::numberBoxesTakeTheirWholeText_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("shown");
    // The three amount boxes of the note window.
    for (const char *box : {"edtYhMoney", "edtGetedMoney", "edtWlMoney"}) {
        for (const char *how : {"Tab", "click", "program"})
            QTest::newRow(qPrintable(QStringLiteral("%1 by %2").arg(QLatin1String(box), QLatin1String(how))))
                << box << how << "15.00";
    }
    // The goods dialog's price, reached by Enter from the field before it.
    QTest::newRow("goods price by Enter") << "edtOutPrice"
                                          << "Enter"
                                          << "15";
    // The goods dialog's price shows the typed "15" unformatted after Tab, unlike the note
    // window's amount boxes.
    QTest::newRow("goods price by click") << "edtOutPrice"
                                          << "click"
                                          << "15";
}

// Checks that a number box gets the focus with all of its text selected, so typing replaces it.
void TestSXCHBill::numberBoxesTakeTheirWholeText()
{
    QFETCH(QString, box);
    QFETCH(QString, how);
    QFETCH(QString, shown);
    // Both windows are kept as QDialog; moving the note window into it compiles only because
    // TfrmSXCHBill derives from QDialog.
    std::unique_ptr<QDialog> window;
    QLineEdit *edit = nullptr;
    QWidget *before = nullptr;
    // before is the widget from which Tab or Enter leads to the box under test.
    if (box == QLatin1String("edtOutPrice")) {
        auto *goods = new TfrmEditSp;
        window.reset(goods);
        edit = goods->edtOutPrice;
        edit->setText(QStringLiteral("0.00"));
        before = goods->edtDW;
        goods->show();
        QApplication::setActiveWindow(goods);
    } else {
        auto note = newNote();
        // The freight box sits on the logistics panel, which has to be ticked for the box to be
        // reachable.
        note->CheckBox1->setChecked(true); // the freight box is on the logistics panel
        edit = note->findChild<QLineEdit *>(box);
        // The grid comes before the discount, the discount before the received box, and the
        // waybill box before the freight box.
        before = box == QLatin1String("edtYhMoney")      ? static_cast<QWidget *>(note->strGrid)
                 : box == QLatin1String("edtGetedMoney") ? static_cast<QWidget *>(note->edtYhMoney)
                                                         : static_cast<QWidget *>(note->edtWLBillCode);
        window = std::move(note);
    }
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("0.00"));
    // Tab is used on the note window and Enter on the goods dialog.
    if (how == QLatin1String("Tab") || how == QLatin1String("Enter")) {
        before->setFocus();
        QTest::keyClick(QApplication::focusWidget(),
                        how == QLatin1String("Tab") ? Qt::Key_Tab : Qt::Key_Return);
    } else if (how == QLatin1String("click")) {
        // The click lands near the right edge, where a plain click would only place the cursor, so
        // the test shows that the whole text is still selected.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
    } else {
        // A check that points at the box, or Enter in the box before it.
        edit->setFocus();
    }
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
    // The whole "0.00" is selected, so the typed digits replace it.
    QCOMPARE(edit->selectedText(), QStringLiteral("0.00"));
    QTest::keyClicks(edit, QStringLiteral("15"));
    // Compared by value, so the check holds whatever pattern the box shows while focused.
    QCOMPARE(Money::parse(edit->text()), Money::fromInt(15));
    // Leaving the box shows the amount as amounts are shown.
    QTest::keyClick(edit, Qt::Key_Tab);
    // Leaving the box reformats its value with that box's pattern.
    QCOMPARE(edit->text(), shown);
}

// Each row names the kind of note, the change made to it, and whether closing has to ask before
// discarding typed work.
void TestSXCHBill::closingAsksBeforeTypingIsLost_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("asks");
    QTest::newRow("new note, a line typed") << "new"
                                            << "line" << true;
    QTest::newRow("new note, a header box typed") << "new"
                                                  << "header" << true;
    QTest::newRow("new note, the discount typed") << "new"
                                                  << "discount" << true;
    // A fresh note as prepareAdd left it counts as unchanged.
    QTest::newRow("new note as it was set up") << "new"
                                               << "" << false;
    // Presets filled by the window itself are not typing and do not make closing ask.
    QTest::newRow("new note with presets, untouched") << "preset"
                                                      << "" << false;
    QTest::newRow("stored note, a line deleted") << "edit"
                                                 << "delete" << true;
    QTest::newRow("stored note, a quantity changed") << "edit"
                                                     << "quantity" << true;
    QTest::newRow("stored note, walked through but unchanged") << "edit"
                                                               << "walk" << false;
    QTest::newRow("note on view") << "view"
                                  << "walk" << false;
    // After a save nothing is lost, so closing does not ask even though a header box is then
    // changed.
    QTest::newRow("note just saved") << "saved"
                                     << "header" << false;
}

// Checks whether closing asks, and that "No" keeps everything typed while "Yes" closes.
void TestSXCHBill::closingAsksBeforeTypingIsLost()
{
    QFETCH(QString, note);
    QFETCH(QString, change);
    QFETCH(bool, asks);
    // Amounts in more decimals than the stored totals: a recalculation
    // rewrites their text, which is no change of the note.
    SysVar.PriceSet = QStringLiteral("0.0000");
    // w stays null only if openForEdit refuses, which the QVERIFY below reports.
    std::unique_ptr<TfrmSXCHBill> w;
    if (note == QLatin1String("new")) {
        w = newNote();
    } else if (note == QLatin1String("preset")) {
        w = std::make_unique<TfrmSXCHBill>();
        // Presets are set before prepareAdd so that the window fills them in as part of its
        // initial state.
        w->strCusCode = QStringLiteral("K001");
        w->strCusName = QStringLiteral("宏达五金");
        w->strNote = QStringLiteral("月结");
        w->prepareAdd();
        w->show();
    } else if (note == QLatin1String("edit")) {
        w = openForEdit(storeNote(3));
    } else if (note == QLatin1String("view")) {
        w = std::make_unique<TfrmSXCHBill>();
        QVERIFY(w->prepareView(storeNote(3)));
        w->show();
    } else {
        // The note is saved with no answer queued, and the save log is then cleared so only the
        // closing question is compared.
        w = readyNote();
        w->btnSave->click(); // confirming declined
        m_prompter->clear();
    }
    QVERIFY(w);
    if (change == QLatin1String("line")) {
        setLine(w.get(), 1, QStringLiteral("S001"), QStringLiteral("2"), QStringLiteral("12.5"));
    } else if (change == QLatin1String("header")) {
        w->edtRemark->setText(QStringLiteral("下午送到"));
    } else if (change == QLatin1String("discount")) {
        w->edtYhMoney->setFocus();
        QTest::keyClicks(w->edtYhMoney, QStringLiteral("5"));
    } else if (change == QLatin1String("delete")) {
        w->strGrid->setCurrentCell(ColCode, 2);
        m_prompter->yesNoAnswers << true;
        w->mmDel->trigger();
        m_prompter->clear();
    } else if (change == QLatin1String("quantity")) {
        // Changes a stored quantity, which should count as a change.
        w->lineModel()->enter(2, ColQty, QStringLiteral("7"));
    } else if (change == QLatin1String("walk")) {
        w->strGridClick();
        // Focus moves through the amount boxes, each of which reformats its own text; that alone
        // must not count as a change.
        for (QLineEdit *e : {w->edtYhMoney, w->edtGetedMoney, w->edtWlMoney}) {
            e->setFocus();
            QTest::keyClick(e, Qt::Key_Tab);
        }
    }
    // Snapshot of rows 1–3 taken after the change, to show that answering No keeps them as they
    // were.
    const QList<NoteLineModel::Row> linesBefore = [&] {
        QList<NoteLineModel::Row> rows;
        for (int r = 1; r <= 3; ++r)
            rows << w->lineModel()->row(r);
        return rows;
    }();
    const QString question = QStringLiteral("系统询问|单据内容已修改但尚未保存，是否放弃修改？");

    // The same question comes from the close button and from the window's close box.
    if (asks) {
        // "No" returns to the note with everything typed.
        m_prompter->yesNoAnswers << false;
        // With No queued, the close button asks once and leaves the window open.
        w->btnClose->click();
        QCOMPARE(m_prompter->log(), QStringList{question});
        QVERIFY(w->isVisible());
        for (int r = 1; r <= 3; ++r)
            QVERIFY(w->lineModel()->row(r).spCode == linesBefore.at(r - 1).spCode &&
                    w->lineModel()->row(r).qty == linesBefore.at(r - 1).qty);
        m_prompter->clear();
        // The window's close box asks the same; "Yes" lets the typing go.
        m_prompter->yesNoAnswers << true;
        // close() returns true once Yes lets the typing go.
        QVERIFY(w->close());
        QCOMPARE(m_prompter->log(), QStringList{question});
    } else {
        // No answer is queued; the empty log shows no question was asked.
        w->btnClose->click();
        QVERIFY(m_prompter->entries.isEmpty());
    }
    // Every case ends with the window hidden.
    QVERIFY(!w->isVisible());
}

// Checks the title label in the grid's corner above the line-number column.
void TestSXCHBill::lineNumbersCarryTheirTitle()
{
    auto w = newNote();
    NoteLineGrid *grid = w->strGrid;
    // The label is found by its object name inside the grid.
    auto *corner = grid->findChild<QLabel *>(QStringLiteral("cornerTitle"));
    QVERIFY(corner);
    QVERIFY(corner->isVisible());
    QCOMPARE(corner->text(), QStringLiteral("序号"));
    // It stands where the line numbers' title belongs: above them, left of
    // the first column title, and follows a wider number column.
    const QRect expected(grid->frameWidth(), grid->frameWidth(), grid->verticalHeader()->width(),
                         grid->horizontalHeader()->height());
    // The expected rectangle sits inside the frame, as wide as the vertical header and as tall as
    // the horizontal one.
    QCOMPARE(corner->geometry(), expected);
    // Grid column 0 is the line-number column, while model column 0 is the goods code, so grid
    // columns are one ahead of model columns.
    grid->setColWidth(0, 60);
    // QTRY_COMPARE waits because the label follows the new width only after the header has been
    // laid out again.
    QTRY_COMPARE(corner->width(), 60);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("货品编码"));
}

// Checks which cell Enter moves to in each column, and that Enter in the last row's remark acts as
// the save button.
void TestSXCHBill::enterMovesThroughTheLine()
{
    auto w = newNote();
    w->strGrid->setFocus();
    // Starts at quantity (column 5) of row 3.
    w->strGrid->setCurrentCell(5, 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->strGrid->col(), 6);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // From price Enter skips the amount column (7) and goes straight to the remark (8).
    QCOMPARE(w->strGrid->col(), 8);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Enter in the remark wraps to the code column of the next row.
    QCOMPARE(w->strGrid->col(), 1);
    QCOMPARE(w->strGrid->row(), 4);
    // Enter in a column without movement stays.
    w->strGrid->setCurrentCell(3, 4);
    // Column 3 has no Enter movement, so the cursor does not move.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->strGrid->col(), 3);
    QCOMPARE(w->strGrid->row(), 4);
    QVERIFY(m_prompter->entries.isEmpty());

    // Enter in the remark column of the last row is the save button.
    w->strGrid->setCurrentCell(8, w->lineModel()->lineCount());
    // lineCount() is the last row; Enter in its remark triggers the save path.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const QStringList byEnter = m_prompter->log();
    m_prompter->clear();
    w->btnSave->click();
    // Comparing both logs shows that Enter and the save button run the same checks; the empty note
    // fails first on the missing customer.
    QCOMPARE(byEnter, m_prompter->log());
    QCOMPARE(byEnter, QStringList{QStringLiteral("系统警告|请选择送货客户名称。")});
}

// Each row names the field to break, the warning expected, and the widget that must receive the
// focus; an empty message means the check passes.
void TestSXCHBill::checkInput_data()
{
    QTest::addColumn<QString>("breakWhat");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("code") << "code"
                          << "单据编号不能为空。"
                          << "edtCode";
    QTest::newRow("handler") << "handler"
                             << "请选择经手人。"
                             << "edtEmp";
    QTest::newRow("customer") << "customer"
                              << "请选择送货客户名称。"
                              << "edtCustomName";
    QTest::newRow("carrier") << "carrier"
                             << "使用物流信息已经被选择，请选择承运单位。"
                             << "edtWLUnit";
    QTest::newRow("no lines") << "lines"
                              << "表格中的货品资料填写不完整。如：数量、单价等货品信息"
                              << "strGrid";
    QTest::newRow("line without name") << "name"
                                       << "表格中的货品资料填写不完整。如：数量、单价等货品信息"
                                       << "strGrid";
    QTest::newRow("line without price") << "price"
                                        << "表格中的货品资料填写不完整。如：数量、单价等货品信息"
                                        << "strGrid";
    // A quantity of 0 is a complete line and passes the check.
    QTest::newRow("zero quantity passes") << "zero"
                                          << ""
                                          << "";
}

// Checks the order of CheckInput's checks, where each refusal puts the focus, and that a refused
// save stores nothing.
void TestSXCHBill::checkInput()
{
    QFETCH(QString, breakWhat);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // The logistics panel is ticked and a carrier filled, so the unbroken note passes every check.
    auto w = readyNote();
    w->CheckBox1->setChecked(true);
    w->edtWLUnit->setText(QStringLiteral("顺路物流"));
    // Everything after the broken field is broken too: the order decides.
    const QStringList order{QStringLiteral("code"), QStringLiteral("handler"), QStringLiteral("customer"),
                            QStringLiteral("carrier"), QStringLiteral("lines")};
    // Every field from the named one to the end of the order is broken; if the named field's
    // message still shows, it is checked before all later ones. For "customer", the customer,
    // carrier and lines are all broken, and the customer's warning comes out.
    const int from = order.indexOf(breakWhat);
    if (from >= 0) {
        for (int i = from; i < order.size(); ++i) {
            const QString &b = order.at(i);
            // Two spaces in the code box count as empty.
            if (b == QLatin1String("code"))
                w->edtCode->setText(QStringLiteral("  "));
            else if (b == QLatin1String("handler"))
                w->edtEmp->clear();
            else if (b == QLatin1String("customer"))
                w->edtCustomName->clear();
            else if (b == QLatin1String("carrier"))
                w->edtWLUnit->clear();
            else
                for (int r = 1; r <= 2; ++r)
                    w->lineModel()->enter(r, ColCode, QStringLiteral(" "));
        }
    } else if (breakWhat == QLatin1String("name")) {
        w->lineModel()->enter(2, ColName, QString());
    } else if (breakWhat == QLatin1String("price")) {
        // Price and amount are both cleared so that no recalculated amount is left on the line.
        w->lineModel()->enter(2, ColPrice, QString());
        w->lineModel()->enter(2, ColMoney, QString());
    } else if (breakWhat == QLatin1String("zero")) {
        // The recalculation after setting 0 makes the total consistent before the check runs.
        w->lineModel()->enter(2, ColQty, QStringLiteral("0"));
        w->strGridClick();
    }
    // CheckInput is called directly here; the save button repeats the check further down.
    const bool ok = w->CheckInput();
    QCOMPARE(ok, message.isEmpty());
    if (!message.isEmpty()) {
        QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|") + message});
        QWidget *fw = QApplication::focusWidget();
        // The grid's cell editor counts as the grid.
        QCOMPARE(fw && w->strGrid->isAncestorOf(fw) ? QStringLiteral("strGrid")
                 : fw                               ? fw->objectName()
                                                    : QString(),
                 focus);
        // A refused save stores nothing.
        w->btnSave->click();
        // No note header is written when the check refuses.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH")), 0);
        // The save button stays enabled, so the operator can correct the note and save again.
        QVERIFY(w->btnSave->isEnabled());
    } else {
        QVERIFY(m_prompter->entries.isEmpty());
    }
}

// Each row sets the right to confirm, the confirm-on-save and print-after-save settings and the
// answer to the question, then lists the messages, confirmation and print count expected.
void TestSXCHBill::saveFlows_data()
{
    QTest::addColumn<bool>("mayConfirm");
    QTest::addColumn<int>("saveAndSh");
    QTest::addColumn<int>("popPrint");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("prints");
    const QString ask = QStringLiteral("系统询问|单据信息已成功存入草稿，审核后单据正式生效，是否审核？");
    QTest::newRow("no right to confirm: draft")
        << false << 1 << 0 << true << QStringList{QStringLiteral("友情提示|单据已成功存入草稿。")} << false
        << 0;
    QTest::newRow("no right to confirm, print after save")
        << false << 0 << 1 << true << QStringList{QStringLiteral("友情提示|单据已成功存入草稿。")} << false
        << 1;
    QTest::newRow("save and confirm at once")
        << true << 1 << 0 << true << QStringList{QStringLiteral("友情提示|单据信息已保存并审核入账成功。")}
        << true << 0;
    QTest::newRow("save and confirm at once, then print")
        << true << 1 << 1 << true << QStringList{QStringLiteral("友情提示|单据信息已保存并审核入账成功。")}
        << true << 1;
    QTest::newRow("asked, yes") << true << 0 << 0 << true
                                << QStringList{ask, QStringLiteral("友情提示|单据信息已审核入账成功。")}
                                << true << 0;
    // Declining to confirm still prints when printing after save is set.
    QTest::newRow("asked, no, print") << true << 0 << 1 << false << QStringList{ask} << false << 1;
}

// Checks the messages, the stored confirmation state and the printing for each combination of
// settings.
void TestSXCHBill::saveFlows()
{
    QFETCH(bool, mayConfirm);
    QFETCH(int, saveAndSh);
    QFETCH(int, popPrint);
    QFETCH(bool, answer);
    QFETCH(QStringList, log);
    QFETCH(bool, confirmed);
    QFETCH(int, prints);
    SysVar.SaveAndSh = saveAndSh;
    SysVar.SavedPopPrint = popPrint;
    // The row changed is this operator's permission for the confirm button.
    if (!mayConfirm) {
        // The operator's right to confirm notes is withdrawn.
        QVERIFY(exec(QStringLiteral("UPDATE ZlUserModule SET CanPop=0 WHERE UserCode='admin' AND "
                                    "ModuleEnName='btnSh' AND UpKey=201")));
    }
    auto w = readyNote();
    // The confirm button's enabled state follows the operator's right.
    QCOMPARE(w->btnSh->isEnabled(), mayConfirm);
    // One answer is always queued, whether or not the save goes on to ask.
    m_prompter->yesNoAnswers << answer;
    w->btnSave->click();
    QCOMPARE(m_prompter->log(), log);
    const QString code = w->edtCode->text();
    QCOMPARE(
        scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE BillCode=:c"), {{QStringLiteral(":c"), code}}),
        1);
    // IsSH is compared with a bound true so the query works with the backend's boolean type.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE BillCode=:c AND IsSH=:t"),
                    {{QStringLiteral(":c"), code}, {QStringLiteral(":t"), true}}),
             confirmed ? 1 : 0);
    if (confirmed)
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE BillCode=:c AND SHMan=:m"),
                        {{QStringLiteral(":c"), code}, {QStringLiteral(":m"), SysVar.UserName}}),
                 1);
    QCOMPARE(m_printed.size(), prints);
    if (prints)
        QCOMPARE(m_printed.first(), code);
    // FisSh is compared with the right, not with the outcome: in the row answered No it is still
    // true although the note stays unconfirmed.
    QCOMPARE(w->FifSave, true);
    QCOMPARE(w->FisSh, mayConfirm);
    // After a save, the note is locked and only the add button is available.
    QVERIFY(!w->btnSave->isEnabled());
    QVERIFY(!w->strGrid->isEnabled());
    QVERIFY(w->btnAdd->isEnabled());
}

// Checks that confirming needs a saved note, then that the add button starts the next note with
// the presets.
void TestSXCHBill::confirmAndNextNote()
{
    auto w = readyNote();
    // Confirming before the first save is refused with a warning.
    w->btnSh->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|单据未保存，不能执行审核过程。")});
    m_prompter->clear();
    // No answer is queued, and the note stays an unconfirmed draft.
    w->btnSave->click(); // asked, answered No
    const QString first = w->edtCode->text();
    m_prompter->clear();
    // Confirming the saved draft now succeeds, and the confirm button is then disabled.
    w->btnSh->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("友情提示|审核成功，本单据已生效！")});
    QVERIFY(!w->btnSh->isEnabled());
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE BillCode=:c AND IsSH=:t"),
                    {{QStringLiteral(":c"), first}, {QStringLiteral(":t"), true}}),
             1);

    // The next note: a fresh number, the same presets, an empty grid.
    w->strCusCode = QStringLiteral("K001");
    // Presets set on the window are applied again by the add button.
    w->strCusName = QStringLiteral("宏达五金");
    w->strSHType = QStringLiteral("自提");
    // The new note draws a different number from the one just saved.
    w->btnAdd->click();
    QVERIFY(w->edtCode->text() != first);
    QCOMPARE(w->edtCustomName->text(), QStringLiteral("K001)宏达五金"));
    QCOMPARE(w->edtSHType->text(), QStringLiteral("自提"));
    QVERIFY(w->lineModel()->cellText(1, ColCode).isEmpty());
    // An empty grid numbers its rows from 1 again.
    QCOMPARE(w->lineModel()->cellText(1, ColSH), QStringLiteral("1"));
    QCOMPARE(w->edtMoney->text(), QStringLiteral("0.00"));
    QVERIFY(w->btnSave->isEnabled());
    QVERIFY(w->btnSh->isEnabled());
    QVERIFY(!w->btnAdd->isEnabled());
    QVERIFY(w->strGrid->isEnabled());
    QVERIFY(!w->FifSave);
}

// The note is settled when the amount received covers the amount due.
void TestSXCHBill::settlement_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<bool>("settled");
    QTest::newRow("received equals due") << "970" << true;
    QTest::newRow("received more than due") << "1000" << true;
    // One cent short of 970 leaves the note unsettled.
    QTest::newRow("received less than due") << "969.99" << false;
}

// Checks the stored totals and the settled flag after a save with discount, freight and an amount
// received.
void TestSXCHBill::settlement()
{
    QFETCH(QString, received);
    QFETCH(bool, settled);
    auto w = newNote();
    w->CheckBox1->setChecked(true);
    w->edtCustomName->setText(QStringLiteral("K001)宏达五金"));
    w->edtWLUnit->setText(QStringLiteral("顺路物流"));
    w->edtWlMoney->setText(QStringLiteral("50"));
    setLine(w.get(), 1, QStringLiteral("S001"), QStringLiteral("10"), QStringLiteral("100"));
    w->edtYhMoney->setText(QStringLiteral("30"));
    // Received is set before the recalculation, so the due amount of 970 is the one it is compared
    // against.
    w->edtGetedMoney->setText(received);
    w->strGridClick();
    // 10 × 100 = 1000 minus the discount of 30; the freight of 50 is not added to the amount due.
    QCOMPARE(w->edtYsMoney->text(), QStringLiteral("970.00"));
    w->btnSave->click();
    Note n;
    QString error;
    QVERIFY2(NoteStore::load(*dm, w->edtCode->text(), &n, &error), qPrintable(error));
    // Stored amounts have four decimals, whatever pattern the boxes show.
    QCOMPARE(n.header.billMoney.toSqlText(), QStringLiteral("1000.0000"));
    QCOMPARE(n.header.ysMoney.toSqlText(), QStringLiteral("970.0000"));
    QCOMPARE(n.header.wlMoney.toSqlText(), QStringLiteral("50.0000"));
    // 970 and 1000 settle the note; 969.99 does not.
    QCOMPARE(n.header.isOver, settled);
}

// Checks that the contact boxes are stored only when their panel is ticked.
void TestSXCHBill::contactPanelUntickedKeepsStoredValues()
{
    const QString code = storeNote(2);
    auto w = openForEdit(code);
    QVERIFY(w);
    QCOMPARE(w->edtCusAddr->text(), QStringLiteral("旧地址"));
    // With the panel unticked, the contact boxes typed below are ignored by the save.
    w->CheckBox2->setChecked(false);
    w->edtCusAddr->setText(QStringLiteral("新地址"));
    w->edtCusMan->setText(QStringLiteral("新收货人"));
    w->btnSave->click();
    // Address, person and phone keep the values storeNote wrote.
    NoteHeader h;
    QString error;
    QVERIFY(NoteStore::loadHeader(*dm, code, &h, &error));
    QCOMPARE(h.unitAddr, QStringLiteral("旧地址"));
    QCOMPARE(h.unitMan, QStringLiteral("旧收货人"));
    QCOMPARE(h.unitPhone, QStringLiteral("000"));

    // Ticked, the boxes are stored.
    auto again = openForEdit(code);
    // Ticked again, the typed address replaces the stored one.
    again->CheckBox2->setChecked(true);
    again->edtCusAddr->setText(QStringLiteral("新地址"));
    again->btnSave->click();
    QVERIFY(NoteStore::loadHeader(*dm, code, &h, &error));
    QCOMPARE(h.unitAddr, QStringLiteral("新地址"));
}

// Checks that a note's number comes from the day it is saved, not from the day the window was
// opened.
void TestSXCHBill::savedAfterMidnightTakesTheNewDaysNumber()
{
    // Starts one second before midnight at the end of a year.
    QDateTime now(QDate(2026, 12, 31), QTime(23, 59, 59));
    // The override reads now by reference, so assigning now below moves the clock the window sees.
    Clock::Override clock([&now] { return now; });
    auto w = readyNote();
    QCOMPARE(w->edtCode->text(), QStringLiteral("No.20261231-00001"));
    QCOMPARE(w->dDate->date(), QDate(2026, 12, 31));
    // The clock passes midnight into the next year before the save.
    now = QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1));
    w->btnSave->click();
    // The save draws a new number dated with the new day, the first of that day.
    QCOMPARE(w->edtCode->text(), QStringLiteral("No.20270101-00001"));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE BillCode=:c"),
                    {{QStringLiteral(":c"), QStringLiteral("No.20270101-00001")}}),
             1);
    // The number drawn at opening is not stored.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE BillCode=:c"),
                    {{QStringLiteral(":c"), QStringLiteral("No.20261231-00001")}}),
             0);
}

// Checks that saving an edited note stores exactly the lines on screen, after lines were cleared,
// deleted, changed and added.
void TestSXCHBill::editStoresExactlyTheLinesOnScreen()
{
    const QString code = storeNote(4);
    auto w = openForEdit(code);
    QVERIFY(w);
    // Edit mode disables the menu's clear command.
    QCOMPARE(w->FOpt, TfrmBaseBillInput::otEdit);
    QVERIFY(!w->mmClean->isEnabled());
    // Line 2 cleared by hand, line 3 deleted with the menu, line 4 changed.
    for (int c = 1; c <= 8; ++c)
        w->lineModel()->enter(2, NoteLineModel::Column(c), QString());
    w->strGrid->setCurrentCell(3, 3);
    // The delete asks first, and Yes is queued.
    m_prompter->yesNoAnswers << true;
    w->mmDel->trigger();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("系统询问|是否真的要删除选中的信息行？删除后不能恢复。")});
    // The row went, its number with it; the rows below moved up.
    QCOMPARE(w->lineModel()->cellText(3, ColSH), QStringLiteral("4"));
    // The removed row's number goes with it: row 3 now shows S004 with its stored number 4.
    QCOMPARE(w->lineModel()->cellText(3, ColCode), QStringLiteral("S004"));
    // Deleting removes a grid row, so the grid drops from 199 rows to 198.
    QCOMPARE(w->lineModel()->lineCount(), 198);
    // Nothing changed in the database yet.
    QCOMPARE(storedLines(code).size(), 4);
    // Deleting changed only the screen; the stored note still has 4 lines.
    w->lineModel()->enter(3, ColQty, QStringLiteral("9"));
    w->strGridClick();
    QCOMPARE(w->edtMoney->text(), QStringLiteral("100.00"));

    // A new line below takes the row's number, which follows the stored ones.
    setLine(w.get(), 4, QStringLiteral("S005"), QStringLiteral("1"), QStringLiteral("2"));
    // The new line takes the number after the highest shown, 5.
    QCOMPARE(w->lineModel()->cellText(4, ColSH), QStringLiteral("5"));
    w->strGridClick();
    w->btnSave->click();
    QCOMPARE(m_prompter->log().last(),
             QStringLiteral("系统询问|单据信息已成功存入草稿，审核后单据正式生效，是否审核？"));
    QCOMPARE(storedLines(code),
             (QList<QStringList>{{QStringLiteral("1"), QStringLiteral("S001"), QStringLiteral("1")},
                                 {QStringLiteral("4"), QStringLiteral("S004"), QStringLiteral("9")},
                                 {QStringLiteral("5"), QStringLiteral("S005"), QStringLiteral("1")}}));
    NoteHeader h;
    QString error;
    QVERIFY(NoteStore::loadHeader(*dm, code, &h, &error));
    // 10 + 90 + 2 × 1 = 102.
    QCOMPARE(h.billMoney.toSqlText(), QStringLiteral("102.0000"));
    // After an edit is saved, the add button stays disabled.
    QVERIFY(!w->btnAdd->isEnabled()); // an edit saves once
}

// The grid shows numbers in the account set's patterns but holds, computes
// with and saves their values.
void TestSXCHBill::savesTheValuesNotTheirDisplay()
{
    // Stores one line of 3 × 1.3333 with an amount of 3.9999, values that differ from their
    // two-decimal display.
    Note n;
    n.header.dDate = Clock::today();
    n.header.sxMan = QStringLiteral("张三");
    n.header.unitCode = QStringLiteral("K001");
    n.header.theUnit = QStringLiteral("宏达五金");
    NoteLine l;
    l.sh = 1;
    l.spCode = QStringLiteral("S002");
    l.spName = QStringLiteral("螺丝刀");
    l.qty = Money::fromInt(3);
    l.price = Money::parse(QStringLiteral("1.3333"));
    l.amount = Money::parse(QStringLiteral("3.9999"));
    n.lines << l;
    n.header.billQty = l.qty;
    n.header.billMoney = l.amount;
    n.header.ysMoney = l.amount;
    QString code, error;
    QVERIFY2(NoteStore::insertNote(*dm, n, Clock::now(), &code, &error), qPrintable(error));
    // code is captured by reference, so reassigning it below makes the lambda load the newer note.
    const auto stored = [&code](Note *back) {
        QString why;
        return NoteStore::load(*dm, code, back, &why);
    };

    // Patterns of two decimals.
    auto w = openForEdit(code);
    // First with the default patterns of two decimals.
    QVERIFY(w);
    // The cell shows the price rounded to the pattern, while the model keeps 1.3333.
    QCOMPARE(w->lineModel()->cellText(1, ColPrice), QStringLiteral("1.33"));
    QCOMPARE(w->lineModel()->cellText(1, ColMoney), QStringLiteral("4.00"));
    QCOMPARE(w->edtMoney->text(), QStringLiteral("4.00"));
    // The price's editor opens with every decimal; leaving it changes nothing.
    w->strGrid->setFocus();
    // The editor opens with the full held value, not the rounded display.
    w->strGrid->setCurrentCell(ColPrice, 1);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("1.3333"));
    // Leaving the cell without typing leaves the held value and its display unchanged.
    w->strGrid->setCurrentCell(ColNote, 1);
    QCOMPARE(w->lineModel()->cellText(1, ColPrice), QStringLiteral("1.33"));
    w->edtRemark->setText(QStringLiteral("只改摘要"));
    // Only the summary is changed before this save.
    w->btnSave->click();
    Note back;
    QVERIFY(stored(&back));
    QCOMPARE(back.header.sxNote, QStringLiteral("只改摘要"));
    QCOMPARE(back.lines.at(0).price.toSqlText(), QStringLiteral("1.3333"));
    QCOMPARE(back.lines.at(0).amount.toSqlText(), QStringLiteral("3.9999"));
    // The totals are stored as their boxes show them.
    QCOMPARE(back.header.billMoney.toSqlText(), QStringLiteral("4.0000"));
    // The line values keep four decimals, while the header totals are stored as the two-decimal
    // boxes show them.
    QCOMPARE(back.header.ysMoney.toSqlText(), QStringLiteral("4.0000"));

    // Recalculated, the amount comes from the price held (3 × 1.3333), not
    // from the one shown (3 × 1.33 would be 3.99).
    auto again = openForEdit(code);
    // Opened again, a recalculation recomputes the amount from the held price.
    QVERIFY(again);
    // 3 × 1.3333 = 3.9999, shown as 4.00.
    again->strGridClick();
    QCOMPARE(again->lineModel()->cellText(1, ColMoney), QStringLiteral("4.00"));
    again->btnSave->click();
    QVERIFY(stored(&back));
    QCOMPARE(back.lines.at(0).price.toSqlText(), QStringLiteral("1.3333"));
    // After the recalculation, the line's stored amount is the value rounded to the money pattern,
    // 4.0000.
    QCOMPARE(back.lines.at(0).amount.toSqlText(), QStringLiteral("4.0000"));

    // Amounts to four decimals under a total box of two: the lines keep four
    // decimals, the note's totals are what their boxes show (the figure
    // printed for the customer and owed by him).
    SysVar.PriceSet = QStringLiteral("0.0000");
    // A four-decimal price pattern, with a fresh two-line note.
    auto fresh = readyNote(); // line 2: 3 × 1.3333
    fresh->lineModel()->clearRow(1);
    fresh->strGridClick();
    QCOMPARE(fresh->lineModel()->cellText(2, ColMoney), QStringLiteral("3.9999"));
    // The line shows 3.9999 while the total box shows 4.00.
    QCOMPARE(fresh->edtMoney->text(), QStringLiteral("4.00"));
    fresh->edtYhMoney->setText(QStringLiteral("0.99"));
    fresh->edtYhMoneyKeyUp();
    // The discount comes off the shown total: 4.00 − 0.99 = 3.01, not 3.9999 − 0.99.
    QCOMPARE(fresh->edtYsMoney->text(), QStringLiteral("3.01"));
    fresh->btnSave->click();
    // The number the save assigned; the lambda reads the new note through it.
    code = fresh->edtCode->text();
    QVERIFY(stored(&back));
    QCOMPARE(back.lines.at(0).amount.toSqlText(), QStringLiteral("3.9999"));
    QCOMPARE(back.header.billMoney.toSqlText(), QStringLiteral("4.0000"));
    QCOMPARE(back.header.billQty.toSqlText(), QStringLiteral("3.0000"));
    // The header stores the box values padded to four decimals, while the line keeps 3.9999.
    QCOMPARE(back.header.ysMoney.toSqlText(), QStringLiteral("3.0100"));
}

// The entry window edits the stored note, not the register's copy, and its
// save is refused when another workstation changed the note meanwhile; what
// was typed stays on screen.
void TestSXCHBill::editReadsAndChecksTheStoredNote()
{
    // Checks that editing reads the stored note rather than the register's row, and that a save is
    // refused when another workstation has changed the note meanwhile.
    const QString code = storeNote(2);
    // A second data module on the same database plays the other workstation.
    Tdm *other = m_home->otherWorkstation();
    QVERIFY(other);
    DataSet *list = dm->dsQrySXCH1;
    list->setSql(list->baseSql());
    QVERIFY(list->open() && list->locate(QStringLiteral("BillCode"), code));

    // B changes the summary after the register read the note.
    Note n;
    // The other workstation changes the summary after the register has already read the note.
    QString error;
    QVERIFY(NoteStore::load(*other, code, &n, &error));
    // b is the header as read; each NoteStore write below takes it as the expected state and
    // returns the new stored header into it.
    NoteHeader b = n.header;
    n.header.sxNote = QStringLiteral("乙改过");
    QCOMPARE(NoteStore::updateNote(*other, b, n, Clock::now(), &error, &b), NoteStore::WriteResult::Done);
    TfrmSXCHBill w;
    // prepareEdit shows the other workstation's summary, so it reads the stored note and not the
    // register's earlier row.
    QVERIFY(w.prepareEdit(code));
    QCOMPARE(w.edtRemark->text(), QStringLiteral("乙改过"));
    w.show();
    QApplication::setActiveWindow(&w);

    // B confirms and settles while A types.
    QCOMPARE(NoteStore::setConfirmed(*other, b, true, QStringLiteral("乙"), &error, &b),
             NoteStore::WriteResult::Done);
    // Confirmed and settled through the other workstation while this window is open.
    QCOMPARE(NoteStore::settleNote(*other, b, &error, &b), NoteStore::WriteResult::Done);
    // The change typed here cannot be saved, because the stored header no longer matches the one
    // the window read.
    w.lineModel()->enter(1, ColQty, QStringLiteral("7"));
    w.strGridClick();
    m_prompter->clear();
    // The save is refused with a warning about the other workstation followed by the failure
    // message.
    w.btnSave->click();
    QCOMPARE(m_prompter->log(),
             (QStringList{QStringLiteral("系统警告|该单据已被其他工作站修改，请刷新后再操作。"),
                          QStringLiteral("错误提示|保存失败")}));
    NoteHeader stored;
    QVERIFY(NoteStore::loadHeader(*dm, code, &stored, &error));
    // The stored header is still exactly what the other workstation wrote.
    QVERIFY(NoteStore::sameStoredHeader(stored, b));
    QCOMPARE(storedLines(code).at(0).at(2), QStringLiteral("1"));
    QCOMPARE(w.lineModel()->cellText(1, ColQty), QStringLiteral("7"));
    // The refusal keeps the typed 7 on screen and the save button usable.
    QVERIFY(w.btnSave->isEnabled());

    // Opened again: a confirmed note is not edited.
    m_prompter->clear();
    // A fresh window opening the now confirmed note refuses to edit it.
    TfrmSXCHBill again;
    QVERIFY(!again.prepareEdit(code));
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("系统警告|已审核的单据不能修改，请去审后再修改。")});
}

// Checks that deleting a line in an unsaved note leaves a stored note with the same number
// untouched.
void TestSXCHBill::deleteInUnsavedNoteTouchesNoStoredNote()
{
    auto w = readyNote();
    // The number shown is drawn when the window opens and is not reserved in the database.
    const QString drawn = w->edtCode->text();
    // Another workstation stores a note under the number this window shows.
    const QString other = storeNote(2);
    // storeNote therefore takes the same number.
    QCOMPARE(other, drawn);
    w->strGrid->setCurrentCell(1, 1);
    m_prompter->yesNoAnswers << true;
    w->mmDel->trigger();
    QCOMPARE(w->lineModel()->cellText(1, ColCode), QStringLiteral("S002"));
    // The moved line keeps its number 2; deleting does not renumber the rows.
    QCOMPARE(w->lineModel()->cellText(1, ColSH), QStringLiteral("2"));
    QCOMPARE(storedLines(other).size(), 2);
    // The remaining 3 × 1.3333 at two decimals.
    QCOMPARE(w->edtMoney->text(), QStringLiteral("4.00"));

    // Answering No keeps the row.
    m_prompter->yesNoAnswers << false;
    // With No queued, the row is kept.
    w->mmDel->trigger();
    QCOMPARE(w->lineModel()->cellText(1, ColCode), QStringLiteral("S002"));
}

// Checks that a save draws a new number when the shown one has been stored meanwhile.
void TestSXCHBill::numberTakenMeanwhileIsDrawnAgain()
{
    auto w = readyNote();
    const QString drawn = w->edtCode->text();
    // The direct store takes the number the window drew.
    QCOMPARE(storeNote(1), drawn);
    // The save draws another number and stores the note under it.
    w->btnSave->click();
    const QString stored = w->edtCode->text();
    QVERIFY(stored != drawn);
    // Only the last five characters, the day's sequence, differ between the two numbers.
    QCOMPARE(stored.left(stored.size() - 5), drawn.left(drawn.size() - 5));
    QCOMPARE(storedLines(stored).size(), 2);
    QCOMPARE(storedLines(drawn).size(), 1);
}

// Checks that a save failing in the database stores neither header nor lines and leaves the note
// open for correction.
void TestSXCHBill::failedSaveLeavesNothing()
{
    auto w = readyNote();
    // A 300-character remark makes the database write fail.
    w->lineModel()->enter(2, ColNote, QString(300, QLatin1Char('x')));
    w->btnSave->click();
    const QStringList log = m_prompter->log();
    // Two messages: a warning carrying the database's reason, then the failure message.
    QCOMPARE(log.size(), 2);
    QVERIFY2(log.at(0).startsWith(QStringLiteral("系统警告|提示：")), qPrintable(log.at(0)));
    QCOMPARE(log.at(1), QStringLiteral("错误提示|保存失败"));
    // Both header and lines are absent, so the write did not leave half a note behind.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH")), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH_2")), 0);
    // The window stays in its unsaved state: save enabled, grid editable, FifSave false.
    QVERIFY(w->btnSave->isEnabled());
    QVERIFY(w->strGrid->isEnabled());
    QVERIFY(!w->FifSave);

    // Corrected, it saves.
    m_prompter->clear();
    // After the correction, the same window saves its two lines.
    w->lineModel()->enter(2, ColNote, QStringLiteral("短"));
    w->btnSave->click();
    QCOMPARE(storedLines(w->edtCode->text()).size(), 2);
}

// Checks that the customer's code and name come from the box text even when the customer record
// has been deleted.
void TestSXCHBill::customerDeletedWhileOpen()
{
    auto w = readyNote();
    // The customer row is removed after the window has read it.
    QVERIFY(exec(QStringLiteral("DELETE FROM ZlCustom WHERE CusCode='K001'")));
    w->btnSave->click();
    NoteHeader h;
    QString error;
    // The header still stores K001 and its name as split from "K001)name".
    QVERIFY(NoteStore::loadHeader(*dm, w->edtCode->text(), &h, &error));
    QCOMPARE(h.unitCode, QStringLiteral("K001"));
    QCOMPARE(h.theUnit, QStringLiteral("宏达五金"));
}

// Checks that a scanned barcode fills a line from the goods record, adds to the quantity of a line
// already scanned, and reports an unknown barcode.
void TestSXCHBill::barcodeScan()
{
    auto w = newNote();
    // Each Enter in the scanner box looks the barcode up.
    w->edtSn->setText(QStringLiteral("6901"));
    QTest::keyClick(w->edtSn, Qt::Key_Return);
    // Spaces around the barcode are ignored, so the same goods are counted up rather than given a
    // second line.
    w->edtSn->setText(QStringLiteral(" 6901 "));
    QTest::keyClick(w->edtSn, Qt::Key_Return);
    QCOMPARE(w->lineModel()->cellText(1, ColCode), QStringLiteral("S001"));
    QCOMPARE(w->lineModel()->cellText(1, ColName), QStringLiteral("扳手"));
    QCOMPARE(w->lineModel()->cellText(1, ColKg), QStringLiteral("10寸"));
    QCOMPARE(w->lineModel()->cellText(1, ColDw), QStringLiteral("把"));
    // Two scans of one barcode give quantity 2 on one line.
    QCOMPARE(w->lineModel()->cellText(1, ColQty), QStringLiteral("2"));
    QCOMPARE(w->lineModel()->cellText(1, ColPrice), QStringLiteral("12.5"));
    QCOMPARE(w->lineModel()->cellText(1, ColNote), QStringLiteral("常用"));
    QVERIFY(w->lineModel()->cellText(2, ColCode).isEmpty());
    // 2 × 12.5 = 25.00.
    QCOMPARE(w->edtMoney->text(), QStringLiteral("25.00"));
    // The scanner box's text is all selected after a scan, so the next scan replaces it.
    QCOMPARE(w->edtSn->selectedText(), w->edtSn->text());

    // A disabled goods item is still taken by its barcode.
    w->edtSn->setText(QStringLiteral("6903"));
    // The scan takes the goods whatever their state.
    QTest::keyClick(w->edtSn, Qt::Key_Return);
    QCOMPARE(w->lineModel()->cellText(2, ColCode), QStringLiteral("S003"));
    QCOMPARE(w->lineModel()->cellText(2, ColPrice), QStringLiteral("8"));
    QVERIFY(m_prompter->entries.isEmpty());

    // An unknown barcode shows a warning and adds no line.
    w->edtSn->setText(QStringLiteral("0000"));
    QTest::keyClick(w->edtSn, Qt::Key_Return);
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|系统找不到该货品条码，请重新扫描。")});
    QCOMPARE(w->edtSn->selectedText(), QStringLiteral("0000"));
    QVERIFY(w->lineModel()->cellText(3, ColCode).isEmpty());
    // The lookup dataset is closed again after the scan.
    QVERIFY(!dm->dsQrySelectSp->isOpen());
}

// Checks FillSpToGrid: one chosen row overwrites the current line, several fill the empty rows,
// another bill type fills nothing.
void TestSXCHBill::fillFromLookupRows()
{
    auto w = newNote();
    DataSet *ds = dm->dsQrySelectSp;
    // Ordered by code, so the dataset rows 0–4 are S001–S005 and the row numbers below refer to
    // them.
    ds->setSql(ds->baseSql() + QStringLiteral(" ORDER BY SpCode"));
    QVERIFY(ds->open());
    // Rows 1 and 3 are taken by codes that have no goods record; row 2 stays empty.
    setLine(w.get(), 1, QStringLiteral("S009"), QStringLiteral("5"), QStringLiteral("1"));
    setLine(w.get(), 3, QStringLiteral("S008"), QStringLiteral("5"), QStringLiteral("1"));

    // One goods item chosen overwrites the current line.
    w->strGrid->setCurrentCell(5, 1);
    // With a code given and the cursor on row 1, that line is overwritten with S002 at quantity 1
    // and the price of the record.
    w->FillSpToGrid(QStringLiteral("S002"), QStringLiteral("SX"), QStringLiteral("1"), {1}, false);
    QCOMPARE(w->lineModel()->cellText(1, ColCode), QStringLiteral("S002"));
    QCOMPARE(w->lineModel()->cellText(1, ColQty), QStringLiteral("1"));
    QCOMPARE(w->lineModel()->cellText(1, ColPrice), QStringLiteral("1.3333"));

    // Several fill the empty rows in the order chosen.
    w->FillSpToGrid(QString(), QStringLiteral("SX"), QStringLiteral("1"), {4, 0}, false);
    // The chosen rows 4 and 0, S005 and S001, go in that order into the empty rows 2 and 4; the
    // occupied row 3 is skipped.
    QCOMPARE(w->lineModel()->cellText(1, ColCode), QStringLiteral("S002"));
    QCOMPARE(w->lineModel()->cellText(2, ColCode), QStringLiteral("S005"));
    QCOMPARE(w->lineModel()->cellText(3, ColCode), QStringLiteral("S008"));
    QCOMPARE(w->lineModel()->cellText(4, ColCode), QStringLiteral("S001"));

    // Another bill type takes nothing.
    w->FillSpToGrid(QString(), QStringLiteral("XS"), QStringLiteral("1"), {2}, false);
    // With bill type "XS" nothing is filled and no message is shown.
    QVERIFY(w->lineModel()->cellText(5, ColCode).isEmpty());
    QVERIFY(m_prompter->entries.isEmpty());
    ds->close();
}

// Checks the behaviour when the grid has no empty row left.
void TestSXCHBill::gridFull()
{
    auto w = newNote();
    // A new note has 199 grid rows.
    QCOMPARE(w->lineModel()->lineCount(), 199);
    for (int r = 1; r <= w->lineModel()->lineCount(); ++r)
        setLine(w.get(), r, QStringLiteral("S009"), QStringLiteral("1"), QStringLiteral("1"));
    // Every row is filled, then the last is emptied, leaving exactly one free row.
    w->lineModel()->enter(199, ColCode, QString());
    DataSet *ds = dm->dsQrySelectSp;
    ds->setSql(ds->baseSql() + QStringLiteral(" ORDER BY SpCode"));
    QVERIFY(ds->open());
    // Two goods for one free row: S001 goes into row 199, and the second cannot be placed.
    w->FillSpToGrid(QString(), QStringLiteral("SX"), QStringLiteral("1"), {0, 1}, false);
    QCOMPARE(w->lineModel()->cellText(199, ColCode), QStringLiteral("S001"));
    // The second item produces one grid-full warning.
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|") + GridFullText});
    ds->close();

    m_prompter->clear();
    // A barcode of goods not on any line needs a new row, so it gets the same warning.
    w->edtSn->setText(QStringLiteral("6902"));
    w->edtSnReturn();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|") + GridFullText});
    // A goods item already on a line still counts up.
    m_prompter->clear();
    // S001 is already on row 199, so its barcode counts that line up and needs no row.
    w->edtSn->setText(QStringLiteral("6901"));
    w->edtSnReturn();
    QVERIFY(m_prompter->entries.isEmpty());
    // The quantity rises from 1 to 2.
    QCOMPARE(w->lineModel()->cellText(199, ColQty), QStringLiteral("2"));
}

// Checks how a stored note with gaps in its line numbers is shown, and that the empty rows
// continue the numbering.
void TestSXCHBill::storedNoteNumbersRowsOn()
{
    // A four-decimal price pattern, to show that the price and quantity cells follow their own
    // patterns.
    SysVar.PriceSet = QStringLiteral("0.0000");
    const QString code = storeNote(3);
    // Stored numbers 1, 3, 7.
    QVERIFY(exec(QStringLiteral("UPDATE SXCH_2 SET SH=7 WHERE BillCode=:c AND SH=3"),
                 {{QStringLiteral(":c"), code}}));
    // This update runs second: moving 2 to 3 first would leave two lines numbered 3, and both
    // would then become 7.
    QVERIFY(exec(QStringLiteral("UPDATE SXCH_2 SET SH=3 WHERE BillCode=:c AND SH=2"),
                 {{QStringLiteral(":c"), code}}));
    auto w = openForEdit(code);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("编辑送货单"));
    QCOMPARE(w->edtCode->text(), code);
    QCOMPARE(w->edtCustomName->text(), QStringLiteral("K001)宏达五金"));
    QCOMPARE(w->edtEmp->text(), QStringLiteral("张三"));
    // Stored numbers 1, 3 and 7 are shown as they are.
    QCOMPARE(w->lineModel()->cellText(2, ColSH), QStringLiteral("3"));
    QCOMPARE(w->lineModel()->cellText(3, ColSH), QStringLiteral("7"));
    QCOMPARE(w->lineModel()->cellText(4, ColSH), QStringLiteral("8"));
    // The empty rows continue from 8: rows 4–199 are 196 rows, numbered 8 to 203.
    QCOMPARE(w->lineModel()->cellText(199, ColSH), QStringLiteral("203"));
    // The price follows PriceSet with four decimals, while the quantity follows CountSet with two.
    QCOMPARE(w->lineModel()->cellText(1, ColPrice), QStringLiteral("10.0000"));
    // The quantity follows CountSet with two decimals.
    QCOMPARE(w->lineModel()->cellText(3, ColQty), QStringLiteral("3.00"));
    QCOMPARE(w->edtMoney->text(), QStringLiteral("60.00"));
}

// Checks that view mode loads all lines before queued events run and offers nothing but printing.
void TestSXCHBill::viewShowsReadOnly()
{
    const QString code = storeNote(2);
    TfrmSXCHBill w;
    // An unknown code is refused.
    QVERIFY(!w.prepareView(QStringLiteral("No.19990101-00001")));
    // Loading lets nothing queued run half-way: what waits in the queue (a
    // click, a key) reaches the window once every line is shown.
    int linesSeenByQueued = -1;
    // Queued before prepareView: it counts the lines it sees once it runs.
    QTimer::singleShot(0, &w, [&] {
        linesSeenByQueued = 0;
        for (int r = 1; r <= w.lineModel()->lineCount(); ++r)
            linesSeenByQueued += w.lineModel()->isLine(r);
    });
    // The queued call has not run, so loading processes no events.
    QVERIFY(w.prepareView(code));
    QCOMPARE(linesSeenByQueued, -1);
    // Once the queue runs, it sees both stored lines.
    QCoreApplication::processEvents();
    QCOMPARE(linesSeenByQueued, 2);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("查看送货单"));
    QCOMPARE(w.lineModel()->cellText(2, ColCode), QStringLiteral("S002"));
    // Save, confirm and add are hidden; print stays visible.
    QVERIFY(w.btnSave->isHidden());
    QVERIFY(w.btnSh->isHidden());
    QVERIFY(w.btnAdd->isHidden());
    QVERIFY(w.btnPrint->isVisible());
    // Every grid menu action that changes lines is disabled.
    for (QAction *a : {w.mmAddSp, w.mmDel, w.mmClean, w.mmAddRow})
        QVERIFY(!a->isEnabled());
    w.strGrid->setCurrentCell(1, 1);
    QVERIFY(!w.btnSelectSP->isVisible());
    // Model row 0, column 4 is grid row 1's quantity, and it is not editable.
    QVERIFY(!(w.strGrid->model()->flags(w.strGrid->model()->index(0, 4)) & Qt::ItemIsEditable));
    // A scanned barcode adds nothing to a note on view.
    w.edtSn->setText(QStringLiteral("6901"));
    // A scan on a viewed note adds no line.
    w.edtSnReturn();
    QVERIFY(w.lineModel()->cellText(3, ColCode).isEmpty());
    // Printing a stored note hands its code to the print hook.
    w.btnPrint->click();
    QCOMPARE(m_printed, QStringList{code});

    // Printing an unsaved note is refused.
    auto fresh = newNote();
    // An unsaved note cannot be printed; a warning is shown and no code reaches the hook.
    fresh->btnPrint->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral(
                                    "系统警告|不能执行打印，系统找不到该单据，请保存本单据再执行打印。")});
}

// Checks that a saved note joins the open register list, that edits update its row there, and that
// editing does not depend on the list.
void TestSXCHBill::newNoteIsListedInRegister()
{
    // A stored note that does exist, to show the new note's number differs from it.
    const QString older = storeNote(1);
    // The register shows a period without today.
    DataSet *list = dm->dsQrySXCH1;
    // The register is filtered to a period long before today, so it opens empty.
    list->setSql(SqlBeforeWhere(list->baseSql()) + QStringLiteral(" WHERE dDate < :d ORDER BY BillCode"));
    list->bindValue(QStringLiteral(":d"), SqlDialect::dayStartParam(QDate(2000, 1, 1)));
    QVERIFY(list->open());
    // The filter excludes every note, including today's.
    QVERIFY(list->isEmpty());
    auto w = readyNote();
    // The save adds the new note to the open list although it lies outside the list's period.
    w->btnSave->click();
    const QString code = w->edtCode->text();
    QVERIFY(code != older);
    // Exactly one row, the new note.
    QCOMPARE(list->recordCount(), 1);
    QCOMPARE(list->text(QStringLiteral("BillCode")), code);

    // Editing it from the register's row stores over it.
    auto edit = std::make_unique<TfrmSXCHBill>();
    // A separate edit window opens the note from the stored data.
    QVERIFY(edit->prepareEdit(code));
    edit->edtRemark->setText(QStringLiteral("改过"));
    edit->btnSave->click();
    NoteHeader h;
    QString error;
    QVERIFY(NoteStore::loadHeader(*dm, code, &h, &error));
    QCOMPARE(h.sxNote, QStringLiteral("改过"));
    // The list's current row shows the edited summary after the save.
    QCOMPARE(list->text(QStringLiteral("BillCode")), code);
    QCOMPARE(list->text(QStringLiteral("SxNote")), QStringLiteral("改过"));
    // The list is closed so that the edit below can run without it.
    list->close();
    // The window reads the stored note, list or no list; a note that is gone
    // is not edited.
    TfrmSXCHBill none;
    // Without the list, prepareEdit still loads the stored note.
    QVERIFY(none.prepareEdit(code));
    QCOMPARE(none.edtRemark->text(), QStringLiteral("改过"));
    m_prompter->clear();
    TfrmSXCHBill gone;
    // A code with no stored note is refused with the same warning as a note changed elsewhere.
    QVERIFY(!gone.prepareEdit(QStringLiteral("No.19990101-00001")));
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("系统警告|该单据已被其他工作站修改，请刷新后再操作。")});
}

// Checks that the window's size and column widths are written on closing and read back on opening.
void TestSXCHBill::layoutRoundTrip()
{
    // One layout file per window, under the GridDB folder of the application path.
    const QString file = SysVar.AppPath + QStringLiteral("GridDB/frmSXCHBill.ini");
    // Removing the folder makes the first window start with the form's default widths.
    QDir(SysVar.AppPath + QStringLiteral("GridDB")).removeRecursively();
    {
        auto w = newNote();
        QCOMPARE(w->strGrid->colWidth(2), 139);
        w->resize(900, 600);
        w->strGrid->setColWidth(2, 200);
        w->strGrid->setColWidth(8, 77);
        // Closing writes the layout; the braces then destroy the window.
        w->close();
    }
    QVERIFY(QFileInfo::exists(file));
    IniFile ini(file);
    // Column widths are keyed by column title in FormGrid.
    QCOMPARE(ini.readInteger(QStringLiteral("FormGrid"), QStringLiteral("货品名称"), 0), 200);
    // The key "x" of FormXY holds the width 900 that was set.
    QCOMPARE(ini.readInteger(QStringLiteral("FormXY"), QStringLiteral("x"), 0), 900);
    // The line-number column's width is not stored.
    QVERIFY(!ini.valueExists(QStringLiteral("FormGrid"), QStringLiteral("序号")));
    // A column missing from the file keeps the form's width.
    QVERIFY(ini.deleteKey(QStringLiteral("FormGrid"), QStringLiteral("备注")));
    // Only the remark's key is deleted, so that column falls back to the form's width while the
    // others come from the file.
    auto w = newNote();
    QCOMPARE(w->size(), QSize(900, 600));
    QCOMPARE(w->strGrid->colWidth(2), 200);
    // 158 is the form's width for the remark, not the 77 that was stored.
    QCOMPARE(w->strGrid->colWidth(8), 158);
    QCOMPARE(w->strGrid->colWidth(1), 93);
}

// Checks the copy-to-clipboard text, the order of the grid menu, and clearing the grid.
void TestSXCHBill::clipboardText()
{
    auto w = newNote();
    // An empty grid copies only the line of titles, each followed by a tab.
    w->N2->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("货品编码\t货品名称\t规格型号\t单位\t数量\t单价\t金额\t备注\t"));
    // The quantity is entered with spaces around it.
    setLine(w.get(), 2, QStringLiteral("S001"), QStringLiteral(" 2 "), QStringLiteral("12.5"));
    w->strGridClick();
    w->N2->trigger();
    // Only filled lines follow the titles; the quantity is trimmed to "2", the price stays as
    // typed and the amount is formatted.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("货品编码\t货品名称\t规格型号\t单位\t数量\t单价\t金额\t备注\t\n"
                            "S001\t货品S001\t\t\t2\t12.5\t25.00\t\t"));
    // The menu holds its items in order.
    QStringList names;
    for (QAction *a : w->pMenu->actions())
        names << a->objectName();
    // The object names of the context menu's actions, in menu order.
    QCOMPARE(names, (QStringList{"mmAddSp", "mmPrint", "mmDel", "N2", "N1", "mmAddRow", "mmClean"}));
    // The add-row action is in the menu but hidden.
    QVERIFY(!w->mmAddRow->isVisible());

    // Clearing empties the lines and numbers the rows again.
    m_prompter->yesNoAnswers << true;
    // Clearing asks first; Yes is queued.
    w->mmClean->trigger();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统询问|确定要清除表格中的数据吗？")});
    QVERIFY(w->lineModel()->cellText(2, ColCode).isEmpty());
    // Cleared rows get their row numbers back.
    QCOMPARE(w->lineModel()->cellText(2, ColSH), QStringLiteral("2"));
}

// Checks that the two panel boxes start from the settings file and write their state back to it.
void TestSXCHBill::panelsFollowSettings()
{
    // The settings are written before the window opens, so it reads them during setup.
    IniFile ini(SysVar.iniFileName());
    QVERIFY(ini.writeBool(QStringLiteral("SysSet"), QStringLiteral("IfUseWL"), true));
    QVERIFY(ini.writeBool(QStringLiteral("SysSet"), QStringLiteral("IfUseUnit"), false));
    auto w = newNote();
    QVERIFY(w->CheckBox1->isChecked());
    QVERIFY(!w->CheckBox2->isChecked());
    // A shown panel is 32 pixels high; a hidden one shrinks to 1.
    QCOMPARE(w->pnlWL->height(), 32);
    QCOMPARE(w->pnlUnit->height(), 1);
    QVERIFY(!w->edtCusAddr->isVisible());
    // Clicking the contact box shows that panel and its boxes.
    w->CheckBox2->click();
    QCOMPARE(w->pnlUnit->height(), 32);
    QVERIFY(w->edtCusAddr->isVisible());
    // Clicking the logistics box hides its panel, and the setting is written.
    w->CheckBox1->click();
    // reload() rereads the file, so the values checked are the ones the window wrote.
    ini.reload();
    QVERIFY(!ini.readBool(QStringLiteral("SysSet"), QStringLiteral("IfUseWL"), true));
    QVERIFY(ini.readBool(QStringLiteral("SysSet"), QStringLiteral("IfUseUnit"), false));
}

namespace {

// Selects the goods in the lookup's grid in this order and confirms.
void pickGoods(QWidget *modal, const QStringList &codes)
{
    // The modal must be the goods lookup; anything else fails the helper.
    auto *d = qobject_cast<TfrmSelectSp *>(modal);
    QVERIFY(d);
    DBGrid *g = d->DBGridEh1;
    g->view()->selectionModel()->clearSelection();
    // Each code is added to the selection with Select | Rows, so the rows are selected in the
    // order given, which is the order the lines are filled.
    for (const QString &code : codes) {
        const int row = LookupTest::shownRowOf(g, QStringLiteral("SpCode"), code);
        QVERIFY2(row >= 0, qPrintable(code));
        // setCurrentIndex with Select adds to the selection instead of replacing it.
        g->view()->selectionModel()->setCurrentIndex(g->view()->model()->index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    d->btnOK->click();
}

// Triggers the edit's named action, as a click on the edit's button does.
void triggerButton(ButtonEdit *edit)
{
    edit->findChild<QAction *>(QStringLiteral("actButton"))->trigger();
}

} // namespace

// Checks the goods lookup opened from a line: one item overwrites the line, several fill empty
// rows, Cancel changes nothing, and an empty goods table asks first.
void TestSXCHBill::goodsLookupFillsLines()
{
    auto w = newNote();
    setLine(w.get(), 1, QStringLiteral("S009"), QStringLiteral("5"), QStringLiteral("1"));
    // With the cursor on a line's name cell, the lookup button is shown.
    w->strGrid->setCurrentCell(2, 1);
    QVERIFY(w->btnSelectSP->isVisible());
    // The picker is registered first and runs when the lookup opens modally.
    LookupTest::whenModal([](QWidget *m) { pickGoods(m, {QStringLiteral("S002")}); });
    w->btnSelectSP->click();
    QCOMPARE(w->lineModel()->cellText(1, ColCode), QStringLiteral("S002"));
    QCOMPARE(w->lineModel()->cellText(1, ColQty), QStringLiteral("1"));
    // 1 × 1.3333 at two decimals.
    QCOMPARE(w->lineModel()->cellText(1, ColMoney), QStringLiteral("1.33"));
    QCOMPARE(w->strGrid->col(), 5);
    // The cursor moves to quantity, and the lookup dataset is closed again.
    QVERIFY(!dm->dsQrySelectSp->isOpen());

    // Several goods fill the empty rows; the current line stays.
    LookupTest::whenModal([](QWidget *m) { pickGoods(m, {QStringLiteral("S004"), QStringLiteral("S001")}); });
    // The menu path: the current line stays S002 while S004 and S001 fill rows 2 and 3.
    w->mmAddSp->trigger();
    QCOMPARE(w->lineModel()->cellText(1, ColCode), QStringLiteral("S002"));
    QCOMPARE(w->lineModel()->cellText(2, ColCode), QStringLiteral("S004"));
    QCOMPARE(w->lineModel()->cellText(3, ColCode), QStringLiteral("S001"));

    // Cancelled, nothing changes.
    LookupTest::whenModal([](QWidget *m) { qobject_cast<TfrmSelectSp *>(m)->btnCancel->click(); });
    // Cancel leaves the grid as it was and raises no message.
    w->btnSelectSP->click();
    QVERIFY(w->lineModel()->cellText(4, ColCode).isEmpty());
    QVERIFY(m_prompter->entries.isEmpty());

    // Without any goods the operator is asked first; No stops.
    QVERIFY(exec(QStringLiteral("DELETE FROM ZlSpInfo")));
    // With no goods at all, the question comes before any lookup; no answer is queued.
    w->btnSelectSP->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("系统询问|系统还没有商品资料，是否现在添加一条商品资料？")});
}

// Checks that Enter on a typed code searches the goods and fills the line from the pick.
void TestSXCHBill::keywordSearchFromTheCodeColumn()
{
    auto w = newNote();
    w->strGrid->setFocus();
    w->strGrid->setCurrentCell(1, 1);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    // "S00" matches all five codes.
    QTest::keyClicks(editor, QStringLiteral("S00"));
    int listed = -1;
    // The dialog opens in scan mode and lists the goods the search offers.
    LookupTest::whenModal([&listed](QWidget *m) {
        listed = dm->dsQrySelectSp->recordCount();
        QVERIFY(qobject_cast<TfrmSelectSp *>(m)->bIsSnScan);
        pickGoods(m, {QStringLiteral("S005")});
    });
    // Enter in the code cell starts the search.
    QTest::keyClick(editor, Qt::Key_Return);
    // Four of the five goods are listed; the disabled S003 is left out. QTRY waits because the
    // lookup opens after Enter returns.
    QTRY_COMPARE(listed, 4); // the disabled goods item is not offered
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(w->lineModel()->cellText(1, ColCode), QStringLiteral("S005"));
    QCOMPARE(w->lineModel()->cellText(1, ColPrice), QStringLiteral("21"));
    QCOMPARE(w->strGrid->col(), 5);
    QVERIFY(!dm->dsQrySelectSp->isOpen());

    // Enter in the remark column moves to the next line, whose code is
    // searched for when it holds one.
    w->lineModel()->enter(2, ColCode, QStringLiteral("锤子"));
    // The window is made active again after the lookup, so the focus and keys go back to the grid.
    QApplication::setActiveWindow(w.get());
    w->strGrid->setFocus();
    w->strGrid->setCurrentCell(8, 1);
    QVERIFY(QApplication::focusWidget());
    listed = -1;
    // Cancelled this time, to check that the keyword stays in the cell.
    LookupTest::whenModal([&listed](QWidget *m) {
        listed = dm->dsQrySelectSp->recordCount();
        qobject_cast<TfrmSelectSp *>(m)->btnCancel->click();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The keyword matches the names of the two goods that share a barcode.
    QTRY_COMPARE(listed, 2);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(w->strGrid->row(), 2);
    QCOMPARE(w->strGrid->col(), 1);
    // The cursor is on the next line's code, which still holds the keyword.
    QCOMPARE(w->lineModel()->cellText(2, ColCode), QStringLiteral("锤子"));
}

// Checks that a barcode shared by several goods opens a choice, and that Cancel adds nothing.
void TestSXCHBill::barcodeOfSeveralGoods()
{
    auto w = newNote();
    int listed = -1;
    // The lookup lists the goods with the scanned barcode.
    LookupTest::whenModal([&listed](QWidget *m) {
        listed = dm->dsQrySelectSp->recordCount();
        pickGoods(m, {QStringLiteral("S005")});
    });
    w->edtSn->setText(QStringLiteral("7777"));
    QTest::keyClick(w->edtSn, Qt::Key_Return);
    // Two goods carry barcode 7777.
    QCOMPARE(listed, 2);
    QCOMPARE(w->lineModel()->cellText(1, ColCode), QStringLiteral("S005"));
    QCOMPARE(w->lineModel()->cellText(1, ColPrice), QStringLiteral("21"));

    // The same barcode again, cancelled this time.
    LookupTest::whenModal([](QWidget *m) { qobject_cast<TfrmSelectSp *>(m)->btnCancel->click(); });
    QTest::keyClick(w->edtSn, Qt::Key_Return);
    QVERIFY(w->lineModel()->cellText(2, ColCode).isEmpty());
    // Cancel neither adds a line nor counts up the existing one.
    QCOMPARE(w->lineModel()->cellText(1, ColQty), QStringLiteral("1"));
}

// Checks the customer, carrier and handler lookups and what each fills or empties.
void TestSXCHBill::customerCarrierAndHandlerLookups()
{
    auto w = newNote();
    w->edtCusAddr->setText(QStringLiteral("手填地址"));
    // Returns a handler that moves the lookup's current row to the given customer and confirms
    // with OK.
    const auto pickCustomer = [](const QString &code) {
        return [code](QWidget *m) {
            auto *d = qobject_cast<TfrmSelectCustom *>(m);
            QVERIFY(d);
            DBGrid *g = d->DBGridEh1;
            g->setCurrentSourceRow(g->sourceRow(LookupTest::shownRowOf(g, QStringLiteral("CusCode"), code)));
            d->btnOK->click();
        };
    };
    LookupTest::whenModal(pickCustomer(QStringLiteral("K001")));
    // Picking fills the name as "code)name" and overwrites the typed address with the customer's
    // contact data.
    triggerButton(w->edtCustomName);
    QCOMPARE(w->edtCustomName->text(), QStringLiteral("K001)宏达五金"));
    QCOMPARE(w->edtCusAddr->text(), QStringLiteral("北京路1号"));
    QCOMPARE(w->edtCusMan->text(), QStringLiteral("王经理"));
    QCOMPARE(w->edtCusPhone->text(), QStringLiteral("123"));

    // Cancelled: the box is emptied, the contact boxes stay.
    w->edtCusAddr->setText(QStringLiteral("手填地址"));
    LookupTest::whenModal([](QWidget *m) { qobject_cast<TfrmSelectCustom *>(m)->btnCancel->click(); });
    // Cancel empties the customer box but leaves the contact boxes as typed.
    triggerButton(w->edtCustomName);
    QVERIFY(w->edtCustomName->text().isEmpty());
    QCOMPARE(w->edtCusAddr->text(), QStringLiteral("手填地址"));

    // A carrier is a customer record: its name, person and telephone.
    w->CheckBox1->setChecked(true);
    // The carrier lookup picks from the customer records.
    LookupTest::whenModal(pickCustomer(QStringLiteral("K002")));
    triggerButton(w->edtWLUnit);
    QCOMPARE(w->edtWLUnit->text(), QStringLiteral("顺路物流"));
    QCOMPARE(w->edtUnitMan->text(), QStringLiteral("李四"));
    QCOMPARE(w->edtWLPhone->text(), QStringLiteral("456"));

    // OK confirms the current row, the only employee.
    LookupTest::whenModal([](QWidget *m) { qobject_cast<TfrmSelectEmp *>(m)->btnOK->click(); });
    triggerButton(w->edtEmp);
    QCOMPARE(w->edtEmp->text(), QStringLiteral("张三"));
    LookupTest::whenModal([](QWidget *m) { qobject_cast<TfrmSelectEmp *>(m)->btnCancel->click(); });
    // Cancel empties the handler box.
    triggerButton(w->edtEmp);
    QVERIFY(w->edtEmp->text().isEmpty());
}

// Checks the price history: the messages for a missing customer and missing goods, and taking a
// price into the line.
void TestSXCHBill::priceHistoryTakesAPrice()
{
    const QString code = storeNote(1); // S001 at 10 to K001, today
    // The stored price is raised so that the history's price differs from the 9 typed below.
    QVERIFY(exec(QStringLiteral("UPDATE SXCH_2 SET SpPrice=12.50 WHERE BillCode=:c"),
                 {{QStringLiteral(":c"), code}}));
    auto w = newNote();
    setLine(w.get(), 1, QStringLiteral("S001"), QStringLiteral("2"), QStringLiteral("9"));
    // The price history button appears in the price column.
    w->strGrid->setCurrentCell(6, 1);
    QVERIFY(w->btnQueryPrice->isVisible());
    // Without a customer, a hint is shown and no lookup opens.
    w->btnQueryPrice->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("友情提示|请选择送货客户。")});
    m_prompter->clear();
    w->edtCustomName->setText(QStringLiteral("K001)宏达五金"));
    // Row 2 has no goods, so a hint is shown again.
    w->strGrid->setCurrentCell(6, 2);
    w->btnQueryPrice->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("友情提示|请选择该行的商品信息。")});
    m_prompter->clear();

    // Back on row 1, with customer and goods both present.
    w->strGrid->setCurrentCell(6, 1);
    int listed = -1;
    LookupTest::whenModal([&listed](QWidget *m) {
        auto *d = qobject_cast<TfrmQueryPrice *>(m);
        QVERIFY(d);
        listed = dm->dsQryQueryPrice->recordCount();
        d->btnSelect->click();
    });
    w->btnQueryPrice->click();
    // One earlier sale of S001 to this customer.
    QCOMPARE(listed, 1);
    QCOMPARE(w->lineModel()->cellText(1, ColPrice), QStringLiteral("12.5"));
    // 2 × 12.5; the total box follows, and the history dataset is closed afterwards.
    QCOMPARE(w->lineModel()->cellText(1, ColMoney), QStringLiteral("25.00"));
    QCOMPARE(w->edtMoney->text(), QStringLiteral("25.00"));
    QVERIFY(!dm->dsQryQueryPrice->isOpen());
    QVERIFY(m_prompter->entries.isEmpty());
}

// Creates the QApplication and runs every test slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSXCHBill)
#include "tst_sxchbill.moc"

/*
 * Tests the look-up of the price a customer last paid for a goods item, first by calling
 * LastPrices::find and reading its SQL plan, then through the delivery note window's hint label,
 * the F8 key and the automatic fill. Before each test, init starts the fixture and seeds goods,
 * customers, notes and note lines into the database; after it, cleanup resets the fill setting and
 * stops the fixture. Window tests build a note with newNote and add lines either by scanning a
 * barcode or through the goods dialog, which pickGoods drives once whenModal hands it over. The
 * checks compare line model cells and the label text with hint(). The SysVar settings are global,
 * so each test sets the ones it relies on.
 */
#include "clock.h"
#include "formutil.h"
#include "lastprice.h"
#include "lookupfixture.h"
#include "money.h"
#include "notelinemodel.h"
#include "selectsp.h"
#include "sqldialect.h"
#include "sxchbill.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace LookupTest;
using enum NoteLineModel::Column;

namespace {

// Notes of customer K001 (and one of K002) holding the goods S001 and S002:
//   N1101 2026-11-01 confirmed   S001 11
//   N1103b 2026-11-03 confirmed  S001 12.5, S002 3
//   N1103a 2026-11-03 confirmed  S002 4, S002 5   (same day, lower number)
//   N1105 2026-11-05 unconfirmed S001 15         (newer, not confirmed)
//   K002's N1106 2026-11-06 confirmed S001 9     (another customer)
const QString N1101 = "No.20261101-00001";
// N1103a is numbered below N1103b although both fall on the same day, so the same-day rows in
// find_data decide by note number.
const QString N1103a = "No.20261103-00001";
const QString N1103b = "No.20261103-00002";
const QString N1105 = "No.20261105-00001";
const QString N1106 = "No.20261106-00001";

// Builds the label text a test expects from an already formatted price, an ISO day and a note
// number, in the order the label shows them.
QString hint(const QString &price, const QString &day, const QString &bill)
{
    return QStringLiteral("上次价格：%1（%2，%3）").arg(price, day, bill);
}

// Drives the goods dialog handed in by whenModal: it selects the row shown for each code, then
// clicks OK. A failed QVERIFY here returns from this helper only, but the test is still marked
// failed.
void pickGoods(QWidget *modal, const QStringList &codes)
{
    auto *d = qobject_cast<TfrmSelectSp *>(modal);
    QVERIFY(d);
    DBGrid *g = d->DBGridEh1;
    // Clearing first means only the listed codes end up selected.
    g->view()->selectionModel()->clearSelection();
    for (const QString &code : codes) {
        // A negative row means the code is not shown in the dialog's grid.
        const int row = shownRowOf(g, QStringLiteral("SpCode"), code);
        QVERIFY2(row >= 0, qPrintable(code));
        // Select together with Rows adds each whole row to the selection instead of replacing it,
        // so several codes can be picked in one pass.
        g->view()->selectionModel()->setCurrentIndex(g->view()->model()->index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    d->btnOK->click();
}

} // namespace

// The price a customer last paid for a goods item: the look-up itself, and
// the hint under the note's grid with F8 and the automatic fill.
class TestLastPrice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { MVSALE_REQUIRE_BACKEND(); }
    void init();
    void cleanup();

    void find_data();
    void find();
    void usesTheCustomersDateIndex();
    void hintAndF8();
    void hintFollowsLineAndCustomer();
    void entryPaths_data();
    void entryPaths();
    void automaticFill_data();
    void automaticFill();

private:
    // Started in init and stopped in cleanup for each test. Its prompter answers yes/no questions
    // from yesNoAnswers and records the prompts it receives in entries.
    LookupFixture m_fx;
    std::unique_ptr<TfrmSXCHBill> newNote(const QString &customer);
    static void scan(TfrmSXCHBill *w, const QString &barcode);
};

void TestLastPrice::init()
{
    QVERIFY(m_fx.start());
    // These patterns fix how quantities and money are shown, for example an amount of 20 as 20.00.
    SysVar.CountSet = QStringLiteral("0.00");
    SysVar.MoneySet = QStringLiteral("0.00");
    // Automatic fill is off unless a test sets it, so a new line takes the goods' delivery price.
    SysVar.UseLastPrice = 0;
    SysVar.SaveAndSh = 0;
    const QString goods = "INSERT INTO ZlSpInfo (SpCode, SpName, SpDw, SpOutPrice, SpSn, SpState) "
                          "VALUES (?, ?, ?, ?, ?, ?)";
    // Delivery prices are 10, 2 and 8, and the barcodes 6901 to 6903 are what scan uses.
    exec(goods, {"S001", "扳手", "把", 10, "6901", "启用"});
    exec(goods, {"S002", "螺丝刀", "支", 2, "6902", "启用"});
    exec(goods, {"S003", "钳子", "把", 8, "6903", "启用"});
    const QString customer = "INSERT INTO ZlCustom (CusCode, CusName, CusState) VALUES (?, ?, ?)";
    exec(customer, {"K001", "宏达五金", "启用"});
    exec(customer, {"K002", "顺路五金", "启用"});
    exec(customer, {"K003", "新客户", "启用"});
    const QString note =
        "INSERT INTO SXCH (BillCode, dDate, UnitCode, TheUnit, SXMan, IsSH) VALUES (?, ?, ?, ?, ?, ?)";
    exec(note, {N1101, "2026-11-01 00:00:00", "K001", "宏达五金", "张三", true});
    // N1103b is inserted before N1103a, so the same-day order cannot come from insertion order.
    exec(note, {N1103b, "2026-11-03 00:00:00", "K001", "宏达五金", "张三", true});
    exec(note, {N1103a, "2026-11-03 00:00:00", "K001", "宏达五金", "张三", true});
    exec(note, {N1105, "2026-11-05 00:00:00", "K001", "宏达五金", "张三", false});
    exec(note, {N1106, "2026-11-06 00:00:00", "K002", "顺路五金", "张三", true});
    const QString line =
        "INSERT INTO SXCH_2 (BillCode, SH, SpCode, SpName, SpQty, SpPrice) VALUES (?, ?, ?, ?, 1, ?)";
    // SH numbers the lines within a note. N1103a holds S002 twice, first at 4 and then at 5.
    exec(line, {N1101, 1, "S001", "扳手", 11});
    exec(line, {N1103b, 1, "S001", "扳手", 12.5});
    exec(line, {N1103b, 2, "S002", "螺丝刀", 3});
    exec(line, {N1103a, 1, "S002", "螺丝刀", 4});
    exec(line, {N1103a, 2, "S002", "螺丝刀", 5});
    exec(line, {N1105, 1, "S001", "扳手", 15});
    exec(line, {N1106, 1, "S001", "扳手", 9});
}

void TestLastPrice::cleanup()
{
    // Reset here as well, so the global setting never carries into the next test.
    SysVar.UseLastPrice = 0;
    m_fx.stop();
}

void TestLastPrice::find_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("except");
    QTest::addColumn<QString>("expected"); // "price|date|bill", empty for none

    // N1105 is newer but unconfirmed and N1106 belongs to K002, which leaves 12.5 from N1103b
    // ahead of 11 from N1101.
    QTest::newRow("newer unconfirmed note and other customer passed over") << "K001"
                                                                           << "S001"
                                                                           << ""
                                                                           << "12.5|2026-11-03|" + N1103b;
    // The result requires find to trim the code and match it without regard to letter case.
    QTest::newRow("goods code in another letter case") << "K001"
                                                       << " s001 "
                                                       << ""
                                                       << "12.5|2026-11-03|" + N1103b;
    // S002 is on both same-day notes; N1103b, the higher number, gives 3 rather than 4 or 5.
    QTest::newRow("same day: the higher note number") << "K001"
                                                      << "S002"
                                                      << ""
                                                      << "3|2026-11-03|" + N1103b;
    QTest::newRow("the note being written never counts; its last line wins")
        << "K001"
        << "S002" << N1103b << "5|2026-11-03|" + N1103a;
    QTest::newRow("older note once the newer is excluded") << "K001"
                                                           << "S001" << N1103b << "11|2026-11-01|" + N1101;
    QTest::newRow("other customer") << "K002"
                                    << "S001"
                                    << ""
                                    << "9|2026-11-06|" + N1106;
    QTest::newRow("customer never had the goods") << "K002"
                                                  << "S002"
                                                  << ""
                                                  << "";
    QTest::newRow("customer without notes") << "K003"
                                            << "S001"
                                            << ""
                                            << "";
    QTest::newRow("no customer") << ""
                                 << "S001"
                                 << ""
                                 << "";
    QTest::newRow("no goods") << "K001"
                              << ""
                              << ""
                              << "";
    // Used as a LIKE pattern, S00% would match both S001 and S002; the empty result requires an
    // exact match.
    QTest::newRow("a code with LIKE characters is taken literally") << "K001"
                                                                    << "S00%"
                                                                    << ""
                                                                    << "";
}

// A found price is flattened to price|date|bill. Number with an empty pattern shows 12.5 and 3
// without padding zeros, as the expected strings are written.
void TestLastPrice::find()
{
    QFETCH(QString, customer);
    QFETCH(QString, goods);
    QFETCH(QString, except);
    QFETCH(QString, expected);
    QString error;
    // A note not yet stored has a null number, as the window passes it.
    const std::optional<LastPrice> last =
        LastPrices::find(*dm, customer, goods, except.isEmpty() ? QString() : except, &error);
    // The error must stay empty even when nothing is found, so "none" is reported as an empty
    // optional, not as an error.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString got = last ? QStringList{NoteLineModel::Number{last->price, QString()}.text(),
                                           last->date.toString(Qt::ISODate), last->billCode}
                                   .join('|')
                             : QString();
    QCOMPARE(got, expected);
}

// On a large account set the statement must walk the customer's notes by
// the (UnitCode, dDate) index and reach their lines by note number, never
// start from every line of the goods item.
void TestLastPrice::usesTheCustomersDateIndex()
{
    const bool server = dm->dialect().backend() == SqlDialect::Backend::PostgreSQL;
    QString sql = LastPrices::sql(dm->dialect());
    // EXPLAIN runs the statement text without bound values, so each named parameter is replaced by
    // a literal.
    for (const char *p : {":sCusCode", ":sSpCode", ":sSelf"})
        sql.replace(QLatin1String(p), QStringLiteral("'x'"));
    QSqlQuery q(dm->ADOCon());
    // The server would read a table of a few rows whole: plans with indexes
    // only, as on a large set.
    if (server)
        QVERIFY(q.exec("SET enable_seqscan = off"));
    // PostgreSQL takes EXPLAIN; the other backend takes SQLite's EXPLAIN QUERY PLAN.
    QVERIFY2(q.exec((server ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + sql), qPrintable(q.lastError().text()));
    QStringList plan;
    while (q.next())
        plan << q.value(server ? 0 : 3).toString();
    if (server)
        QVERIFY(q.exec("SET enable_seqscan = on"));
    // The text is lower-cased so the index names match whatever case each backend prints. The
    // SQLite check further down uses the original case.
    const QString text = plan.join('\n').toLower();
    QVERIFY2(text.contains("ix_sxch_unitcode_ddate"), qPrintable(text));
    QVERIFY2(text.contains("ux_sxch_2_billcode_sh"), qPrintable(text));
    QVERIFY2(!text.contains("ix_sxch_2_spcode"), qPrintable(text));
    if (!server) {
        // The notes are the outer loop.
        QVERIFY2(plan.first().contains("ix_SXCH_UnitCode_dDate"), qPrintable(plan.join('\n')));
    }
}

// Puts the window into adding mode before the customer, given as code)name, is filled in. Making
// it the active window lets key clicks such as F8 reach it. The caller owns the window through the
// returned pointer.
std::unique_ptr<TfrmSXCHBill> TestLastPrice::newNote(const QString &customer)
{
    auto w = std::make_unique<TfrmSXCHBill>();
    w->prepareAdd();
    w->edtCustomName->setText(customer);
    w->show();
    QApplication::setActiveWindow(w.get());
    return w;
}

// Return in the barcode field adds the matching goods as a line; scanning the same barcode again
// raises that line's quantity.
void TestLastPrice::scan(TfrmSXCHBill *w, const QString &barcode)
{
    w->edtSn->setText(barcode);
    QTest::keyClick(w->edtSn, Qt::Key_Return);
}

void TestLastPrice::hintAndF8()
{
    auto w = newNote("K001)宏达五金");
    // With no line yet there is nothing to hint.
    QVERIFY(w->lblLastPrice->text().isEmpty());
    scan(w.get(), "6901");
    NoteLineModel *m = w->lineModel();
    QCOMPARE(m->cellText(1, ColCode), QStringLiteral("S001"));
    // The setting is off: the goods' delivery price, the hint beside it.
    QCOMPARE(m->cellText(1, ColPrice), QStringLiteral("10"));
    // The cell keeps the delivery price 10, while the hint shows 12.5 in the money pattern as
    // 12.50.
    QCOMPARE(w->lblLastPrice->text(), hint("12.50", "2026-11-03", N1103b));
    QVERIFY(w->lblLastPrice->isVisible());
    scan(w.get(), "6901"); // a second scan adds to the quantity
    // Quantity 2 at 10 gives 20.00.
    QCOMPARE(m->cellText(1, ColMoney), QStringLiteral("20.00"));

    // F8 takes 12.5 into the price: 2 × 12.5 = 25.00, and both total fields follow the line.
    QTest::keyClick(w.get(), Qt::Key_F8);
    QCOMPARE(m->cellText(1, ColPrice), QStringLiteral("12.5"));
    QCOMPARE(m->cellText(1, ColMoney), QStringLiteral("25.00"));
    QCOMPARE(w->edtMoney->text(), QStringLiteral("25.00"));
    QCOMPARE(w->edtYsMoney->text(), QStringLiteral("25.00"));

    // In the account set's price pattern.
    SysVar.PriceSet = QStringLiteral("0.0000");
    w->strGrid->setCurrentCell(ColQty, 2);
    w->strGrid->setCurrentCell(ColQty, 1);
    QCOMPARE(w->lblLastPrice->text(), hint("12.5000", "2026-11-03", N1103b));

    // A goods item the customer never had: no hint, F8 changes nothing.
    scan(w.get(), "6903");
    QCOMPARE(m->cellText(2, ColCode), QStringLiteral("S003"));
    QVERIFY(w->lblLastPrice->text().isEmpty());
    QVERIFY(!w->lblLastPrice->isVisible());
    QTest::keyClick(w.get(), Qt::Key_F8);
    QCOMPARE(m->cellText(2, ColPrice), QStringLiteral("8"));
    QCOMPARE(m->cellText(1, ColPrice), QStringLiteral("12.5"));
    // No prompt was recorded, so F8 without a hint does nothing visible.
    QVERIFY(m_fx.prompter->entries.isEmpty());
}

void TestLastPrice::hintFollowsLineAndCustomer()
{
    auto w = newNote("K001)宏达五金");
    scan(w.get(), "6901");
    scan(w.get(), "6902");
    QCOMPARE(w->lblLastPrice->text(), hint("3.00", "2026-11-03", N1103b));
    w->strGrid->setCurrentCell(ColQty, 1);
    QCOMPARE(w->lblLastPrice->text(), hint("12.50", "2026-11-03", N1103b));
    w->strGrid->setCurrentCell(ColQty, 3); // an empty line
    QVERIFY(w->lblLastPrice->text().isEmpty());
    w->strGrid->setCurrentCell(ColQty, 2);
    QCOMPARE(w->lblLastPrice->text(), hint("3.00", "2026-11-03", N1103b));

    // F8 writes the line the hint is for, whatever cell of it is current.
    w->strGrid->setCurrentCell(ColNote, 2);
    QTest::keyClick(w.get(), Qt::Key_F8);
    QCOMPARE(w->lineModel()->cellText(2, ColPrice), QStringLiteral("3"));
    QCOMPARE(w->lineModel()->cellText(1, ColPrice), QStringLiteral("10"));

    // Another customer: that customer's prices.
    w->edtCustomName->setText("K002)顺路五金");
    // A new customer clears the hint until a line becomes current again.
    QVERIFY(w->lblLastPrice->text().isEmpty());
    w->strGrid->setCurrentCell(ColQty, 1);
    QCOMPARE(w->lblLastPrice->text(), hint("9.00", "2026-11-06", N1106));

    // A changed goods code loses the hint; F8 then does nothing.
    w->lineModel()->enter(1, ColCode, "S00");
    QVERIFY(w->lblLastPrice->text().isEmpty());
    QTest::keyClick(w.get(), Qt::Key_F8);
    QCOMPARE(w->lineModel()->cellText(1, ColPrice), QStringLiteral("10"));

    // No customer, no hint.
    w->edtCustomName->clear();
    w->strGrid->setCurrentCell(ColQty, 2);
    QVERIFY(w->lblLastPrice->text().isEmpty());

    // A new note after a confirmed save counts the note just saved.
    w->edtCustomName->setText("K003)新客户");
    w->edtEmp->setText("张三");
    w->lineModel()->enter(1, ColCode, "");
    w->lineModel()->enter(2, ColCode, "");
    scan(w.get(), "6903");
    QTest::keyClick(w.get(), Qt::Key_F8);
    QVERIFY(w->lblLastPrice->text().isEmpty());
    // The single yes answers the confirmation asked after saving.
    m_fx.prompter->yesNoAnswers = {true}; // confirm after saving
    w->btnSaveClick();
    QVERIFY(w->FifSave);
    const QString saved = w->edtCode->text();
    // A fresh note with the same customer now finds the confirmed note just saved, dated by Clock,
    // with 8 shown as 8.00.
    w->btnAddClick();
    w->edtCustomName->setText("K003)新客户");
    scan(w.get(), "6903");
    QCOMPARE(w->lblLastPrice->text(), hint("8.00", Clock::today().toString(Qt::ISODate), saved));
}

void TestLastPrice::entryPaths_data()
{
    QTest::addColumn<QString>("path");
    // Both paths open the same goods dialog, which pickGoods answers.
    QTest::newRow("goods button") << "lookup";
    QTest::newRow("keyword typed in the code cell") << "keyword";
}

void TestLastPrice::entryPaths()
{
    QFETCH(QString, path);
    auto w = newNote("K001)宏达五金");
    w->strGrid->setFocus();
    w->strGrid->setCurrentCell(ColCode, 1);
    // Registered before the click or Return that opens the dialog, so the handler is waiting when
    // the dialog appears.
    whenModal([](QWidget *m) { pickGoods(m, {QStringLiteral("S001")}); });
    if (path == "lookup") {
        w->btnSelectSP->click();
    } else {
        // Making the code cell current in the focused grid opens its line editor, which now has
        // focus.
        auto *codeEditor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(codeEditor);
        QTest::keyClicks(codeEditor, QStringLiteral("s001"));
        QTest::keyClick(codeEditor, Qt::Key_Return);
        // Waits until the dialog has closed and control is back in the note.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    QTRY_COMPARE(w->lineModel()->cellText(1, ColCode), QStringLiteral("S001"));
    QCOMPARE(w->lblLastPrice->text(), hint("12.50", "2026-11-03", N1103b));
    // F8 in the open editor of the price cell: the editor shows the price
    // taken, and Enter keeps it.
    QApplication::setActiveWindow(w.get());
    w->strGrid->setFocus();
    w->strGrid->setCurrentCell(ColPrice, 1);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    // The price editor opens on the delivery price, not the hinted one.
    QCOMPARE(editor->text(), QStringLiteral("10"));
    QTest::keyClick(editor, Qt::Key_F8);
    QCOMPARE(editor->text(), QStringLiteral("12.5"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(w->lineModel()->cellText(1, ColPrice), QStringLiteral("12.5"));
    // One piece at 12.5 gives 12.50.
    QCOMPARE(w->lineModel()->cellText(1, ColMoney), QStringLiteral("12.50"));
}

void TestLastPrice::automaticFill_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("amount");
    // The K003 row shows that with the setting on, a customer without notes falls back to the
    // delivery price.
    QTest::newRow("on: the last price") << 1 << "K001)宏达五金"
                                        << "12.5"
                                        << "12.50";
    QTest::newRow("on, no earlier note: the delivery price") << 1 << "K003)新客户"
                                                             << "10"
                                                             << "10.00";
    QTest::newRow("off: the delivery price") << 0 << "K001)宏达五金"
                                             << "10"
                                             << "10.00";
}

void TestLastPrice::automaticFill()
{
    QFETCH(int, setting);
    QFETCH(QString, customer);
    QFETCH(QString, price);
    QFETCH(QString, amount);
    SysVar.UseLastPrice = setting;
    auto w = newNote(customer);
    // Looked up and scanned alike.
    w->strGrid->setCurrentCell(ColCode, 1);
    whenModal([](QWidget *m) { pickGoods(m, {QStringLiteral("S001")}); });
    w->btnSelectSP->click();
    scan(w.get(), "6902");
    QCOMPARE(w->lineModel()->cellText(1, ColPrice), price);
    QCOMPARE(w->lineModel()->cellText(1, ColMoney), amount);
    // For S002, K001 last paid 3 on N1103b; without the setting, or for K003, the delivery price 2
    // applies.
    const QString second = setting == 1 && customer.startsWith("K001") ? "3" : "2";
    QCOMPARE(w->lineModel()->cellText(2, ColPrice), second);
    QCOMPARE(w->lineModel()->cellText(2, ColMoney), second + ".00");
}

QTEST_MAIN(TestLastPrice)
#include "tst_lastprice.moc"

/*
 * Tests the nine report pages of the sales program end to end against a real database backend.
 * Before each test function runs, `init` pins today to 2025-03-15, builds a fresh home directory
 * with the shipped report templates and fills it through `seed` with the fixture notes. It also
 * replaces the message box, the printers, the lookup dialogs and note viewing with recorders. Each
 * test opens a page through the menu table or the main window and drives its widgets: check boxes,
 * filter boxes, radio options, the date edits and toolbar buttons. It then reads back the grid
 * cells, footers, data set SQL, recorded messages, exported workbooks and print jobs. Most
 * expected numbers are sums of the fixture amounts, so changing a fixture note changes many
 * expectations at once.
 */
#include "../delivery/printfixtures.h"
#include "basequerymanager.h"
#include "clock.h"
#include "dataset.h"
#include "dbgrid.h"
#include "excelexport.h"
#include "inifile.h"
#include "main.h"
#include "menuitems.h"
#include "menutable.h"
#include "money.h"
#include "periodpresets.h"
#include "prompter.h"
#include "report.h"
#include "reportpages.h"
#include "reportpreview.h"
#include "reportwindow.h"
#include "shippedtemplates.h"
#include "sqldialect.h"
#include "sxchbill.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"
#include "ui.h"
#include "workbook.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Today in most tests is 2025-03-15. March holds five notes of three
// customers: one unconfirmed (N2), one fully paid (N3), one overpaid (N4) and
// one whose code does not start with "NO" (N5). Other months and 2024 hold
// one note each, for the presets and the reports over several periods.
struct FixtureLine {
    // Goods code, name and SpKg of one note line, copied into SXCH_2 unchanged.
    const char *spCode, *spName, *spKg;
    // Quantity, unit price and line amount as decimal text, bound as strings. The amount is always
    // quantity times price, e.g. 2 × 30 = 60 or 2 × 12.5 = 25, so a note's lines add up to its due
    // amount.
    const char *qty, *price, *money;
};

// One delivery note of the fixture. It is written to SXCH as a header row and to SXCH_2 as one row
// per element of `lines`.
struct FixtureNote {
    // Goods into BillCode. Most codes start with "No." and one with "QT.", which is what the
    // statement's view button tells apart.
    const char *code;
    QDate date;
    // Customer code and name go to UnitCode and TheUnit, and `man` to SXMan, the column the
    // handler filters match.
    const char *unitCode, *unit, *man;
    // True writes IsSH as TRUE (a confirmed note). False leaves the note unconfirmed, and the
    // default "统计已审核单据" option drops such notes.
    bool sh;
    // `due` fills both BillMoney and YsMoney, `received` fills GetedMoney. The ledger's owed
    // amount is their difference, e.g. 100 − 20 = 80 for the first note.
    const char *due, *received;
    QList<FixtureLine> lines;
};

// Built once on first call and shared by `seed` and the expectations, so every test sees the same
// notes in the same order. The list is not in date order; the pages sort on their own.
const QList<FixtureNote> &fixtureNotes()
{
    // March dues add up to 100 + 50 + 80 + 30 + 10 = 270, or 220 without the unconfirmed 50. 2024
    // holds 70 + 25 = 95, and 2025 as a whole holds 15 + 40 + 270 = 325.
    static const QList<FixtureNote> notes = {
        {"No.20250303-00001",
         QDate(2025, 3, 3),
         "K001",
         "宏达五金",
         "张三",
         true,
         "100",
         "20",
         {{"S001", "螺丝", "M6", "2", "30", "60"}, {"S002", "螺母", "M8", "4", "10", "40"}}},
        {"No.20250310-00001",
         QDate(2025, 3, 10),
         "K002",
         "百货商行",
         "李四",
         false,
         "50",
         "0",
         {{"S001", "螺丝", "M6", "1", "50", "50"}}},
        {"No.20250315-00001",
         QDate(2025, 3, 15),
         "K001",
         "宏达五金",
         "李四",
         true,
         "80",
         "80",
         {{"S002", "螺母", "M8", "8", "10", "80"}}},
        {"No.20250320-00001",
         QDate(2025, 3, 20),
         "K002",
         "百货商行",
         "张三",
         true,
         "30",
         "45",
         {{"S001", "螺丝", "M6", "1", "30", "30"}}},
        {"QT.20250325-01",
         QDate(2025, 3, 25),
         "K003",
         "远方贸易",
         "李四",
         true,
         "10",
         "0",
         {{"S002", "螺母", "M8", "1", "10", "10"}}},
        {"No.20250210-00001",
         QDate(2025, 2, 10),
         "K001",
         "宏达五金",
         "张三",
         true,
         "40",
         "0",
         {{"S001", "螺丝", "M6", "1", "40", "40"}}},
        {"No.20240305-00001",
         QDate(2024, 3, 5),
         "K001",
         "宏达五金",
         "张三",
         true,
         "70",
         "0",
         {{"S001", "螺丝", "M6", "1", "70", "70"}}},
        {"No.20241215-00001",
         QDate(2024, 12, 15),
         "K002",
         "百货商行",
         "李四",
         true,
         "25",
         "0",
         {{"S002", "螺母", "M8", "2", "12.5", "25"}}},
        {"No.20250105-00001",
         QDate(2025, 1, 5),
         "K001",
         "宏达五金",
         "李四",
         true,
         "15",
         "0",
         {{"S001", "螺丝", "M6", "1", "15", "15"}}},
    };
    return notes;
}

// Runs a statement that must succeed. Any failure ends the whole test run with the SQL and the
// driver's message, so a broken fixture cannot pass for a page fault.
void exec(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Prepared-statement counterpart of `exec`. `lastQuery` supplies the text for the fatal message.
void run(QSqlQuery &q)
{
    if (!q.exec())
        qFatal("%s: %s", qPrintable(q.lastQuery()), qPrintable(q.lastError().text()));
}

// Fills the customer, goods, note header and note line tables. It needs the connection that
// `m_home->connect()` opens, so `init` calls it last.
void seed()
{
    // One query object is re-prepared for every table and every row, and `run` executes it after
    // each set of bindings.
    QSqlQuery q(dm->ADOCon());
    q.prepare("INSERT INTO ZlCustom (CusCode, CusName, CusAddr, CusPhone) VALUES (:c, :n, '北京路1号', "
              "'13800000000')");
    // Three customers, each with the same address and phone. K003 owns only the "QT." note.
    for (const auto &[code, name] :
         {std::pair{"K001", "宏达五金"}, {"K002", "百货商行"}, {"K003", "远方贸易"}}) {
        q.bindValue(":c", QString::fromUtf8(code));
        q.bindValue(":n", QString::fromUtf8(name));
        run(q);
    }
    // Categories 7 and 8; the detail report's category filter reads SpClass only.
    q.prepare("INSERT INTO ZlSpInfo (SpCode, SpName, SpKg, SpDw, SpClass) VALUES (:c, :n, :k, '个', :cls)");
    // S001 is in category 7 and S002 in category 8. A category filter of 7 therefore keeps only
    // S001 lines, e.g. 60 + 30 = 90 among confirmed March lines.
    for (const auto &[code, name, kg, cls] :
         {std::tuple{"S001", "螺丝", "M6", 7}, std::tuple{"S002", "螺母", "M8", 8}}) {
        q.bindValue(":c", QString::fromUtf8(code));
        q.bindValue(":n", QString::fromUtf8(name));
        q.bindValue(":k", QString::fromUtf8(kg));
        q.bindValue(":cls", cls);
        run(q);
    }
    // Writes the header of each note, then its lines, under the same BillCode.
    for (const FixtureNote &n : fixtureNotes()) {
        // IsSH is written into the SQL text as a literal TRUE or FALSE rather than bound.
        const QString sh = n.sh ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        // Every note gets BillQty 1, YhMoney 0 and WLMoney 5. The freight of all nine notes thus
        // totals 45, which the monthly footer checks.
        q.prepare(
            QStringLiteral("INSERT INTO SXCH (BillCode, dDate, SXMan, UnitCode, TheUnit, DBillCode, BillQty, "
                           "BillMoney, YhMoney, YsMoney, GetedMoney, WLMoney, SxNote, IsOver, IsSH, IsPrint, "
                           "IsFp, MoneyType, ShType) VALUES (:code, :d, :man, :uc, :unit, 'D-1', 1, :due, 0, "
                           ":due2, :got, 5, '摘要', FALSE, ") +
            sh + QStringLiteral(", FALSE, FALSE, '现金', '送货')"));
        q.bindValue(":code", QString::fromUtf8(n.code));
        // `SqlDialect::dayStartParam` turns the date into the value the dDate column takes for the
        // start of that day.
        q.bindValue(":d", SqlDialect::dayStartParam(n.date));
        q.bindValue(":man", QString::fromUtf8(n.man));
        q.bindValue(":uc", QString::fromUtf8(n.unitCode));
        q.bindValue(":unit", QString::fromUtf8(n.unit));
        // The same amount is bound under two names, because each placeholder (:due for BillMoney,
        // :due2 for YsMoney) needs its own binding.
        q.bindValue(":due", QString::fromUtf8(n.due));
        q.bindValue(":due2", QString::fromUtf8(n.due));
        q.bindValue(":got", QString::fromUtf8(n.received));
        run(q);
        // Line numbers restart at 1 for every note and are written to SXCH_2.SH.
        int sh2 = 0;
        for (const FixtureLine &l : n.lines) {
            // Re-prepared for every line, because the header INSERT above replaced the prepared
            // text of the shared query.
            q.prepare("INSERT INTO SXCH_2 (BillCode, SH, SpCode, SpName, SpKg, SpDW, SpQty, SpPrice, "
                      "SpMoney, SpNote) "
                      "VALUES (:code, :sh, :sp, :name, :kg, '个', :qty, :price, :money, '备注')");
            q.bindValue(":code", QString::fromUtf8(n.code));
            q.bindValue(":sh", ++sh2);
            q.bindValue(":sp", QString::fromUtf8(l.spCode));
            q.bindValue(":name", QString::fromUtf8(l.spName));
            q.bindValue(":kg", QString::fromUtf8(l.spKg));
            q.bindValue(":qty", QString::fromUtf8(l.qty));
            q.bindValue(":price", QString::fromUtf8(l.price));
            q.bindValue(":money", QString::fromUtf8(l.money));
            run(q);
        }
    }
}

// The nine pages by their menu items.
const QStringList &allPages()
{
    // Every data-driven test over all pages reuses this list through `emptyResult_data`, and each
    // entry becomes the name of one data row.
    static const QStringList items = {"mmDaySaleReport", "mmMonthSaleReport", "mmYearSaleReport", "mmkhsum",
                                      "mmempsum",        "mmspsum",           "mmYsSum",          "mmYs",
                                      "mmSXCHDetail"};
    return items;
}

// The column each page's tests add up.
QString sumFieldOf(const QString &menuItem)
{
    // The daily, monthly and yearly pages all match this suffix and are added up on 单据总金额.
    if (menuItem.endsWith(QLatin1String("SaleReport")))
        return QStringLiteral("单据总金额");
    if (menuItem == QLatin1String("mmYsSum"))
        return QStringLiteral("BillMoney");
    if (menuItem == QLatin1String("mmYs"))
        return QStringLiteral("YsMoney");
    // The fallback covers mmkhsum, mmempsum, mmspsum and mmSXCHDetail, whose grids carry SpMoney.
    return QStringLiteral("SpMoney");
}

// A page as the menu item makes it, shown on its own.
std::unique_ptr<TfrmBaseQueryLeftManager> openPage(const QString &menuItem)
{
    // Returns null when the item is unknown, is not a page, or builds a widget that is not a
    // `TfrmBaseQueryLeftManager`. Tests then stop at their `QVERIFY(page)`.
    const MenuTable::Entry *entry = MenuTable::find(menuItem);
    if (!entry || !entry->isPage())
        return nullptr;
    // The caller owns the new widget: it is deleted here when the cast fails and is otherwise
    // handed to the `unique_ptr`.
    QWidget *made = entry->createPage();
    auto *page = qobject_cast<TfrmBaseQueryLeftManager *>(made);
    if (!page) {
        delete made;
        return nullptr;
    }
    // The page is shown as a top-level window of its own, outside the main window, so closing it
    // is just destroying the pointer.
    page->resize(1400, 700);
    page->show();
    return std::unique_ptr<TfrmBaseQueryLeftManager>(page);
}

// `findChild` searches the whole child tree by object name and yields null when the name or the
// type does not match.
template <typename T> T *child(QWidget *page, const QString &name)
{
    return page->findChild<T *>(name);
}

// Looks the field up to its grid column first, so a page that hides or moves columns still reports
// the right footer.
QString footer(TfrmBaseQueryManager *page, const QString &field)
{
    return page->DBGrid->footerText(page->DBGrid->columnIndex(field));
}

// Cells are read in the order the grid shows them, so a sorted view gives sorted lists. A field
// the grid lacks goes through `columnIndex` unchecked.
QStringList columnTexts(DBGrid *grid, const QString &field)
{
    QStringList out;
    const int col = grid->columnIndex(field);
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->cellText(r, col);
    return out;
}

// Every shown cell, to see that a grid did not change.
QString gridText(DBGrid *grid)
{
    // Cells are joined with "|" and rows with newlines into one string. Two snapshots compare
    // equal only when every shown cell, and the order of rows and columns, is unchanged.
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells << grid->cellText(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

// Reads the foreground colour straight from the view's model. `column` defaults to the first one,
// so callers test the first and last to see that the whole row is coloured.
bool rowIsRed(DBGrid *grid, int row, int column = 0)
{
    const QVariant fg = grid->view()->model()->index(row, column).data(Qt::ForegroundRole);
    // A cell with no foreground role set gives an invalid variant, and that counts as not red.
    return fg.isValid() && fg.value<QColor>() == QColor(Qt::red);
}

// Counts whole-word, case-insensitive matches of WHERE in the data set text, so a filter refresh
// that appended a second WHERE clause would count 2.
int whereCount(const QString &sql)
{
    // Built once and reused, since the pattern never changes between calls.
    static const QRegularExpression where(QStringLiteral("\\bWHERE\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    int n = 0;
    for (auto it = where.globalMatch(sql); it.hasNext(); it.next())
        ++n;
    return n;
}

// What choosing an item in the drop-down list does.
void choose(QComboBox *box, const QString &text)
{
    // Looks the item up by its shown text. A missing item fails the running test, but QVERIFY2
    // returns only from this helper.
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    // `setCurrentIndex` does not emit `activated`, which Qt sends only for user choices, so both
    // signals are sent by hand to reach the page's slots as a real pick would.
    box->setCurrentIndex(i);
    Q_EMIT box->activated(i);
    Q_EMIT box->textActivated(text);
}

// Opens a filter box's list from the keyboard, as F4 does.
void dropDown(QWidget *box)
{
    // The page answers F4 on a filter box by calling its lookup, which in these tests is
    // `ReportPages::lookupHook` as set by `answerLookups`.
    QTest::keyClick(box, Qt::Key_F4);
}

// Finds the first shown row with that BillCode and makes it current. It returns false when no row
// has it, so callers can QVERIFY the search.
bool selectBill(DBGrid *grid, const QString &code)
{
    const int col = grid->columnIndex(QStringLiteral("BillCode"));
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (grid->cellText(r, col) == code) {
            // The current row is set by source row, because title clicks can sort the view so that
            // shown and source rows differ.
            grid->setCurrentSourceRow(grid->sourceRow(r));
            return true;
        }
    }
    return false;
}

bool isReportWindow(QWidget *w)
{
    // The report output window is recognised by object name only, for the modal watchers in the
    // printing tests.
    return w->objectName() == QLatin1String("frmReport");
}

// The check box that switches each filter box on.
const QHash<QString, QString> &checkOfBox()
{
    // Object names of the filter boxes and the check boxes that enable them. The names do not
    // always match: cbbkg is switched by btnSpKg.
    static const QHash<QString, QString> checks = {
        {"cbbUnit", "btnUnit"},     {"cbbMan", "btnMan"},       {"cbbSh", "btnSh"},
        {"cbbSpCode", "btnSpCode"}, {"cbbSpName", "btnSpName"}, {"cbbkg", "btnSpKg"},
        {"cbbClass", "btnClass"},
    };
    return checks;
}

} // namespace

// Registers the lookup kind with Qt's meta type system, so it can be a column of `lookups_data`
// and be read back with QFETCH.
Q_DECLARE_METATYPE(ReportPages::LookupKind)

class TestReportPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls `initTestCase` once before all tests, and `init` and `cleanup` around every
    // test function and every data row.
    void initTestCase();
    void init();
    void cleanup();

    void opensFromMenuAndHomePage_data();
    void opensFromMenuAndHomePage();
    void presets_data();
    void presets();
    void monthPresetsOnThePage();
    void yearPresetsOnThePage();
    void emptyResult_data();
    void emptyResult();
    void unconfirmedRowsRed_data();
    void unconfirmedRowsRed();
    void receivables();
    void refreshNeverStacksWhere_data();
    void refreshNeverStacksWhere();
    void typedCustomerCode_data();
    void typedCustomerCode();
    void reversedPeriod_data();
    void reversedPeriod();
    void periodsOverSeveralYears();
    void confirmedStateBox_data();
    void confirmedStateBox();
    void lookups_data();
    void lookups();
    void stateOptionsRefreshAtOnce_data();
    void stateOptionsRefreshAtOnce();
    void titleClickSorts();
    void exportWritesWorkbook_data();
    void exportWritesWorkbook();
    void printPassesRows_data();
    void printPassesRows();
    void missingTemplate_data();
    void missingTemplate();
    void databaseErrorKeepsPageUsable_data();
    void databaseErrorKeepsPageUsable();
    void viewStatementOpensDeliveryNotesOnly();
    void viewDetailOpensLineNote();
    void statementButton();

private:
    // Fixes the time the program reads as now, so the default periods are March 2025 in most
    // tests.
    std::unique_ptr<Clock::Override> m_clock;
    // Records each message box as "caption|text" in `log()` and `entries`. It also answers file
    // and yes/no questions from the queues that tests fill.
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Stands in for the system printers: it lists PrinterA and collects print jobs in `jobs`
    // instead of printing.
    std::unique_ptr<FakePrinters> m_printers;
    // A home directory made fresh for each test. It holds the ini file, the report templates and
    // the database the tests connect to.
    std::unique_ptr<TestHome> m_home;
    // BillCodes that the view hook was asked to open, in call order.
    QStringList m_viewed;
    // Kinds of lookup the hook was asked for, in call order. Tests read its size to see that
    // exactly one lookup ran per F4.
    QList<ReportPages::LookupKind> m_lookups;
    // The folder `init` installs the shipped templates into, where printing tests look for
    // "<name>.json".
    QString reportsDir() const { return m_home->appPath() + QStringLiteral("Reports/"); }
    // Makes every lookup answer `answer` and records what was asked.
    void answerLookups(const QString &answer);
};

void TestReportPages::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    // Registers the program's menu items once; `MenuTable::find` in `openPage` and
    // `TfrmMain::menuItem` depend on them.
    RegisterProgramMenuItems();
}

void TestReportPages::init()
{
    // All page defaults derive from this date: monthly and daily pages open on 2025-03-01 to
    // 2025-03-31 and the yearly page on all of 2025.
    m_clock = std::make_unique<Clock::Override>(QDateTime(QDate(2025, 3, 15), QTime(10, 0)));
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_printers = std::make_unique<FakePrinters>();
    // A single known printer, which the ini file below names as the chosen one, so printing goes
    // to the fake without asking.
    m_printers->printers = {QStringLiteral("PrinterA")};
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QString error;
    // Templates must be in place before any page prints. `missingTemplate` deletes one of them to
    // test the refusal.
    QVERIFY2(installShippedTemplates(reportsDir(), &error), qPrintable(error));
    // The connection must be open before `seed`, which writes through `dm->ADOCon()`.
    QVERIFY(m_home->connect());
    QVERIFY(
        IniFile(m_home->iniFile())
            .writeString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QStringLiteral("PrinterA")));
    // The "0.00" formats give money, counts and prices two decimals, which is why every expected
    // footer reads like "270.00".
    SysVar.UserCode = QStringLiteral("admin");
    SysVar.FirstRun = 1;
    SysVar.MoneySet = QStringLiteral("0.00");
    SysVar.CountSet = QStringLiteral("0.00");
    SysVar.PriceSet = QStringLiteral("0.00");
    // Fills a database that the fresh home has just created, so no rows carry over from an earlier
    // test.
    seed();
    m_viewed.clear();
    m_lookups.clear();
    // Notes are not opened: their codes are only recorded. `viewDetailOpensLineNote` clears this
    // hook to see the real window.
    ReportPages::viewNoteHook = [this](QWidget *, const QString &code) { m_viewed << code; };
    // Exports never open the written file. `exportWritesWorkbook` replaces this with a recorder of
    // the name.
    ExcelExport::openFileHook = [](const QString &) {};
    // Starts the message log empty, so tests can compare it with an empty list to prove no message
    // appeared.
    m_prompter->clear();
}

// Clears both hooks so a lookup answer or a view recorder cannot leak into the next test. It then
// drops the home before the fakes and the clock.
void TestReportPages::cleanup()
{
    ReportPages::lookupHook = nullptr;
    ReportPages::viewNoteHook = nullptr;
    m_home.reset();
    m_printers.reset();
    m_prompter.reset();
    m_clock.reset();
}

void TestReportPages::answerLookups(const QString &answer)
{
    // The lambda copies the answer and captures the test object, whose lists outlive every page a
    // test opens.
    ReportPages::lookupHook = [this, answer](ReportPages::LookupKind kind, QWidget *) {
        m_lookups << kind;
        return answer;
    };
}

// Each page opens from its menu item and from its home-page button, with its
// caption, toolbar, filter panel and the current month (or year).
void TestReportPages::opensFromMenuAndHomePage_data()
{
    // Columns: the menu item, the object name of its home-page button, the page's class and
    // caption, and whether the view button is shown. Then come the two period labels, the filter
    // descriptions, whether the three state options exist, any period preset, and the expected
    // default dates.
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("homeButton");
    QTest::addColumn<QString>("pageClass");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("viewShown");
    QTest::addColumn<QStringList>("labels");
    // "check=caption>box"; the box refuses typed keys when marked with "!".
    QTest::addColumn<QStringList>("filters");
    // True only for pages that have RadioButton1 to RadioButton3, where the first, 统计已审核单据, starts
    // checked.
    QTest::addColumn<bool>("stateOptions");
    // Before the "=": object name of the preset box. After it: the item it must show when the page
    // opens.
    QTest::addColumn<QString>("preset"); // "box=shown item"
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");

    // The trailing space is part of the label text that the pages set.
    const QStringList plain{"开始日期 ", "结束日期 "};
    const QDate first(2025, 3, 1), last(2025, 3, 31);
    // Monthly and yearly pages share these three filters. All three boxes refuse typing, so they
    // can be filled only by a lookup.
    const QStringList periodLookups{"btnUnit=客户名称>!cbbUnit", "btnMan=经手人>!cbbMan",
                                    "btnSh=审核状态>!cbbSh"};
    // Goods filters, shared by the goods and detail pages, all of them open to typing.
    const QStringList goods{"btnSpCode=货品编码>cbbSpCode", "btnSpName=货品名称>cbbSpName",
                            "btnSpKg=货品规格>cbbkg"};
    // The daily page accepts typed customer and handler text, unlike the monthly page, but its
    // state box still refuses typing.
    QTest::newRow("daily") << "mmDaySaleReport"
                           << "Panel7"
                           << "TfrmDaySale"
                           << "日销售报表" << false << plain
                           << QStringList{"btnUnit=客户名称>cbbUnit", "btnMan=经手人>cbbMan",
                                          "btnSh=审核状态>!cbbSh"}
                           << false << QString() << first << last;
    QTest::newRow("monthly") << "mmMonthSaleReport"
                             << "panel8"
                             << "TfrmMonthSale"
                             << "月度销售报表" << false << QStringList{"起日 ", "止日 "} << periodLookups
                             << false << "cbbMonth=本月" << first << last;
    // The yearly page defaults to the whole current year, 2025-01-01 to 2025-12-31, through its 今年
    // preset.
    QTest::newRow("yearly") << "mmYearSaleReport"
                            << "panel9"
                            << "TfrmYearSale"
                            << "年终销售报表" << false << QStringList{"起日", "止日"} << periodLookups
                            << false << "cbbYear=今年" << QDate(2025, 1, 1) << QDate(2025, 12, 31);
    QTest::newRow("customers") << "mmkhsum"
                               << "SpeedButton5"
                               << "TfrmKhSum"
                               << "按客户统计报表" << false << plain
                               << QStringList{"btnUnit=客户名称>cbbUnit"} << true << QString() << first
                               << last;
    QTest::newRow("handlers") << "mmempsum"
                              << "SpeedButton6"
                              << "TfrmEmpSum"
                              << "按经手人统计报表" << false << plain << QStringList{"btnMan=经手人>cbbMan"}
                              << true << QString() << first << last;
    QTest::newRow("goods") << "mmspsum"
                           << "SpeedButton7"
                           << "TfrmSpSum"
                           << "按货品统计报表" << false << plain << goods << true << QString() << first
                           << last;
    // The ledger has no filters at all, so the page must contain no check box.
    QTest::newRow("ledger") << "mmYsSum"
                            << "panel12"
                            << "TfrmYsSum"
                            << "应收客户账款总帐" << false << plain << QStringList() << false << QString()
                            << first << last;
    // Only the statement and detail pages show and enable the view button. On those pages the
    // refresh caption loses its padding.
    QTest::newRow("statement") << "mmYs"
                               << "panel11"
                               << "TfrmYsGetCount"
                               << "应收客户账款对账单" << true << plain
                               << QStringList{"btnUnit=客户名称>!cbbUnit", "btnMan=经手人>!cbbMan"} << false
                               << QString() << first << last;
    // The detail page's handler caption has spaces inside it. Its category box accepts only a
    // lookup.
    QTest::newRow("detail") << "mmSXCHDetail"
                            << "panel10"
                            << "TfrmSXCHDetail"
                            << "送货单明细报表" << true << plain
                            << QStringList{"btnUnit=客户名称>cbbUnit", "btnMan=经  手 人>cbbMan"} + goods +
                                   QStringList{"btnClass=商品类别>!cbbClass"}
                            << true << QString() << first << last;
}

void TestReportPages::opensFromMenuAndHomePage()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, homeButton);
    QFETCH(QString, pageClass);
    QFETCH(QString, caption);
    QFETCH(bool, viewShown);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, filters);
    QFETCH(bool, stateOptions);
    QFETCH(QString, preset);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);

    // A full main window, so pages open as sub-windows of its MDI area as they do for users.
    TfrmMain w;
    w.show();
    QAction *item = w.menuItem(menuItem);
    QVERIFY(item);
    // Triggering the menu action must create the page and make it the active sub-window, whose
    // title is checked next.
    item->trigger();
    QWidget *page = w.pageOf(pageClass);
    QVERIFY(page);
    QCOMPARE(page->windowTitle(), caption);
    QCOMPARE(w.MainPage()->activeSubWindow()->windowTitle(), caption);

    // The toolbar.
    auto *view = child<QToolButton>(page, "btnView");
    auto *refresh = child<QToolButton>(page, "btnRefresh");
    QVERIFY(view && refresh);
    QCOMPARE(view->text(), QStringLiteral("    查看     "));
    // Hidden and disabled go together: pages without viewing keep the button both invisible and
    // disabled.
    QCOMPARE(view->isVisible(), viewShown);
    QCOMPARE(view->isEnabled(), viewShown);
    QCOMPARE(refresh->text(), viewShown ? QStringLiteral("刷新") : QStringLiteral("    刷新    "));
    for (const auto &[name, text] :
         {std::pair{"btnExcel", "导出"}, {"btnPrint", "打印"}, {"btnClose", "退出"}, {"btnSet", "设置"}}) {
        auto *b = child<QToolButton>(page, QString::fromLatin1(name));
        QVERIFY2(b && b->isVisible(), name);
        QCOMPARE(b->text(), QString::fromUtf8(text));
    }
    auto *statement = child<QToolButton>(page, "btnStatement");
    // Only the statement page, TfrmYsGetCount, has a btnStatement at all.
    QCOMPARE(bool(statement), pageClass == QLatin1String("TfrmYsGetCount"));
    if (statement)
        QCOMPARE(statement->text(), QStringLiteral("客户对账单"));

    // The panel: period, filters and the button that builds the report.
    auto *tabs = child<QTabWidget>(page, "pgLeft");
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(0), QStringLiteral("查询信息"));
    QCOMPARE(child<QPushButton>(page, "btnCount")->text(), QStringLiteral("生成报表"));
    QCOMPARE(child<QLabel>(page, "Label1")->text(), labels.at(0));
    QCOMPARE(child<QLabel>(page, "Label2")->text(), labels.at(1));
    // Defaults come from the fixed clock, e.g. March 2025 for monthly pages.
    QCOMPARE(child<QDateEdit>(page, "dDate1")->date(), begin);
    QCOMPARE(child<QDateEdit>(page, "dDate2")->date(), end);
    QStringList checks;
    for (QCheckBox *c : page->findChildren<QCheckBox *>())
        checks << c->objectName();
    // Counts every check box on the page, so an extra unlisted check box fails here too.
    QCOMPARE(checks.size(), filters.size());
    for (const QString &f : filters) {
        const QString checkName = f.section(QLatin1Char('='), 0, 0);
        const QString checkCaption = f.section(QLatin1Char('='), 1).section(QLatin1Char('>'), 0, 0);
        QString boxName = f.section(QLatin1Char('>'), 1);
        // A leading "!" marks a box that must ignore keystrokes. The mark is removed before the
        // name is used.
        const bool refusesTyping = boxName.startsWith(QLatin1Char('!'));
        boxName.remove(QLatin1Char('!'));
        auto *check = child<QCheckBox>(page, checkName);
        auto *box = child<QComboBox>(page, boxName);
        QVERIFY2(check && box, qPrintable(f));
        QCOMPARE(check->text(), checkCaption);
        QVERIFY2(!check->isChecked(), qPrintable(checkName));
        // A filter box stays disabled until its check box is ticked, and becomes disabled again
        // when it is unticked.
        QVERIFY2(!box->isEnabled(), qPrintable(boxName));
        check->click();
        QVERIFY2(box->isEnabled(), qPrintable(boxName));
        QVERIFY(box->lineEdit());
        // Typing K9 into the box's line edit proves whether it accepts keys: a refusing box keeps
        // an empty text.
        QTest::keyClicks(box->lineEdit(), QStringLiteral("K9"));
        QCOMPARE(box->currentText(), refusesTyping ? QString() : QStringLiteral("K9"));
        check->click();
        QVERIFY2(!box->isEnabled(), qPrintable(boxName));
    }
    const QStringList radios{"RadioButton1", "RadioButton2", "RadioButton3"};
    const QStringList radioCaptions{"统计已审核单据", "统计未审核单据", "统计全部单据"};
    for (int i = 0; i < radios.size(); ++i) {
        auto *r = child<QRadioButton>(page, radios[i]);
        QCOMPARE(bool(r), stateOptions);
        if (r) {
            QCOMPARE(r->text(), radioCaptions[i]);
            // Only the first option starts checked, so the default report counts confirmed notes
            // only.
            QCOMPARE(r->isChecked(), i == 0);
        }
    }
    if (!preset.isEmpty()) {
        auto *box = child<QComboBox>(page, preset.section(QLatin1Char('='), 0, 0));
        QVERIFY(box);
        QCOMPARE(box->currentText(), preset.section(QLatin1Char('='), 1));
    }
    // The report was built once as the page opened: March has rows for every page.
    auto *grid = child<DBGrid>(page, "DBGrid");
    // The page built its report once while opening, so the data set is open and March has rows on
    // every page.
    QVERIFY(grid && grid->dataSet() && grid->dataSet()->isOpen());
    QVERIFY(grid->rowCount() > 0);

    page->close();
    // Polls while processing events, so a removal that completes only after `close` returns still
    // passes.
    QTRY_VERIFY(!w.pageOf(pageClass));

    auto *home = w.ShowMPIForm<TfrmUI>();
    // The home page maps the button to the same menu item, so both routes open the same page
    // class.
    QCOMPARE(home->menuItemOf(homeButton), menuItem);
    auto *button = child<QToolButton>(home, homeButton);
    QVERIFY(button);
    button->click();
    page = w.pageOf(pageClass);
    QVERIFY(page);
    QCOMPARE(page->windowTitle(), caption);
    // Opening a page by either route must raise no message box.
    QCOMPARE(m_prompter->log(), QStringList());
}

void TestReportPages::presets_data()
{
    // `yearly` selects `PeriodPresets::forYearItem`, which takes only today. Otherwise
    // `forMonthItem` also gets the end date shown on the page.
    QTest::addColumn<bool>("yearly");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QDate>("shownEnd");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("begin"); // invalid: no period
    QTest::addColumn<QDate>("end");

    const QDate none;
    // 本月 follows today, not the shown end: today in February 2024 gives 2024-02-01 to 2024-02-29
    // although May is shown.
    QTest::newRow("this month, leap February") << false << "本月" << QDate(2024, 5, 31) << QDate(2024, 2, 10)
                                               << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("last month from January") << false << "上月" << QDate(2025, 1, 31) << QDate(2025, 1, 20)
                                             << QDate(2024, 12, 1) << QDate(2024, 12, 31);
    // 上月 steps back from the shown end, not from today: shown 2025-07-31 gives June 2025 while
    // today is in March.
    QTest::newRow("last month counts from the end shown")
        << false << "上月" << QDate(2025, 7, 31) << QDate(2025, 3, 15) << QDate(2025, 6, 1)
        << QDate(2025, 6, 30);
    // 下月 across the year end: shown 2024-12-31 gives 2025-01-01 to 2025-01-31.
    QTest::newRow("next month from December") << false << "下月" << QDate(2024, 12, 31) << QDate(2024, 12, 5)
                                              << QDate(2025, 1, 1) << QDate(2025, 1, 31);
    QTest::newRow("next month into leap February")
        << false << "下月" << QDate(2024, 1, 31) << QDate(2024, 1, 2) << QDate(2024, 2, 1)
        << QDate(2024, 2, 29);
    // 近N月 counts N months back from the shown end, the end month included. Two months ending
    // January 2025 start 2024-12-01.
    QTest::newRow("two months in January") << false << "近2月" << QDate(2025, 1, 31) << QDate(2025, 1, 20)
                                           << QDate(2024, 12, 1) << QDate(2025, 1, 31);
    // Six months ending March 2025 are October 2024 to March 2025.
    QTest::newRow("six months in March") << false << "近6月" << QDate(2025, 3, 31) << QDate(2025, 3, 15)
                                         << QDate(2024, 10, 1) << QDate(2025, 3, 31);
    QTest::newRow("six months in May") << false << "近6月" << QDate(2025, 5, 31) << QDate(2025, 5, 31)
                                       << QDate(2024, 12, 1) << QDate(2025, 5, 31);
    QTest::newRow("six months in June") << false << "近6月" << QDate(2025, 6, 30) << QDate(2025, 6, 1)
                                        << QDate(2025, 1, 1) << QDate(2025, 6, 30);
    QTest::newRow("this year") << false << "今年" << QDate(2025, 3, 31) << QDate(2025, 3, 15)
                               << QDate(2025, 1, 1) << QDate(2025, 12, 31);
    QTest::newRow("first half") << false << "上半年" << QDate(2025, 3, 31) << QDate(2025, 3, 15)
                                << QDate(2025, 1, 1) << QDate(2025, 6, 30);
    QTest::newRow("second half") << false << "下半年" << QDate(2025, 3, 31) << QDate(2025, 3, 15)
                                 << QDate(2025, 7, 1) << QDate(2025, 12, 31);
    // 近3月 is not a month preset, so the period comes back invalid with both dates null.
    QTest::newRow("unknown month item")
        << false << "近3月" << QDate(2025, 3, 31) << QDate(2025, 3, 15) << none << none;
    // Year presets count from today's year: 近N年 spans N calendar years ending with this one, e.g.
    // six years in 2017 start 2012-01-01.
    QTest::newRow("year: this") << true << "今年" << QDate() << QDate(2017, 6, 10) << QDate(2017, 1, 1)
                                << QDate(2017, 12, 31);
    QTest::newRow("year: last") << true << "去年" << QDate() << QDate(2017, 1, 1) << QDate(2016, 1, 1)
                                << QDate(2016, 12, 31);
    QTest::newRow("year: two") << true << "近2年" << QDate() << QDate(2017, 6, 10) << QDate(2016, 1, 1)
                               << QDate(2017, 12, 31);
    QTest::newRow("year: six in 2017")
        << true << "近6年" << QDate() << QDate(2017, 12, 31) << QDate(2012, 1, 1) << QDate(2017, 12, 31);
    QTest::newRow("year: ten") << true << "近10年" << QDate() << QDate(2017, 6, 10) << QDate(2008, 1, 1)
                               << QDate(2017, 12, 31);
    // The year list stops at 近10年, so 近11年 yields an invalid period.
    QTest::newRow("year: eleven is no item")
        << true << "近11年" << QDate() << QDate(2017, 6, 10) << none << none;
}

void TestReportPages::presets()
{
    QFETCH(bool, yearly);
    QFETCH(QString, item);
    QFETCH(QDate, shownEnd);
    QFETCH(QDate, today);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    const PeriodPresets::Period p =
        yearly ? PeriodPresets::forYearItem(item, today) : PeriodPresets::forMonthItem(item, shownEnd, today);
    // An invalid expected begin means the preset must be rejected, with both returned dates also
    // null.
    QCOMPARE(p.isValid(), begin.isValid());
    QCOMPARE(p.begin, begin);
    QCOMPARE(p.end, end);
}

// The monthly page's presets set the dates and leave the report as it is
// until "生成报表".
void TestReportPages::monthPresetsOnThePage()
{
    // January 2025 as today, so 本月 is January and the first report holds the single 15.00 note.
    Clock::Override january(QDateTime(QDate(2025, 1, 20), QTime(9, 0)));
    auto page = openPage("mmMonthSaleReport");
    QVERIFY(page);
    auto *box = child<QComboBox>(page.get(), "cbbMonth");
    QVERIFY(box);
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    // The box lists exactly the preset items, in `PeriodPresets::monthItems` order.
    QCOMPARE(items, PeriodPresets::monthItems());
    QCOMPARE(items, (QStringList{"本月", "上月", "下月", "近2月", "近6月", "今年", "上半年", "下半年"}));
    DBGrid *grid = page->DBGrid;
    QCOMPARE(columnTexts(grid, "月份"), QStringList{"2025-01"});

    const auto period = [&] {
        return QStringList{page->dDate1->date().toString(Qt::ISODate),
                           page->dDate2->date().toString(Qt::ISODate)};
    };
    // Choosing a preset changes only the two date edits. The grid keeps showing January until 生成报表
    // is clicked.
    choose(box, "上月");
    QCOMPARE(period(), (QStringList{"2024-12-01", "2024-12-31"}));
    QCOMPARE(columnTexts(grid, "月份"), QStringList{"2025-01"});
    // Building the December 2024 report yields one month whose only note is 25.00.
    page->btnCount->click();
    QCOMPARE(columnTexts(grid, "月份"), QStringList{"2024-12"});
    QCOMPARE(footer(page.get(), "单据总金额"), QStringLiteral("25.00"));

    // Each choice steps from the end now shown: from 2024-12-31, 下月 gives January 2025.
    choose(box, "下月");
    QCOMPARE(period(), (QStringList{"2025-01-01", "2025-01-31"}));
    choose(box, "近2月");
    QCOMPARE(period(), (QStringList{"2024-12-01", "2025-01-31"}));
    // Six months ending with the shown January 2025 reach back to 2024-08-01.
    choose(box, "近6月");
    QCOMPARE(period(), (QStringList{"2024-08-01", "2025-01-31"}));
    choose(box, "下半年");
    QCOMPARE(period(), (QStringList{"2025-07-01", "2025-12-31"}));
    // December's next month is January of the year after.
    choose(box, "下月");
    QCOMPARE(period(), (QStringList{"2026-01-01", "2026-01-31"}));
    // 本月 returns to today's month whatever end is shown.
    choose(box, "本月");
    QCOMPARE(period(), (QStringList{"2025-01-01", "2025-01-31"}));
    // Still the December report built above.
    QCOMPARE(columnTexts(grid, "月份"), QStringList{"2024-12"});
    QCOMPARE(m_prompter->log(), QStringList());
}

void TestReportPages::yearPresetsOnThePage()
{
    // 2017 as today: the yearly page opens on 2017, which holds no notes.
    Clock::Override y2017(QDateTime(QDate(2017, 6, 10), QTime(9, 0)));
    auto page = openPage("mmYearSaleReport");
    QVERIFY(page);
    auto *box = child<QComboBox>(page.get(), "cbbYear");
    QVERIFY(box);
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    QCOMPARE(items, (QStringList{"今年", "去年", "近2年", "近3年", "近4年", "近5年", "近6年", "近7年",
                                 "近8年", "近9年", "近10年"}));
    // The text of the data set when the page opened, to prove that choosing presets ran no new
    // query.
    const QString sql = page->DBGrid->dataSet()->sql();
    choose(box, "近6年");
    QCOMPARE(page->dDate1->date(), QDate(2012, 1, 1));
    QCOMPARE(page->dDate2->date(), QDate(2017, 12, 31));
    choose(box, "去年");
    QCOMPARE(page->dDate1->date(), QDate(2016, 1, 1));
    QCOMPARE(page->dDate2->date(), QDate(2016, 12, 31));
    // Nothing was built: 2017 has no notes, and choosing did not refresh.
    QVERIFY(page->DBGrid->isShowingEmptyText());
    QCOMPARE(page->DBGrid->dataSet()->sql(), sql);
    // 2024 and 2025 hold notes; "近10年" in 2027 reaches back to 2018.
    Clock::Override y2027(QDateTime(QDate(2027, 1, 1), QTime(9, 0)));
    choose(box, "近10年");
    QCOMPARE(page->dDate1->date(), QDate(2018, 1, 1));
    page->btnCount->click();
    // Only 2024 and 2025 hold notes within 2018 to 2027, so there are just two year rows.
    QCOMPARE(columnTexts(page->DBGrid, "年份"), (QStringList{"2024", "2025"}));
    QCOMPARE(m_prompter->log(), QStringList());
}

void TestReportPages::emptyResult_data()
{
    // One data row per page, named by its menu item. Four other tests reuse this function for
    // their data.
    QTest::addColumn<QString>("menuItem");
    for (const QString &item : allPages())
        QTest::newRow(qPrintable(item)) << item;
}

// A period without notes: the empty text, and the toolbar only warns.
void TestReportPages::emptyResult()
{
    QFETCH(QString, menuItem);
    auto page = openPage(menuItem);
    QVERIFY(page);
    // January 2030 has no notes, so every page builds an empty report.
    page->setPeriod(QDate(2030, 1, 1), QDate(2030, 1, 31));
    page->btnCount->click();
    DBGrid *grid = page->DBGrid;
    QCOMPARE(grid->rowCount(), 0);
    QVERIFY(grid->isShowingEmptyText());
    QCOMPARE(DBGrid::EmptyDataText, QStringLiteral("暂无数据显示"));
    QCOMPARE(m_prompter->log(), QStringList());

    bool windowOpened = false;
    // Any modal window that opens is recorded and closed, so a button that wrongly opened a dialog
    // cannot block the test.
    QPointer<QTimer> watch = onModal([](QWidget *) { return true; },
                                     [&](QWidget *w) {
                                         windowOpened = true;
                                         w->close();
                                     });
    page->btnView->click();
    page->btnExcel->click();
    page->btnPrint->click();
    // Stops the watcher. Going through `QPointer` makes the delete harmless if the timer is
    // already gone.
    delete watch.data();
    // Export and print warn on every page. The view warning is first when present, because the
    // view button is clicked first.
    QStringList expected{"系统警告|没有数据可导出。", "系统警告|没有数据可打印。"};
    if (page->btnView->isVisible())
        expected.prepend("系统警告|没有数据可查看。");
    QCOMPARE(m_prompter->log(), expected);
    QVERIFY(!windowOpened);
    QVERIFY(m_viewed.isEmpty());
    QVERIFY(m_printers->jobs.isEmpty());
}

void TestReportPages::unconfirmedRowsRed_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("radio"); // clicked before looking; empty: none
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("redBills"); // by BillCode, in the order shown
    // Detail with all notes: six lines, the single line of the unconfirmed note being red.
    QTest::newRow("detail, all notes") << "mmSXCHDetail"
                                       << "RadioButton3" << 6 << QStringList{"No.20250310-00001"};
    QTest::newRow("detail, unconfirmed") << "mmSXCHDetail"
                                         << "RadioButton2" << 1 << QStringList{"No.20250310-00001"};
    // The default confirmed option shows the five confirmed lines, none of them red.
    QTest::newRow("detail, confirmed") << "mmSXCHDetail" << QString() << 5 << QStringList();
    // These hold unconfirmed notes but have no IsSH column.
    QTest::newRow("daily") << "mmDaySaleReport" << QString() << 5 << QStringList();
    // Summary pages show customers or goods, not notes. Three customers with all notes, and one
    // with only unconfirmed ones, with no red rows.
    QTest::newRow("customers, all notes") << "mmkhsum"
                                          << "RadioButton3" << 3 << QStringList();
    QTest::newRow("customers, unconfirmed") << "mmkhsum"
                                            << "RadioButton2" << 1 << QStringList();
    QTest::newRow("goods, unconfirmed") << "mmspsum"
                                        << "RadioButton2" << 1 << QStringList();
}

void TestReportPages::unconfirmedRowsRed()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, radio);
    QFETCH(int, rows);
    QFETCH(QStringList, redBills);
    auto page = openPage(menuItem);
    QVERIFY(page);
    if (!radio.isEmpty())
        child<QRadioButton>(page.get(), radio)->click();
    DBGrid *grid = page->DBGrid;
    // Row counts first, so a wrong state option fails here rather than in the colour check.
    QCOMPARE(grid->rowCount(), rows);
    const int billColumn = grid->columnIndex(QStringLiteral("BillCode"));
    QStringList red;
    for (int r = 0; r < grid->rowCount(); ++r) {
        // The whole row, first and last column alike.
        const int lastColumn = grid->view()->model()->columnCount() - 1;
        QCOMPARE(rowIsRed(grid, r, lastColumn), rowIsRed(grid, r));
        if (rowIsRed(grid, r))
            red << (billColumn >= 0 ? grid->cellText(r, billColumn) : QString::number(r));
    }
    QCOMPARE(red, redBills);
}

// Fully paid notes are in neither receivables page; an overpaid one is, owing
// a negative amount.
void TestReportPages::receivables()
{
    auto ledger = openPage("mmYsSum");
    QVERIFY(ledger);
    DBGrid *grid = ledger->DBGrid;
    // One row per customer, in code order. K002's unconfirmed note is not counted, so only N4
    // gives its 30.
    QCOMPARE(columnTexts(grid, "UnitCode"), (QStringList{"K001", "K002", "K003"}));
    QCOMPARE(columnTexts(grid, "TheUnit"), (QStringList{"宏达五金", "百货商行", "远方贸易"}));
    // K001: the part-paid note only; the paid one adds nothing.
    QCOMPARE(columnTexts(grid, "BillMoney"), (QStringList{"100.00", "30.00", "10.00"}));
    QCOMPARE(columnTexts(grid, "GetedMoney"), (QStringList{"20.00", "45.00", "0.00"}));
    // Owed is billed minus received per customer: 100 − 20 = 80, 30 − 45 = −15 and 10 − 0 = 10.
    QCOMPARE(columnTexts(grid, "NoGetMoney"), (QStringList{"80.00", "-15.00", "10.00"}));
    // The footer adds the owed column including the negative one: 80 − 15 + 10 = 75.
    QCOMPARE(footer(ledger.get(), "NoGetMoney"), QStringLiteral("75.00"));
    QCOMPARE(grid->footerText(grid->firstShownColumn()), QStringLiteral("合计"));
    // Destroys the ledger page before opening the statement.
    ledger.reset();

    auto statement = openPage("mmYs");
    QVERIFY(statement);
    grid = statement->DBGrid;
    // Sorted before comparing, because the test holds only the set of open notes, not their order.
    // N3, fully paid, and N2, unconfirmed, are absent.
    QStringList bills = columnTexts(grid, "BillCode");
    bills.sort();
    QCOMPARE(bills, (QStringList{"No.20250303-00001", "No.20250320-00001", "QT.20250325-01"}));
    QVERIFY(selectBill(grid, "No.20250320-00001"));
    // Maps the current source row back to its shown row to read the owed cell of N4.
    const int row = grid->rowOfSourceRow(grid->currentSourceRow());
    QCOMPARE(grid->cellText(row, grid->columnIndex("NoGet")), QStringLiteral("-15.00"));
    QCOMPARE(footer(statement.get(), "NoGet"), QStringLiteral("75.00"));
    QCOMPARE(m_prompter->log(), QStringList());
}

void TestReportPages::refreshNeverStacksWhere_data()
{
    // The same nine pages as `emptyResult`.
    emptyResult_data();
}

// Filters switched on and off, state options and periods changed: the text
// of the data set always has one WHERE, and switching everything back gives
// the first report again.
void TestReportPages::refreshNeverStacksWhere()
{
    QFETCH(QString, menuItem);
    auto page = openPage(menuItem);
    QVERIFY(page);
    // The grid keeps this data set across rebuilds, so its SQL text can be read after each step.
    DataSet *ds = page->DBGrid->dataSet();
    QVERIFY(ds);
    const QString firstSql = ds->sql();
    const QString firstRows = gridText(page->DBGrid);
    // The period as opened, restored at the end to rebuild the very first report.
    const QDate firstBegin = page->beginDate(), firstEnd = page->endDate();
    QCOMPARE(whereCount(firstSql), 1);

    // Texts written straight into the boxes: customer and category in the "code)name" form the
    // lookups produce, the others as plain values.
    const QHash<QString, QString> values = {
        {"cbbUnit", "K001)宏达五金"}, {"cbbMan", "张三"}, {"cbbSpCode", "S001"},
        {"cbbSpName", "螺丝"},        {"cbbkg", "M6"},    {"cbbClass", "7)五金"}};
    const auto setFilters = [&](bool on) {
        // Only boxes the page has are touched. An on-switch ticks an unticked check box and an
        // off-switch unticks a ticked one.
        for (auto it = checkOfBox().cbegin(); it != checkOfBox().cend(); ++it) {
            auto *box = child<QComboBox>(page.get(), it.key());
            auto *check = child<QCheckBox>(page.get(), it.value());
            if (!box || !check)
                continue;
            if (check->isChecked() != on)
                check->click();
            // The state box refuses typing, so it is set by index to 已审核, its second item.
            if (it.key() == QLatin1String("cbbSh"))
                box->setCurrentIndex(1);
            else
                box->setEditText(values.value(it.key()));
        }
    };
    // Pages without state options ignore the radio steps.
    const auto radio = [&](const char *name) {
        if (auto *r = child<QRadioButton>(page.get(), QString::fromLatin1(name)))
            r->click();
    };
    QStringList sqls;
    setFilters(true);
    page->btnCount->click();
    sqls << ds->sql();
    // State options rebuild at once, so each click is followed by a read of the SQL without
    // clicking 生成报表.
    radio("RadioButton2");
    sqls << ds->sql();
    radio("RadioButton3");
    sqls << ds->sql();
    // A wider period, built through the refresh button rather than 生成报表.
    page->setPeriod(QDate(2024, 1, 1), QDate(2025, 12, 31));
    page->btnRefresh->click();
    sqls << ds->sql();
    // Everything back as at opening: filters off, the first period, the first option.
    setFilters(false);
    page->setPeriod(firstBegin, firstEnd);
    radio("RadioButton1");
    page->btnCount->click();
    sqls << ds->sql();
    for (const QString &sql : sqls)
        QVERIFY2(whereCount(sql) == 1, qPrintable(sql));
    // Equal text and equal rows show that each rebuild starts again from the base query.
    QCOMPARE(ds->sql(), firstSql);
    QCOMPARE(gridText(page->DBGrid), firstRows);
    QCOMPARE(m_prompter->log(), QStringList());
}

void TestReportPages::typedCustomerCode_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sum");
    // The daily page counts unconfirmed notes, so K002 gives 50 + 30 = 80.
    QTest::newRow("daily") << "mmDaySaleReport"
                           << "K002"
                           << "80.00";
    // Blanks around the code are ignored: the same 80.00.
    QTest::newRow("daily, blanks around") << "mmDaySaleReport"
                                          << " K002 "
                                          << "80.00";
    // An unknown code matches no note, and the footer reads 0.00.
    QTest::newRow("daily, unknown code") << "mmDaySaleReport"
                                         << "K999"
                                         << "0.00";
    // The customer page counts only confirmed notes by default, so K002 has just its 30.
    QTest::newRow("customers") << "mmkhsum"
                               << "K002"
                               << "30.00";
    // Detail lines of K001's confirmed notes: 60 + 40 + 80 = 180.
    QTest::newRow("detail") << "mmSXCHDetail"
                            << "K001"
                            << "180.00";
}

// A customer code typed without the ")" the lookup adds filters on that code.
void TestReportPages::typedCustomerCode()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, typed);
    QFETCH(QString, sum);
    auto page = openPage(menuItem);
    QVERIFY(page);
    child<QCheckBox>(page.get(), "btnUnit")->click();
    auto *box = child<QComboBox>(page.get(), "cbbUnit");
    // Typing into the line edit fills the box as a user would; only the daily, customer and detail
    // boxes accept keys.
    QTest::keyClicks(box->lineEdit(), typed);
    QCOMPARE(box->currentText(), typed);
    page->btnCount->click();
    QCOMPARE(footer(page.get(), sumFieldOf(menuItem)), sum);
    // For K002 on the daily page, the two notes show up as their own date rows.
    if (menuItem == QLatin1String("mmDaySaleReport") && typed.trimmed() == QLatin1String("K002"))
        QCOMPARE(columnTexts(page->DBGrid, "日期"), (QStringList{"2025-03-10", "2025-03-20"}));
    QCOMPARE(m_prompter->log(), QStringList());
}

void TestReportPages::reversedPeriod_data()
{
    // The same nine pages as `emptyResult`.
    emptyResult_data();
}

// A period that runs backwards is refused and the grid keeps its rows.
void TestReportPages::reversedPeriod()
{
    QFETCH(QString, menuItem);
    auto page = openPage(menuItem);
    QVERIFY(page);
    const QString before = gridText(page->DBGrid);
    QVERIFY(page->DBGrid->rowCount() > 0);
    // An end before the start must be refused before any query runs.
    page->setPeriod(QDate(2025, 3, 31), QDate(2025, 3, 1));
    page->btnCount->click();
    QCOMPARE(m_prompter->log(), QStringList{"系统警告|开始日期不能大于结束日期。"});
    // The data set stays open, so the old rows remain on screen.
    QVERIFY(page->DBGrid->dataSet()->isOpen());
    QCOMPARE(gridText(page->DBGrid), before);
    // The state options refuse it the same way.
    if (auto *r = child<QRadioButton>(page.get(), "RadioButton3")) {
        r->click();
        QCOMPARE(m_prompter->log().size(), 2);
        QCOMPARE(m_prompter->log().last(), QStringLiteral("系统警告|开始日期不能大于结束日期。"));
        QCOMPARE(gridText(page->DBGrid), before);
    }
}

// Months and years of different years are rows of their own.
void TestReportPages::periodsOverSeveralYears()
{
    auto month = openPage("mmMonthSaleReport");
    QVERIFY(month);
    // Fifteen months spanning two years; only months with notes give rows.
    month->setPeriod(QDate(2024, 1, 1), QDate(2025, 3, 31));
    month->btnCount->click();
    QCOMPARE(columnTexts(month->DBGrid, "月份"),
             (QStringList{"2024-03", "2024-12", "2025-01", "2025-02", "2025-03"}));
    // March 2025 holds 270 against a single note in each other month, and the footer adds them to
    // 420.
    QCOMPARE(columnTexts(month->DBGrid, "单据总金额"),
             (QStringList{"70.00", "25.00", "15.00", "40.00", "270.00"}));
    QCOMPARE(footer(month.get(), "单据总金额"), QStringLiteral("420.00"));
    // Received adds 20 + 80 + 45 = 145, since the other notes received nothing. Freight is 5 per
    // note over nine notes, 45.
    QCOMPARE(footer(month.get(), "已收总金额"), QStringLiteral("145.00"));
    QCOMPARE(footer(month.get(), "运费总金额"), QStringLiteral("45.00"));
    month.reset();

    auto year = openPage("mmYearSaleReport");
    QVERIFY(year);
    year->setPeriod(QDate(2024, 1, 1), QDate(2025, 12, 31));
    year->btnCount->click();
    QCOMPARE(columnTexts(year->DBGrid, "年份"), (QStringList{"2024", "2025"}));
    // Due per year: 70 + 25 = 95 for 2024 and 15 + 40 + 270 = 325 for 2025.
    QCOMPARE(columnTexts(year->DBGrid, "应收总金额"), (QStringList{"95.00", "325.00"}));
    QCOMPARE(m_prompter->log(), QStringList());
}

void TestReportPages::confirmedStateBox_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("unconfirmed");
    QTest::addColumn<QString>("confirmed");
    QTest::newRow("daily") << "mmDaySaleReport"
                           << "50.00"
                           << "220.00";
    // March with only N2 gives 50; without it, 270 − 50 = 220.
    QTest::newRow("monthly") << "mmMonthSaleReport"
                             << "50.00"
                             << "220.00";
    // Over the whole year the confirmed total is 325 − 50 = 275.
    QTest::newRow("yearly") << "mmYearSaleReport"
                            << "50.00"
                            << "275.00";
}

void TestReportPages::confirmedStateBox()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, unconfirmed);
    QFETCH(QString, confirmed);
    auto page = openPage(menuItem);
    QVERIFY(page);
    // The total at opening, with the state box still off; these pages count every note then.
    const QString all = footer(page.get(), "单据总金额");
    auto *box = child<QComboBox>(page.get(), "cbbSh");
    // Two items, 未审核 first, so the refusing box can take only these values.
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QStringLiteral("未审核"));
    QCOMPARE(box->itemText(1), QStringLiteral("已审核"));
    // Checked with nothing chosen: no filter.
    child<QCheckBox>(page.get(), "btnSh")->click();
    page->btnCount->click();
    QCOMPARE(footer(page.get(), "单据总金额"), all);
    choose(box, "未审核");
    page->btnCount->click();
    QCOMPARE(footer(page.get(), "单据总金额"), unconfirmed);
    choose(box, "已审核");
    page->btnCount->click();
    QCOMPARE(footer(page.get(), "单据总金额"), confirmed);
    // Unticking drops the state filter even though 已审核 is still chosen.
    child<QCheckBox>(page.get(), "btnSh")->click();
    page->btnCount->click();
    QCOMPARE(footer(page.get(), "单据总金额"), all);
    QCOMPARE(m_prompter->log(), QStringList());
}

void TestReportPages::lookups_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("box");
    QTest::addColumn<ReportPages::LookupKind>("kind");
    // What the fake lookup returns, which is not always the text the box shows.
    QTest::addColumn<QString>("answer");  // what the lookup returns
    QTest::addColumn<QString>("boxText"); // what the box then shows
    QTest::addColumn<QString>("allSum");
    QTest::addColumn<QString>("filteredSum");
    // True when a lookup that returns nothing must keep the previous text and filter.
    QTest::addColumn<bool>("emptyChoiceKeeps");

    using K = ReportPages::LookupKind;
    QTest::newRow("daily customer") << "mmDaySaleReport"
                                    << "cbbUnit" << K::Customer << "K002)百货商行"
                                    << "K002)百货商行"
                                    << "270.00"
                                    << "80.00" << false;
    // Handler 李四 owns N2, N3 and N5: 50 + 80 + 10 = 140.
    QTest::newRow("monthly handler") << "mmMonthSaleReport"
                                     << "cbbMan" << K::Handler << "李四"
                                     << "李四"
                                     << "270.00"
                                     << "140.00" << false;
    QTest::newRow("yearly customer") << "mmYearSaleReport"
                                     << "cbbUnit" << K::Customer << "K003)远方贸易"
                                     << "K003)远方贸易"
                                     << "325.00"
                                     << "10.00" << false;
    // Summary pages start on confirmed notes, so 220 in all and 100 + 80 = 180 for K001.
    QTest::newRow("customers") << "mmkhsum"
                               << "cbbUnit" << K::Customer << "K001)宏达五金"
                               << "K001)宏达五金"
                               << "220.00"
                               << "180.00" << false;
    QTest::newRow("handlers") << "mmempsum"
                              << "cbbMan" << K::Handler << "张三"
                              << "张三"
                              << "220.00"
                              << "130.00" << false;
    // Goods lookups return a code, and each box shows that goods' field: S002 shows 螺母 in the name
    // box, S001 shows M6 in the SpKg box.
    QTest::newRow("goods by code") << "mmspsum"
                                   << "cbbSpCode" << K::Goods << "S001"
                                   << "S001"
                                   << "220.00"
                                   << "90.00" << false;
    QTest::newRow("goods by name") << "mmspsum"
                                   << "cbbSpName" << K::Goods << "S002"
                                   << "螺母"
                                   << "220.00"
                                   << "130.00" << false;
    QTest::newRow("goods by model (SpKg)") << "mmspsum"
                                           << "cbbkg" << K::Goods << "S001"
                                           << "M6"
                                           << "220.00"
                                           << "90.00" << false;
    // The statement counts open notes only, N1, N4 and N5: 100 + 30 + 10 = 140, of which K002 owes
    // 30.
    QTest::newRow("statement customer") << "mmYs"
                                        << "cbbUnit" << K::Customer << "K002)百货商行"
                                        << "K002)百货商行"
                                        << "140.00"
                                        << "30.00" << false;
    QTest::newRow("statement handler") << "mmYs"
                                       << "cbbMan" << K::Handler << "张三"
                                       << "张三"
                                       << "140.00"
                                       << "130.00" << false;
    QTest::newRow("detail customer") << "mmSXCHDetail"
                                     << "cbbUnit" << K::Customer << "K002)百货商行"
                                     << "K002)百货商行"
                                     << "220.00"
                                     << "30.00" << false;
    QTest::newRow("detail handler") << "mmSXCHDetail"
                                    << "cbbMan" << K::Handler << "李四"
                                    << "李四"
                                    << "220.00"
                                    << "90.00" << false;
    // S002 lines among confirmed notes: 40 + 80 + 10 = 130.
    QTest::newRow("detail goods code") << "mmSXCHDetail"
                                       << "cbbSpCode" << K::Goods << "S002"
                                       << "S002"
                                       << "220.00"
                                       << "130.00" << false;
    QTest::newRow("detail goods name") << "mmSXCHDetail"
                                       << "cbbSpName" << K::Goods << "S001"
                                       << "螺丝"
                                       << "220.00"
                                       << "90.00" << false;
    // The category dialog takes only a chosen category.
    QTest::newRow("detail category") << "mmSXCHDetail"
                                     << "cbbClass" << K::Class << "7)五金"
                                     << "7)五金"
                                     << "220.00"
                                     << "90.00" << true;
}

// A checked filter left empty filters nothing; the lookup fills the box and
// filters; choosing nothing empties it and the filter is ignored again.
void TestReportPages::lookups()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, box);
    QFETCH(ReportPages::LookupKind, kind);
    QFETCH(QString, answer);
    QFETCH(QString, boxText);
    QFETCH(QString, allSum);
    QFETCH(QString, filteredSum);
    QFETCH(bool, emptyChoiceKeeps);
    auto page = openPage(menuItem);
    QVERIFY(page);
    const QString field = sumFieldOf(menuItem);
    QCOMPARE(footer(page.get(), field), allSum);

    auto *combo = child<QComboBox>(page.get(), box);
    auto *check = child<QCheckBox>(page.get(), checkOfBox().value(box));
    QVERIFY(combo && check);
    check->click();
    // A ticked filter whose box is empty must not narrow the report.
    page->btnCount->click();
    QCOMPARE(footer(page.get(), field), allSum);

    answerLookups(answer);
    // F4 asks the lookup once, of the page's kind for that box, and copies the answer into the
    // box.
    dropDown(combo);
    QCOMPARE(m_lookups.size(), 1);
    QVERIFY(m_lookups.first() == kind);
    QCOMPARE(combo->currentText(), boxText);
    page->btnCount->click();
    QCOMPARE(footer(page.get(), field), filteredSum);

    answerLookups(QString());
    // An empty answer clears the box and leaves it ticked. The category box instead keeps its last
    // choice.
    dropDown(combo);
    QCOMPARE(m_lookups.size(), 2);
    QCOMPARE(combo->currentText(), emptyChoiceKeeps ? boxText : QString());
    QVERIFY(check->isChecked());
    page->btnCount->click();
    // An emptied box again filters nothing, giving the full total; the category keeps its filtered
    // total.
    QCOMPARE(footer(page.get(), field), emptyChoiceKeeps ? filteredSum : allSum);
    QCOMPARE(m_prompter->log(), QStringList());
}

void TestReportPages::stateOptionsRefreshAtOnce_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("unconfirmed");
    QTest::addColumn<QString>("all");
    QTest::newRow("customers") << "mmkhsum"
                               << "50.00"
                               << "270.00";
    QTest::newRow("handlers") << "mmempsum"
                              << "50.00"
                              << "270.00";
    QTest::newRow("goods") << "mmspsum"
                           << "50.00"
                           << "270.00";
    QTest::newRow("detail") << "mmSXCHDetail"
                            << "50.00"
                            << "270.00";
}

void TestReportPages::stateOptionsRefreshAtOnce()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, unconfirmed);
    QFETCH(QString, all);
    auto page = openPage(menuItem);
    QVERIFY(page);
    // Confirmed lines of March add to 220. These pages all carry SpMoney, so the field is fixed
    // here.
    QCOMPARE(footer(page.get(), "SpMoney"), QStringLiteral("220.00"));
    // Each option rebuilds on its own click: unconfirmed 50, all 270, back to confirmed 220.
    child<QRadioButton>(page.get(), "RadioButton2")->click();
    QCOMPARE(footer(page.get(), "SpMoney"), unconfirmed);
    child<QRadioButton>(page.get(), "RadioButton3")->click();
    QCOMPARE(footer(page.get(), "SpMoney"), all);
    child<QRadioButton>(page.get(), "RadioButton1")->click();
    QCOMPARE(footer(page.get(), "SpMoney"), QStringLiteral("220.00"));
    QCOMPARE(m_prompter->log(), QStringList());
}

// A title click sorts the rows on screen; the next click reverses them.
void TestReportPages::titleClickSorts()
{
    auto page = openPage("mmDaySaleReport");
    QVERIFY(page);
    DBGrid *grid = page->DBGrid;
    // The header needs real geometry before positions within it can be clicked.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // Clicks the middle of a column's title. The shown column is mapped to its logical section
    // first, because the grid can reorder or hide columns.
    const auto clickTitle = [grid](const QString &field) {
        QHeaderView *h = grid->header();
        const int logical = grid->sourceColumn(grid->columnIndex(field));
        const int x = h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    };
    // Dates in order of rising amounts 10, 30, 50, 80 and 100, so they show which rows moved.
    const QStringList ascending{"2025-03-25", "2025-03-20", "2025-03-10", "2025-03-15", "2025-03-03"};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    clickTitle("单据总金额");
    QCOMPARE(columnTexts(grid, "单据总金额"), (QStringList{"10.00", "30.00", "50.00", "80.00", "100.00"}));
    QCOMPARE(columnTexts(grid, "日期"), ascending);
    QCOMPARE(grid->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    // A second click on the same title reverses the order; a third restores ascending.
    clickTitle("单据总金额");
    QCOMPARE(columnTexts(grid, "日期"), descending);
    QCOMPARE(grid->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    clickTitle("单据总金额");
    QCOMPARE(columnTexts(grid, "日期"), ascending);
    // Totals do not depend on the order.
    QCOMPARE(footer(page.get(), "单据总金额"), QStringLiteral("270.00"));
}

void TestReportPages::exportWritesWorkbook_data()
{
    emptyResult_data();
}

// The export asks for a file and writes the grid's shown columns and rows to
// a sheet named after the page.
void TestReportPages::exportWritesWorkbook()
{
    QFETCH(QString, menuItem);
    auto page = openPage(menuItem);
    QVERIFY(page);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // Given without an extension: the export adds ".xlsx", which the next checks rely on.
    const QString file = out.filePath(QStringLiteral("报表"));
    QString opened;
    ExcelExport::openFileHook = [&opened](const QString &name) { opened = name; };
    // The save dialog answers with that file, and the question after writing is answered yes, so
    // the open hook runs.
    m_prompter->fileAnswers = {file};
    m_prompter->yesNoAnswers = {true};
    page->btnExcel->click();
    // The save dialog is logged under its caption with empty text, then the question about opening
    // the file.
    QCOMPARE(m_prompter->log(), (QStringList{ExcelExport::saveDialogCaption() + "|",
                                             "系统询问|文件已经成功导出，是否现在打开该文件？"}));
    QCOMPARE(opened, file + ".xlsx");

    Workbook book;
    QString error;
    QVERIFY2(ReadWorkbook(file + ".xlsx", &book, &error), qPrintable(error));
    QCOMPARE(book.sheetNames(), QStringList{page->windowTitle()});
    const WorkbookSheet &sheet = book.sheets.first();
    DBGrid *grid = page->DBGrid;
    QStringList titles;
    int sumAt = -1;
    // Collects the titles of the columns that are shown and backed by a field, and where the sum
    // column sits among them, to match the sheet's header row.
    for (int c = 0; c < grid->columnCount(); ++c) {
        const DBGrid::Column &col = grid->columns().at(c);
        if (!col.visible || grid->sourceColumn(c) < 0)
            continue;
        if (col.fieldName == sumFieldOf(menuItem))
            sumAt = int(titles.size());
        titles << col.title();
    }
    QStringList header;
    for (const WorkbookCell &v : sheet.rows.first().cells)
        header << CellText(v.value);
    QCOMPARE(header, titles);
    // One header row plus one row per grid row.
    QCOMPARE(sheet.rows.size(), grid->rowCount() + 1);
    QVERIFY(sumAt >= 0);
    Money total;
    // Adds the sum column of every data row. The total must equal the grid's footer sum at two
    // decimals, which proves the exported amounts are complete.
    for (int r = 1; r < sheet.rows.size(); ++r)
        total += Money::parse(CellText(sheet.rows[r].value(sumAt)));
    QCOMPARE(total.toString(2), grid->footerSum(grid->columnIndex(sumFieldOf(menuItem))).toString(2));
}

void TestReportPages::printPassesRows_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("templateName");
    // The period dates are always checked in the printed text, so pages without a marker still
    // prove their period was passed.
    QTest::addColumn<QString>("marker"); // a text of the page's rows; empty: none apart from the period
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    const QDate first(2025, 3, 1), last(2025, 3, 31);
    // Daily rows show dates, so a March date must be printed.
    QTest::newRow("daily") << "mmDaySaleReport"
                           << "日销售报表"
                           << "2025-03-10" << first << last;
    QTest::newRow("monthly") << "mmMonthSaleReport"
                             << "月度销售报表" << QString() << first << last;
    QTest::newRow("yearly") << "mmYearSaleReport"
                            << "年终销售报表" << QString() << QDate(2025, 1, 1) << QDate(2025, 12, 31);
    QTest::newRow("customers") << "mmkhsum"
                               << "客户统计"
                               << "百货商行" << first << last;
    QTest::newRow("handlers") << "mmempsum"
                              << "经手人统计"
                              << "李四" << first << last;
    QTest::newRow("goods") << "mmspsum"
                           << "货品统计"
                           << "螺母" << first << last;
    QTest::newRow("ledger") << "mmYsSum"
                            << "应收总帐"
                            << "远方贸易" << first << last;
    QTest::newRow("statement") << "mmYs"
                               << "应收账款对单"
                               << "QT.20250325-01" << first << last;
    QTest::newRow("detail") << "mmSXCHDetail"
                            << "销售出货明细"
                            << "QT.20250325-01" << first << last;
}

// "打印" opens the report output window on the page's rows and period.
void TestReportPages::printPassesRows()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, templateName);
    QFETCH(QString, marker);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    auto page = openPage(menuItem);
    QVERIFY(page);
    int detailRows = -1;
    QString title, firstKey;
    // Field of the grid's first column, read back from the first report row to see that rows
    // arrive in grid order.
    const QString keyField = page->DBGrid->columns().first().fieldName;
    // Runs once the report window opens modally: keeps its title, prints to the fake printer,
    // reads the report's rows and closes the window if printing left it open.
    onModal(isReportWindow, [&](QWidget *window) {
        title = window->windowTitle();
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btnPrint")), Qt::LeftButton);
        if (auto *report = qobject_cast<TfrmReport *>(window)) {
            detailRows = report->report().detail().rowCount();
            firstKey = report->report().detail().value(0, keyField).toString();
        }
        if (window->isVisible())
            window->close();
    });
    page->btnPrint->click();
    QCOMPARE(title, QStringLiteral("报表输出"));
    QCOMPARE(m_prompter->log(), QStringList());
    // One job means the window's print button reached the fake printer.
    QCOMPARE(m_printers->jobs.size(), 1);
    QCOMPARE(detailRows, page->DBGrid->rowCount());
    // Monthly and yearly grids start with their period key, 2025-03 or 2025.
    if (menuItem == QLatin1String("mmMonthSaleReport"))
        QCOMPARE(firstKey, QStringLiteral("2025-03"));
    if (menuItem == QLatin1String("mmYearSaleReport"))
        QCOMPARE(firstKey, QStringLiteral("2025"));
    const QString text = preparedText(m_printers->jobs.first().pages);
    QVERIFY2(text.contains(begin.toString(Qt::ISODate)) && text.contains(end.toString(Qt::ISODate)),
             qPrintable(text));
    if (!marker.isEmpty())
        QVERIFY2(text.contains(marker), qPrintable(text));
    // The template is looked for as "<name>.json" in the reports folder, the file
    // `missingTemplate` removes.
    QVERIFY(QFileInfo::exists(reportsDir() + templateName + ".json"));
}

void TestReportPages::missingTemplate_data()
{
    // The same pages and template names as the printing test.
    printPassesRows_data();
}

void TestReportPages::missingTemplate()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, templateName);
    auto page = openPage(menuItem);
    QVERIFY(page);
    // Removes the page's template, which `init` installed for this test only.
    QVERIFY(QFile::remove(reportsDir() + templateName + ".json"));
    bool opened = false;
    QPointer<QTimer> watch = onModal(isReportWindow, [&](QWidget *w) {
        opened = true;
        w->close();
    });
    page->btnPrint->click();
    // Stops the watcher. Going through `QPointer` makes the delete harmless if the timer is
    // already gone.
    delete watch.data();
    QVERIFY(!opened);
    // A single error and no job: the page checks the file before opening the output window.
    QCOMPARE(m_prompter->log(), QStringList{"错误提示|报表文件不存在，请联系软件开发商。"});
    QVERIFY(m_printers->jobs.isEmpty());
}

void TestReportPages::databaseErrorKeepsPageUsable_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("prefix");
    // Each page uses its own message prefix; the database's text follows it.
    QTest::newRow("daily") << "mmDaySaleReport"
                           << "生成日销售报表错误：";
    QTest::newRow("monthly") << "mmMonthSaleReport"
                             << "生成月销售报表错误,请重试：";
    QTest::newRow("yearly") << "mmYearSaleReport"
                            << "生成年终销售报表错误：";
    QTest::newRow("customers") << "mmkhsum"
                               << "按客户统计报表出错：";
    QTest::newRow("handlers") << "mmempsum"
                              << "按经手人统计报表出错：";
    QTest::newRow("goods") << "mmspsum"
                           << "按货品统计报表出错：";
    QTest::newRow("ledger") << "mmYsSum"
                            << "统计应收客户账款总帐发生错误：";
    QTest::newRow("statement") << "mmYs"
                               << "统计应收账款对账单时发生错误：";
    QTest::newRow("detail") << "mmSXCHDetail"
                            << "生成送货单明细报表出错：";
}

// A refusal of the database is shown with the page's prefix; once the
// database answers again the page builds its report as before.
void TestReportPages::databaseErrorKeepsPageUsable()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, prefix);
    auto page = openPage(menuItem);
    QVERIFY(page);
    const QString rows = gridText(page->DBGrid);
    QVERIFY(!rows.isEmpty());
    // Renaming the note table makes every page query fail while the connection stays usable.
    exec("ALTER TABLE SXCH RENAME TO SXCH_gone");
    page->btnCount->click();
    // `entries` keeps the caption and the text apart, so the prefix can be checked on the text
    // alone.
    QCOMPARE(m_prompter->entries.size(), 1);
    QCOMPARE(m_prompter->entries.first().caption, QStringLiteral("错误提示"));
    const QString text = m_prompter->entries.first().text;
    // The text must go on past the prefix, so the database's own message is shown.
    QVERIFY2(text.startsWith(prefix) && text.size() > prefix.size(), qPrintable(text));
    // A failed build leaves the grid empty rather than showing old rows.
    QCOMPARE(page->DBGrid->rowCount(), 0);

    // With the table back, one more build must add no message and give the same rows as at
    // opening.
    exec("ALTER TABLE SXCH_gone RENAME TO SXCH");
    page->btnCount->click();
    QCOMPARE(m_prompter->entries.size(), 1);
    QCOMPARE(gridText(page->DBGrid), rows);
}

// The statement opens delivery notes only ("NO" in any case); other codes do
// nothing.
void TestReportPages::viewStatementOpensDeliveryNotesOnly()
{
    auto page = openPage("mmYs");
    QVERIFY(page);
    // QT.20250325-01 is listed on the statement but does not start with "No", so viewing is
    // ignored.
    QVERIFY(selectBill(page->DBGrid, "QT.20250325-01"));
    page->btnView->click();
    QVERIFY(m_viewed.isEmpty());
    QVERIFY(selectBill(page->DBGrid, "No.20250320-00001"));
    page->btnView->click();
    QCOMPARE(m_viewed, QStringList{"No.20250320-00001"});
    // A double click views as the button does.
    Q_EMIT page->DBGrid->rowDoubleClicked(page->DBGrid->currentSourceRow());
    // The double click reaches the same hook, adding the same code a second time.
    QCOMPARE(m_viewed.size(), 2);
    QCOMPARE(m_prompter->log(), QStringList());
}

// The detail report opens the note of the current line, read-only.
void TestReportPages::viewDetailOpensLineNote()
{
    auto page = openPage("mmSXCHDetail");
    QVERIFY(page);
    QVERIFY(selectBill(page->DBGrid, "No.20250315-00001"));
    page->btnView->click();
    QCOMPARE(m_viewed, QStringList{"No.20250315-00001"});

    // Without the hook the note window itself opens on that note.
    ReportPages::viewNoteHook = nullptr;
    QString seen;
    onModal([](QWidget *w) { return qobject_cast<TfrmSXCHBill *>(w) != nullptr; },
            [&seen](QWidget *w) {
                auto *code = w->findChild<QLineEdit *>(QStringLiteral("edtCode"));
                // Title and code field together, so one compare checks the read-only caption and
                // the note opened.
                seen = w->windowTitle() + QLatin1Char('|') + (code ? code->text() : QString());
                w->close();
            });
    page->btnView->click();
    QCOMPARE(seen, QStringLiteral("查看送货单|No.20250315-00001"));
    QCOMPARE(m_prompter->log(), QStringList());
}

// "客户对账单": the customer filtered on, else the current row's customer;
// without either it warns.
void TestReportPages::statementButton()
{
    auto page = openPage("mmYs");
    QVERIFY(page);
    auto *button = child<QToolButton>(page.get(), "btnStatement");
    QVERIFY(button);
    // The warning shown whenever neither a customer nor a row supplies one.
    const QString pick = QStringLiteral("系统警告|请先在“客户名称”中选择客户，或在列表中选中该客户的单据。");

    int previews = 0, pages = 0;
    // Installs a fresh watcher before each expected preview. It counts previews, keeps the page
    // count of the last one and rejects it to close it.
    const auto expectPreview = [&] {
        onModal([](QWidget *w) { return qobject_cast<ReportPreview *>(w) != nullptr; },
                [&](QWidget *w) {
                    ++previews;
                    pages = static_cast<ReportPreview *>(w)->pageCount();
                    static_cast<ReportPreview *>(w)->reject();
                });
    };

    // No rows and no customer.
    page->setPeriod(QDate(2030, 1, 1), QDate(2030, 1, 31));
    page->btnCount->click();
    button->click();
    QCOMPARE(m_prompter->log(), QStringList{pick});

    // A customer checked but left empty counts as none.
    child<QCheckBox>(page.get(), "btnUnit")->click();
    button->click();
    QCOMPARE(m_prompter->log(), (QStringList{pick, pick}));

    // The customer chosen: its statement, even for a period without open notes.
    answerLookups(QStringLiteral("K001)宏达五金"));
    dropDown(child<QComboBox>(page.get(), "cbbUnit"));
    expectPreview();
    button->click();
    QCOMPARE(previews, 1);
    QVERIFY(pages >= 1);

    // A code nobody knows.
    answerLookups(QStringLiteral("K999)无此客户"));
    dropDown(child<QComboBox>(page.get(), "cbbUnit"));
    button->click();
    QCOMPARE(m_prompter->log().last(), QStringLiteral("系统警告|往来单位编号“K999”不存在。"));

    // A reversed period.
    answerLookups(QStringLiteral("K001)宏达五金"));
    dropDown(child<QComboBox>(page.get(), "cbbUnit"));
    // A reversed period is refused even with a known customer; this is the fourth warning in the
    // log.
    page->setPeriod(QDate(2025, 3, 31), QDate(2025, 3, 1));
    button->click();
    QCOMPARE(m_prompter->log().last(), QStringLiteral("系统警告|开始日期不能大于结束日期。"));
    QCOMPARE(m_prompter->log().size(), 4);

    // No filter: the current row's customer.
    child<QCheckBox>(page.get(), "btnUnit")->click();
    page->setPeriod(QDate(2025, 3, 1), QDate(2025, 3, 31));
    page->btnCount->click();
    QVERIFY(selectBill(page->DBGrid, "No.20250320-00001"));
    expectPreview();
    button->click();
    QCOMPARE(previews, 2);
    QCOMPARE(m_prompter->log().size(), 4);
}

// Builds the test runner's `main`. The moc include supplies the meta-object code for the class
// declared in this file.
QTEST_MAIN(TestReportPages)
#include "tst_reportpages.moc"

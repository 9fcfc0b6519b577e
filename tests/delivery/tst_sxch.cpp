/*
 * Tests the delivery-note register page (TfrmSXCH) against the database. init fixes the clock,
 * builds a fresh test home and inserts six fixture notes, each with two lines. Each test opens a
 * Register, a subclass that records entry and print requests instead of opening those windows,
 * then drives its buttons, period lists and menu actions. It checks the listed notes by the letter
 * stored in SxNote, the prompter log and a text snapshot of the database. refuse() adds a trigger
 * that makes the database reject one note's UPDATE or DELETE. The stale-screen tests write through
 * a second workstation connection, and the register must refuse its own action without changing
 * anything.
 */
#include "billreport.h"
#include "clock.h"
#include "dbgrid.h"
#include "formutil.h"
#include "imcode.h"
#include "main.h"
#include "masterstore.h"
#include "menuitems.h"
#include "menutable.h"
#include "modaldriver.h"
#include "money.h"
#include "notestore.h"
#include "progress.h"
#include "prompter.h"
#include "sqldialect.h"
#include "sxch.h"
#include "sxchbill.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"
#include "transaction.h"
#include "ui.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

// The notes of the fixture, by the letter kept in their 摘要说明.
struct FixtureNote {
    // Stored in SxNote, so listed(), select() and noteValue() can find a note by one letter
    // whatever its code.
    const char *letter;
    const char *code;
    const char *date;
    const char *unitCode;
    const char *unit;
    // Written as literals into IsSH, IsOver and IsFp.
    bool sh, over, fp;
    // Amounts as text. ys is bound to both BillMoney and YsMoney, and geted to GetedMoney, so each
    // note's balance is ys minus geted.
    const char *ys, *geted;
};

// Today is 2025-03-15. A: confirmed, invoiced, part paid; B: unconfirmed, on
// the last evening of March; C: confirmed and settled; D: February; E:
// confirmed, unsettled; F: the first moment of April.
const QList<FixtureNote> &fixtureNotes()
{
    // Worked numbers for the month: A, B, C and E are listed, YsMoney sums to 100+50+80+60=290,
    // and the balances are 80+50+0+50=180. B's customer name holds % and _, and C's holds a quote,
    // for the search escaping rows.
    static const QList<FixtureNote> notes = {
        {"A", "No.20250301-00001", "2025-03-01 08:00:00", "K00001", "宏达五金", true, false, true, "100",
         "20"},
        {"B", "No.20250331-00001", "2025-03-31 23:30:00", "K00002", "百分之50%_商行", false, false, false,
         "50", "0"},
        {"C", "No.20250315-00001", "2025-03-15 12:00:00", "K00003", "O'Neil 贸易", true, true, false, "80",
         "80"},
        {"D", "No.20250228-00001", "2025-02-28 10:00:00", "K00001", "宏达五金", true, false, false, "30",
         "0"},
        {"E", "No.20250310-00001", "2025-03-10 09:00:00", "K00004", "宏达五金分店", true, false, false, "60",
         "10"},
        {"F", "No.20250401-00001", "2025-04-01 00:00:00", "K00002", "百分之50%_商行", true, false, false, "5",
         "0"},
    };
    return notes;
}

// Notes whose code is blank, and one unconfirmed after it was settled; only
// the guard tests add them.
const QList<FixtureNote> &oddNotes()
{
    // Y and Z have codes of one and two spaces, so the two blank codes do not collide. X is
    // unconfirmed yet settled. All three are dated outside the current month, so a test must pick
    // 全年 to list them.
    static const QList<FixtureNote> notes = {
        {"Y", " ", "2025-01-05 10:00:00", "K00001", "宏达五金", false, false, false, "1", "0"},
        {"Z", "  ", "2025-01-06 10:00:00", "K00001", "宏达五金", true, false, false, "1", "0"},
        {"X", "No.20250107-00001", "2025-01-07 10:00:00", "K00001", "宏达五金", false, true, false, "9", "9"},
    };
    return notes;
}

// For setup statements. A failure aborts the whole run with the SQL and the server's error,
// because nothing after it could be checked.
void exec(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Booleans are written into the SQL text as TRUE/FALSE rather than bound.
QString lit(bool b)
{
    return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// Inserts one header and two lines with the code. The fixed customer fields (address, phone,
// contact, order number, payment and delivery type) are what newNoteForCustomer expects as
// presets.
void insertNote(const FixtureNote &n)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(
        QStringLiteral(
            "INSERT INTO SXCH (BillCode, dDate, SXMan, UnitCode, TheUnit, UnitAddr, UnitPhone, UnitMan, "
            "DBillCode, BillQty, BillMoney, YhMoney, YsMoney, GetedMoney, SxNote, IsOver, IsSH, IsFp, "
            "MoneyType, ShType, OperMan) VALUES (:code, :d, '张三', :uc, :unit, '北京路1号', '13800000000', "
            "'李四', 'D-1', 2, :bill, 0, :ys, :geted, :letter, %1, %2, %3, '现金', '送货', '管理员')")
            .arg(lit(n.over), lit(n.sh), lit(n.fp)));
    // Every value except the flags is bound as text, including the amounts.
    q.bindValue(QStringLiteral(":code"), QString::fromUtf8(n.code));
    q.bindValue(QStringLiteral(":d"), QString::fromUtf8(n.date));
    q.bindValue(QStringLiteral(":uc"), QString::fromUtf8(n.unitCode));
    q.bindValue(QStringLiteral(":unit"), QString::fromUtf8(n.unit));
    q.bindValue(QStringLiteral(":bill"), QString::fromUtf8(n.ys));
    q.bindValue(QStringLiteral(":ys"), QString::fromUtf8(n.ys));
    q.bindValue(QStringLiteral(":geted"), QString::fromUtf8(n.geted));
    q.bindValue(QStringLiteral(":letter"), QString::fromUtf8(n.letter));
    if (!q.exec())
        qFatal("%s", qPrintable(q.lastError().text()));
    // Two lines, stored out of order.
    for (int sh : {2, 1}) {
        // Each line has quantity 1, price 2.5 and amount 2.5, so every note's lines total 5.00.
        // They are named letter plus line number, such as C1.
        q.prepare(QStringLiteral("INSERT INTO SXCH_2 (BillCode, SH, SpCode, SpName, SpQty, SpPrice, SpMoney) "
                                 "VALUES (:code, :sh, :sp, :name, 1, 2.5, 2.5)"));
        q.bindValue(QStringLiteral(":code"), QString::fromUtf8(n.code));
        q.bindValue(QStringLiteral(":sh"), sh);
        q.bindValue(QStringLiteral(":sp"), QStringLiteral("S0000%1").arg(sh));
        q.bindValue(QStringLiteral(":name"), QString::fromUtf8(n.letter) + QString::number(sh));
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
    }
}

// Looks in both fixture lists. An unknown letter gives an empty string.
QString codeOf(const QString &letter)
{
    for (const QList<FixtureNote> *list : {&fixtureNotes(), &oddNotes()})
        for (const FixtureNote &n : *list)
            if (QString::fromUtf8(n.letter) == letter)
                return QString::fromUtf8(n.code);
    return QString();
}

// Letters of the notes listed, sorted.
QStringList listed()
{
    // Only the rows the list data set currently holds are read, and sorting makes the result
    // independent of the grid's order.
    DataSet *ds = dm->dsQrySXCH1;
    QStringList out;
    for (int r = 0; r < ds->recordCount(); ++r)
        out << ds->value(r, QStringLiteral("SxNote")).toString();
    out.sort();
    return out;
}

// What the database holds of every note, to see that a refused step changed
// nothing.
QStringList snapshot()
{
    // One line per note: "letter isSH isOver geted SHMan", with the flags printed as 1/0 and the
    // amount to two places. An empty SHMan leaves a trailing space, as in "A 1 1 100.00 ".
    QSqlQuery q(dm->ADOCon());
    q.exec(QStringLiteral("SELECT SxNote, IsSH, IsOver, GetedMoney, SHMan FROM SXCH ORDER BY SxNote"));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(q.value(0).toString())
                    .arg(q.value(1).toBool())
                    .arg(q.value(2).toBool())
                    .arg(Money::fromVariant(q.value(3)).toString(2), q.value(4).toString());
    // The line count comes last, so deleting or restoring lines also changes the snapshot.
    q.exec(QStringLiteral("SELECT COUNT(*) FROM SXCH_2"));
    q.next();
    rows << q.value(0).toString();
    return rows;
}

QVariant noteValue(const QString &letter, const QString &field)
{
    QSqlQuery q(dm->ADOCon());
    // The field name is spliced into the SQL while the letter is bound. No row gives an invalid
    // QVariant, which reads as false or empty.
    q.prepare(QStringLiteral("SELECT %1 FROM SXCH WHERE SxNote = :l").arg(field));
    q.bindValue(QStringLiteral(":l"), letter);
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

int count(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    // -1 on a failed query, so a broken query never equals an expected count.
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

// Makes the database refuse an UPDATE or DELETE of one note.
void refuse(const QString &event, const QString &code)
{
    // PostgreSQL needs a trigger function plus a WHEN clause on each row.
    if (TestBackend::isPostgres()) {
        exec(QStringLiteral("CREATE OR REPLACE FUNCTION refuse_note() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN RAISE EXCEPTION 'note is locked'; END $$"));
        exec(QStringLiteral(
                 "CREATE TRIGGER refuse_%1 BEFORE %1 ON SXCH FOR EACH ROW WHEN (OLD.BillCode = '%2') "
                 "EXECUTE FUNCTION refuse_note()")
                 .arg(event, code));
    } else {
        // The other backend uses an inline trigger body that aborts with RAISE(ABORT, …).
        exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON SXCH WHEN OLD.BillCode = '%2' "
                            "BEGIN SELECT RAISE(ABORT, 'note is locked'); END")
                 .arg(event, code));
    }
}

// The register with the entry and print windows replaced by a record of
// how they were asked to open.
class Register : public TfrmSXCH {
    Q_OBJECT
public:
    // Entries read "Add:", "Edit:<code>", "View:<code>" or "Print:<code>".
    QStringList opened;
    // The presets of the last openEntry call. newNoteForCustomer checks them field by field.
    NotePresets lastPresets;
    // When set, openEntry throws with this text, to check the error prompt shown when a window
    // fails to open.
    QString failWith;

protected:
    void openEntry(EntryMode mode, const QString &billCode, const NotePresets &presets) override
    {
        if (!failWith.isEmpty())
            throw std::runtime_error(failWith.toStdString());
        // Indexed by the mode's integer value, so the modes must keep the order Add, Edit, View.
        static const char *names[] = {"Add", "Edit", "View"};
        opened << QString::fromLatin1(names[int(mode)]) + QLatin1Char(':') + billCode;
        lastPresets = presets;
    }
    void openPrint(const QString &billCode) override { opened << QStringLiteral("Print:") + billCode; }
};

void clickItem(QListWidget *list, const QString &text)
{
    // An exact text match. A missing item fails the test with the text it looked for.
    QListWidgetItem *item = list->findItems(text, Qt::MatchExactly).value(0);
    QVERIFY2(item, qPrintable(text));
    // Sets the current item and also emits itemClicked, as a mouse click would do both.
    list->setCurrentItem(item);
    Q_EMIT list->itemClicked(item);
}

// Makes the note with that letter the current one.
bool select(const QString &letter)
{
    // Moves the current row of the shared list data set. The page's grid and line list follow that
    // row.
    DataSet *ds = dm->dsQrySXCH1;
    for (int r = 0; r < ds->recordCount(); ++r) {
        if (ds->value(r, QStringLiteral("SxNote")).toString() == letter) {
            ds->setCurrentRow(r);
            return true;
        }
    }
    // false when the letter is not listed, for example after the note was deleted elsewhere.
    return false;
}

void run(QWidget *page, const QString &control)
{
    // A control is either a tool button or an action, such as N19, N20 or N21 in the settle and
    // popup menus. Buttons are clicked and actions triggered.
    if (auto *button = page->findChild<QToolButton *>(control)) {
        button->click();
        return;
    }
    auto *action = page->findChild<QAction *>(control);
    QVERIFY2(action, qPrintable(control));
    action->trigger();
}

// Records the wait note.
class NoteRecorder : public ProgressDisplay {
public:
    QStringList events;
    void show(const QString &text) override
    {
        // " busy" is added when an override cursor is set at the moment of showing, so the refresh
        // test can check that the wait cursor is on while the note shows.
        events << QStringLiteral("show ") + text +
                      (QApplication::overrideCursor() ? QStringLiteral(" busy") : QString());
    }
    void setText(const QString &) override {}
    void hide() override { events << QStringLiteral("hide"); }
};

using ModalTest::whenModal;

} // namespace

// One test object runs every test. init and cleanup rebuild the clock, prompter and test home each
// time, and the six fixture notes are inserted anew.
class TestSXCH : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pageAsOpened();
    void search_data();
    void search();
    void customerSearchEveryReading_data();
    void customerSearchEveryReading();
    void refreshResetsPeriodAndStateKeepsViews();
    void linesFollowCurrentNote();
    void guards_data();
    void guards();
    void confirmAndUnconfirm();
    void failedConfirmChangesNothing();
    void unconfirmRefusedWhileSaving();
    void deleteTakesHeaderAndLines();
    void failedDeleteKeepsBoth();
    void settleCurrent();
    void settleAll();
    void settleAllShowsProgressAndRunsOnce();
    void settleAllStopsAtRefusedNote();
    void staleScreenIsRefused_data();
    void staleScreenIsRefused();
    void newNoteForCustomer();
    void savedNoteListedUntilNextSearch();
    void writesShowTheRowWithoutReadingTheList();
    void refreshShowsTheFilterItReads();
    void menuAndHomePageOpenRegister();
    void entryAndPrintWindowsOpenForTheNote();
    void refusedRightsSilenceTheirItems();
    void longMonthReadOnDemandYetBackedUp();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Holds the fixed clock while it lives. cleanup releases it last.
    std::unique_ptr<Clock::Override> m_clock;
};

void TestSXCH::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    // Menu items are registered once for the whole run. menuAndHomePageOpenRegister needs mmSXCH.
    RegisterProgramMenuItems();
}

void TestSXCH::init()
{
    // The clock is fixed before the home and the page, so the page's default period is that day's
    // month.
    m_clock = std::make_unique<Clock::Override>(QDateTime(QDate(2025, 3, 15), QTime(10, 0)));
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    SysVar.UserCode = QStringLiteral("admin");
    // The surrounding spaces are there to check trimming: confirming records SHMan as 管理员 without
    // spaces.
    SysVar.UserName = QStringLiteral(" 管理员 ");
    // The display patterns the grids use: money 0.00 gives "100.00", quantity 0.000 gives "1.000"
    // and price 0.0 gives "2.5".
    SysVar.MoneySet = QStringLiteral("0.00");
    SysVar.CountSet = QStringLiteral("0.000");
    SysVar.PriceSet = QStringLiteral("0.0");
    for (const FixtureNote &n : fixtureNotes())
        insertNote(n);
}

void TestSXCH::cleanup()
{
    m_home.reset();
    m_prompter.reset();
    m_clock.reset();
}

void TestSXCH::pageAsOpened()
{
    Register page;
    page.show();
    QCOMPARE(page.windowTitle(), QStringLiteral("送货单据管理"));
    // The page opens on the current month. D (the month before) and F (the first moment of the
    // next month) are left out.
    QCOMPARE(listed(), (QStringList{"A", "B", "C", "E"}));
    QCOMPARE(page.DBGridMain->dataSet(), dm->dsQrySXCH1);
    QStringList titles;
    for (const DBGrid::Column &c : page.DBGridMain->columns())
        if (c.visible)
            titles << c.title();
    // 31 visible columns. The first four and the last title are checked, and IsPrint is hidden.
    QCOMPARE(titles.size(), 31);
    QCOMPARE(titles.mid(0, 4), (QStringList{"单据编码", "送货日期", "经手人", "客户编码"}));
    QCOMPARE(titles.last(), QStringLiteral("提贷方式"));
    QVERIFY(!page.DBGridMain->columns().at(page.DBGridMain->columnIndex("IsPrint")).visible);

    // Search fields, the four views among the state options, the settle menu
    // and the popup item.
    page.FillComboBoxField();
    QStringList fields;
    for (int i = 0; i < page.cbbField->count(); ++i)
        fields << page.cbbField->itemText(i) + QLatin1Char('>') + page.cbbField->itemData(i).toString();
    QCOMPARE(fields, (QStringList{"单据编号>BillCode", "经手人>SxMan", "客户名称>TheUnit",
                                  "客户编码>UnitCode", "联系人>UnitMan", "联系电话>UnitPhone",
                                  "联系地址>UnitAddr", "订单号>DBillCode", "结算方式>MoneyType"}));
    QCOMPARE(page.btnNoOver->text(), QStringLiteral("查看未结算单据"));
    QCOMPARE(page.btnNoOver->group(), page.btnAll->group());
    QCOMPARE(page.btnOver->text(), QStringLiteral("结算"));
    QCOMPARE(page.btnOver->menu()->actions(), (QList<QAction *>{page.N19, page.N20}));
    QCOMPARE(page.N19->text(), QStringLiteral("结算当前选中的单据"));
    QCOMPARE(page.N20->text(), QStringLiteral("批量结算当前所有单据"));
    QCOMPARE(page.PopupMenu->actions().last(), page.N21);
    QCOMPARE(page.N21->text(), QStringLiteral("为当前客户开单"));

    // Amounts with the money pattern, the balance computed, unconfirmed notes red.
    QVERIFY(select("A"));
    // The grid row is found from the source row, since the grid's order need not match the data
    // set's.
    const int row = page.DBGridMain->rowOfSourceRow(dm->dsQrySXCH1->currentRow());
    QCOMPARE(page.DBGridMain->cellText(row, page.DBGridMain->columnIndex("YsMoney")),
             QStringLiteral("100.00"));
    // NoGet is computed as YsMoney minus GetedMoney: 100 - 20 = 80.
    QCOMPARE(page.DBGridMain->cellText(row, page.DBGridMain->columnIndex("NoGet")), QStringLiteral("80.00"));
    // Red is read from the first column's ForegroundRole. An invalid role counts as not red.
    auto isRed = [&](const QString &letter) {
        select(letter);
        const int r = page.DBGridMain->rowOfSourceRow(dm->dsQrySXCH1->currentRow());
        const QVariant fg = page.DBGridMain->view()->model()->index(r, 0).data(Qt::ForegroundRole);
        return fg.isValid() && fg.value<QColor>() == QColor(Qt::red);
    };
    QVERIFY(isRed("B"));
    QVERIFY(!isRed("A"));
    // Footer totals over the listed notes.
    QCOMPARE(page.DBGridMain->footerText(page.DBGridMain->columnIndex("YsMoney")), QStringLiteral("290.00"));
    QCOMPARE(page.DBGridMain->footerText(page.DBGridMain->columnIndex("NoGet")), QStringLiteral("180.00"));
}

void TestSXCH::search_data()
{
    // Steps: "year:X" / "month:X" click a period item, "like:field=value" and
    // "exact:field=value" search a field, "radio:name" clicks an option.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("letters");
    QTest::newRow("current month, whole last day") << QStringList() << QStringList{"A", "B", "C", "E"};
    QTest::newRow("February") << QStringList{"month:2月份"} << QStringList{"D"};
    QTest::newRow("April starts at midnight") << QStringList{"month:4月份"} << QStringList{"F"};
    QTest::newRow("last year is empty") << QStringList{"year:去年"} << QStringList();
    QTest::newRow("first half") << QStringList{"month:上半年"} << QStringList{"A", "B", "C", "D", "E", "F"};
    // A and E both contain 宏达, while D does as well but lies outside the month.
    QTest::newRow("contains") << QStringList{"like:客户名称=宏达"} << QStringList{"A", "E"};
    QTest::newRow("exact") << QStringList{"exact:客户名称=宏达五金"} << QStringList{"A"};
    QTest::newRow("exact code") << QStringList{"exact:客户编码=K00003"} << QStringList{"C"};
    // 50%_ would match nearly anything as a pattern. Only B's name actually contains it.
    QTest::newRow("percent and underscore are text") << QStringList{"like:客户名称=50%_"} << QStringList{"B"};
    QTest::newRow("a quote is text") << QStringList{"like:客户名称=O'Neil"} << QStringList{"C"};
    // Over the whole year, D joins A and E.
    QTest::newRow("field and period")
        << QStringList{"month:全年", "like:客户名称=宏达"} << QStringList{"A", "D", "E"};
    QTest::newRow("confirmed") << QStringList{"radio:btnShed"} << QStringList{"A", "C", "E"};
    QTest::newRow("unconfirmed") << QStringList{"radio:btnNotSh"} << QStringList{"B"};
    QTest::newRow("invoiced") << QStringList{"radio:btnIsFp"} << QStringList{"A"};
    // A is left out as invoiced. With the state at all, B (unconfirmed) stays in.
    QTest::newRow("not invoiced, any state") << QStringList{"radio:btnIsNoFp"} << QStringList{"B", "C", "E"};
    QTest::newRow("not invoiced keeps the state")
        << QStringList{"radio:btnNotSh", "radio:btnIsNoFp"} << QStringList{"B"};
    QTest::newRow("settled") << QStringList{"radio:btnOvered"} << QStringList{"C"};
    // B is unsettled but unconfirmed, so the unsettled view leaves it out.
    QTest::newRow("unsettled: confirmed only") << QStringList{"radio:btnNoOver"} << QStringList{"A", "E"};
    // Picking the unsettled view after unconfirmed gives the same two notes, so the earlier
    // unconfirmed choice no longer filters.
    QTest::newRow("unsettled after unconfirmed")
        << QStringList{"radio:btnNotSh", "radio:btnNoOver"} << QStringList{"A", "E"};
    QTest::newRow("back to all") << QStringList{"radio:btnIsFp", "radio:btnAll"}
                                 << QStringList{"A", "B", "C", "E"};
}

void TestSXCH::search()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, letters);
    Register page;
    page.show();
    for (const QString &step : steps) {
        const QString kind = step.section(QLatin1Char(':'), 0, 0);
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("year"))
            clickItem(page.lsbYear, arg);
        else if (kind == QLatin1String("month"))
            clickItem(page.lsbMonth, arg);
        else if (kind == QLatin1String("radio"))
            page.findChild<QRadioButton *>(arg)->click();
        else {
            page.FillComboBoxField();
            page.cbbField->setCurrentText(arg.section(QLatin1Char('='), 0, 0));
            page.edtKey->setText(arg.section(QLatin1Char('='), 1));
            // A checked cbxLike asks for an exact match, so it is checked only for exact steps.
            page.cbxLike->setChecked(kind == QLatin1String("exact"));
            page.btnSearch->click();
        }
    }
    // No search step may show a message.
    QVERIFY(m_prompter->entries.isEmpty());
    QCOMPARE(listed(), letters);
    // One mark among the seven options.
    int marked = 0;
    // Whatever sequence of clicks ran, exactly one of the seven options stays checked.
    for (QRadioButton *r : page.RadioGroup1->findChildren<QRadioButton *>())
        marked += r->isChecked();
    QCOMPARE(marked, 1);
}

void TestSXCH::customerSearchEveryReading_data()
{
    // Keys are quick codes. Rows named "stored code" use the customer's saved IMCode, and the
    // others a code from another reading of one character in the name.
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("letters");
    QTest::newRow("重庆 by its stored code") << "zq" << false << QStringList{"P"};
    QTest::newRow("重庆 by chong") << "cq" << false << QStringList{"P"};
    // Upper-case ZS must still match.
    QTest::newRow("长沙 by its stored code") << "ZS" << false << QStringList{"Q"};
    QTest::newRow("长沙 by chang") << "cs" << false << QStringList{"Q"};
    QTest::newRow("银行 by its stored code") << "yh" << false << QStringList{"R"};
    QTest::newRow("银行 by xing") << "yx" << false << QStringList{"R"};
    QTest::newRow("会计 by its stored code") << "hj" << false << QStringList{"S"};
    QTest::newRow("会计 by kuai") << "kj" << false << QStringList{"S"};
    QTest::newRow("the name still finds it") << "长沙" << false << QStringList{"Q"};
    // Exact mode compares only the name, so no quick code matches.
    QTest::newRow("exact compares the name only") << "cq" << true << QStringList{};
    QTest::newRow("exact name") << "重庆" << true << QStringList{"P"};
    QTest::newRow("no reading gives it") << "cx" << false << QStringList{};
}

// The register's search on 客户名称 also finds a customer's notes by the
// quick code of any reading of the customer's name.
void TestSXCH::customerSearchEveryReading()
{
    QFETCH(QString, key);
    QFETCH(bool, exact);
    QFETCH(QStringList, letters);
    // Four March notes for customers whose names each have a character with more than one reading.
    // R and S are unconfirmed but still listed under all states.
    static const QList<FixtureNote> notes = {
        {"P", "No.20250302-00001", "2025-03-02 08:00:00", "K10", "重庆", true, false, false, "1", "0"},
        {"Q", "No.20250302-00002", "2025-03-02 09:00:00", "K11", "长沙", true, false, false, "1", "0"},
        {"R", "No.20250302-00003", "2025-03-02 10:00:00", "K12", "银行", false, false, false, "1", "0"},
        {"S", "No.20250302-00004", "2025-03-02 11:00:00", "K13", "会计", false, false, false, "1", "0"},
    };
    for (const FixtureNote &n : notes) {
        const QString name = QString::fromUtf8(n.unit);
        QString stored;
        QString error;
        // Each customer record is saved with IMCode from QuickCodeOf, so the stored-code rows
        // match what the search finds in the customer table.
        QVERIFY2(MasterStore::insertRecord(MasterKind::Customer,
                                           {{QStringLiteral("CusCode"), QString::fromUtf8(n.unitCode)},
                                            {QStringLiteral("CusName"), name},
                                            {QStringLiteral("CusState"), QStringLiteral("启用")},
                                            {QStringLiteral("IMCode"), QuickCodeOf(name)}},
                                           false, &stored, &error),
                 qPrintable(error));
        insertNote(n);
    }
    Register page;
    page.show();
    page.FillComboBoxField();
    page.cbbField->setCurrentText(QStringLiteral("客户名称"));
    page.edtKey->setText(key);
    page.cbxLike->setChecked(exact);
    page.btnSearch->click();
    QVERIFY(m_prompter->entries.isEmpty());
    QCOMPARE(listed(), letters);
}

void TestSXCH::refreshResetsPeriodAndStateKeepsViews()
{
    NoteRecorder recorder;
    // Installed before the page opens and removed at the end, because recorder is local to this
    // test.
    setProgressDisplay(&recorder);
    Register page;
    page.show();
    clickItem(page.lsbMonth, QStringLiteral("全年"));
    page.btnShed->click();
    page.FillComboBoxField();
    page.cbbField->setCurrentText(QStringLiteral("客户名称"));
    page.edtKey->setText(QStringLiteral("宏达"));
    page.btnSearch->click();
    // Whole year, confirmed and 宏达: A, D and E.
    QCOMPARE(listed(), (QStringList{"A", "D", "E"}));

    // Refresh returns to the current month, with no field and state all, and shows the wait note
    // exactly once.
    page.btnRefresh->click();
    QCOMPARE(listed(), (QStringList{"A", "B", "C", "E"}));
    QCOMPARE(page.FSearchObj.FBeginDate, QStringLiteral("2025-03-01"));
    QCOMPARE(page.FSearchObj.FEndDate, QStringLiteral("2025-03-31"));
    QVERIFY(page.FSearchObj.FFieldName.isEmpty());
    QCOMPARE(page.FSearchObj.FBs, bsAll);
    QCOMPARE(recorder.events, (QStringList{"show " + ProgressNote::DefaultText + " busy", "hide"}));
    QVERIFY(!QApplication::overrideCursor());

    // An invoice or settlement view stays; the state goes back to all.
    clickItem(page.lsbMonth, QStringLiteral("全年"));
    // Unsettled over the whole year lists A, D, E and F. B is unconfirmed and C settled.
    page.btnNoOver->click();
    QCOMPARE(listed(), (QStringList{"A", "D", "E", "F"}));
    page.btnRefresh->click();
    QVERIFY(page.btnNoOver->isChecked());
    // Back in the current month with the unsettled view kept: B now shows because the state went
    // back to all, and C is still settled.
    QCOMPARE(listed(), (QStringList{"A", "B", "E"}));
    setProgressDisplay(nullptr);
}

void TestSXCH::linesFollowCurrentNote()
{
    Register page;
    page.show();
    QVERIFY(select("C"));
    // The line data set follows the current note of the list.
    DataSet *lines = dm->dsQrySXCH2;
    QCOMPARE(lines->recordCount(), 2);
    QCOMPARE(page.DBGridEh1->cellText(0, page.DBGridEh1->columnIndex("SpName")), QStringLiteral("C1"));
    QCOMPARE(page.DBGridEh1->cellText(1, page.DBGridEh1->columnIndex("SpName")), QStringLiteral("C2"));
    QCOMPARE(page.DBGridEh1->cellText(0, page.DBGridEh1->columnIndex("SpQty")), QStringLiteral("1.000"));
    QCOMPARE(page.DBGridEh1->cellText(0, page.DBGridEh1->columnIndex("SpPrice")), QStringLiteral("2.5"));
    QCOMPARE(page.DBGridEh1->cellText(0, page.DBGridEh1->columnIndex("SpMoney")), QStringLiteral("2.50"));
    // Two lines of 2.50 give 5.00.
    QCOMPARE(page.DBGridEh1->footerText(page.DBGridEh1->columnIndex("SpMoney")), QStringLiteral("5.00"));

    QVERIFY(select("A"));
    QCOMPARE(page.DBGridEh1->cellText(0, page.DBGridEh1->columnIndex("SpName")), QStringLiteral("A1"));

    // A period without notes leaves the lines empty; closing the page closes them.
    clickItem(page.lsbYear, QStringLiteral("去年"));
    // A period with no notes leaves no current note, so the line list is empty and the grid shows
    // its empty text.
    QCOMPARE(lines->recordCount(), 0);
    QVERIFY(page.DBGridEh1->isShowingEmptyText());
    clickItem(page.lsbYear, QStringLiteral("今年"));
    QVERIFY(lines->isOpen());
    // close() must succeed, and closing the page also closes the line data set.
    QVERIFY(page.close());
    QVERIFY(!lines->isOpen());
}

void TestSXCH::guards_data()
{
    // An empty letter makes the test choose last year, so the list is empty. Otherwise that note
    // is made current.
    QTest::addColumn<QString>("letter"); // empty: an empty list
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("opened");

    const QString noNote = "系统警告|当前没有货品送货单记录。";
    const QString blank = "系统警告|单据编号不能为空。";
    const QString confirmedEdit = "系统警告|已审核的单据不能修改，请去审后再修改。";
    QTest::newRow("edit: no note") << ""
                                   << "btnMod" << QStringList{noNote} << "";
    QTest::newRow("edit: confirmed") << "A"
                                     << "btnMod" << QStringList{confirmedEdit} << "";
    // Z is confirmed and has a blank code. The confirmed warning wins over the blank-code one.
    QTest::newRow("edit: confirmed comes before a blank code")
        << "Z"
        << "btnMod" << QStringList{confirmedEdit} << "";
    QTest::newRow("edit: blank code") << "Y"
                                      << "btnMod" << QStringList{blank} << "";
    QTest::newRow("edit") << "B"
                          << "btnMod" << QStringList() << "Edit:No.20250331-00001";
    QTest::newRow("view: no note") << ""
                                   << "btnView" << QStringList{noNote} << "";
    QTest::newRow("view: blank code") << "Y"
                                      << "btnView" << QStringList{blank} << "";
    // Viewing is allowed on a confirmed note and opens in View mode.
    QTest::newRow("view: confirmed") << "A"
                                     << "btnView" << QStringList() << "View:No.20250301-00001";
    QTest::newRow("add") << ""
                         << "btnAdd" << QStringList() << "Add:";
    QTest::newRow("delete: no note") << ""
                                     << "btnDel" << QStringList{noNote} << "";
    QTest::newRow("delete: confirmed")
        << "A"
        << "btnDel" << QStringList{"系统警告|单据已审核不能删除，请去审后再删除。"} << "";
    // The delete question is answered no, and nothing is deleted.
    QTest::newRow("delete: answered no")
        << "B"
        << "btnDel" << QStringList{"系统询问|是否真的要删除当前选中的货品送货单？"} << "";
    QTest::newRow("print: no note") << ""
                                    << "btnPrint" << QStringList{"系统警告|没有数据可打印。"} << "";
    // Printing a blank-coded note shows nothing and opens nothing.
    QTest::newRow("print: blank code") << "Y"
                                       << "btnPrint" << QStringList() << "";
    QTest::newRow("print") << "B"
                           << "btnPrint" << QStringList() << "Print:No.20250331-00001";
    QTest::newRow("confirm: no note") << ""
                                      << "btnSh" << QStringList{"友情提示|当前没有送货单据。"} << "";
    QTest::newRow("confirm: confirmed")
        << "A"
        << "btnSh" << QStringList{"系统警告|单据已经处于审核状态，不需执行此操作。"} << "";
    QTest::newRow("unconfirm: no note") << ""
                                        << "btnNoSh" << QStringList{"友情提示|当前没有送货单据。"} << "";
    QTest::newRow("unconfirm: unconfirmed")
        << "B"
        << "btnNoSh" << QStringList{"系统警告|单据已经处于未审核状态，不需执行此操作。"} << "";
    QTest::newRow("settle: no note") << ""
                                     << "N19" << QStringList{noNote} << "";
    const QString notConfirmed = "系统警告|当前单据未审核，请审核后再结算。";
    QTest::newRow("settle: unconfirmed") << "B"
                                         << "N19" << QStringList{notConfirmed} << "";
    // X is settled but unconfirmed. The unconfirmed warning comes first.
    QTest::newRow("settle: unconfirmed comes before settled") << "X"
                                                              << "N19" << QStringList{notConfirmed} << "";
    QTest::newRow("settle: settled") << "C"
                                     << "N19"
                                     << QStringList{"系统警告|当前单据已经结算，不需要再执行此操作。"} << "";
    QTest::newRow("settle all: no note") << ""
                                         << "N20" << QStringList{noNote} << "";
    // The batch question is answered no, so nothing is settled.
    QTest::newRow("settle all: answered no")
        << "A"
        << "N20"
        << QStringList{"系统询问|是否要执行批量结算？\n提示：只有审核了的单据才会列入批量结算中，\n"
                       "没审核的单据将会跳过批量结算操作。"}
        << "";
}

void TestSXCH::guards()
{
    QFETCH(QString, letter);
    QFETCH(QString, control);
    QFETCH(QStringList, log);
    QFETCH(QString, opened);
    // The odd notes are added only here, so the other tests keep the six-note fixture.
    for (const FixtureNote &n : oddNotes())
        insertNote(n);
    Register page;
    page.show();
    if (letter.isEmpty()) {
        clickItem(page.lsbYear, QStringLiteral("去年"));
        QCOMPARE(dm->dsQrySXCH1->recordCount(), 0);
    } else {
        // 全年 brings the odd notes into the list so select can find them.
        clickItem(page.lsbMonth, QStringLiteral("全年"));
        QVERIFY(select(letter));
    }
    const QStringList before = snapshot();
    // One "no" answer for any question the control asks.
    m_prompter->yesNoAnswers = {false};
    run(&page, control);
    QCOMPARE(m_prompter->log(), log);
    QCOMPARE(page.opened, opened.isEmpty() ? QStringList() : QStringList{opened});
    // Every guard leaves the database exactly as it was.
    QCOMPARE(snapshot(), before);
}

void TestSXCH::confirmAndUnconfirm()
{
    Register page;
    page.show();
    QVERIFY(select("B"));
    run(&page, "btnSh");
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|单据审核成功。"});
    QCOMPARE(noteValue("B", "IsSH").toBool(), true);
    // SHMan records the trimmed user name.
    QCOMPARE(noteValue("B", "SHMan").toString(), QStringLiteral("管理员"));
    // The list is read again and stays on the note.
    QCOMPARE(dm->dsQrySXCH1->text("SxNote"), QStringLiteral("B"));
    QVERIFY(dm->dsQrySXCH1->value("IsSH").toBool());

    // A settled note may be unconfirmed; it stays settled.
    m_prompter->clear();
    // Another name shows that unconfirming also writes SHMan.
    SysVar.UserName = QStringLiteral("审核员");
    QVERIFY(select("C"));
    run(&page, "btnNoSh");
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|单据去审成功。"});
    QCOMPARE(noteValue("C", "IsSH").toBool(), false);
    QCOMPARE(noteValue("C", "SHMan").toString(), QStringLiteral("审核员"));
    // Unconfirming leaves C settled, with its 80 received.
    QCOMPARE(noteValue("C", "IsOver").toBool(), true);
    QCOMPARE(Money::fromVariant(noteValue("C", "GetedMoney")), Money::fromInt(80));
    QCOMPARE(dm->dsQrySXCH1->text("SxNote"), QStringLiteral("C"));
    QVERIFY(!dm->dsQrySXCH1->value("IsSH").toBool());
}

void TestSXCH::failedConfirmChangesNothing()
{
    Register page;
    page.show();
    // The trigger rejects any UPDATE of B, so the confirm's write fails on the server.
    refuse("UPDATE", codeOf("B"));
    QVERIFY(select("B"));
    const QStringList before = snapshot();
    run(&page, "btnSh");
    QCOMPARE(m_prompter->entries.size(), 1);
    QCOMPARE(m_prompter->entries[0].caption, QStringLiteral("错误提示"));
    QVERIFY2(m_prompter->entries[0].text.startsWith(QStringLiteral("单据审核失败。")),
             qPrintable(m_prompter->log()[0]));
    // The operator reads a Chinese explanation, not the server's own text.
    QVERIFY(!m_prompter->entries[0].text.contains(QStringLiteral("note is locked")));
    // Longer than the fixed prefix: some explanation follows it.
    QVERIFY(m_prompter->entries[0].text.size() > QStringLiteral("单据审核失败。").size());
    QCOMPARE(snapshot(), before);
    // After the failure the list still stands on B.
    QCOMPARE(dm->dsQrySXCH1->text("SxNote"), QStringLiteral("B"));
}

void TestSXCH::unconfirmRefusedWhileSaving()
{
    Register page;
    page.show();
    QVERIFY(select("A"));
    {
        // An open transaction on the same connection stands for a save in progress. Unconfirming
        // is refused with the busy notice, while confirming goes ahead.
        Transaction saving(dm->ADOCon());
        QVERIFY(saving.begin());
        run(&page, "btnNoSh");
        QCOMPARE(m_prompter->log(), QStringList{"友情提示|系统正在忙...请稍后再试。"});
        // Confirming does not ask.
        m_prompter->clear();
        QVERIFY(select("B"));
        run(&page, "btnSh");
        QCOMPARE(m_prompter->log(), QStringList{"友情提示|单据审核成功。"});
        // The commit keeps B's confirmation.
        QVERIFY(saving.commit());
    }
    // A is still confirmed, so the refused unconfirm wrote nothing.
    QCOMPARE(noteValue("A", "IsSH").toBool(), true);
    m_prompter->clear();
    QVERIFY(select("A"));
    run(&page, "btnNoSh");
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|单据去审成功。"});
    QCOMPARE(noteValue("A", "IsSH").toBool(), false);
}

void TestSXCH::deleteTakesHeaderAndLines()
{
    Register page;
    page.show();
    QVERIFY(select("B"));
    m_prompter->yesNoAnswers = {true};
    run(&page, "btnDel");
    QCOMPARE(m_prompter->log(), (QStringList{"系统询问|是否真的要删除当前选中的货品送货单？",
                                             "友情提示|已成功删除本张单据信息。"}));
    QCOMPARE(count("SELECT COUNT(*) FROM SXCH WHERE BillCode = '" + codeOf("B") + "'"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM SXCH_2 WHERE BillCode = '" + codeOf("B") + "'"), 0);
    // Six notes become five, and twelve lines become ten.
    QCOMPARE(count("SELECT COUNT(*) FROM SXCH"), 5);
    QCOMPARE(count("SELECT COUNT(*) FROM SXCH_2"), 10);
    QCOMPARE(listed(), (QStringList{"A", "C", "E"}));
}

void TestSXCH::failedDeleteKeepsBoth()
{
    Register page;
    page.show();
    // The lines go first; the header is refused, so the lines come back.
    refuse("DELETE", codeOf("B"));
    QVERIFY(select("B"));
    const QStringList before = snapshot();
    m_prompter->yesNoAnswers = {true};
    run(&page, "btnDel");
    // The delete question, then the error.
    QCOMPARE(m_prompter->entries.size(), 2);
    QCOMPARE(m_prompter->entries[1].caption, QStringLiteral("错误提示"));
    QVERIFY(m_prompter->entries[1].text.startsWith(QStringLiteral("单据删除失败。错误信息：")));
    QCOMPARE(snapshot(), before);
    // Both of B's lines are back.
    QCOMPARE(count("SELECT COUNT(*) FROM SXCH_2 WHERE BillCode = '" + codeOf("B") + "'"), 2);
    // No transaction is left open on the connection after the failure.
    QVERIFY(!TransactionRunning(dm->ADOCon().connectionName()));
}

void TestSXCH::settleCurrent()
{
    Register page;
    page.show();
    QVERIFY(select("A"));
    run(&page, "N19");
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|结算成功。"});
    // Settling posts the whole receivable: GetedMoney becomes YsMoney, 100.
    QCOMPARE(Money::fromVariant(noteValue("A", "GetedMoney")), Money::fromInt(100));
    QCOMPARE(noteValue("A", "IsOver").toBool(), true);

    // The row shows the amounts posted; its balance changes with the next search.
    DBGrid *grid = page.DBGridMain;
    auto cell = [&](const char *field) {
        select("A");
        return grid->cellText(grid->rowOfSourceRow(dm->dsQrySXCH1->currentRow()),
                              grid->columnIndex(QString::fromLatin1(field)));
    };
    QCOMPARE(cell("GetedMoney"), QStringLiteral("100.00"));
    QVERIFY(dm->dsQrySXCH1->value("IsOver").toBool());
    // The balance still shows 100 - 20 = 80 from the last read.
    QCOMPARE(cell("NoGet"), QStringLiteral("80.00"));
    page.btnSearch->click(); // no field chosen: a notice, no search
    QCOMPARE(cell("NoGet"), QStringLiteral("80.00"));
    clickItem(page.lsbMonth, QStringLiteral("3月份"));
    // Clicking the month reads the list again, and the balance becomes 100 - 100 = 0.
    QCOMPARE(cell("NoGet"), QStringLiteral("0.00"));

    m_prompter->clear();
    run(&page, "N19");
    QCOMPARE(m_prompter->log(), QStringList{"系统警告|当前单据已经结算，不需要再执行此操作。"});
}

void TestSXCH::settleAll()
{
    Register page;
    page.show();
    QVERIFY(select("E"));
    m_prompter->yesNoAnswers = {true};
    run(&page, "N20");
    QCOMPARE(m_prompter->log().last(), QStringLiteral("友情提示|单据结算成功。"));
    // Confirmed notes of the list only: B is unconfirmed, D and F lie outside the month.
    QCOMPARE(snapshot(), (QStringList{"A 1 1 100.00 ", "B 0 0 0.00 ", "C 1 1 80.00 ", "D 1 0 0.00 ",
                                      "E 1 1 60.00 ", "F 1 0 0.00 ", "12"}));
    // After the batch the list stands on its first row.
    QCOMPARE(dm->dsQrySXCH1->currentRow(), 0);
    QVERIFY(select("E"));
    QCOMPARE(Money::fromVariant(dm->dsQrySXCH1->value("GetedMoney")), Money::fromInt(60));
    QVERIFY(dm->dsQrySXCH1->value("IsOver").toBool());
    // The row shows the posted 60, but its balance still reads 60 - 10 = 50 from before, as in
    // settleCurrent.
    QCOMPARE(Money::fromVariant(dm->dsQrySXCH1->value("NoGet")), Money::fromInt(50));
}

void TestSXCH::settleAllShowsProgressAndRunsOnce()
{
    Register page;
    page.show();
    QVERIFY(select("E"));
    // Two yes answers: a second batch started meanwhile would take the second.
    m_prompter->yesNoAnswers = {true, true};
    QString shownWhileRunning;
    bool modal = false;
    // Runs once the batch's modal progress dialog spins the event loop. It records the dialog,
    // then starts the batch again through the menu item and through N20Click.
    QTimer::singleShot(0, &page, [&] {
        if (auto *w = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget())) {
            shownWhileRunning = w->objectName();
            modal = w->isVisible() && w->isModal();
        }
        // The menu item again, and its shortcut path: both while the batch runs.
        run(&page, "N20");
        page.N20Click();
    });
    run(&page, "N20");
    QCOMPARE(shownWhileRunning, QStringLiteral("frmSettleProgress"));
    QVERIFY(modal);
    // One question and one success only: neither repeat start asked anything, so the second yes is
    // never used.
    QCOMPARE(m_prompter->log(),
             (QStringList{
                 QStringLiteral("系统询问|是否要执行批量结算？\n提示：只有审核了的单据才会列入批量结算中，\n"
                                "没审核的单据将会跳过批量结算操作。"),
                 QStringLiteral("友情提示|单据结算成功。")}));
    QCOMPARE(snapshot(), (QStringList{"A 1 1 100.00 ", "B 0 0 0.00 ", "C 1 1 80.00 ", "D 1 0 0.00 ",
                                      "E 1 1 60.00 ", "F 1 0 0.00 ", "12"}));
    // The progress dialog is gone once the batch ends.
    QVERIFY(!QApplication::activeModalWidget());
    // Once over, the batch can be started again.
    m_prompter->clear();
    m_prompter->yesNoAnswers = {false};
    run(&page, "N20");
    // A new start asks again. The question is answered no, so only it is logged.
    QCOMPARE(m_prompter->entries.size(), 1);
}

void TestSXCH::settleAllStopsAtRefusedNote()
{
    Register page;
    page.show();
    // The whole year puts D and F in the list, so there are notes on both sides of E.
    clickItem(page.lsbMonth, QStringLiteral("全年"));
    refuse("UPDATE", codeOf("E"));
    m_prompter->yesNoAnswers = {true};
    run(&page, "N20");
    // The question, then one warning. The batch stops there without a further message.
    QCOMPARE(m_prompter->entries.size(), 2);
    QCOMPARE(m_prompter->entries[1].caption, QStringLiteral("系统警告"));
    QVERIFY(m_prompter->entries[1].text.startsWith(QStringLiteral("结算失败：")));
    QVERIFY(!m_prompter->entries[1].text.contains(QStringLiteral("note is locked")));
    // In list order: the notes settled before the refused one stay settled,
    // the ones after it are left; the list shows what the database holds.
    QCOMPARE(noteValue("E", "IsOver").toBool(), false);
    int before = 0, after = 0;
    bool passed = false;
    DataSet *ds = dm->dsQrySXCH1;
    // Walks the list in order. Every note before E that the batch could settle is settled, and
    // every one after it is not, both in the database and in the list row.
    for (int r = 0; r < ds->recordCount(); ++r) {
        const QString l = ds->value(r, "SxNote").toString();
        if (l == QLatin1String("E"))
            passed = true;
        if (l == QLatin1String("B") || l == QLatin1String("C") || l == QLatin1String("E"))
            continue; // unconfirmed, already settled, refused
        const bool settled = noteValue(l, "IsOver").toBool();
        QCOMPARE(ds->value(r, "IsOver").toBool(), settled);
        QCOMPARE(settled, !passed);
        ++(passed ? after : before);
    }
    // Both sides must be non-empty, or the order claim above was never tested.
    QVERIFY(before > 0);
    QVERIFY(after > 0);
}

void TestSXCH::newNoteForCustomer()
{
    Register page;
    page.show();
    QVERIFY(select("A"));
    run(&page, "N21");
    // N21 opens a new note, with no code, preset from the current note's customer and order
    // fields.
    QCOMPARE(page.opened, QStringList{"Add:"});
    const TfrmSXCH::NotePresets &p = page.lastPresets;
    QCOMPARE(
        QStringList({p.strCusCode, p.strCusName, p.strCusAddr, p.strCusMan, p.strCusPhone, p.strMoneyType,
                     p.strSHType, p.strDBillCode, p.strNote}),
        (QStringList{"K00001", "宏达五金", "北京路1号", "李四", "13800000000", "现金", "送货", "D-1", "A"}));

    // With an empty list, N21 still opens, with blank presets and no warning.
    clickItem(page.lsbYear, QStringLiteral("去年"));
    run(&page, "N21");
    QCOMPARE(page.opened.size(), 2);
    QVERIFY(page.lastPresets.strCusCode.isEmpty());
    QVERIFY(page.lastPresets.strCusName.isEmpty());
    QVERIFY(m_prompter->entries.isEmpty());

    // With openEntry throwing, N21 and btnAdd both show the same error with the exception text
    // appended.
    page.failWith = QStringLiteral("no window");
    run(&page, "N21");
    run(&page, "btnAdd");
    QCOMPARE(m_prompter->log(),
             (QStringList{"错误提示|打开窗体失败。no window", "错误提示|打开窗体失败。no window"}));
}

void TestSXCH::savedNoteListedUntilNextSearch()
{
    Register page;
    page.show();
    // What the entry window does after saving a note dated in January.
    insertNote(oddNotes().at(2));
    // keepListed keeps X in the list across the reopen, even though its date lies outside the
    // period. The total becomes 290 + 9 = 299.
    dm->dsQrySXCH1->keepListed("BillCode", codeOf("X"));
    QVERIFY(dm->dsQrySXCH1->reopen());
    QVERIFY(dm->dsQrySXCH1->locate("BillCode", codeOf("X")));
    QCOMPARE(listed(), (QStringList{"A", "B", "C", "E", "X"}));
    QCOMPARE(page.DBGridMain->footerText(page.DBGridMain->columnIndex("YsMoney")), QStringLiteral("299.00"));
    // The next search reads the list with the normal filter, and the kept row is gone.
    page.btnShed->click();
    QCOMPARE(listed(), (QStringList{"A", "C", "E"}));
}

void TestSXCH::writesShowTheRowWithoutReadingTheList()
{
    Register page;
    page.show();
    DataSet *ds = dm->dsQrySXCH1;
    DBGrid *grid = page.DBGridMain;
    // No model reset means writes update rows in place rather than reading the whole list again.
    QSignalSpy reset(ds->model(), &QAbstractItemModel::modelReset);
    // Another workstation's change to a listed note shows with the next
    // search, not because this window wrote a different note.
    exec("UPDATE SXCH SET UnitMan = '王五' WHERE SxNote = 'A'");
    auto unitManOfA = [ds] {
        for (int r = 0; r < ds->recordCount(); ++r)
            if (ds->value(r, "SxNote").toString() == "A")
                return ds->value(r, "UnitMan").toString();
        return QString();
    };

    QVERIFY(select("B"));
    run(&page, "btnSh");
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|单据审核成功。"});
    QCOMPARE(reset.count(), 0);
    QCOMPARE(ds->text("SxNote"), QStringLiteral("B"));
    QVERIFY(ds->value("IsSH").toBool());
    QCOMPARE(ds->text("SHMan"), QStringLiteral("管理员"));
    QCOMPARE(grid->cellValue(grid->rowOfSourceRow(ds->currentRow()), grid->columnIndex("IsSH")).toBool(),
             true);
    // A's contact still shows the old value, so confirming B did not read the list again.
    QCOMPARE(unitManOfA(), QStringLiteral("李四"));
    QCOMPARE(listed(), (QStringList{"A", "B", "C", "E"}));

    // What the entry window does after saving a note dated in January and
    // after changing the amount of a listed one: their rows and the totals
    // show what was stored.
    const QString ys = QStringLiteral("YsMoney");
    QCOMPARE(grid->footerText(grid->columnIndex(ys)), QStringLiteral("290.00"));
    insertNote(oddNotes().at(2));
    ds->keepListed("BillCode", codeOf("X"));
    // refreshRow adds X in place, which raises the total to 299.
    QVERIFY(ds->refreshRow("BillCode", codeOf("X")));
    QVERIFY(ds->locate("BillCode", codeOf("X")));
    QCOMPARE(listed(), (QStringList{"A", "B", "C", "E", "X"}));
    QCOMPARE(grid->footerText(grid->columnIndex(ys)), QStringLiteral("299.00"));
    // E's amount goes from 60 to 70, so the total becomes 299 + 10 = 309 and E's balance 70 - 10 =
    // 60.
    exec("UPDATE SXCH SET YsMoney = 70, BillMoney = 70 WHERE SxNote = 'E'");
    QVERIFY(ds->refreshRow("BillCode", codeOf("E")));
    QCOMPARE(grid->footerText(grid->columnIndex(ys)), QStringLiteral("309.00"));
    QVERIFY(select("E"));
    QCOMPARE(grid->cellText(grid->rowOfSourceRow(ds->currentRow()), grid->columnIndex("NoGet")),
             QStringLiteral("60.00"));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(unitManOfA(), QStringLiteral("李四"));

    // Read again when asked.
    page.btnRefresh->click();
    QCOMPARE(unitManOfA(), QStringLiteral("王五"));
    QCOMPARE(listed(), (QStringList{"A", "B", "C", "E"}));
}

void TestSXCH::refreshShowsTheFilterItReads()
{
    Register page;
    page.show();
    clickItem(page.lsbYear, QStringLiteral("去年"));
    clickItem(page.lsbMonth, QStringLiteral("全年"));
    page.btnNotSh->click();
    page.FillComboBoxField();
    page.cbbField->setCurrentText(QStringLiteral("客户名称"));
    page.edtKey->setText(QStringLiteral("宏达"));
    page.cbxLike->setChecked(true);
    page.btnSearch->click();

    page.btnRefresh->click();
    // Refresh puts every filter control back to the current year and month, with no key, no exact
    // match and state all.
    QCOMPARE(page.lsbYear->currentItem()->text(), QStringLiteral("今年"));
    QCOMPARE(page.lsbMonth->currentItem()->text(), QStringLiteral("3月份"));
    QVERIFY(page.edtKey->text().isEmpty());
    QVERIFY(!page.cbxLike->isChecked());
    QVERIFY(page.btnAll->isChecked());
    QCOMPARE(listed(), (QStringList{"A", "B", "C", "E"}));
    // A period clicked next starts from what is shown.
    clickItem(page.lsbMonth, QStringLiteral("2月份"));
    // The next month click builds on the refreshed year: that year's February, listing D.
    QCOMPARE(page.FSearchObj.FBeginDate, QStringLiteral("2025-02-01"));
    QCOMPARE(listed(), (QStringList{"D"}));
}

void TestSXCH::menuAndHomePageOpenRegister()
{
    TfrmMain w;
    // The menu action opens the register as a page of the main window, on the current month.
    w.menuItem(QStringLiteral("mmSXCH"))->trigger();
    auto *page = qobject_cast<TfrmSXCH *>(w.pageOf(QStringLiteral("TfrmSXCH")));
    QVERIFY(page);
    QCOMPARE(listed(), (QStringList{"A", "B", "C", "E"}));
    page->close();
    // QTRY_VERIFY keeps processing events until the page no longer exists.
    QTRY_VERIFY(!w.pageOf(QStringLiteral("TfrmSXCH")));

    auto *home = w.ShowMPIForm<TfrmUI>();
    // The home page's Panel6 button opens the same register.
    home->findChild<QToolButton *>(QStringLiteral("Panel6"))->click();
    QVERIFY(qobject_cast<TfrmSXCH *>(w.pageOf(QStringLiteral("TfrmSXCH"))));
    QVERIFY(m_prompter->entries.isEmpty());
}

void TestSXCH::entryAndPrintWindowsOpenForTheNote()
{
    // The real page, not Register, so the entry and print windows actually open modally and
    // whenModal handlers read and close them.
    TfrmSXCH page;
    page.show();
    QVERIFY(select("A"));
    QString seen;
    whenModal([&seen](QWidget *w) {
        auto *bill = qobject_cast<TfrmSXCHBill *>(w);
        seen = bill ? bill->edtCustomName->text() + QLatin1Char('|') + bill->edtCusAddr->text()
                    : w->objectName();
    });
    page.N21->trigger();
    // The customer field shows the code, a closing parenthesis and the name.
    QCOMPARE(seen, QStringLiteral("K00001)宏达五金|北京路1号"));

    QVERIFY(select("B"));
    whenModal([&seen](QWidget *w) {
        auto *bill = qobject_cast<TfrmSXCHBill *>(w);
        auto *code = w->findChild<QLineEdit *>(QStringLiteral("edtCode"));
        seen = bill && code ? w->windowTitle() + QLatin1Char('|') + code->text() : w->objectName();
    });
    page.btnMod->click();
    QCOMPARE(seen, QStringLiteral("编辑送货单|No.20250331-00001"));

    whenModal(
        [&seen](QWidget *w) { seen = qobject_cast<TfrmBillReport *>(w) ? w->windowTitle() : QString(); });
    page.btnPrint->click();
    QCOMPARE(seen, QStringLiteral("送货单报表管理"));
    // Each window was closed, and no modal window remains.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestSXCH::refusedRightsSilenceTheirItems()
{
    // An operator who may neither settle nor open new notes.
    exec("INSERT INTO ZlUserInfo (UserCode, UserName, UseState) VALUES ('op1', '操作员一', 1)");
    exec("INSERT INTO ZlUserModule (UserCode, MainKey, UpKey, ModuleEnName, ModuleChName, IfForm, CanPop) "
         "SELECT 'op1', MainKey, UpKey, ModuleEnName, ModuleChName, IfForm, 1 FROM ZlFunModule");
    exec(
        "UPDATE ZlUserModule SET CanPop=0 WHERE UserCode='op1' AND ModuleEnName IN ('btnOver', 'btnAdd') AND "
        "UpKey=(SELECT MainKey FROM ZlFunModule WHERE ModuleEnName='mmSXCH')");
    SysVar.UserCode = QStringLiteral("op1");
    Register page;
    page.show();
    // The refused buttons are disabled. Confirming stays enabled.
    QVERIFY(!page.btnOver->isEnabled());
    QVERIFY(!page.btnAdd->isEnabled());
    QVERIFY(page.btnSh->isEnabled());
    QVERIFY(select("A"));
    const QStringList before = snapshot();
    m_prompter->yesNoAnswers = {true};
    // The menu actions behind the refused buttons, triggered directly, show no message, open
    // nothing and change nothing.
    run(&page, "N19");
    run(&page, "N20");
    run(&page, "N21");
    QVERIFY(m_prompter->entries.isEmpty());
    QVERIFY(page.opened.isEmpty());
    QCOMPARE(snapshot(), before);
}

void TestSXCH::longMonthReadOnDemandYetBackedUp()
{
    // A busy month: more notes than the grid reads at once.
    {
        // 600 extra confirmed notes in the month, inserted in one transaction.
        Transaction tx(dm->ADOCon());
        QVERIFY(tx.begin());
        QSqlQuery q(dm->ADOCon());
        q.prepare("INSERT INTO SXCH (BillCode, dDate, UnitCode, TheUnit, YsMoney, GetedMoney, BillQty, IsSH) "
                  "VALUES (:code, '2025-03-20 10:00:00', 'K00009', '大客户', 1.25, 0, 1, TRUE)");
        for (int i = 1; i <= 600; ++i) {
            q.bindValue(":code", QStringLiteral("No.20250320-%1").arg(i, 5, 10, QLatin1Char('0')));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QVERIFY(tx.commit());
    }
    Register page;
    page.show();
    DBGrid *grid = page.DBGridMain;
    // On the non-PostgreSQL backend the grid has read fewer than all 604 rows after opening.
    if (!TestBackend::isPostgres())
        QVERIFY(grid->rowCount() < 604);
    // The totals cover every note of the month, read or not.
    QCOMPARE(grid->footerText(grid->columnIndex("YsMoney")), QStringLiteral("1040.00"));
    QCOMPARE(grid->footerText(grid->columnIndex("BillQty")), QStringLiteral("608"));
    // The last note, and a note far down the list, are reached.
    QVERIFY(grid->gotoLast());
    QCOMPARE(grid->rowCount(), 604);
    if (TestBackend::isPostgres())
        return; // the backup below is the single-user edition's
    // A backup while the list still has rows to read.
    page.btnRefresh->click();
    QVERIFY(grid->rowCount() < 604);
    QString error;
    const QString copy = m_home->appPath() + QStringLiteral("Backup/while-listed.db");
    QVERIFY2(dm->BackupTo(copy, &error), qPrintable(error));
    QVERIFY(QFileInfo(copy).size() > 0);
}

// Another workstation acted on a note after this register read it: the
// register's action is refused whole, the note stays as the other
// workstation left it, the operator is told and the list shows the note as
// it now is.
void TestSXCH::staleScreenIsRefused_data()
{
    QTest::addColumn<QString>("letter");
    // What the other workstation does first: confirm and settle, raise the amount, unconfirm, or
    // delete.
    QTest::addColumn<QString>("byOther"); // confirm+settle, raise, unconfirm, delete
    QTest::addColumn<QString>("control");
    // The questions the register asks before it finds the note changed. A yes lets it reach that
    // check.
    QTest::addColumn<QStringList>("asked");
    const QStringList none;
    const QStringList askDelete{QStringLiteral("系统询问|是否真的要删除当前选中的货品送货单？")};
    const QStringList askAll{
        QStringLiteral("系统询问|是否要执行批量结算？\n提示：只有审核了的单据才会列入批量结算中，\n"
                       "没审核的单据将会跳过批量结算操作。")};
    QTest::newRow("confirmed and settled elsewhere, 删除") << "B"
                                                           << "confirm+settle"
                                                           << "btnDel" << askDelete;
    QTest::newRow("confirmed and settled elsewhere, 修改") << "B"
                                                           << "confirm+settle"
                                                           << "btnMod" << none;
    QTest::newRow("confirmed elsewhere, 审核") << "B"
                                               << "confirm+settle"
                                               << "btnSh" << none;
    QTest::newRow("amount raised elsewhere, 结算当前") << "E"
                                                       << "raise"
                                                       << "N19" << none;
    QTest::newRow("amount raised elsewhere, 批量结算") << "E"
                                                       << "raise"
                                                       << "N20" << askAll;
    QTest::newRow("unconfirmed elsewhere, 去审") << "E"
                                                 << "unconfirm"
                                                 << "btnNoSh" << none;
    QTest::newRow("deleted elsewhere, 结算当前") << "E"
                                                 << "delete"
                                                 << "N19" << none;
}

void TestSXCH::staleScreenIsRefused()
{
    QFETCH(QString, letter);
    QFETCH(QString, byOther);
    QFETCH(QString, control);
    QFETCH(QStringList, asked);
    Register page;
    page.show();
    QVERIFY(select(letter));
    const QString code = codeOf(letter);

    // A second connection standing for another workstation.
    Tdm *other = m_home->otherWorkstation();
    QVERIFY(other);
    NoteHeader b;
    QString error;
    // b holds the header as loaded. Each write takes it and hands back the updated header through
    // the last argument, so the next write here is accepted.
    QVERIFY(NoteStore::loadHeader(*other, code, &b, &error));
    using R = NoteStore::WriteResult;
    if (byOther == QLatin1String("confirm+settle")) {
        QCOMPARE(NoteStore::setConfirmed(*other, b, true, QStringLiteral("乙"), &error, &b), R::Done);
        QCOMPARE(NoteStore::settleNote(*other, b, &error, &b), R::Done);
    } else if (byOther == QLatin1String("raise") || byOther == QLatin1String("unconfirm")) {
        QCOMPARE(NoteStore::setConfirmed(*other, b, false, QStringLiteral("乙"), &error, &b), R::Done);
        if (byOther == QLatin1String("raise")) {
            Note n;
            QVERIFY(NoteStore::load(*other, code, &n, &error));
            // Raising the amount needs the note unconfirmed first and confirmed again afterwards.
            n.header.ysMoney = n.header.ysMoney + Money::parse(QStringLiteral("5.80"));
            QCOMPARE(NoteStore::updateNote(*other, b, n, Clock::now(), &error, &b), R::Done);
            QCOMPARE(NoteStore::setConfirmed(*other, b, true, QStringLiteral("乙"), &error, &b), R::Done);
        }
    } else if (byOther == QLatin1String("delete")) {
        QCOMPARE(NoteStore::setConfirmed(*other, b, false, QStringLiteral("乙"), &error, &b), R::Done);
        QCOMPARE(NoteStore::deleteNote(*other, b, &error), R::Done);
    }
    // The stale action is compared against this state, not the fixture's.
    const QStringList afterOther = snapshot();

    m_prompter->yesNoAnswers = {true};
    run(&page, control);
    // The asked questions, then the single stale warning.
    QCOMPARE(m_prompter->log(),
             asked + QStringList{QStringLiteral("系统警告|该单据已被其他工作站修改，请刷新后再操作。")});
    QVERIFY(page.opened.isEmpty()); // no entry window on a changed note
    // The register wrote nothing over the other workstation's change.
    QCOMPARE(snapshot(), afterOther);
    // The list was read again: it shows the note as stored now.
    if (byOther == QLatin1String("delete")) {
        // A deleted note no longer appears in the list that was read again.
        QVERIFY(!select(letter));
    } else {
        QVERIFY(select(letter));
        NoteHeader now;
        QVERIFY(NoteStore::loadHeader(*dm, code, &now, &error));
        QCOMPARE(dm->dsQrySXCH1->value("IsSH").toBool(), now.isSH);
        QCOMPARE(Money::fromVariant(dm->dsQrySXCH1->value("YsMoney")), now.ysMoney);
        QCOMPARE(Money::fromVariant(dm->dsQrySXCH1->value("GetedMoney")), now.getedMoney);
    }
}

QTEST_MAIN(TestSXCH)
#include "tst_sxch.moc"

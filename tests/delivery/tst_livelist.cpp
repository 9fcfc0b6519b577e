/*
 * Checks that the sales-note register list re-reads itself when a second workstation connection
 * writes notes, while keeping the operator's scroll position, current note and its lines. Each
 * test runs on PostgreSQL only, with a fixed clock, a scripted prompter and a new TestHome filled
 * with FixtureNotes unconfirmed notes. Writes come from m_home->otherWorkstation(), and a
 * QSignalSpy on dsQrySXCH1's opened signal counts full reads of the list. The cases cover which
 * writes show, several writes giving one read, this connection's own writes giving none, waiting
 * while the page is hidden, covered or busy, resuming after the server ends the session, and
 * adding the change trigger to an older account set.
 */
#include "clock.h"
#include "dataset.h"
#include "dbgrid.h"
#include "money.h"
#include "notestore.h"
#include "prompter.h"
#include "sxch.h"
#include "sxchbill.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

// A busy month: more notes than one read of the list takes, so that the
// rows on screen far down are read on demand.
constexpr int FixtureNotes = 600;
// The grid is scrolled so that this row is the first one shown, far from
// the current note (row CurrentRow).
constexpr int TopRow = 400;
constexpr int CurrentRow = 5;
// Other workstations' writes are to show within this time.
constexpr int LiveMs = 2000;

// Runs one statement on the connection of data and aborts the whole run with the statement and the
// server's error text if it fails, so a broken fixture never lets a test pass on missing data.
void exec(Tdm *data, const QString &sql)
{
    QSqlQuery q(data->ADOCon());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// FixtureNotes unconfirmed notes of March 2025, "n1" ... in SxNote, one line each.
void fillMonth()
{
    // The notes are generated on the server by generate_series: note g gets its number padded to
    // five digits, a time g minutes after 08:00 on 10 March, the text 'n' || g, and 10 in
    // BillMoney and YsMoney. The YsMoney footer of the full list is therefore 600 × 10 = 6000.
    exec(dm, QStringLiteral(
                 "INSERT INTO SXCH (BillCode, dDate, SXMan, UnitCode, TheUnit, BillQty, BillMoney, YhMoney, "
                 "YsMoney, GetedMoney, SxNote, IsOver, IsSH, IsFp, MoneyType, ShType, OperMan) "
                 "SELECT 'No.20250310-' || lpad(g::text, 5, '0'), "
                 "timestamp '2025-03-10 08:00:00' + g * interval '1 minute', '张三', 'K00001', '宏达五金', "
                 "1, 10, 0, 10, 0, 'n' || g, FALSE, FALSE, FALSE, '现金', '送货', '管理员' "
                 "FROM generate_series(1, %1) g")
                 .arg(FixtureNotes));
    // One line per header: the SELECT copies every BillCode already in SXCH, so it has to run
    // after the header insert.
    exec(dm, QStringLiteral("INSERT INTO SXCH_2 (BillCode, SH, SpCode, SpName, SpQty, SpPrice, SpMoney) "
                            "SELECT BillCode, 1, 'S00001', '货品', 1, 10, 10 FROM SXCH"));
}

// Matches fillMonth's lpad padding: note 42 gives "No.20250310-00042", the code the register lists
// for that fixture note.
QString fixtureCode(int note)
{
    return QStringLiteral("No.20250310-%1").arg(note, 5, 10, QLatin1Char('0'));
}

// The listed row of the note with that number; -1 when it is not listed.
// Reads every row: call it once the grid's state has been checked.
int listedRow(const QString &code)
{
    // Linear scan over recordCount(), comparing BillCode; the first matching row is returned.
    DataSet *ds = dm->dsQrySXCH1;
    for (int r = 0; r < ds->recordCount(); ++r)
        if (ds->value(r, QStringLiteral("BillCode")).toString() == code)
            return r;
    return -1;
}

// Gives a null QVariant when the note is not listed, so toString() is empty and toBool() is false,
// and the comparisons that follow fail.
QVariant listedValue(const QString &code, const char *field)
{
    const int row = listedRow(code);
    return row < 0 ? QVariant() : dm->dsQrySXCH1->value(row, QString::fromLatin1(field));
}

// The BillCode at the data set's current row, which checkKept compares separately from the grid's
// selected row.
QString currentCode()
{
    return dm->dsQrySXCH1->value(QStringLiteral("BillCode")).toString();
}

// The server process id of data's session; a different value after a reconnect shows that a new
// session was opened. Returns -1 if the query fails.
int backendPid(Tdm *data)
{
    QSqlQuery q(data->ADOCon());
    return q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next() ? q.value(0).toInt() : -1;
}

// The header as stored on the server, read through data; the NoteStore write calls take it
// alongside the change. Aborts the run if it cannot be read.
NoteHeader stored(Tdm *data, const QString &code)
{
    NoteHeader h;
    QString error;
    if (!NoteStore::loadHeader(*data, code, &h, &error))
        qFatal("%s: %s", qPrintable(code), qPrintable(error));
    return h;
}

// A new note of 15 March, saved on `data`; its number.
QString saveNew(Tdm *data, const QString &text)
{
    // Header and its single line agree: 3 × 2.50 = 7.50, used as both BillMoney and YsMoney, with
    // BillQty 3. The date is the clock's day set in init. One such note raises the fixture's
    // YsMoney footer from 6000 to 6007.50.
    Note n;
    n.header.dDate = QDate(2025, 3, 15);
    n.header.unitCode = QStringLiteral("K00002");
    n.header.theUnit = QStringLiteral("百货商行");
    n.header.sxNote = text;
    n.header.operMan = QStringLiteral("乙");
    n.header.billMoney = n.header.ysMoney = Money::parse(QStringLiteral("7.50"));
    n.header.billQty = Money::parse(QStringLiteral("3"));
    NoteLine line;
    line.sh = 1;
    line.spCode = QStringLiteral("S00002");
    line.spName = QStringLiteral("螺丝");
    line.qty = Money::parse(QStringLiteral("3"));
    line.price = Money::parse(QStringLiteral("2.50"));
    line.amount = Money::parse(QStringLiteral("7.50"));
    n.lines << line;
    QString code, error;
    if (!NoteStore::insertNote(*data, n, Clock::now(), &code, &error))
        qFatal("%s", qPrintable(error));
    return code;
}

using R = NoteStore::WriteResult;

// The register, shown, with the grid scrolled far below the current note.
struct OpenRegister {
    TfrmSXCH *page = nullptr;
    QTableView *view = nullptr;
    // The BillCode made current before scrolling.
    QString current;
    // The vertical scroll bar value once row TopRow is at the top; checkKept expects exactly this
    // value after a re-read.
    int top = 0;
};

// Makes row CurrentRow current, then fetches further batches until more than TopRow + 50 rows are
// loaded, so row 400 can sit at the top with rows below it. The loop body is empty because the
// condition does the fetching and stops when fetchMoreRows returns false. The QVERIFY and QCOMPARE
// macros here return only from prepare, so callers check QTest::currentTestFailed().
void prepare(OpenRegister *r)
{
    DBGrid *grid = r->page->DBGridMain;
    r->view = grid->view();
    QVERIFY(dm->dsQrySXCH1->isOpen());
    dm->dsQrySXCH1->setCurrentRow(CurrentRow);
    r->current = currentCode();
    QVERIFY(!r->current.isEmpty());
    while (grid->rowCount() <= TopRow + 50 && grid->fetchMoreRows()) {
    }
    QVERIFY(grid->rowCount() > TopRow + 50);
    // Lays out the rows just fetched so that scrollTo and rowAt take them into account.
    r->view->doItemsLayout();
    r->view->scrollTo(r->view->model()->index(TopRow, 0), QAbstractItemView::PositionAtTop);
    QCOMPARE(r->view->rowAt(0), TopRow);
    r->top = r->view->verticalScrollBar()->value();
    // Fetching and scrolling must not have moved the current row.
    QCOMPARE(currentCode(), r->current);
}

// The grid where the operator left it, the same note current, its lines shown.
void checkKept(const OpenRegister &r)
{
    QCOMPARE(r.view->verticalScrollBar()->value(), r.top);
    QCOMPARE(r.view->rowAt(0), TopRow);
    QCOMPARE(currentCode(), r.current);
    // The view row of the data set's current source row has to be the selected row, so selection
    // and current record have not drifted apart after the re-read.
    QCOMPARE(r.page->DBGridMain->rowOfSourceRow(dm->dsQrySXCH1->currentRow()),
             r.view->selectionModel()->currentIndex().row());
    DataSet *lines = dm->dsQrySXCH2;
    QVERIFY(lines->isOpen());
    // The detail set holds the lines of the current note, checked through its first row.
    QCOMPARE(lines->value(0, QStringLiteral("BillCode")).toString(), r.current);
}

} // namespace

class TestLiveList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void otherWorkstationsWritesShow_data();
    void otherWorkstationsWritesShow();
    void severalWritesOneReading();
    void ownWritesAreNotReadAgain();
    void waitsUntilNothingIsUnderWay_data();
    void waitsUntilNothingIsUnderWay();
    void listensAgainAfterLostConnection();
    void olderAccountSetGetsTheTrigger();

private:
    std::unique_ptr<Clock::Override> m_clock;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TestHome> m_home;
};

void TestLiveList::initTestCase()
{
    // Only the PostgreSQL backend has a second workstation to write, so the whole case is skipped
    // otherwise.
    if (!TestBackend::isPostgres())
        QSKIP("the single-user edition has no other workstations");
    MVSALE_REQUIRE_BACKEND();
}

void TestLiveList::init()
{
    // Clock::now() is fixed at 10:00 on 15 March 2025, so the write calls get the same time on
    // every run.
    m_clock = std::make_unique<Clock::Override>(QDateTime(QDate(2025, 3, 15), QTime(10, 0)));
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    SysVar.UserCode = QStringLiteral("admin");
    SysVar.UserName = QStringLiteral("管理员");
    // Runs after connect, since exec uses dm's connection.
    fillMonth();
}

void TestLiveList::cleanup()
{
    // Released in reverse order of creation, so the home goes while the prompter and clock
    // override are still in place.
    m_home.reset();
    m_prompter.reset();
    m_clock.reset();
}

void TestLiveList::otherWorkstationsWritesShow_data()
{
    QTest::addColumn<QString>("action");
    // The note acted on, by its number in the fixture (-1: the current one).
    QTest::addColumn<int>("note");
    // For "new" the number is unused: shown is replaced by the code saveNew returns. The other
    // rows act on notes at different distances from TopRow, and -1 picks the current note.
    QTest::newRow("new note") << "new" << 0;
    QTest::newRow("edited") << "edit" << 300;
    QTest::newRow("confirmed") << "confirm" << 450;
    QTest::newRow("confirmed and settled") << "settle" << 590;
    QTest::newRow("deleted above the screen") << "delete" << 100;
    QTest::newRow("current note confirmed") << "confirm" << -1;
}

void TestLiveList::otherWorkstationsWritesShow()
{
    QFETCH(QString, action);
    QFETCH(int, note);
    TfrmSXCH page;
    page.resize(1000, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    OpenRegister r;
    r.page = &page;
    prepare(&r);
    // A failed check inside prepare only left prepare, so the test stops here.
    if (QTest::currentTestFailed())
        return;
    const QString code = note < 0 ? r.current : fixtureCode(note);
    // Made after prepare, so only reads caused by the write below are counted.
    QSignalSpy readings(dm->dsQrySXCH1, &DataSet::opened);

    Tdm *other = m_home->otherWorkstation();
    QVERIFY(other);
    QString error;
    QString shown = code;
    if (action == QLatin1String("new")) {
        shown = saveNew(other, QStringLiteral("乙新开"));
    } else if (action == QLatin1String("edit")) {
        Note n;
        QVERIFY(NoteStore::load(*other, code, &n, &error));
        n.header.sxNote = QStringLiteral("乙改过");
        // Loads the whole note, changes only its text, and writes it back against the stored
        // header.
        QCOMPARE(NoteStore::updateNote(*other, stored(other, code), n, Clock::now(), &error), R::Done);
    } else if (action == QLatin1String("confirm") || action == QLatin1String("settle")) {
        NoteHeader h;
        // setConfirmed fills h with the confirmed header, which settleNote then takes, so settling
        // follows confirmation.
        QCOMPARE(NoteStore::setConfirmed(*other, stored(other, code), true, QStringLiteral("乙"), &error, &h),
                 R::Done);
        if (action == QLatin1String("settle"))
            QCOMPARE(NoteStore::settleNote(*other, h, &error), R::Done);
    } else if (action == QLatin1String("delete")) {
        QCOMPARE(NoteStore::deleteNote(*other, stored(other, code), &error), R::Done);
    }

    // Waits up to LiveMs for at least one full read; only then are the grid and the values
    // checked.
    QTRY_VERIFY_WITH_TIMEOUT(readings.count() > 0, LiveMs);
    checkKept(r);
    if (action == QLatin1String("new")) {
        QCOMPARE(listedValue(shown, "SxNote").toString(), QStringLiteral("乙新开"));
        QCOMPARE(dm->dsQrySXCH1->recordCount(), FixtureNotes + 1);
    } else if (action == QLatin1String("edit")) {
        QCOMPARE(listedValue(shown, "SxNote").toString(), QStringLiteral("乙改过"));
    } else if (action == QLatin1String("confirm")) {
        QCOMPARE(listedValue(shown, "IsSH").toBool(), true);
        QCOMPARE(listedValue(shown, "SHMan").toString().trimmed(), QStringLiteral("乙"));
    } else if (action == QLatin1String("settle")) {
        QCOMPARE(listedValue(shown, "IsOver").toBool(), true);
        // 10 received, the fixture note's whole YsMoney.
        QCOMPARE(Money::fromVariant(listedValue(shown, "GetedMoney")), Money::parse(QStringLiteral("10")));
    } else if (action == QLatin1String("delete")) {
        QCOMPARE(listedRow(shown), -1);
        QCOMPARE(dm->dsQrySXCH1->recordCount(), FixtureNotes - 1);
    }
    // The footer follows the list.
    const Money expected = action == QLatin1String("new")      ? Money::parse(QStringLiteral("6007.50"))
                           : action == QLatin1String("delete") ? Money::parse(QStringLiteral("5990"))
                                                               : Money::parse(QStringLiteral("6000"));
    QCOMPARE(page.DBGridMain->footerSum(page.DBGridMain->columnIndex(QStringLiteral("YsMoney"))), expected);
    // No prompt may have come from the re-read.
    QVERIFY(m_prompter->log().isEmpty());
}

void TestLiveList::severalWritesOneReading()
{
    TfrmSXCH page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy readings(dm->dsQrySXCH1, &DataSet::opened);
    Tdm *other = m_home->otherWorkstation();
    QVERIFY(other);
    // Three transactions in a moment, as a quick operator or a batch makes.
    const QString first = saveNew(other, QStringLiteral("乙一"));
    const QString second = saveNew(other, QStringLiteral("乙二"));
    QString error;
    QCOMPARE(NoteStore::setConfirmed(*other, stored(other, first), true, QStringLiteral("乙"), &error),
             R::Done);

    // After the first read, 700 ms more must bring no other, so three writes give exactly one
    // read, and that read already holds the confirmation and the second note.
    QTRY_VERIFY_WITH_TIMEOUT(readings.count() > 0, LiveMs);
    QTest::qWait(700);
    QCOMPARE(readings.count(), 1);
    QCOMPARE(listedValue(first, "IsSH").toBool(), true);
    QCOMPARE(listedValue(second, "SxNote").toString(), QStringLiteral("乙二"));
}

void TestLiveList::ownWritesAreNotReadAgain()
{
    TfrmSXCH page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    dm->dsQrySXCH1->setCurrentRow(CurrentRow);
    const QString current = currentCode();
    QSignalSpy readings(dm->dsQrySXCH1, &DataSet::opened);

    // This workstation's confirmation and a save on its connection: the
    // windows that write show them (a row read again), the list is not read.
    page.ConfirRecord();
    // The confirmation on this workstation shows one prompt, logged as title and text.
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("友情提示|单据审核成功。")});
    const QString mine = saveNew(dm, QStringLiteral("本机新开"));
    // A full second passes with no read, though this connection wrote twice.
    QTest::qWait(1000);
    QCOMPARE(readings.count(), 0);
    QCOMPARE(dm->dsQrySXCH1->value(CurrentRow, QStringLiteral("IsSH")).toBool(), true);

    // The same list does follow another workstation.
    Tdm *other = m_home->otherWorkstation();
    QVERIFY(other);
    const QString theirs = saveNew(other, QStringLiteral("乙新开"));
    // Exactly one read for the other workstation's note; it also lists this connection's own note
    // saved earlier.
    QTRY_COMPARE_WITH_TIMEOUT(readings.count(), 1, LiveMs);
    QCOMPARE(currentCode(), current);
    QVERIFY(listedRow(theirs) >= 0);
    QVERIFY(listedRow(mine) >= 0);
}

void TestLiveList::waitsUntilNothingIsUnderWay_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::newRow("page hidden") << "hidden";
    QTest::newRow("behind another tab") << "tab";
    QTest::newRow("entry window open") << "entry";
    QTest::newRow("popup menu open") << "popup";
}

void TestLiveList::waitsUntilNothingIsUnderWay()
{
    QFETCH(QString, blocker);
    // The register sits in a tabbed area beside an empty tab, which the "tab" case brings to the
    // front. Each blocker is set up, another workstation writes, no read may happen for 1200 ms,
    // then release() lifts the blocker and exactly one read must follow within LiveMs.
    QMdiArea area;
    area.setViewMode(QMdiArea::TabbedView);
    auto *page = new TfrmSXCH;
    QMdiSubWindow *registerTab = area.addSubWindow(page);
    QMdiSubWindow *otherTab = area.addSubWindow(new QWidget);
    area.resize(1000, 700);
    area.show();
    area.setActiveSubWindow(registerTab);
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCOMPARE(area.currentSubWindow(), registerTab);
    dm->dsQrySXCH1->setCurrentRow(CurrentRow);
    const QString current = currentCode();
    QSignalSpy readings(dm->dsQrySXCH1, &DataSet::opened);

    std::unique_ptr<TfrmSXCHBill> entry;
    std::function<void()> release;
    if (blocker == QLatin1String("hidden")) {
        page->hide();
        release = [page] { page->show(); };
    } else if (blocker == QLatin1String("tab")) {
        area.setActiveSubWindow(otherTab);
        QCOMPARE(area.currentSubWindow(), otherTab);
        // Captures locals by reference; release() is called before they go out of scope.
        release = [&] { area.setActiveSubWindow(registerTab); };
    } else if (blocker == QLatin1String("entry")) {
        // The operator edits the current note in the entry window.
        entry = std::make_unique<TfrmSXCHBill>(page);
        QVERIFY(entry->prepareEdit(current));
        // Application-modal, so it becomes QApplication's active modal widget, as the check below
        // requires.
        entry->setWindowModality(Qt::ApplicationModal);
        entry->show();
        QVERIFY(QTest::qWaitForWindowExposed(entry.get()));
        QCOMPARE(QApplication::activeModalWidget(), entry.get());
        release = [&] { entry->close(); };
    } else if (blocker == QLatin1String("popup")) {
        // popup() returns at once, so the test carries on while the menu stays open.
        page->PopupMenu->popup(page->mapToGlobal(QPoint(50, 50)));
        QTRY_VERIFY(QApplication::activePopupWidget());
        release = [page] { page->PopupMenu->close(); };
    }

    Tdm *other = m_home->otherWorkstation();
    QVERIFY(other);
    const QString theirs = saveNew(other, QStringLiteral("乙新开"));
    QTest::qWait(1200);
    QCOMPARE(readings.count(), 0);
    QCOMPARE(currentCode(), current);

    release();
    QTRY_COMPARE_WITH_TIMEOUT(readings.count(), 1, LiveMs);
    QCOMPARE(currentCode(), current);
    QVERIFY(listedRow(theirs) >= 0);
    QVERIFY(m_prompter->log().isEmpty());
}

void TestLiveList::listensAgainAfterLostConnection()
{
    TfrmSXCH page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Only the register's own connection listens, not the other workstation's.
    QVERIFY(dm->isWatchingNoteChanges());
    Tdm *other = m_home->otherWorkstation();
    QVERIFY(other);
    QVERIFY(!other->isWatchingNoteChanges());
    const int before = backendPid(dm);
    QVERIFY(before > 0);

    // The server ends the register's session (a restart, a broken network).
    QSqlQuery kill(other->ADOCon());
    // The other session ends dm's server process by its pid.
    QVERIFY(kill.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(before)));
    // Gives the server time to end the session before the refresh.
    QTest::qWait(300);
    // The list is read by hand; the connection comes back quietly and listens again.
    page.btnRefresh->click();
    QVERIFY2(m_prompter->log().isEmpty(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
    QVERIFY(backendPid(dm) != before);
    QVERIFY(dm->isWatchingNoteChanges());

    QSignalSpy readings(dm->dsQrySXCH1, &DataSet::opened);
    const QString theirs = saveNew(other, QStringLiteral("乙新开"));
    QTRY_VERIFY_WITH_TIMEOUT(listedRow(theirs) >= 0, LiveMs);
    // Exactly one read brought the other workstation's note on the new session.
    QCOMPARE(readings.count(), 1);
}

void TestLiveList::olderAccountSetGetsTheTrigger()
{
    // Counts the user triggers on sxch, or -1 if the query fails; to_regclass gives NULL for a
    // missing table, which matches no trigger and so counts 0.
    const auto triggers = [] {
        QSqlQuery q(dm->ADOCon());
        return q.exec(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgrelid = to_regclass('sxch') "
                                     "AND NOT tgisinternal")) &&
                       q.next()
                   ? q.value(0).toInt()
                   : -1;
    };
    QCOMPARE(triggers(), 1);
    // A set made before the registers followed other workstations.
    exec(dm, QStringLiteral("DROP TRIGGER mvsale_sxch_changed ON SXCH"));
    exec(dm, QStringLiteral("DROP FUNCTION mvsale_notes_changed()"));
    QCOMPARE(triggers(), 0);
    // Connecting brings it up to date, once however often it connects.
    for (int start = 0; start < 2; ++start) {
        QVERIFY(m_home->connect());
        QCOMPARE(dm->schemaProblems(), QStringList());
        QCOMPARE(triggers(), 1);
    }
    TfrmSXCH page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    Tdm *other = m_home->otherWorkstation();
    QVERIFY(other);
    // The restored trigger carries the other workstation's write to the register.
    const QString theirs = saveNew(other, QStringLiteral("乙新开"));
    QTRY_VERIFY_WITH_TIMEOUT(listedRow(theirs) >= 0, LiveMs);
}

QTEST_MAIN(TestLiveList)
#include "tst_livelist.moc"

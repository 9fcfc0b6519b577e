/*
 * Exercises NoteStore against a live database backend through the global dm, with a fresh TestHome
 * and ScriptedPrompter built by init and released by cleanup for every case. Notes start from
 * sampleNote. They are written through insertNote, updateNote, setConfirmed, settleNote,
 * settleNotes, deleteNote or a Batch, then read back with load and loadHeader or with raw SQL
 * through storedLines and count. Clock::Override pins the time, so generated numbers such as
 * No.20260314-00001 and the stored dates can be predicted. The stale-write cases change a note
 * through otherWorkstation and then write from an older header read on dm, expecting
 * WriteResult::Changed and an untouched store.
 */
#include "clock.h"
#include "money.h"
#include "notestore.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"
#include "transaction.h"

#include <QSqlQuery>
#include <QtTest>

// The note storage on both editions: what a save writes, what an edit
// rewrites, and that a failed save leaves nothing behind.
class TestNoteStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Gates the whole class on the backend macro before any case reaches dm.
    void initTestCase();
    void init();
    void cleanup();
    void lineAmount_data();
    void lineAmount();
    void insertAndLoad();
    void updateStoresExactlyTheLinesGiven();
    void unusedPanelsKeepStoredColumns();
    void failedWritesLeaveNothing();
    void takenCodeIsDrawnAgain();
    void staleWritesAreRefused_data();
    void staleWritesAreRefused();
    void settlingTakesTheStoredAmountDue();
    void batchStoresNotesAsTheyStand();

private:
    // Reads the stored header through the given connection, dm by default. A failed read only
    // warns and returns a default-constructed header, so a missing note shows up as a failed
    // comparison later rather than here.
    NoteHeader header(const QString &code, Tdm *data = dm);
    // Built anew in init and destroyed in cleanup, so no state crosses cases.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Both optional panels are on and the unit name holds a single quote, which insertAndLoad
    // reads back unchanged. The totals are 1000 billed less 30 off giving 970 due, with 970
    // received, so the note loads as settled.
    static Note sampleNote();
    static QDateTime at(const QString &text) { return QDateTime::fromString(text, Qt::ISODate); }
    // Raw SXCH_2 rows of one bill ordered by SH as SH, SpCode, SpQty at two decimals, SpNote and
    // ID. The ID lets a test tell a row rewritten in place from one deleted and inserted. A failed
    // query and no rows both give an empty list.
    QList<QStringList> storedLines(const QString &code);
    // Runs a single-value query with :c bound to code. It returns -1 when the query fails or
    // yields no row, so a failure never passes as an expected count of 0.
    qint64 count(const QString &sql, const QString &code);
};

void TestNoteStore::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
}

void TestNoteStore::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    // Setup errors are reported before connecting, so a broken home stops the case before any
    // NoteStore call.
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
}

void TestNoteStore::cleanup()
{
    // Released in the reverse order of init.
    m_home.reset();
    m_prompter.reset();
}

Note TestNoteStore::sampleNote()
{
    Note n;
    NoteHeader &h = n.header;
    h.dDate = QDate(2026, 3, 14);
    h.sxMan = QStringLiteral("张三");
    h.unitCode = QStringLiteral("K001");
    h.theUnit = QStringLiteral("宏达'五金");
    h.dBillCode = QStringLiteral("DD-7");
    h.billQty = Money::parse(QStringLiteral("5"));
    h.billMoney = Money::parse(QStringLiteral("1000"));
    h.yhMoney = Money::parse(QStringLiteral("30"));
    h.ysMoney = Money::parse(QStringLiteral("970"));
    h.getedMoney = Money::parse(QStringLiteral("970"));
    h.sxNote = QStringLiteral("摘要");
    h.operMan = QStringLiteral("操作员甲");
    h.moneyType = QStringLiteral("现金");
    h.shType = QStringLiteral("自提");
    h.fpCode = QStringLiteral("FP001");
    h.useContact = true;
    h.unitAddr = QStringLiteral("北京路1号");
    h.unitPhone = QStringLiteral("123");
    h.unitMan = QStringLiteral("王经理");
    h.useLogistics = true;
    h.wlUnit = QStringLiteral("顺路物流");
    h.wlMan = QStringLiteral("李四");
    h.wlPhone = QStringLiteral("456");
    h.wlBillCode = QStringLiteral("WL9");
    h.wlMoney = Money::parse(QStringLiteral("50"));
    // Three lines with SH 1 to 3 and codes S001 to S003. The edit tests delete or change lines by
    // their index in this list.
    for (int i = 1; i <= 3; ++i) {
        NoteLine l;
        l.sh = i;
        l.spCode = QStringLiteral("S00%1").arg(i);
        l.spName = QStringLiteral("货品%1").arg(i);
        l.spKg = QStringLiteral("规格");
        l.spDw = QStringLiteral("个");
        l.qty = Money::parse(QStringLiteral("1.5"));
        l.price = Money::parse(QStringLiteral("1.3333"));
        l.amount = Money::parse(QStringLiteral("2.0000"));
        l.note = QStringLiteral("备注%1").arg(i);
        n.lines << l;
    }
    return n;
}

QList<QStringList> TestNoteStore::storedLines(const QString &code)
{
    QList<QStringList> out;
    // Reads through dm's own connection, the same one the NoteStore calls under test use.
    QSqlQuery q(dm->ADOCon());
    q.prepare(
        QStringLiteral("SELECT SH, SpCode, SpQty, SpNote, ID FROM SXCH_2 WHERE BillCode=:c ORDER BY SH"));
    q.bindValue(QStringLiteral(":c"), code);
    if (!q.exec())
        return out;
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString(),
                           Money::fromVariant(q.value(2)).toString(2), q.value(3).toString(),
                           q.value(4).toString()};
    return out;
}

NoteHeader TestNoteStore::header(const QString &code, Tdm *data)
{
    NoteHeader h;
    QString error;
    if (!NoteStore::loadHeader(*data, code, &h, &error))
        qWarning("note %s not read: %s", qPrintable(code), qPrintable(error));
    return h;
}

qint64 TestNoteStore::count(const QString &sql, const QString &code)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    q.bindValue(QStringLiteral(":c"), code);
    return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
}

// The pattern's decimals set the rounding of quantity times price, and toSqlText always prints
// four places. For example, 3 × 1.3333 = 3.9999 stays at four places but becomes 4.00 at two. 1 ×
// 0.125 rounds half away from zero to 0.13, and -1 × 0.125 to -0.13.
void TestNoteStore::lineAmount_data()
{
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("four decimals keep 3.9999") << "3"
                                               << "1.3333"
                                               << "0.0000"
                                               << "3.9999";
    QTest::newRow("two decimals round up") << "3"
                                           << "1.3333"
                                           << "0.00"
                                           << "4.0000";
    QTest::newRow("half away from zero") << "1"
                                         << "0.125"
                                         << "0.00"
                                         << "0.1300";
    QTest::newRow("negative half away from zero") << "-1"
                                                  << "0.125"
                                                  << "0.00"
                                                  << "-0.1300";
    // 3 × 1.5 = 4.5, which rounds away from zero to 5 with no decimals.
    QTest::newRow("no decimals") << "3"
                                 << "1.5"
                                 << "0"
                                 << "5.0000";
    QTest::newRow("zero quantity") << "0"
                                   << "12.5"
                                   << "0.00"
                                   << "0.0000";
    // 12345.5 × 9999.9999 = 123454998.76545, which rounds at the fifth decimal to .7655 without
    // losing the integer digits.
    QTest::newRow("large line") << "12345.5"
                                << "9999.9999"
                                << "0.0000"
                                << "123454998.7655";
}

void TestNoteStore::lineAmount()
{
    QFETCH(QString, qty);
    QFETCH(QString, price);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(NoteStore::lineAmount(Money::parse(qty), Money::parse(price), pattern).toSqlText(), expected);
}

void TestNoteStore::insertAndLoad()
{
    // The same instant is pinned as the clock and passed as now, so both routes to the current
    // time agree.
    const QDateTime now = at(QStringLiteral("2026-03-14T10:20:30"));
    Clock::Override clock(now);
    QString code, error;
    QVERIFY2(NoteStore::insertNote(*dm, sampleNote(), now, &code, &error), qPrintable(error));
    // The number is the prefix, the day as yyyymmdd and a five-digit serial that starts at 00001
    // for the day.
    QCOMPARE(code, QStringLiteral("No.20260314-00001"));

    Note back;
    QVERIFY2(NoteStore::load(*dm, code, &back, &error), qPrintable(error));
    const NoteHeader &h = back.header;
    QCOMPARE(h.billCode, code);
    QCOMPARE(h.dDate, QDate(2026, 3, 14));
    QCOMPARE(h.theUnit, QStringLiteral("宏达'五金"));
    QCOMPARE(h.ysMoney.toSqlText(), QStringLiteral("970.0000"));
    QCOMPARE(h.wlMoney.toSqlText(), QStringLiteral("50.0000"));
    // 970 received against 970 due loads as settled, while a fresh insert is neither confirmed nor
    // printed.
    QVERIFY(h.isOver);
    QVERIFY(h.isFp);
    QVERIFY(!h.isSH);
    QVERIFY(!h.isPrint);
    QCOMPARE(h.unitMan, QStringLiteral("王经理"));
    QCOMPARE(h.wlBillCode, QStringLiteral("WL9"));
    // Both the entry and last-change stamps take the now passed to insertNote.
    QCOMPARE(h.inputDate, now);
    QCOMPARE(h.lastDate, now);
    QCOMPARE(back.lines.size(), 3);
    QCOMPARE(back.lines.at(2).sh, 3);
    QCOMPARE(back.lines.at(2).spName, QStringLiteral("货品3"));
    QCOMPARE(back.lines.at(0).price.toSqlText(), QStringLiteral("1.3333"));

    // The next note of the day follows; a missing note is no error.
    QString second;
    // The serial rises to 00002 on the same day.
    QVERIFY(NoteStore::insertNote(*dm, sampleNote(), now, &second, &error));
    QCOMPARE(second, QStringLiteral("No.20260314-00002"));
    // A missing note makes load return false with error left empty, which is how a caller tells
    // not found from a failed read.
    QVERIFY(!NoteStore::load(*dm, QStringLiteral("No.19990101-00001"), &back, &error));
    QVERIFY(error.isEmpty());

    NoteHeader confirmed;
    // The header handed in is the one last read. The header handed back through the last argument
    // must equal what loadHeader now reads.
    QCOMPARE(NoteStore::setConfirmed(*dm, header(code), true, QStringLiteral("审核员"), &error, &confirmed),
             NoteStore::WriteResult::Done);
    QVERIFY(NoteStore::loadHeader(*dm, code, &back.header, &error));
    QVERIFY(back.header.isSH);
    QCOMPARE(back.header.shMan, QStringLiteral("审核员"));
    QVERIFY(NoteStore::sameStoredHeader(confirmed, back.header));
    // Confirming twice is refused by the stored state.
    QCOMPARE(NoteStore::setConfirmed(*dm, confirmed, true, QStringLiteral("审核员"), &error),
             NoteStore::WriteResult::Failed);
    QCOMPARE(error, QStringLiteral("单据已经处于审核状态，不需执行此操作。"));
    // A header for a note that no longer exists is answered as Changed, with the same text as a
    // note changed elsewhere, not as Failed.
    NoteHeader missing = confirmed;
    missing.billCode = QStringLiteral("No.19990101-00001");
    QCOMPARE(NoteStore::setConfirmed(*dm, missing, false, QStringLiteral("x"), &error),
             NoteStore::WriteResult::Changed);
    QCOMPARE(error, NoteStore::changedElsewhereText());
}

void TestNoteStore::updateStoresExactlyTheLinesGiven()
{
    const QDateTime first = at(QStringLiteral("2026-03-14T10:00:00"));
    Clock::Override clock(first);
    QString code, error;
    QVERIFY(NoteStore::insertNote(*dm, sampleNote(), first, &code, &error));
    // Kept for its ID column, to prove below that surviving lines keep their rows.
    const QList<QStringList> before = storedLines(code);
    QCOMPARE(before.size(), 3);

    // Line 2 removed, line 3 changed, a new line 4 added.
    Note n = sampleNote();
    n.header.billCode = code;
    n.header.getedMoney = Money::parse(QStringLiteral("100"));
    // After removeAt(1) the list holds SH 1 and SH 3, so lines[1] is SH 3 and its quantity becomes
    // 7.
    n.lines.removeAt(1);
    n.lines[1].qty = Money::parse(QStringLiteral("7"));
    // The new line is a copy of SH 1 renumbered to SH 4 with code S009.
    NoteLine extra = n.lines.at(0);
    extra.sh = 4;
    extra.spCode = QStringLiteral("S009");
    n.lines << extra;
    const QDateTime later = at(QStringLiteral("2026-03-15T08:00:00"));
    NoteHeader seen = header(code);
    // seen is both the expected stored state and the place the new stored header is written back,
    // so it can drive the next write.
    QCOMPARE(NoteStore::updateNote(*dm, seen, n, later, &error, &seen), NoteStore::WriteResult::Done);

    const QList<QStringList> after = storedLines(code);
    // The stored rows match the lines given: SH 2 is gone, SH 3 has quantity 7.00 and SH 4 is
    // added.
    QCOMPARE(after.size(), 3);
    QCOMPARE(after.at(0).mid(0, 2), (QStringList{QStringLiteral("1"), QStringLiteral("S001")}));
    QCOMPARE(after.at(1).mid(0, 3),
             (QStringList{QStringLiteral("3"), QStringLiteral("S003"), QStringLiteral("7.00")}));
    QCOMPARE(after.at(2).mid(0, 2), (QStringList{QStringLiteral("4"), QStringLiteral("S009")}));
    // Lines kept are rewritten in place.
    QCOMPARE(after.at(0).at(4), before.at(0).at(4));
    QCOMPARE(after.at(1).at(4), before.at(2).at(4));

    NoteHeader h;
    QVERIFY(NoteStore::loadHeader(*dm, code, &h, &error));
    // The entry stamp survives an edit and only the last-change stamp moves. With 100 received
    // against 970 due the note is no longer settled.
    QCOMPARE(h.inputDate, first);
    QCOMPARE(h.lastDate, later);
    QVERIFY(!h.isOver);
    QVERIFY(NoteStore::sameStoredHeader(seen, h)); // the header handed back is the one stored

    // Every line cleared: none stays.
    n.lines.clear();
    // An update with no lines deletes every stored line.
    QCOMPARE(NoteStore::updateNote(*dm, seen, n, later, &error, &seen), NoteStore::WriteResult::Done);
    QVERIFY(storedLines(code).isEmpty());

    // A confirmed note is not rewritten.
    QCOMPARE(NoteStore::setConfirmed(*dm, seen, true, QStringLiteral("审核员"), &error, &seen),
             NoteStore::WriteResult::Done);
    Note again = sampleNote();
    again.header.billCode = code;
    // The refusal comes with its own message and leaves the stored lines as they were, still
    // empty.
    QCOMPARE(NoteStore::updateNote(*dm, seen, again, later, &error), NoteStore::WriteResult::Failed);
    QCOMPARE(error, QStringLiteral("已审核的单据不能修改，请去审后再修改。"));
    QVERIFY(storedLines(code).isEmpty());

    // A note deleted meanwhile is reported, not recreated.
    NoteHeader gone = seen;
    gone.billCode = QStringLiteral("No.19990101-00001");
    n.header.billCode = gone.billCode;
    QCOMPARE(NoteStore::updateNote(*dm, gone, n, later, &error), NoteStore::WriteResult::Changed);
    QCOMPARE(error, NoteStore::changedElsewhereText());
    // The unknown number still has no header row, so the refused update inserted nothing.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE BillCode=:c"),
                   QStringLiteral("No.19990101-00001")),
             0);
}

void TestNoteStore::unusedPanelsKeepStoredColumns()
{
    const QDateTime now = at(QStringLiteral("2026-03-14T10:00:00"));
    Clock::Override clock(now);
    QString code, error;
    QVERIFY(NoteStore::insertNote(*dm, sampleNote(), now, &code, &error));
    Note n = sampleNote();
    n.header.billCode = code;
    // With a panel switched off, the update ignores that panel's new values and keeps the stored
    // contact and logistics columns, including the 50 freight.
    n.header.useContact = false;
    n.header.useLogistics = false;
    n.header.unitAddr = QStringLiteral("别处");
    n.header.wlUnit = QStringLiteral("别的物流");
    n.header.wlMoney = Money();
    QCOMPARE(NoteStore::updateNote(*dm, header(code), n, now, &error), NoteStore::WriteResult::Done);
    NoteHeader h;
    QVERIFY(NoteStore::loadHeader(*dm, code, &h, &error));
    QCOMPARE(h.unitAddr, QStringLiteral("北京路1号"));
    QCOMPARE(h.wlUnit, QStringLiteral("顺路物流"));
    QCOMPARE(h.wlMoney.toSqlText(), QStringLiteral("50.0000"));

    // A new note without the panels leaves the columns empty.
    QString second;
    // The same note as a fresh insert writes those columns empty and zero.
    QVERIFY(NoteStore::insertNote(*dm, n, now, &second, &error));
    QVERIFY(NoteStore::loadHeader(*dm, second, &h, &error));
    QVERIFY(h.unitAddr.isEmpty());
    QVERIFY(h.wlUnit.isEmpty());
    QVERIFY(h.wlMoney.isZero());
}

void TestNoteStore::failedWritesLeaveNothing()
{
    const QDateTime now = at(QStringLiteral("2026-03-14T10:00:00"));
    Clock::Override clock(now);
    Note bad = sampleNote();
    bad.lines[2].note = QString(300, QLatin1Char('x')); // wider than the column
    QString code, error;
    // The insert fails as a whole: no number is handed back. The LIKE 'No.%' counts cover every
    // generated number, so zero means neither header nor lines remain.
    QVERIFY(!NoteStore::insertNote(*dm, bad, now, &code, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(code.isEmpty());
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE BillCode LIKE :c"), QStringLiteral("No.%")), 0);
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM SXCH_2 WHERE BillCode LIKE :c"), QStringLiteral("No.%")),
        0);

    // An edit that fails keeps the stored header and lines.
    QVERIFY(NoteStore::insertNote(*dm, sampleNote(), now, &code, &error));
    // The oversized note is now on the second of two lines, so the update fails on that line after
    // the header change was requested.
    bad.header.billCode = code;
    bad.header.sxNote = QStringLiteral("改过");
    bad.lines.removeAt(0);
    QCOMPARE(NoteStore::updateNote(*dm, header(code), bad, now, &error), NoteStore::WriteResult::Failed);
    NoteHeader h;
    QVERIFY(NoteStore::loadHeader(*dm, code, &h, &error));
    // Both the header text and all three original lines, including the third line's note, survive
    // the failed update.
    QCOMPARE(h.sxNote, QStringLiteral("摘要"));
    QCOMPARE(storedLines(code).size(), 3);
    QCOMPARE(storedLines(code).at(2).at(3), QStringLiteral("备注3"));
}

void TestNoteStore::takenCodeIsDrawnAgain()
{
    const QDateTime now = at(QStringLiteral("2026-03-14T10:00:00"));
    Clock::Override clock(now);
    QString first, error;
    QVERIFY(NoteStore::insertNote(*dm, sampleNote(), now, &first, &error));
    // The first draw hands out the number another workstation has just
    // stored; the second draw is the generator's.
    int draws = 0;
    // The callable receives the error slot and returns a number. insertNote is expected to see
    // that the first number is already stored and call it again.
    const NoteStore::CodeDraw draw = [&](QString *why) {
        ++draws;
        if (draws == 1)
            return first;
        // The second draw uses dm's generator for the SXCH BillCode column with the No. prefix.
        return dm->GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No."),
                               why);
    };
    QString code;
    QVERIFY2(NoteStore::insertNote(*dm, sampleNote(), now, &code, &error, draw), qPrintable(error));
    // Exactly one redraw, and the stored note ends up with the next free serial.
    QCOMPARE(draws, 2);
    QCOMPARE(code, QStringLiteral("No.20260314-00002"));
    QCOMPARE(storedLines(code).size(), 3);
    // The note that owned the taken number keeps its three lines.
    QCOMPARE(storedLines(first).size(), 3);
}

// Workstation A acts on a note as its screen shows it while workstation B
// has changed the note since: A's write is refused whole and the note stays
// as B left it.
void TestNoteStore::staleWritesAreRefused_data()
{
    QTest::addColumn<QString>("byOther");  // confirm+settle, edit, delete, confirm
    QTest::addColumn<QString>("byScreen"); // delete, edit, confirm, unconfirm, settle, settleAll
    QTest::addColumn<bool>("confirmedFirst");
    // confirmedFirst marks the rows where A's screen already shows a confirmed note, which
    // settling needs.
    QTest::newRow("settled elsewhere, deleted here") << "confirm+settle"
                                                     << "delete" << false;
    QTest::newRow("settled elsewhere, edited here") << "confirm+settle"
                                                    << "edit" << false;
    QTest::newRow("confirmed elsewhere, confirmed here") << "confirm"
                                                         << "confirm" << false;
    QTest::newRow("edited elsewhere, deleted here") << "edit"
                                                    << "delete" << false;
    QTest::newRow("deleted elsewhere, edited here") << "delete"
                                                    << "edit" << false;
    // edit-confirmed ends with the same confirmation flags A saw but with a different amount due,
    // so only the amount reveals the change.
    QTest::newRow("amount raised elsewhere, settled here") << "edit-confirmed"
                                                           << "settle" << true;
    QTest::newRow("amount raised elsewhere, all settled here") << "edit-confirmed"
                                                               << "settleAll" << true;
    QTest::newRow("unconfirmed elsewhere, unconfirmed here") << "unconfirm"
                                                             << "unconfirm" << true;
    QTest::newRow("settled elsewhere, settled here") << "settle"
                                                     << "settle" << true;
}

void TestNoteStore::staleWritesAreRefused()
{
    QFETCH(QString, byOther);
    QFETCH(QString, byScreen);
    QFETCH(bool, confirmedFirst);
    // A second Tdm on its own connection stands in for workstation B.
    Tdm *other = m_home->otherWorkstation();
    QVERIFY(other);

    const QDateTime now = at(QStringLiteral("2026-03-14T10:00:00"));
    Clock::Override clock(now);
    Note n = sampleNote();
    n.header.getedMoney = Money(); // open
    QString code, error;
    QVERIFY(NoteStore::insertNote(*dm, n, now, &code, &error));
    n.header.billCode = code;
    // seen is A's view. When confirmedFirst is set it is refreshed by A's own confirm, so A's
    // header is current until B acts.
    NoteHeader seen = header(code);
    if (confirmedFirst)
        QCOMPARE(NoteStore::setConfirmed(*dm, seen, true, QStringLiteral("甲"), &error, &seen),
                 NoteStore::WriteResult::Done);

    // B, on its own connection, from its own fresh read.
    NoteHeader b = header(code, other);
    // B starts from the same stored state A sees.
    QVERIFY(NoteStore::sameStoredHeader(b, seen));
    // Raises the amount due to 975.80 and writes B's returned header back through h, so b tracks
    // every step B takes.
    const auto raise = [&](NoteHeader *h) {
        Note changed = n;
        changed.header.ysMoney = Money::parse(QStringLiteral("975.80"));
        return NoteStore::updateNote(*other, *h, changed, now, &error, h);
    };
    using R = NoteStore::WriteResult;
    if (byOther == QLatin1String("confirm+settle")) {
        QCOMPARE(NoteStore::setConfirmed(*other, b, true, QStringLiteral("乙"), &error, &b), R::Done);
        QCOMPARE(NoteStore::settleNote(*other, b, &error, &b), R::Done);
    } else if (byOther == QLatin1String("confirm")) {
        QCOMPARE(NoteStore::setConfirmed(*other, b, true, QStringLiteral("乙"), &error, &b), R::Done);
    } else if (byOther == QLatin1String("unconfirm")) {
        QCOMPARE(NoteStore::setConfirmed(*other, b, false, QStringLiteral("乙"), &error, &b), R::Done);
    } else if (byOther == QLatin1String("settle")) {
        QCOMPARE(NoteStore::settleNote(*other, b, &error, &b), R::Done);
    } else if (byOther == QLatin1String("edit")) {
        QCOMPARE(raise(&b), R::Done);
    } else if (byOther == QLatin1String("edit-confirmed")) {
        // Unconfirm, raise the amount due, confirm again: the same state
        // flags as A saw, another amount.
        QCOMPARE(NoteStore::setConfirmed(*other, b, false, QStringLiteral("乙"), &error, &b), R::Done);
        QCOMPARE(raise(&b), R::Done);
        QCOMPARE(NoteStore::setConfirmed(*other, b, true, QStringLiteral("甲"), &error, &b), R::Done);
    } else if (byOther == QLatin1String("delete")) {
        QCOMPARE(NoteStore::deleteNote(*other, b, &error), R::Done);
    }
    // Snapshot of B's result, compared after A's refused write.
    const QList<QStringList> linesAfterOther = storedLines(code);

    // Starts at Done so any byScreen value left unhandled fails the Changed check below.
    R result = R::Done;
    if (byScreen == QLatin1String("delete")) {
        result = NoteStore::deleteNote(*dm, seen, &error);
    } else if (byScreen == QLatin1String("edit")) {
        Note unchanged = n;
        result = NoteStore::updateNote(*dm, seen, unchanged, now, &error);
    } else if (byScreen == QLatin1String("confirm")) {
        result = NoteStore::setConfirmed(*dm, seen, true, QStringLiteral("甲"), &error);
    } else if (byScreen == QLatin1String("unconfirm")) {
        result = NoteStore::setConfirmed(*dm, seen, false, QStringLiteral("甲"), &error);
    } else if (byScreen == QLatin1String("settle")) {
        result = NoteStore::settleNote(*dm, seen, &error);
    } else if (byScreen == QLatin1String("settleAll")) {
        QList<NoteHeader> settled;
        result = NoteStore::settleNotes(*dm, {seen}, &settled, &error);
        // On refusal the batch settle reports no settled headers.
        QVERIFY(settled.isEmpty());
    }
    QCOMPARE(result, R::Changed);
    QCOMPARE(error, NoteStore::changedElsewhereText());

    // The note is exactly as B left it.
    NoteHeader stored;
    // After a deletion by B the note must still be absent. Otherwise it must equal B's last
    // returned header exactly, lines included.
    const bool exists = NoteStore::loadHeader(*dm, code, &stored, &error);
    QCOMPARE(exists, byOther != QLatin1String("delete"));
    if (exists)
        QVERIFY(NoteStore::sameStoredHeader(stored, b));
    QCOMPARE(storedLines(code), linesAfterOther);
}

void TestNoteStore::settlingTakesTheStoredAmountDue()
{
    const QDateTime now = at(QStringLiteral("2026-03-14T10:00:00"));
    Clock::Override clock(now);
    QString error;
    QList<NoteHeader> seen;
    for (int i = 0; i < 3; ++i) {
        Note n = sampleNote();
        // The amounts due are 100.50, 101.50 and 102.50, each with 20 received.
        n.header.ysMoney = Money::parse(QStringLiteral("100.50")) + Money::fromInt(i);
        n.header.getedMoney = Money::parse(QStringLiteral("20"));
        QString code;
        QVERIFY(NoteStore::insertNote(*dm, n, now, &code, &error));
        NoteHeader h = header(code);
        // The middle note stays unconfirmed and is skipped.
        if (i != 1)
            QCOMPARE(NoteStore::setConfirmed(*dm, h, true, QStringLiteral("甲"), &error, &h),
                     NoteStore::WriteResult::Done);
        seen << h;
    }
    QList<NoteHeader> settled;
    // Only confirmed notes count: two of the three.
    QCOMPARE(NoteStore::settleNotes(*dm, seen, &settled, &error), NoteStore::WriteResult::Done);
    QCOMPARE(settled.size(), 2);
    // Settling overwrites the received amount with the stored amount due, 100.50 and 102.50, and
    // marks the note settled. The skipped note keeps its 20.
    const NoteHeader first = header(seen.at(0).billCode);
    QVERIFY(first.isOver);
    QCOMPARE(first.getedMoney.toSqlText(), QStringLiteral("100.5000"));
    QCOMPARE(header(seen.at(2).billCode).getedMoney.toSqlText(), QStringLiteral("102.5000"));
    const NoteHeader skipped = header(seen.at(1).billCode);
    QVERIFY(!skipped.isOver);
    QCOMPARE(skipped.getedMoney.toSqlText(), QStringLiteral("20.0000"));
    // The headers handed back match what is stored afterwards.
    QVERIFY(NoteStore::sameStoredHeader(settled.at(0), first));

    // An unconfirmed note is not settled one by one either.
    QCOMPARE(NoteStore::settleNote(*dm, skipped, &error), NoteStore::WriteResult::Failed);
    QCOMPARE(error, QStringLiteral("当前单据未审核，请审核后再结算。"));
}

// Notes stored many at once keep the number and the state they come with,
// and are stored as insertNote stores a note.
void TestNoteStore::batchStoresNotesAsTheyStand()
{
    const QDateTime entered = at(QStringLiteral("2026-03-14T09:15:00"));
    const QDateTime changed = at(QStringLiteral("2026-05-02T16:40:10"));
    // Enough notes and lines for full statements and a shorter last one,
    // with and without the panels, confirmed or not.
    QList<Note> notes;
    for (int i = 1; i <= 100; ++i) {
        Note n = sampleNote();
        NoteHeader &h = n.header;
        // Numbers run from No.20260314-00001 to 00100 and are supplied by the caller, not drawn.
        h.billCode = QStringLiteral("No.20260314-%1").arg(i, 5, 10, QLatin1Char('0'));
        // Contact is off on multiples of 10 and logistics is on for even i. Notes are confirmed
        // unless i % 4 == 1, and every fifth note has nothing received and so loads unsettled.
        h.useContact = i % 10 != 0;
        h.useLogistics = i % 2 == 0;
        h.isSH = i % 4 != 1;
        h.shMan = QStringLiteral("审核员");
        h.getedMoney = i % 5 ? h.ysMoney : Money();
        // Each note gets distinct stamps, so a stored value can be traced to its note.
        h.inputDate = entered.addSecs(i * 60);
        h.lastDate = changed.addSecs(i);
        for (int extra = 4; extra <= i % 7 * 3; ++extra) {
            NoteLine l = n.lines.at(0);
            l.sh = extra;
            l.spCode = QStringLiteral("S%1").arg(extra, 3, 10, QLatin1Char('0'));
            n.lines << l;
        }
        notes << n;
    }
    QString error;
    {
        // The batch is created first, and its writes run inside the transaction, which is
        // committed only after finish succeeds.
        NoteStore::Batch batch(*dm);
        Transaction tx(dm->ADOCon());
        QVERIFY(tx.begin(&error));
        for (const Note &n : notes)
            QVERIFY2(batch.add(n, &error), qPrintable(error));
        QVERIFY2(batch.finish(&error), qPrintable(error));
        QVERIFY2(tx.commit(&error), qPrintable(error));
    }

    // The same note through insertNote, for the columns both write.
    Clock::Override clock(entered);
    QString single;
    for (const Note &n : notes) {
        Note back;
        QVERIFY2(NoteStore::load(*dm, n.header.billCode, &back, &error), qPrintable(n.header.billCode));
        const NoteHeader &h = back.header;
        QCOMPARE(h.inputDate, n.header.inputDate);
        QCOMPARE(h.lastDate, n.header.lastDate);
        QCOMPARE(h.isSH, n.header.isSH);
        // The confirming user is read back only on confirmed notes.
        QCOMPARE(h.shMan, n.header.isSH ? QStringLiteral("审核员") : QString());
        // The settled flag follows whether anything was received.
        QCOMPARE(h.isOver, !n.header.getedMoney.isZero());
        QCOMPARE(back.lines.size(), n.lines.size());
        for (int i = 0; i < n.lines.size(); ++i) {
            QCOMPARE(back.lines.at(i).sh, n.lines.at(i).sh);
            QCOMPARE(back.lines.at(i).spCode, n.lines.at(i).spCode);
            QCOMPARE(back.lines.at(i).amount, n.lines.at(i).amount);
            QCOMPARE(back.lines.at(i).note, n.lines.at(i).note);
        }
        // Stores the same note again through insertNote under a new number. The columns the batch
        // takes from the note as given (number, stamps, confirmation) are copied over, so
        // sameStoredHeader compares everything else.
        QVERIFY2(NoteStore::insertNote(*dm, n, entered, &single, &error), qPrintable(error));
        Note other;
        QVERIFY(NoteStore::load(*dm, single, &other, &error));
        other.header.billCode = h.billCode;
        other.header.inputDate = h.inputDate;
        other.header.lastDate = h.lastDate;
        other.header.isSH = h.isSH;
        other.header.shMan = h.shMan;
        QVERIFY2(NoteStore::sameStoredHeader(other.header, h), qPrintable(h.billCode));
        QCOMPARE(other.lines.size(), back.lines.size());
    }

    // A number already stored fails the batch; rolled back, nothing of it stays.
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM SXCH_2 WHERE BillCode<>:c"), QString());
    {
        NoteStore::Batch batch(*dm);
        Transaction tx(dm->ADOCon());
        QVERIFY(tx.begin(&error));
        Note fresh = notes.at(1);
        fresh.header.billCode = QStringLiteral("No.20270101-00001");
        // A new number is accepted into the batch.
        QVERIFY(batch.add(fresh, &error));
        Note twin = notes.at(2);
        // The number of an already stored note, in lower case. The batch may reject it at add or
        // at finish, and either must report an error.
        twin.header.billCode = notes.at(0).header.billCode.toLower();
        error.clear();
        const bool stored = batch.add(twin, &error) && batch.finish(&error);
        QVERIFY(!stored);
        QVERIFY(!error.isEmpty());
        Note unnumbered = notes.at(3);
        // A blank number is rejected at add.
        unnumbered.header.billCode = QStringLiteral("  ");
        QVERIFY(!batch.add(unnumbered, &error));
    }
    // Leaving the scope without commit drops the transaction. Neither the accepted new note nor
    // any line row may remain.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE BillCode=:c"),
                   QStringLiteral("No.20270101-00001")),
             0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SXCH_2 WHERE BillCode<>:c"), QString()), before);
}

QTEST_MAIN(TestNoteStore)
#include "tst_notestore.moc"

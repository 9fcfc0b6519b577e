#include "clock.h"
#include "money.h"
#include "notestore.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QSqlQuery>
#include <QtTest>

// The note storage on both editions: what a save writes, what an edit
// rewrites, and that a failed save leaves nothing behind.
class TestNoteStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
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

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    static Note sampleNote();
    static QDateTime at(const QString &text) { return QDateTime::fromString(text, Qt::ISODate); }
    QList<QStringList> storedLines(const QString &code);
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
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
}

void TestNoteStore::cleanup()
{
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

qint64 TestNoteStore::count(const QString &sql, const QString &code)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    q.bindValue(QStringLiteral(":c"), code);
    return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
}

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
    QTest::newRow("no decimals") << "3"
                                 << "1.5"
                                 << "0"
                                 << "5.0000";
    QTest::newRow("zero quantity") << "0"
                                   << "12.5"
                                   << "0.00"
                                   << "0.0000";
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
    const QDateTime now = at(QStringLiteral("2026-03-14T10:20:30"));
    Clock::Override clock(now);
    QString code, error;
    QVERIFY2(NoteStore::insertNote(*dm, sampleNote(), now, &code, &error), qPrintable(error));
    QCOMPARE(code, QStringLiteral("No.20260314-00001"));

    Note back;
    QVERIFY2(NoteStore::load(*dm, code, &back, &error), qPrintable(error));
    const NoteHeader &h = back.header;
    QCOMPARE(h.billCode, code);
    QCOMPARE(h.dDate, QDate(2026, 3, 14));
    QCOMPARE(h.theUnit, QStringLiteral("宏达'五金"));
    QCOMPARE(h.ysMoney.toSqlText(), QStringLiteral("970.0000"));
    QCOMPARE(h.wlMoney.toSqlText(), QStringLiteral("50.0000"));
    QVERIFY(h.isOver);
    QVERIFY(h.isFp);
    QVERIFY(!h.isSH);
    QVERIFY(!h.isPrint);
    QCOMPARE(h.unitMan, QStringLiteral("王经理"));
    QCOMPARE(h.wlBillCode, QStringLiteral("WL9"));
    QCOMPARE(h.inputDate, now);
    QCOMPARE(h.lastDate, now);
    QCOMPARE(back.lines.size(), 3);
    QCOMPARE(back.lines.at(2).sh, 3);
    QCOMPARE(back.lines.at(2).spName, QStringLiteral("货品3"));
    QCOMPARE(back.lines.at(0).price.toSqlText(), QStringLiteral("1.3333"));

    // The next note of the day follows; a missing note is no error.
    QString second;
    QVERIFY(NoteStore::insertNote(*dm, sampleNote(), now, &second, &error));
    QCOMPARE(second, QStringLiteral("No.20260314-00002"));
    QVERIFY(!NoteStore::load(*dm, QStringLiteral("No.19990101-00001"), &back, &error));
    QVERIFY(error.isEmpty());

    QVERIFY(NoteStore::confirmNote(*dm, code, QStringLiteral("审核员"), &error));
    QVERIFY(NoteStore::loadHeader(*dm, code, &back.header, &error));
    QVERIFY(back.header.isSH);
    QCOMPARE(back.header.shMan, QStringLiteral("审核员"));
    QVERIFY(!NoteStore::confirmNote(*dm, QStringLiteral("No.19990101-00001"), QStringLiteral("x"), &error));
    QVERIFY(error.isEmpty());
}

void TestNoteStore::updateStoresExactlyTheLinesGiven()
{
    const QDateTime first = at(QStringLiteral("2026-03-14T10:00:00"));
    Clock::Override clock(first);
    QString code, error;
    QVERIFY(NoteStore::insertNote(*dm, sampleNote(), first, &code, &error));
    QVERIFY(NoteStore::confirmNote(*dm, code, QStringLiteral("审核员"), &error));
    const QList<QStringList> before = storedLines(code);
    QCOMPARE(before.size(), 3);

    // Line 2 removed, line 3 changed, a new line 4 added.
    Note n = sampleNote();
    n.header.billCode = code;
    n.header.getedMoney = Money::parse(QStringLiteral("100"));
    n.lines.removeAt(1);
    n.lines[1].qty = Money::parse(QStringLiteral("7"));
    NoteLine extra = n.lines.at(0);
    extra.sh = 4;
    extra.spCode = QStringLiteral("S009");
    n.lines << extra;
    const QDateTime later = at(QStringLiteral("2026-03-15T08:00:00"));
    QVERIFY2(NoteStore::updateNote(*dm, code, n, later, &error), qPrintable(error));

    const QList<QStringList> after = storedLines(code);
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
    QCOMPARE(h.inputDate, first);
    QCOMPARE(h.lastDate, later);
    QVERIFY(h.isSH); // an edit does not withdraw the confirmation
    QVERIFY(!h.isOver);

    // Every line cleared: none stays.
    n.lines.clear();
    QVERIFY(NoteStore::updateNote(*dm, code, n, later, &error));
    QVERIFY(storedLines(code).isEmpty());

    // A note deleted meanwhile is reported, not recreated.
    QVERIFY(!NoteStore::updateNote(*dm, QStringLiteral("No.19990101-00001"), n, later, &error));
    QVERIFY(!error.isEmpty());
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
    n.header.useContact = false;
    n.header.useLogistics = false;
    n.header.unitAddr = QStringLiteral("别处");
    n.header.wlUnit = QStringLiteral("别的物流");
    n.header.wlMoney = Money();
    QVERIFY(NoteStore::updateNote(*dm, code, n, now, &error));
    NoteHeader h;
    QVERIFY(NoteStore::loadHeader(*dm, code, &h, &error));
    QCOMPARE(h.unitAddr, QStringLiteral("北京路1号"));
    QCOMPARE(h.wlUnit, QStringLiteral("顺路物流"));
    QCOMPARE(h.wlMoney.toSqlText(), QStringLiteral("50.0000"));

    // A new note without the panels leaves the columns empty.
    QString second;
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
    bad.header.billCode = code;
    bad.header.sxNote = QStringLiteral("改过");
    bad.lines.removeAt(0);
    QVERIFY(!NoteStore::updateNote(*dm, code, bad, now, &error));
    NoteHeader h;
    QVERIFY(NoteStore::loadHeader(*dm, code, &h, &error));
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
    const NoteStore::CodeDraw draw = [&](QString *why) {
        ++draws;
        if (draws == 1)
            return first;
        return dm->GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No."),
                               why);
    };
    QString code;
    QVERIFY2(NoteStore::insertNote(*dm, sampleNote(), now, &code, &error, draw), qPrintable(error));
    QCOMPARE(draws, 2);
    QCOMPARE(code, QStringLiteral("No.20260314-00002"));
    QCOMPARE(storedLines(code).size(), 3);
    QCOMPARE(storedLines(first).size(), 3);
}

QTEST_MAIN(TestNoteStore)
#include "tst_notestore.moc"

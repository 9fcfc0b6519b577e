/*
 * Tests the customer statement code. build gathers one customer's confirmed notes for a date range
 * into a Statement with opening, running and closing balances, and prepare, writePdf, writePng and
 * preview render that Statement through the shipped report template. init gives every test
 * function a fresh TestHome with the templates installed, the company name set and a fixed set of
 * customers and notes inserted by SQL, and cleanup discards it. Tests can therefore delete rows,
 * drop tables or damage the template without affecting later tests. Rendered files go into one
 * temporary folder shared by all tests, and PDF text is read back with the external pdftotext
 * program.
 */
#include "applog.h"
#include "customerstatement.h"
#include "dberror.h"
#include "modaldriver.h"
#include "money.h"
#include "prompter.h"
#include "report.h"
#include "reportpreview.h"
#include "shippedtemplates.h"
#include "smalltobig.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace CustomerStatement;

// One customer's statement on a small account set whose amounts do not add
// up exactly in binary (0.10 + 0.20), with an overpaid note, unconfirmed
// notes on both sides of the period and a note late on its last day.
class TestStatement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void periods_data();
    void periods();
    void customerNames_data();
    void customerNames();
    void refusals();
    void pdfText();
    void pagesAndImages();
    void missingOrBrokenTemplate_data();
    void missingOrBrokenTemplate();
    void preview();

private:
    // Recreated in init and destroyed in cleanup, so each test function sees its own database and
    // Reports folder.
    std::unique_ptr<TestHome> m_home;
    // Records the messages the code under test shows the user; missingOrBrokenTemplate and preview
    // compare its log.
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Output folder created once for the whole run, so tests that write into it use distinct file
    // names (for example "short", "year", or the damage tag).
    QTemporaryDir m_out;
    void addCustomer(const QString &code, const QString &name, const QString &addr, const QString &phone);
    void addNote(const QString &code, const QDateTime &date, const QString &customer, const QString &name,
                 bool confirmed, const char *due, const char *received);
    // Path of the statement template as installed into the test home by init;
    // missingOrBrokenTemplate removes or rewrites this file.
    QString templateFile() const { return m_home->appPath() + QStringLiteral("Reports/客户对账单.json"); }
    // Returns the PDF's text with all spaces stripped, or an empty string if pdftotext fails or
    // runs longer than 30 seconds.
    static QString pdfToText(const QString &file);
};

namespace {

// The time defaults to midnight, so notes without a time fall at the very start of their day.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Money shown with two decimals, which is the form the balances columns in periods_data use.
QString cents(const Money &m)
{
    return m.toString(2);
}

// A statement made up in memory, long enough for several pages.
Statement longStatement(int lines)
{
    Statement s;
    s.customerCode = QStringLiteral("K001");
    s.customerName = QStringLiteral("华南五金机电有限公司");
    s.from = QDate(2026, 1, 1);
    s.to = QDate(2026, 12, 31);
    s.opening = Money::parse(QStringLiteral("12.34"));
    // Each line adds 10.05 − 5.01 = 5.04, so after 100 lines the balance is 12.34 + 504.00 =
    // 516.34.
    Money balance = s.opening;
    for (int i = 0; i < lines; ++i) {
        Line l;
        l.date = s.from.addDays(i);
        // i + 1 is zero-padded to four digits, so the first code is "No.20260001-00001"; this
        // makes every code distinct.
        l.billCode = QStringLiteral("No.2026%1-00001").arg(i + 1, 4, 10, QLatin1Char('0'));
        l.due = Money::parse(QStringLiteral("10.05"));
        l.received = Money::parse(QStringLiteral("5.01"));
        balance += l.due - l.received;
        l.balance = balance;
        s.periodDue += l.due;
        s.periodReceived += l.received;
        s.lines << l;
    }
    // The closing balance equals the last running balance, matching what periods checks for built
    // statements.
    s.closing = balance;
    return s;
}

} // namespace

void TestStatement::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    // m_out is shared by every test, so an invalid folder stops the whole run here.
    QVERIFY(m_out.isValid());
}

void TestStatement::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QString error;
    QVERIFY2(installShippedTemplates(m_home->appPath() + QStringLiteral("Reports"), &error),
             qPrintable(error));
    QVERIFY(m_home->connect());
    // Printed as the heading of the PDF; pdfText looks for this exact name.
    SysVar.CompanyName = QStringLiteral("宏达五金贸易商行");

    addCustomer(QStringLiteral("K001"), QStringLiteral("华南五金机电有限公司"),
                QStringLiteral("广州市天河区中山大道88号"), QStringLiteral("020-88886666"));
    addCustomer(QStringLiteral("K002"), QStringLiteral("东莞建材"), QString(), QString());
    // The notes carry a name different from the customer list, so customerNames can tell which
    // source build used.
    const QString old = QStringLiteral("华南五金(旧名)");
    // Before March: owed 100.10 − 0.20 + 0.30 on confirmed notes, the last
    // one late on the day before the period; the unconfirmed and the paid
    // note add nothing.
    addNote(QStringLiteral("No.20260210-00001"), at(2026, 2, 10), QStringLiteral("K001"), old, true, "100.10",
            "0.20");
    // Unconfirmed (IsSH false): its 500.00 must appear neither in the opening balance nor anywhere
    // else.
    addNote(QStringLiteral("No.20260215-00001"), at(2026, 2, 15), QStringLiteral("K001"), old, false,
            "500.00", "0");
    addNote(QStringLiteral("No.20260220-00001"), at(2026, 2, 20), QStringLiteral("K001"), old, true, "50.00",
            "50.00");
    // At 23:30 on the day before March, this note must count toward March's opening balance and
    // not toward the period: 100.10 − 0.20 + 0.30 = 100.20.
    addNote(QStringLiteral("No.20260228-00001"), at(2026, 2, 28, 23, 30), QStringLiteral("K001"), old, true,
            "0.30", "0");
    // March.
    addNote(QStringLiteral("No.20260301-00001"), at(2026, 3, 1), QStringLiteral("K001"), old, true, "0.10",
            "0");
    addNote(QStringLiteral("No.20260305-00001"), at(2026, 3, 5), QStringLiteral("K001"), old, true, "0.20",
            "0.20");
    // Unconfirmed note inside March; pdfText checks that neither it nor its 999.00 is printed.
    addNote(QStringLiteral("No.20260310-00001"), at(2026, 3, 10), QStringLiteral("K001"), old, false,
            "999.00", "0");
    addNote(QStringLiteral("No.20260315-00001"), at(2026, 3, 15), QStringLiteral("K001"), old, true, "30.33",
            "150.00");
    addNote(QStringLiteral("No.20260331-00001"), at(2026, 3, 31, 16, 45), QStringLiteral("K001"), old, true,
            "0.01", "0");
    // Another customer's note in the period.
    addNote(QStringLiteral("No.20260312-00001"), at(2026, 3, 12), QStringLiteral("K002"),
            QStringLiteral("东莞建材"), true, "80.00", "0");
}

void TestStatement::cleanup()
{
    // Destroys the objects in the reverse of the order init created them.
    m_home.reset();
    m_prompter.reset();
}

void TestStatement::addCustomer(const QString &code, const QString &name, const QString &addr,
                                const QString &phone)
{
    // Writes straight to the table so the fixture does not depend on the application's own
    // customer editing code.
    QSqlQuery q(dm->ADOCon());
    q.prepare(
        QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName, CusAddr, CusPhone) VALUES (?, ?, ?, ?)"));
    q.addBindValue(code);
    q.addBindValue(name);
    q.addBindValue(addr);
    q.addBindValue(phone);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

void TestStatement::addNote(const QString &code, const QDateTime &date, const QString &customer,
                            const QString &name, bool confirmed, const char *due, const char *received)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(
        QStringLiteral("INSERT INTO SXCH (BillCode, dDate, UnitCode, TheUnit, UnitAddr, UnitPhone, SXMan,"
                       " BillMoney, YhMoney, YsMoney, GetedMoney, SxNote, IsSH, IsOver, IsPrint, IsFp)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The same amount goes into BillMoney and YsMoney with a zero YhMoney; "0" and "50.00" are
    // parsed by Money::parse just like cents.
    const Money ys = Money::parse(QString::fromLatin1(due));
    q.addBindValue(code);
    q.addBindValue(SqlDialect::dateTimeParam(date));
    q.addBindValue(customer);
    q.addBindValue(name);
    // Derived address and phone let customerNames recognise which note supplied them;
    // code.right(5) turns "No.20260502-00009" into "电话00009".
    q.addBindValue(name + QStringLiteral("的仓库"));
    q.addBindValue(QStringLiteral("电话") + code.right(5));
    q.addBindValue(QStringLiteral("张伟"));
    // Amounts are bound as SQL text from Money rather than as doubles, so 0.10 and 0.20 reach the
    // database exactly.
    q.addBindValue(ys.toSqlText());
    q.addBindValue(Money().toSqlText());
    q.addBindValue(ys.toSqlText());
    q.addBindValue(Money::parse(QString::fromLatin1(received)).toSqlText());
    q.addBindValue(QStringLiteral("摘要") + code.right(5));
    // IsSH is the confirmation flag that build filters on; the other three flags are always false
    // in this fixture.
    q.addBindValue(confirmed);
    q.addBindValue(false);
    q.addBindValue(false);
    q.addBindValue(false);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

QString TestStatement::pdfToText(const QString &file)
{
    QProcess p;
    // -layout keeps table rows on one line, and "-" sends the text to standard output instead of a
    // file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    // pdftotext spaces words by their distance; compare without blanks.
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QLatin1Char(' '));
}

void TestStatement::periods_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QStringList>("notes");    // day of each note, in order
    QTest::addColumn<QStringList>("balances"); // running balance after each
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("closing");

    // Worked March case: the opening is 100.20; then +0.10 gives 100.30; 0.20 − 0.20 leaves
    // 100.30; +30.33 − 150.00 gives −19.37; +0.01 gives −19.36. The due total is
    // 0.10+0.20+30.33+0.01 = 30.64, and the received total is 0.20+150.00 = 150.20.
    QTest::newRow("March: paid and overpaid notes, the last day's evening")
        << QDate(2026, 3, 1) << QDate(2026, 3, 31) << "100.20"
        << QStringList{"20260301", "20260305", "20260315", "20260331"}
        << QStringList{"100.30", "100.30", "-19.37", "-19.36"} << "30.64"
        << "150.20"
        << "-19.36";
    // All confirmed notes before 31 March sum to −19.37, which becomes the opening; only the 16:45
    // note falls in the period.
    QTest::newRow("the last day alone") << QDate(2026, 3, 31) << QDate(2026, 3, 31) << "-19.37"
                                        << QStringList{"20260331"} << QStringList{"-19.36"} << "0.01"
                                        << "0.00"
                                        << "-19.36";
    QTest::newRow("first day: a note at midnight is in the period")
        << QDate(2026, 3, 1) << QDate(2026, 3, 1) << "100.20" << QStringList{"20260301"}
        << QStringList{"100.30"} << "0.10"
        << "0.00"
        << "100.30";
    // With no notes before or in January, every amount is zero and there are no lines.
    QTest::newRow("before the first note")
        << QDate(2026, 1, 1) << QDate(2026, 1, 31) << "0.00" << QStringList() << QStringList() << "0.00"
        << "0.00"
        << "0.00";
    // Every confirmed note lies before April, so the opening and closing both equal March's
    // closing.
    QTest::newRow("after the last note: all is brought forward")
        << QDate(2026, 4, 1) << QDate(2026, 4, 30) << "-19.36" << QStringList() << QStringList() << "0.00"
        << "0.00"
        << "-19.36";
}

void TestStatement::periods()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, opening);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, balances);
    QFETCH(QString, due);
    QFETCH(QString, received);
    QFETCH(QString, closing);

    Statement s;
    QString error;
    // Preset to a non-None value so the comparison below proves build actually writes the failure.
    Failure failure = Failure::Database;
    // The padded code checks that build trims surrounding blanks; the next comparison expects
    // "K001".
    QVERIFY2(build(QStringLiteral(" K001 "), from, to, &s, &error, &failure), qPrintable(error));
    QCOMPARE(failure, Failure::None);
    QCOMPARE(s.customerCode, QStringLiteral("K001"));
    QCOMPARE(s.from, from);
    QCOMPARE(s.to, to);
    // Exact to the unit, not merely to the cent.
    QCOMPARE(s.opening, Money::parse(opening));
    QCOMPARE(s.periodDue, Money::parse(due));
    QCOMPARE(s.periodReceived, Money::parse(received));
    QCOMPARE(s.closing, Money::parse(closing));
    QStringList seen, running;
    for (const Line &l : s.lines) {
        // mid(3, 8) skips "No." and takes the eight-digit date in the bill code, e.g. "20260315".
        seen << l.billCode.mid(3, 8);
        running << cents(l.balance);
        // Compares by day only, so the 16:45 note on 31 March still matches "20260331".
        QCOMPARE(l.date.toString(QStringLiteral("yyyyMMdd")), l.billCode.mid(3, 8));
        QCOMPARE(l.handler, QStringLiteral("张伟"));
        QCOMPARE(l.note, QStringLiteral("摘要") + l.billCode.right(5));
    }
    QCOMPARE(seen, notes);
    QCOMPARE(running, balances);
    // Skipped for empty periods, where there is no last line but the closing still equals the
    // opening.
    if (!s.lines.isEmpty())
        QCOMPARE(s.lines.last().balance, s.closing);
}

void TestStatement::customerNames_data()
{
    QTest::addColumn<bool>("deleteRow");
    QTest::addColumn<bool>("newerNote");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("phone");
    // The newer, renamed note exists here too, yet an existing customer row still wins.
    QTest::newRow("from the customer list, not the notes") << false << true << "华南五金机电有限公司"
                                                           << "广州市天河区中山大道88号"
                                                           << "020-88886666";
    // With the customer row gone, the name, address and phone come from the latest note, and here
    // the latest note is in March.
    QTest::newRow("row deleted: as on the latest note") << true << false << "华南五金(旧名)"
                                                        << "华南五金(旧名)的仓库"
                                                        << "电话00001";
    // The newer note is dated May, outside the period, and is unconfirmed; it still supplies the
    // name, which shows the lookup is not limited to the statement's notes.
    QTest::newRow("row deleted: a later note, outside the period, names it")
        << true << true << "华南五金(新名)"
        << "华南五金(新名)的仓库"
        << "电话00009";
}

void TestStatement::customerNames()
{
    QFETCH(bool, deleteRow);
    QFETCH(bool, newerNote);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, phone);
    if (newerNote)
        addNote(QStringLiteral("No.20260502-00009"), at(2026, 5, 2), QStringLiteral("K001"),
                QStringLiteral("华南五金(新名)"), false, "1.00", "0");
    if (deleteRow) {
        QSqlQuery q(dm->ADOCon());
        q.prepare(QStringLiteral("DELETE FROM ZlCustom WHERE CusCode = ?"));
        q.addBindValue(QStringLiteral("K001"));
        QVERIFY(q.exec());
    }
    Statement s;
    QString error;
    QVERIFY2(build(QStringLiteral("K001"), QDate(2026, 3, 1), QDate(2026, 3, 31), &s, &error),
             qPrintable(error));
    QCOMPARE(s.customerName, name);
    QCOMPARE(s.address, address);
    QCOMPARE(s.phone, phone);
    // The money does not depend on where the name came from.
    QCOMPARE(s.closing, Money::parse(QStringLiteral("-19.36")));
}

void TestStatement::refusals()
{
    Statement s;
    s.customerName = QStringLiteral("untouched");
    QString error;
    // Preset to None so each comparison proves build set the failure kind itself.
    Failure failure = Failure::None;

    QVERIFY(!build(QStringLiteral("K999"), QDate(2026, 3, 1), QDate(2026, 3, 31), &s, &error, &failure));
    QCOMPARE(failure, Failure::UnknownCustomer);
    QCOMPARE(error, QStringLiteral("往来单位编号“K999”不存在。"));
    // A failed build leaves the caller's Statement unchanged.
    QCOMPARE(s.customerName, QStringLiteral("untouched"));

    failure = Failure::None;
    // Blanks only: after trimming, nothing is left, and this is reported as an unknown customer.
    QVERIFY(!build(QStringLiteral("   "), QDate(2026, 3, 1), QDate(2026, 3, 31), &s, &error, &failure));
    QCOMPARE(failure, Failure::UnknownCustomer);

    failure = Failure::None;
    // from one day after to is refused as a Period failure with its own message.
    QVERIFY(!build(QStringLiteral("K001"), QDate(2026, 3, 2), QDate(2026, 3, 1), &s, &error, &failure));
    QCOMPARE(failure, Failure::Period);
    QCOMPARE(error, QStringLiteral("开始日期不能大于结束日期。"));
    // An invalid (null) start date is also a Period failure; the message is not checked here.
    QVERIFY(!build(QStringLiteral("K001"), QDate(), QDate(2026, 3, 1), &s, &error, &failure));
    QCOMPARE(failure, Failure::Period);

    // The database's refusal travels up as its explanation; its own text,
    // which names the table, goes to the log.
    QSqlQuery q(dm->ADOCon());
    // Removing the notes table makes the query inside build fail at the database.
    QVERIFY(q.exec(QStringLiteral("DROP TABLE SXCH")));
    failure = Failure::None;
    error.clear();
    QTemporaryDir logDir;
    // The log is redirected to a temporary folder around the build call only and reset straight
    // afterwards, so other tests do not write there.
    AppLog::setDirectory(logDir.path());
    const bool built =
        build(QStringLiteral("K001"), QDate(2026, 3, 1), QDate(2026, 3, 31), &s, &error, &failure);
    AppLog::setDirectory(QString());
    QVERIFY(!built);
    QCOMPARE(failure, Failure::Database);
    // The user sees the generic text for a missing database object, while the database's own
    // wording, which names the table, goes to mvsale.log.
    QCOMPARE(error, DbError::message(DbError::Kind::MissingObject));
    QFile log(QDir(logDir.path()).filePath(QStringLiteral("mvsale.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    QVERIFY2(logged.contains(QStringLiteral("sxch"), Qt::CaseInsensitive), qPrintable(logged));
    QCOMPARE(s.customerName, QStringLiteral("untouched"));
}

void TestStatement::pdfText()
{
    // Skips the test where pdftotext is not installed, because pdfToText needs it.
    MVSALE_REQUIRE_PROGRAM("pdftotext");
    Statement s;
    QString error;
    QVERIFY2(build(QStringLiteral("K001"), QDate(2026, 3, 1), QDate(2026, 3, 31), &s, &error),
             qPrintable(error));
    const QString pdf = m_out.filePath(QStringLiteral("statement.pdf"));
    Failure failure = Failure::Database;
    QVERIFY2(writePdf(s, pdf, &error, &failure), qPrintable(error));
    QCOMPARE(failure, Failure::None);
    const QString text = pdfToText(pdf);
    // Each expected string is checked on its own, and on failure the whole extracted text is
    // printed to help locate the difference.
    for (const QString &expected :
         {QStringLiteral("宏达五金贸易商行"),
          QStringLiteral("客户对账单"),
          QStringLiteral("客户名称：华南五金机电有限公司"),
          QStringLiteral("客户编号：K001"),
          QStringLiteral("广州市天河区中山大道88号"),
          QStringLiteral("020-88886666"),
          QStringLiteral("对账期间：2026-03-01至2026-03-31"),
          QStringLiteral("上期结欠：100.20"),
          QStringLiteral("No.20260301-00001"),
          QStringLiteral("No.20260305-00001"),
          QStringLiteral("No.20260315-00001"),
          QStringLiteral("No.20260331-00001"),
          QStringLiteral("2026-03-15"),
          QStringLiteral("30.33"),
          QStringLiteral("150.00"),
          QStringLiteral("-19.37"),
          QStringLiteral("摘要00001"),
          QStringLiteral("本期合计"),
          QStringLiteral("30.64"),
          QStringLiteral("150.20"),
          QStringLiteral("期末结欠：￥-19.36"),
          QStringLiteral("大写：") + SmallToBig(Money::parse(QStringLiteral("-19.36"))),
          QStringLiteral("第1页/共1页")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
    // Pins the words for −19.36, so the check above also fails if SmallToBig itself changes.
    QCOMPARE(SmallToBig(Money::parse(QStringLiteral("-19.36"))), QStringLiteral("负壹拾玖元叁角陆分"));
    // Unconfirmed notes, other customers' notes and notes outside the period are not on it.
    for (const QString &absent : {QStringLiteral("No.20260310-00001"), QStringLiteral("No.20260312-00001"),
                                  QStringLiteral("No.20260228-00001"), QStringLiteral("999.00")})
        QVERIFY2(!text.contains(absent), qPrintable(absent));
}

void TestStatement::pagesAndImages()
{
    // One page for the fixture, several for a long year.
    Statement shortOne;
    QString error;
    QVERIFY2(build(QStringLiteral("K001"), QDate(2026, 3, 1), QDate(2026, 3, 31), &shortOne, &error),
             qPrintable(error));
    QStringList files;
    const QString prefix = m_out.filePath(QStringLiteral("short"));
    QVERIFY2(writePng(shortOne, prefix, &files, &error), qPrintable(error));
    // A single-page statement yields only "short-1.png", with no unnumbered file and no second
    // page.
    QCOMPARE(files, QStringList{prefix + QStringLiteral("-1.png")});
    QVERIFY(!QFile::exists(prefix + QStringLiteral("-2.png")));
    QVERIFY(!QFile::exists(prefix + QStringLiteral(".png")));
    QImage page(files.at(0));
    QVERIFY(!page.isNull());
    // An upright A4 page is taller than it is wide.
    QVERIFY(page.height() > page.width()); // A4 upright

    const Statement year = longStatement(100);
    Report report;
    QVERIFY2(prepare(year, report, &error), qPrintable(error));
    const PreparedReport &p = report.prepared();
    // 100 lines are expected to need at least three pages; the actual count is printed on failure.
    QVERIFY2(p.pageCount() >= 3, qPrintable(QString::number(p.pageCount())));
    int rows = 0;
    for (int i = 0; i < p.pageCount(); ++i) {
        int headers = 0, opening = 0, closing = 0;
        // Counts marker objects on each page: hdr0 is the column header, and cell1 occurs once per
        // statement line, so rows must total 100 across pages.
        for (const PreparedItem &item : p.pages.at(i).items) {
            headers += item.objectName == QLatin1String("hdr0");
            opening += item.objectName == QLatin1String("txtOpeningLabel");
            closing += item.objectName == QLatin1String("txtClosingInWords");
            rows += item.objectName == QLatin1String("cell1");
            // Checks each item against the 210 × 297 page minus 12 on every side, allowing 0.01
            // for rounding.
            if (item.objectName == QLatin1String("txtPage"))
                QCOMPARE(item.text, QStringLiteral("第 %1 页 / 共 %2 页").arg(i + 1).arg(p.pageCount()));
            // Nothing crosses the margins.
            QVERIFY2(item.rect.left() >= 12 - 0.01 && item.rect.right() <= 210 - 12 + 0.01 &&
                         item.rect.top() >= 12 - 0.01 && item.rect.bottom() <= 297 - 12 + 0.01,
                     qPrintable(item.objectName));
        }
        // Column titles on every page, the balance brought forward on the
        // first, the closing balance on the last.
        QCOMPARE(headers, 1);
        QCOMPARE(opening, i == 0 ? 1 : 0);
        QCOMPARE(closing, i == p.pageCount() - 1 ? 1 : 0);
    }
    QCOMPARE(rows, 100);

    files.clear();
    const QString many = m_out.filePath(QStringLiteral("year"));
    QVERIFY2(writePng(year, many, &files, &error), qPrintable(error));
    // writePng produces exactly one image per prepared page, named prefix-1.png, prefix-2.png and
    // so on.
    QCOMPARE(files.size(), p.pageCount());
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(files.at(i), many + QStringLiteral("-%1.png").arg(i + 1));
        QVERIFY2(!QImage(files.at(i)).isNull(), qPrintable(files.at(i)));
    }
    // No file exists beyond the last page number.
    QVERIFY(!QFile::exists(many + QStringLiteral("-%1.png").arg(files.size() + 1)));

    // A folder that cannot be written is reported.
    QVERIFY(!writePng(year, m_out.filePath(QStringLiteral("no/such/dir/x")), &files, &error));
    // Writing into a folder that does not exist fails, and the error names the first page file it
    // could not write.
    QVERIFY2(error.contains(QStringLiteral("x-1.png")), qPrintable(error));
}

void TestStatement::missingOrBrokenTemplate_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message"); // empty: the engine's own text
    QTest::newRow("vanished") << "remove"
                              << "报表文件不存在，请联系软件开发商。";
    QTest::newRow("not a template") << "garbage"
                                    << "";
    QTest::newRow("redesigned with a field the statement lacks") << "field"
                                                                 << "";
}

void TestStatement::missingOrBrokenTemplate()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    Statement s;
    QString error;
    QVERIFY2(build(QStringLiteral("K001"), QDate(2026, 3, 1), QDate(2026, 3, 31), &s, &error),
             qPrintable(error));

    // Each test has its own home, so removing or rewriting the template here does not affect other
    // tests.
    QFile f(templateFile());
    if (damage == QLatin1String("remove")) {
        QVERIFY(f.remove());
    } else {
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray json = f.readAll();
        f.close();
        if (damage == QLatin1String("garbage")) {
            json = "{ not json";
        } else {
            QVERIFY(json.contains("ClosingInWords"));
            // Renames a field the statement provides, giving a template that parses but refers to
            // a field the statement does not have.
            json.replace("ClosingInWords", "NoSuchField");
        }
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
        f.close();
    }
    // The damage name doubles as the output file name, so each data row writes to different paths
    // in the shared folder.
    const QString tag = damage;

    Failure failure = Failure::None;
    Report report;
    // For a damaged template, prepare reports a Template failure; only a missing file gets the
    // fixed message, and the others must give some non-empty text.
    QVERIFY(!prepare(s, report, &error, &failure));
    QCOMPARE(failure, Failure::Template);
    if (!message.isEmpty())
        QCOMPARE(error, message);
    else
        QVERIFY(!error.isEmpty());
    const QString firstError = error;

    failure = Failure::None;
    const QString pdf = m_out.filePath(tag + QStringLiteral(".pdf"));
    // writePdf reports the same error as prepare and must not leave a PDF behind.
    QVERIFY(!writePdf(s, pdf, &error, &failure));
    QCOMPARE(failure, Failure::Template);
    QCOMPARE(error, firstError);
    QVERIFY(!QFile::exists(pdf));

    failure = Failure::None;
    // Prefilled so the next comparison shows that a failed writePng leaves the caller's list as it
    // was.
    QStringList files{QStringLiteral("kept")};
    QVERIFY(!writePng(s, m_out.filePath(tag), &files, &error, &failure));
    QCOMPARE(failure, Failure::Template);
    QCOMPARE(files, QStringList{QStringLiteral("kept")});

    CustomerStatement::preview(s, nullptr);
    // With no report to show, preview shows exactly one error prompt carrying the same text, and
    // nothing else.
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("错误提示|") + firstError});
}

void TestStatement::preview()
{
    Statement s;
    QString error;
    QVERIFY2(build(QStringLiteral("K001"), QDate(2026, 3, 1), QDate(2026, 3, 31), &s, &error),
             qPrintable(error));
    int pages = -1;
    bool seen = false;
    // The callback runs on the modal window preview opens; it records the page count of a
    // ReportPreview it finds.
    ModalTest::whenModal([&](QWidget *w) {
        if (auto *preview = qobject_cast<ReportPreview *>(w)) {
            seen = true;
            pages = preview->pageCount();
        }
    });
    CustomerStatement::preview(s, nullptr);
    QVERIFY(seen);
    QCOMPARE(pages, 1);
    // A successful preview shows no prompts at all.
    QVERIFY(m_prompter->log().isEmpty());
}

QTEST_MAIN(TestStatement)
#include "tst_statement.moc"

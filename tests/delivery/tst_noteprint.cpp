/*
 * Prints delivery notes of seeded demonstration data to PDF and checks the result from outside.
 * init gives each test a fresh home folder with the shipped report templates installed, an open
 * database and demo data, and cleanup tears it down again. Notes are written either by calling
 * NotePrint directly or by running the mvsale program with --home pointing at that folder, and the
 * files are read back with pdftotext and pdfinfo. Refusals are checked by exit code, message and
 * the absence of any output file. On the Postgres backend, command-line tests are skipped or
 * replaced by direct calls.
 */
#include "clock.h"
#include "demodata.h"
#include "installation.h"
#include "money.h"
#include "noteprint.h"
#include "prompter.h"
#include "require.h"
#include "shippedtemplates.h"
#include "smalltobig.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// A delivery note of demonstration data written through the shipped
// templates, as the command line and the print window do.
class TestNotePrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests; the pdftotext and pdfinfo programs checked here are run by later
    // tests.
    void initTestCase();
    void init();
    void cleanup();
    void noteAsPdf_data();
    void noteAsPdf();
    void refusals();
    void periodAsOnePdf_data();
    void periodAsOnePdf();
    void periodRefusals_data();
    void periodRefusals();
    void calibrationPage_data();
    void calibrationPage();
    void calibrationRefusals();

private:
    // Recreated before each test function and row, so data written by one test never reaches the
    // next.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    QString pdfText(const QString &file);
    // Runs the program on the test's folder; the exit code, or -1.
    int mvsale(const QStringList &args, QString *output);
};

void TestNotePrint::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    MVSALE_REQUIRE_PROGRAM("pdftotext");
    MVSALE_REQUIRE_PROGRAM("pdfinfo");
}

void TestNotePrint::init()
{
    // The prompter is created first and released last in cleanup, so it outlives the home and its
    // connection.
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QString error;
    // The templates go into the Reports folder under the home's application path, where the
    // template names used below are looked up.
    QVERIFY2(installShippedTemplates(m_home->appPath() + QStringLiteral("Reports"), &error),
             qPrintable(error));
    QVERIFY(m_home->connect());
    QVERIFY2(DemoData::seed(*dm, 30, &error, nullptr, {}), qPrintable(error));
    // Called after seeding, once the demo data is in place.
    dm->InitVar();
}

void TestNotePrint::cleanup()
{
    m_home.reset();
    m_prompter.reset();
}

QString TestNotePrint::pdfText(const QString &file)
{
    QProcess p;
    // -layout keeps a printed row's words on one text line, and "-" sends the text to standard
    // output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // After the 30-second wait, whatever output exists is returned; a failed or missing tool gives
    // empty text, which then fails the caller's checks.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TestNotePrint::noteAsPdf_data()
{
    QTest::addColumn<QString>("templateName");
    // An empty name selects the default template.
    QTest::newRow("default template") << QString();
    QTest::newRow("241x93") << QStringLiteral("送货单(241×93三等分)");
    QTest::newRow("241x140") << QStringLiteral("送货单(241×140二等分)");
}

void TestNotePrint::noteAsPdf()
{
    QFETCH(QString, templateName);
    QSqlQuery q(dm->ADOCon());
    // Takes the first note in code order with a positive BillQty, along with its customer and
    // amount due.
    QVERIFY(q.exec(
        QStringLiteral("SELECT BillCode, TheUnit, YsMoney FROM SXCH WHERE BillQty > 0 ORDER BY BillCode")));
    QVERIFY(q.next());
    const QString code = q.value(0).toString();
    const QString customer = q.value(1).toString();
    const Money due = Money::fromVariant(q.value(2));
    // Releases the result set before the query object is reused.
    q.finish();
    // The note's code is placed straight into the SQL text; SH=1 selects its first line.
    QVERIFY(q.exec(QStringLiteral("SELECT SpName FROM SXCH_2 WHERE BillCode='%1' AND SH=1").arg(code)) &&
            q.next());
    const QString firstLine = q.value(0).toString();

    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/note.pdf");
    QString error;
    QVERIFY2(NotePrint::writePdf(code, templateName, pdf, &error), qPrintable(error));
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(code), qPrintable(text));
    QVERIFY(text.contains(customer));
    // Only a four-character prefix of the first line's name must appear, so a longer name need not
    // print in full.
    QVERIFY(text.contains(firstLine.left(4)));
    // The amount due must appear in its SmallToBig form; on failure, the expected text is printed.
    QVERIFY2(text.contains(SmallToBig(due.toDouble())), qPrintable(SmallToBig(due.toDouble())));
}

void TestNotePrint::refusals()
{
    QTemporaryDir out;
    QString error;
    QVERIFY(!NotePrint::writePdf(QStringLiteral("No.19990101-00001"), QString(),
                                 out.path() + QStringLiteral("/a.pdf"), &error));
    QCOMPARE(error, QStringLiteral("送货单“No.19990101-00001”不存在。"));
    QSqlQuery q(dm->ADOCon());
    // Any existing note, so that only the template name is wrong in this call.
    QVERIFY(q.exec(QStringLiteral("SELECT BillCode FROM SXCH")) && q.next());
    QVERIFY(!NotePrint::writePdf(q.value(0).toString(), QStringLiteral("没有这个模板"),
                                 out.path() + QStringLiteral("/b.pdf"), &error));
    QVERIFY(error.startsWith(QStringLiteral("报表模板文件不存在：")));
    // A refused print leaves no file behind.
    QVERIFY(!QFileInfo::exists(out.path() + QStringLiteral("/b.pdf")));
}

int TestNotePrint::mvsale(const QStringList &args, QString *output)
{
    QProcess p;
    // MVSALE_EXE is the program path given at build time; --home always comes before the test's
    // own arguments.
    p.start(QStringLiteral(MVSALE_EXE), QStringList{QStringLiteral("--home"), m_home->appPath()} + args);
    // After two minutes without finishing, the result is -1 and output is left untouched.
    if (!p.waitForFinished(120000))
        return -1;
    *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    // A crash also counts as -1, never as an exit code.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// mvsale --print-notes: every note of the days (of one customer), in
// note-number order, in one PDF.
void TestNotePrint::periodAsOnePdf_data()
{
    // oneCustomer adds --customer with the busiest customer of the period; templateName adds
    // --template when it is not empty.
    QTest::addColumn<bool>("oneCustomer");
    QTest::addColumn<QString>("templateName");
    QTest::newRow("all customers, default template") << false << QString();
    QTest::newRow("one customer, 241x93") << true << QStringLiteral("送货单(241×93三等分)");
}

void TestNotePrint::periodAsOnePdf()
{
    QFETCH(bool, oneCustomer);
    QFETCH(QString, templateName);

    // A period of several notes, ending before the last notes, and the
    // customer with the most notes in it.
    QSqlQuery q(dm->ADOCon());
    // The days of all notes in date order, one entry per note, so a day repeats when several notes
    // share it.
    QVERIFY(q.exec(QStringLiteral("SELECT dDate FROM SXCH ORDER BY dDate, BillCode")));
    QList<QDate> days;
    while (q.next())
        days << SqlDialect::toDateTime(q.value(0)).date();
    QVERIFY(days.size() >= 20);
    // From the fourth note's day to the fourth-from-last note's day, so some notes normally fall
    // outside the period on both ends. With 20 notes, for example, these are entries 3 and 16.
    // Shared days can shrink that margin, which the check that outside is not empty guards.
    const QDate from = days.at(3);
    const QDate to = days.at(days.size() - 4);
    // The customer with the most notes in the period, ties broken by the lower UnitCode.
    q.prepare(QStringLiteral("SELECT UnitCode, COUNT(*) AS n FROM SXCH WHERE dDate BETWEEN :a AND :b "
                             "GROUP BY UnitCode ORDER BY n DESC, UnitCode"));
    // Bound as the start of the first day and the end of the last, so whole days are covered.
    q.bindValue(QStringLiteral(":a"), SqlDialect::dayStartParam(from));
    q.bindValue(QStringLiteral(":b"), SqlDialect::dayEndParam(to));
    QVERIFY(q.exec() && q.next());
    const QString customer = oneCustomer ? q.value(0).toString() : QString();
    q.finish();

    // Every note is sorted by the rule the print must follow: the date within the period and, when
    // a customer is given, that customer's code.
    QStringList inside, outside;
    QVERIFY(q.exec(QStringLiteral("SELECT BillCode, dDate, UnitCode FROM SXCH ORDER BY BillCode")));
    while (q.next()) {
        const QDate day = SqlDialect::toDateTime(q.value(1)).date();
        const bool match =
            day >= from && day <= to && (customer.isEmpty() || q.value(2).toString() == customer);
        (match ? inside : outside) << q.value(0).toString();
    }
    QVERIFY(inside.size() >= (oneCustomer ? 2 : 10));
    QVERIFY(!outside.isEmpty());

    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/notes.pdf");
    QStringList args{QStringLiteral("--print-notes"),
                     QStringLiteral("--from"),
                     from.toString(Qt::ISODate),
                     QStringLiteral("--to"),
                     to.toString(Qt::ISODate),
                     QStringLiteral("--pdf"),
                     pdf};
    if (oneCustomer)
        args << QStringLiteral("--customer") << customer;
    if (!templateName.isEmpty())
        args << QStringLiteral("--template") << templateName;
    QString output;
    if (TestBackend::isPostgres()) {
        // The program's command line opens the default account set; the
        // server's throwaway set is printed through the same function.
        QString error;
        NotePrint::BatchSummary summary;
        QVERIFY2(NotePrint::writeNotesPdf(from, to, customer, templateName, pdf, &error, &summary),
                 qPrintable(error));
        // The summary must count exactly the notes selected above.
        QCOMPARE(summary.notes, int(inside.size()));
    } else {
        QCOMPARE(mvsale(args, &output), 0);
        // The program reports how many notes it wrote, which must equal the expected count.
        QVERIFY2(output.contains(QStringLiteral("已把 %1 张送货单").arg(inside.size())), qPrintable(output));
    }

    const QString text = pdfText(pdf);
    // The inside codes are in note-code order, and each must be found after the previous one.
    // Starting last at -1 also makes a missing code, whose indexOf is -1, fail.
    qsizetype last = -1;
    for (const QString &code : inside) {
        const qsizetype at = text.indexOf(code);
        QVERIFY2(at > last, qPrintable(code));
        last = at;
    }
    for (const QString &code : outside)
        QVERIFY2(!text.contains(code), qPrintable(code));

    // The one-note command still works beside it.
    if (TestBackend::isPostgres())
        return;
    const QString single = out.path() + QStringLiteral("/one.pdf");
    // A note outside the period, printed on its own, so it is known to exist and print.
    QCOMPARE(
        mvsale({QStringLiteral("--print-note"), outside.first(), QStringLiteral("--pdf"), single}, &output),
        0);
    QVERIFY(pdfText(single).contains(outside.first()));
}

void TestNotePrint::periodRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // Builds the period arguments; the body appends --pdf.
    const auto period = [](const QString &from, const QString &to) {
        return QStringList{QStringLiteral("--print-notes"), QStringLiteral("--from"), from,
                           QStringLiteral("--to"), to};
    };
    // The whole current year, so the period itself is valid and the refusal must come from the
    // customer or template.
    const QString year = QString::number(Clock::today().year());
    // Malformed or impossible dates and a reversed period exit with 2; an unknown customer, an
    // unknown template or an empty period exit with 1.
    QTest::newRow("no such day") << period(QStringLiteral("2025-02-29"), QStringLiteral("2025-03-01")) << 2
                                 << QStringLiteral("--from 的日期“2025-02-29”无效，请写成 yyyy-mm-dd");
    QTest::newRow("not a date") << period(QStringLiteral("2025-01-01"), QStringLiteral("1.3.2025")) << 2
                                << QStringLiteral("--to 的日期“1.3.2025”无效");
    QTest::newRow("period reversed") << period(QStringLiteral("2025-03-02"), QStringLiteral("2025-03-01"))
                                     << 2 << QStringLiteral("起始日期 2025-03-02 晚于结束日期 2025-03-01。");
    QTest::newRow("unknown customer")
        << period(year + QStringLiteral("-01-01"), year + QStringLiteral("-12-31")) +
               QStringList{QStringLiteral("--customer"), QStringLiteral("K99999")}
        << 1 << QStringLiteral("往来单位编号“K99999”不存在。");
    QTest::newRow("unknown template")
        << period(year + QStringLiteral("-01-01"), year + QStringLiteral("-12-31")) +
               QStringList{QStringLiteral("--template"), QStringLiteral("没有这个")}
        << 1 << QStringLiteral("报表模板“没有这个”不存在");
    QTest::newRow("no note in the period")
        << period(QStringLiteral("1999-01-01"), QStringLiteral("1999-01-31")) << 1
        << QStringLiteral("1999-01-01 至 1999-01-31 没有送货单。");
}

void TestNotePrint::periodRefusals()
{
    if (TestBackend::isPostgres())
        QSKIP("the command line opens the default account set, tested on the single-user edition");
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/notes.pdf");
    QString output;
    // --pdf is appended after each row's arguments.
    QCOMPARE(mvsale(args + QStringList{QStringLiteral("--pdf"), pdf}, &output), exitCode);
    QVERIFY2(output.contains(message), qPrintable(output));
    // No refusal may leave a PDF behind.
    QVERIFY(!QFileInfo::exists(pdf));
}

// mvsale --calibration-page: the template's paper size, millimetre numbers
// where a ruler has them, and the names of the template's objects where they
// print.
void TestNotePrint::calibrationPage_data()
{
    QTest::addColumn<QString>("templateName");
    // The expected page size in millimetres; the heights are 93.13 and 139.7, not the round
    // numbers in the names.
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("heightMm");
    QTest::newRow("241x93") << QStringLiteral("送货单(241×93三等分)") << 241.0 << 93.13;
    QTest::newRow("241x140") << QStringLiteral("送货单(241×140二等分)") << 241.0 << 139.7;
}

void TestNotePrint::calibrationPage()
{
    if (TestBackend::isPostgres())
        QSKIP("the command line opens the default account set, tested on the single-user edition");
    QFETCH(QString, templateName);
    QFETCH(double, widthMm);
    QFETCH(double, heightMm);
    // About 2.835 points per millimetre, as PDF sizes are given in points of 1/72 inch.
    constexpr double PtPerMm = 72 / 25.4;
    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/calibration.pdf");
    QString output;
    QCOMPARE(
        mvsale({QStringLiteral("--calibration-page"), templateName, QStringLiteral("--pdf"), pdf}, &output),
        0);
    // On success, the program's output names the written file.
    QVERIFY2(output.contains(pdf), qPrintable(output));

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(30000));
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(infoText);
    QVERIFY2(size.hasMatch(), qPrintable(infoText));
    // Compared in points within 0.5 pt, under 0.2 mm; 241 mm, for example, is about 683.1 pt.
    QVERIFY2(qAbs(size.captured(1).toDouble() - widthMm * PtPerMm) < 0.5, qPrintable(infoText));
    QVERIFY2(qAbs(size.captured(2).toDouble() - heightMm * PtPerMm) < 0.5, qPrintable(infoText));
    // The calibration must fit on exactly one page.
    QVERIFY2(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(infoText).hasMatch(),
             qPrintable(infoText));

    // Every word with its box, in points from the top-left corner.
    QProcess words;
    // -bbox writes an HTML listing with each word's box in points.
    words.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QVERIFY(words.waitForFinished(30000));
    const QString html = QString::fromUtf8(words.readAllStandardOutput());
    struct Word {
        QRectF box; // mm
        QString text;
    };
    QList<Word> found;
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Both corners are divided by PtPerMm, so each box is in millimetres from the top-left
        // corner.
        found << Word{QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) / PtPerMm,
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()) / PtPerMm),
                      m.captured(5)};
    }
    QVERIFY2(!found.isEmpty(), qPrintable(html));
    // The top ruler's numbers sit centred on their millimetre, near the top
    // edge; the left ruler's beside theirs, near the left edge.
    for (int mm : {10, 50, 100, 200}) {
        const auto top = std::find_if(found.cbegin(), found.cend(), [mm](const Word &w) {
            return w.text == QString::number(mm) && w.box.top() < 12 && qAbs(w.box.center().x() - mm) < 1.0;
        });
        QVERIFY2(top != found.cend(), qPrintable(QStringLiteral("top mark %1 mm").arg(mm)));
    }
    // Left marks are looser: within 10 mm of the left edge and within 2 mm vertically.
    for (int mm : {20, 50}) {
        const auto left = std::find_if(found.cbegin(), found.cend(), [mm](const Word &w) {
            return w.text == QString::number(mm) && w.box.left() < 10 && qAbs(w.box.center().y() - mm) < 2.0;
        });
        QVERIFY2(left != found.cend(), qPrintable(QStringLiteral("left mark %1 mm").arg(mm)));
    }
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("校准页")), qPrintable(text));
    // The page carries its title and the template's name.
    QVERIFY2(text.contains(templateName), qPrintable(text));
}

void TestNotePrint::calibrationRefusals()
{
    if (TestBackend::isPostgres())
        QSKIP("the command line opens the default account set, tested on the single-user edition");
    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/c.pdf");
    QString output;
    // An unknown template exits with 1.
    QCOMPARE(mvsale({QStringLiteral("--calibration-page"), QStringLiteral("没有这个模板"),
                     QStringLiteral("--pdf"), pdf},
                    &output),
             1);
    QVERIFY2(output.contains(QStringLiteral("报表模板“没有这个模板”不存在")), qPrintable(output));
    // Leaving out --pdf is an argument error and exits with 2.
    QCOMPARE(mvsale({QStringLiteral("--calibration-page"), QStringLiteral("送货单(241×93三等分)")}, &output),
             2);
    QVERIFY2(output.contains(QStringLiteral("--calibration-page 需要 --pdf 文件名。")), qPrintable(output));
    // --customer is not accepted with --calibration-page and also exits with 2.
    QCOMPARE(mvsale({QStringLiteral("--calibration-page"), QStringLiteral("送货单(241×93三等分)"),
                     QStringLiteral("--pdf"), pdf, QStringLiteral("--customer"), QStringLiteral("K1")},
                    &output),
             2);
    // None of the three refusals wrote the file.
    QVERIFY(!QFileInfo::exists(pdf));
}

// Unlike the model test, this one runs with a GUI application object.
QTEST_MAIN(TestNotePrint)
#include "tst_noteprint.moc"

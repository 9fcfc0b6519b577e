/*
 * Runs the built program as a separate process against a fresh temporary home, once per test. Each
 * home is seeded with demonstration data, and the tests check exit codes, messages, and the files
 * written. init installs the shipped templates and seeds 80 notes. It then reads the period and
 * the busiest customer, handler and goods, which expand() puts into argument placeholders. Results
 * are checked against the same reports opened in this process through dm, or against a statement
 * built here. cleanup drops any extra server database, drops the home, and empties the output
 * folder.
 */
#include "customerstatement.h"
#include "dataset.h"
#include "demodata.h"
#include "installation.h"
#include "money.h"
#include "programrun.h"
#include "prompter.h"
#include "report.h"
#include "reportdefs.h"
#include "serversetup.h"
#include "shippedtemplates.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"
#include "workbook.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// QTest data columns need a registered metatype, and ConfirmFilter is one such column.
Q_DECLARE_METATYPE(ConfirmFilter)

// The command-line jobs --report and --statement run as the program itself
// on a folder of demonstration data, compared with what the report pages'
// own queries give for the same filter.
class TestReportCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void refusals_data();
    void refusals();
    void workbookRows_data();
    void workbookRows();
    void pdfPages_data();
    void pdfPages();
    void statementFiles();
    void accountSets();

private:
    using Run = ProgramRun;
    // Made again in each init and reset in cleanup, so each test gets its own home and account
    // set.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Kept for the whole run. cleanup empties this folder and does not replace it, so its path
    // stays the same between tests.
    QTemporaryDir m_out;
    QDate m_from, m_to; // the days of the demonstration notes
    QString m_customer; // the customer with the most notes
    QString m_handler;  // the handler with the most notes
    QString m_goods;    // the goods on the most lines
    QString m_extraSet; // a second account set on the server, dropped at cleanup

    // Runs the program on the test's folder.
    Run mvsale(const QStringList &args) const;
    // Fills in {from}, {to}, {set}, {customer}, {handler}, {goods} and
    // {out:NAME} (a file under the output folder).
    QString expand(const QString &arg) const;
    QStringList expand(const QStringList &args) const;
    // The report's rows for a filter, as the page shows them.
    DataSet *openReport(ReportKind kind, const ReportFilter &filter);
    // Sums one field over every row of the opened report. The result is a zero Money if the report
    // fails to open.
    Money total(ReportKind kind, const ReportFilter &filter, const QString &field);
    static QString pdfText(const QString &file);
};

namespace {

// Matches any character in the CJK Unified Ideographs block. It is used to require that refusal
// messages are Chinese.
bool hasChinese(const QString &text)
{
    static const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    return text.contains(han);
}

// Queries the in-process connection and gives the first column of the first row, trimmed. A failed
// query or an empty result gives an empty string.
QString firstOf(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(sql) || !q.next())
        return QString();
    return q.value(0).toString().trimmed();
}

// The dates are left as placeholders, which expand() fills in before the program runs.
QStringList reportArgs(const QString &kind)
{
    return {QStringLiteral("--report"), kind,
            QStringLiteral("--from"),   QStringLiteral("{from}"),
            QStringLiteral("--to"),     QStringLiteral("{to}")};
}

} // namespace

void TestReportCli::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
}

void TestReportCli::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QString error;
    QVERIFY2(installShippedTemplates(m_home->appPath() + QStringLiteral("Reports"), &error),
             qPrintable(error));
    QVERIFY(m_home->connect());
    // Seeds 80 notes. The checks below need notes on at least two days, in both confirmed states,
    // with customers, handlers and goods.
    QVERIFY2(DemoData::seed(*dm, 80, &error, nullptr, {}), qPrintable(error));
    dm->InitVar();

    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec(QStringLiteral("SELECT MIN(dDate), MAX(dDate) FROM SXCH")) && q.next());
    m_from = SqlDialect::toDateTime(q.value(0)).date();
    m_to = SqlDialect::toDateTime(q.value(1)).date();
    // m_to must be later than m_from. The reversed-period and period rows depend on a real span of
    // days.
    QVERIFY(m_from.isValid() && m_to > m_from);
    // Ties on the count go to the smallest code, so the same seed always picks the same customer.
    m_customer = firstOf(QStringLiteral(
        "SELECT UnitCode, COUNT(*) AS n FROM SXCH GROUP BY UnitCode ORDER BY n DESC, UnitCode"));
    m_handler = firstOf(
        QStringLiteral("SELECT SXMan, COUNT(*) AS n FROM SXCH GROUP BY SXMan ORDER BY n DESC, SXMan"));
    m_goods = firstOf(
        QStringLiteral("SELECT SpCode, COUNT(*) AS n FROM SXCH_2 GROUP BY SpCode ORDER BY n DESC, SpCode"));
    QVERIFY(!m_customer.isEmpty() && !m_handler.isEmpty() && !m_goods.isEmpty());
    // The state options only show in the results when both kinds of notes
    // are there.
    const int unconfirmed =
        firstOf(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE IsSH = ") + dm->dialect().boolLiteral(false))
            .toInt();
    // The pdfPages rows compare totals across states. If the seed gave no unconfirmed notes, those
    // totals could not differ.
    QVERIFY(unconfirmed > 0);
}

void TestReportCli::cleanup()
{
    // Set only by accountSets on a server back end. A file-based second set goes away with the
    // home.
    if (!m_extraSet.isEmpty())
        ServerSetup::dropDatabase(TestBackend::server(), m_extraSet, nullptr);
    m_extraSet.clear();
    m_home.reset();
    m_prompter.reset();
    // removeRecursively removes the folder itself, so it is made again for the next test's file
    // listing.
    QDir(m_out.path()).removeRecursively();
    QDir().mkpath(m_out.path());
}

TestReportCli::Run TestReportCli::mvsale(const QStringList &args) const
{
    // --home always comes first, pointing the program at this test's home. The job's own arguments
    // follow.
    return runProgram(QStringLiteral(MVSALE_EXE),
                      QStringList{QStringLiteral("--home"), m_home->appPath()} + args);
}

// Plain substring replacement, so a placeholder also works inside a longer argument, as in
// "../data/{set}". {out:NAME} is only read when it is the whole argument. mid(5, size - 6) drops
// the five characters of "{out:" and the closing brace. For "{out:report.pdf}", which has length
// 16, this gives mid(5, 10), that is "report.pdf".
QString TestReportCli::expand(const QString &arg) const
{
    QString a = arg;
    a.replace(QStringLiteral("{from}"), m_from.toString(Qt::ISODate));
    a.replace(QStringLiteral("{to}"), m_to.toString(Qt::ISODate));
    a.replace(QStringLiteral("{set}"), m_home->setName());
    a.replace(QStringLiteral("{customer}"), m_customer);
    a.replace(QStringLiteral("{handler}"), m_handler);
    a.replace(QStringLiteral("{goods}"), m_goods);
    if (a.startsWith(QStringLiteral("{out:")) && a.endsWith(QLatin1Char('}')))
        a = m_out.filePath(a.mid(5, a.size() - 6));
    return a;
}

QStringList TestReportCli::expand(const QStringList &args) const
{
    QStringList out;
    for (const QString &a : args)
        out << expand(a);
    return out;
}

DataSet *TestReportCli::openReport(ReportKind kind, const ReportFilter &filter)
{
    QString error;
    // The error is only logged. Callers see a null data set and must check it.
    if (!Reports::open(kind, filter, &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    DataSet *ds = Reports::dataSetOf(kind);
    ds->recordCount();
    return ds;
}

Money TestReportCli::total(ReportKind kind, const ReportFilter &filter, const QString &field)
{
    Money sum;
    DataSet *ds = openReport(kind, filter);
    if (!ds)
        return sum;
    // Columns are looked up by field name in the model's record, not by position.
    const int column = ds->model()->record().indexOf(field);
    for (int r = 0; r < ds->recordCount(); ++r)
        sum += Money::fromVariant(ds->model()->index(r, column).data());
    return sum;
}

// -layout keeps the columns in line, and "-" sends the text to standard output. The wait is at
// most 30 seconds, and only what was read by then is returned. pdftotext ends each page with a
// form feed, and pdfPages counts these.
QString TestReportCli::pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Wrong arguments end with 2, refusals of the data or the files with 1,
// each with a Chinese message and no output file.
void TestReportCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // An empty value means no template is damaged for that row.
    QTest::addColumn<QString>("brokenTemplate"); // a template file made unreadable first

    const QString day = QStringLiteral("日销售报表");
    const QString pdf = QStringLiteral("--pdf");
    const QString out = QStringLiteral("{out:report.pdf}");
    const QStringList toPdf{pdf, out};
    const QStringList set{QStringLiteral("--account-set"), QStringLiteral("{set}")};
    // A complete statement job for the busiest customer, with its period and set. The row's own
    // options are appended last.
    const auto statement = [&](const QStringList &more) {
        return QStringList{QStringLiteral("--statement"), QStringLiteral("{customer}"),
                           QStringLiteral("--from"),      QStringLiteral("{from}"),
                           QStringLiteral("--to"),        QStringLiteral("{to}")} +
               set + more;
    };

    // The command line itself is wrong.
    QTest::newRow("no such day") << QStringList{QStringLiteral("--report"), day,
                                                QStringLiteral("--from"),   QStringLiteral("2025-02-29"),
                                                QStringLiteral("--to"),     QStringLiteral("{to}")} +
                                        set + toPdf
                                 << 2 << QStringLiteral("--from 的日期“2025-02-29”无效") << QString();
    QTest::newRow("not a date") << QStringList{QStringLiteral("--report"), day,
                                               QStringLiteral("--from"),   QStringLiteral("{from}"),
                                               QStringLiteral("--to"),     QStringLiteral("31.12.2025")} +
                                       set + toPdf
                                << 2 << QStringLiteral("--to 的日期“31.12.2025”无效") << QString();
    QTest::newRow("period reversed")
        << QStringList{QStringLiteral("--report"), day,
                       QStringLiteral("--from"),   QStringLiteral("2025-03-02"),
                       QStringLiteral("--to"),     QStringLiteral("2025-03-01")} +
               set + toPdf
        << 2 << QStringLiteral("起始日期 2025-03-02 晚于结束日期 2025-03-01。") << QString();
    QTest::newRow("no period") << QStringList{QStringLiteral("--report"), day} + set + toPdf << 2
                               << QStringLiteral("--report 需要 --from 和 --to 日期") << QString();
    QTest::newRow("no output") << reportArgs(day) + set << 2 << QStringLiteral("--report 需要输出")
                               << QString();
    QTest::newRow("both outputs") << reportArgs(day) + set + toPdf +
                                         QStringList{QStringLiteral("--xlsx"),
                                                     QStringLiteral("{out:report.xlsx}")}
                                  << 2 << QStringLiteral("只能有一种输出") << QString();
    // An empty string is passed as the file name. This is not the same as leaving the option out.
    QTest::newRow("output without a name") << reportArgs(day) + set + QStringList{pdf, QString()} << 2
                                           << QStringLiteral("--pdf 需要文件名。") << QString();
    QTest::newRow("unknown state") << reportArgs(day) + set + toPdf +
                                          QStringList{QStringLiteral("--state"), QStringLiteral("checked")}
                                   << 2 << QStringLiteral("--state 只能是") << QString();
    QTest::newRow("goods on the day report")
        << reportArgs(day) + set + toPdf + QStringList{QStringLiteral("--goods"), QStringLiteral("{goods}")}
        << 2 << QStringLiteral("“日销售报表”没有 --goods 这个筛选条件。") << QString();
    QTest::newRow("handler on the customer summary")
        << reportArgs(QStringLiteral("按客户统计报表")) + set + toPdf +
               QStringList{QStringLiteral("--handler"), QStringLiteral("{handler}")}
        << 2 << QStringLiteral("“按客户统计报表”没有 --handler 这个筛选条件。") << QString();
    QTest::newRow("customer on the handler summary")
        << reportArgs(QStringLiteral("按经手人统计报表")) + set + toPdf +
               QStringList{QStringLiteral("--customer"), QStringLiteral("{customer}")}
        << 2 << QStringLiteral("“按经手人统计报表”没有 --customer 这个筛选条件。") << QString();
    QTest::newRow("handler on the goods summary")
        << reportArgs(QStringLiteral("按货品统计报表")) + set + toPdf +
               QStringList{QStringLiteral("--handler"), QStringLiteral("{handler}")}
        << 2 << QStringLiteral("“按货品统计报表”没有 --handler 这个筛选条件。") << QString();
    QTest::newRow("customer on the ledger")
        << reportArgs(QStringLiteral("应收客户账款总帐")) + set + toPdf +
               QStringList{QStringLiteral("--customer"), QStringLiteral("{customer}")}
        << 2 << QStringLiteral("“应收客户账款总帐”没有 --customer 这个筛选条件。") << QString();
    QTest::newRow("state on the ledger")
        << reportArgs(QStringLiteral("应收客户账款总帐")) + set + toPdf +
               QStringList{QStringLiteral("--state"), QStringLiteral("all")}
        << 2 << QStringLiteral("“应收客户账款总帐”没有 --state 这个筛选条件。") << QString();
    QTest::newRow("state on the receivables statement")
        << reportArgs(QStringLiteral("应收客户账款对账单")) + set + toPdf +
               QStringList{QStringLiteral("--state"), QStringLiteral("confirmed")}
        << 2 << QStringLiteral("“应收客户账款对账单”没有 --state 这个筛选条件。") << QString();
    QTest::newRow("template with a report")
        << reportArgs(day) + set + toPdf + QStringList{QStringLiteral("--template"), day} << 2
        << QStringLiteral("--template 不能用于 --report。") << QString();
    QTest::newRow("images of a report")
        << reportArgs(day) + set + QStringList{QStringLiteral("--png"), QStringLiteral("{out:page}")} << 2
        << QStringLiteral("--png 不能用于 --report。") << QString();
    QTest::newRow("two jobs") << reportArgs(day) + set + toPdf +
                                     QStringList{QStringLiteral("--statement"), QStringLiteral("{customer}")}
                              << 2 << QStringLiteral("一次只能执行一项任务") << QString();
    QTest::newRow("output without a job")
        << toPdf << 2 << QStringLiteral("--pdf 只用于命令行任务") << QString();
    QTest::newRow("account set of a new server set")
        << QStringList{QStringLiteral("--server-init"), QStringLiteral("新账套")} + set << 2
        << QStringLiteral("--account-set 不能用于 --server-init。") << QString();
    QTest::newRow("account set without a name")
        << reportArgs(day) + toPdf + QStringList{QStringLiteral("--account-set"), QString()} << 2
        << QStringLiteral("--account-set 需要账套名称。") << QString();
    QTest::newRow("unknown option") << reportArgs(day) + set + toPdf + QStringList{QStringLiteral("--colour")}
                                    << 2 << QStringLiteral("命令行参数有误") << QString();
    QTest::newRow("statement without a customer")
        << QStringList{QStringLiteral("--statement"), QString(),
                       QStringLiteral("--from"),      QStringLiteral("{from}"),
                       QStringLiteral("--to"),        QStringLiteral("{to}")} +
               set + toPdf
        << 2 << QStringLiteral("--statement 需要往来单位编号。") << QString();
    QTest::newRow("statement without a period")
        << QStringList{QStringLiteral("--statement"), QStringLiteral("{customer}")} + set + toPdf << 2
        << QStringLiteral("--statement 需要 --from 和 --to 日期") << QString();
    QTest::newRow("statement as a workbook")
        << statement({QStringLiteral("--xlsx"), QStringLiteral("{out:statement.xlsx}")}) << 2
        << QStringLiteral("--xlsx 不能用于 --statement。") << QString();
    QTest::newRow("statement with both outputs")
        << statement(toPdf + QStringList{QStringLiteral("--png"), QStringLiteral("{out:page}")}) << 2
        << QStringLiteral("只能有一种输出") << QString();

    // The data or the files refuse the job.
    QTest::newRow("unknown report") << reportArgs(QStringLiteral("周销售报表")) + set + toPdf << 1
                                    << QStringLiteral("没有名为“周销售报表”的报表。可用的报表：日销售报表、")
                                    << QString();
    QTest::newRow("unknown customer")
        << reportArgs(QStringLiteral("按客户统计报表")) + set + toPdf +
               QStringList{QStringLiteral("--customer"), QStringLiteral("K99999")}
        << 1 << QStringLiteral("往来单位编号“K99999”不存在。") << QString();
    QTest::newRow("unknown goods") << reportArgs(QStringLiteral("送货单明细报表")) + set + toPdf +
                                          QStringList{QStringLiteral("--goods"), QStringLiteral("SP-NONE")}
                                   << 1 << QStringLiteral("货品编码“SP-NONE”不存在。") << QString();
    QTest::newRow("unknown account set")
        << reportArgs(day) + toPdf +
               QStringList{QStringLiteral("--account-set"), QStringLiteral("没有这个账套")}
        << 1 << QStringLiteral("账套“没有这个账套”不存在") << QString();
    QTest::newRow("the template file is no account set")
        << reportArgs(day) + toPdf + QStringList{QStringLiteral("--account-set"), QStringLiteral("mvSale")}
        << 1 << QStringLiteral("账套“mvSale”不存在") << QString();
    // After expansion this is a relative path to the real set, which must still be refused as a
    // name.
    QTest::newRow("a path is no account set")
        << reportArgs(day) + toPdf +
               QStringList{QStringLiteral("--account-set"), QStringLiteral("../data/{set}")}
        << 1 << QStringLiteral("不存在") << QString();
    QTest::newRow("unknown account set, one note")
        << QStringList{QStringLiteral("--print-note"), QStringLiteral("No.20250101-00001"),
                       QStringLiteral("--account-set"), QStringLiteral("没有这个账套")} +
               toPdf
        << 1 << QStringLiteral("账套“没有这个账套”不存在") << QString();
    QTest::newRow("unknown account set, notes of a period")
        << QStringList{QStringLiteral("--print-notes"), QStringLiteral("--from"),
                       QStringLiteral("{from}"),        QStringLiteral("--to"),
                       QStringLiteral("{to}"),          QStringLiteral("--account-set"),
                       QStringLiteral("没有这个账套")} +
               toPdf
        << 1 << QStringLiteral("账套“没有这个账套”不存在") << QString();
    QTest::newRow("unknown account set, demonstration data")
        << QStringList{QStringLiteral("--seed-demo"), QStringLiteral("3"), QStringLiteral("--account-set"),
                       QStringLiteral("没有这个账套")}
        << 1 << QStringLiteral("账套“没有这个账套”不存在") << QString();
    QTest::newRow("period without notes")
        << QStringList{QStringLiteral("--report"), day,
                       QStringLiteral("--from"),   QStringLiteral("1990-01-01"),
                       QStringLiteral("--to"),     QStringLiteral("1990-12-31")} +
               set + toPdf
        << 1 << QStringLiteral("“日销售报表”在 1990-01-01 至 1990-12-31 没有数据可打印。") << QString();
    QTest::newRow("workbook exists") << reportArgs(day) + set +
                                            QStringList{QStringLiteral("--xlsx"),
                                                        QStringLiteral("{out:taken.xlsx}")}
                                     << 1 << QStringLiteral("taken.xlsx”已经存在") << QString();
    // The program adds .xlsx to the name given, which finds the existing taken.xlsx.
    QTest::newRow("workbook exists with its ending added")
        << reportArgs(day) + set + QStringList{QStringLiteral("--xlsx"), QStringLiteral("{out:taken}")} << 1
        << QStringLiteral("taken.xlsx”已经存在") << QString();
    QTest::newRow("statement file exists") << statement({pdf, QStringLiteral("{out:taken.pdf}")}) << 1
                                           << QStringLiteral("taken.pdf”已经存在") << QString();
    // Only the seventh page image exists beforehand. The whole job is still refused and names that
    // file.
    QTest::newRow("statement images exist")
        << statement({QStringLiteral("--png"), QStringLiteral("{out:taken}")}) << 1
        << QStringLiteral("taken-7.png”已经存在") << QString();
    QTest::newRow("unknown customer of a statement")
        << QStringList{QStringLiteral("--statement"), QStringLiteral("K99999"), QStringLiteral("--from"),
                       QStringLiteral("{from}"),      QStringLiteral("--to"),   QStringLiteral("{to}")} +
               set + toPdf
        << 1 << QStringLiteral("往来单位编号“K99999”不存在。") << QString();
    // The template is made unreadable first, so the job gets past all argument checks and fails
    // while laying out.
    QTest::newRow("unreadable report template")
        << reportArgs(day) + set + toPdf << 1 << QStringLiteral("打印“日销售报表”失败：") << day;
    QTest::newRow("unreadable statement template")
        << statement(toPdf) << 1 << QStringLiteral("写入对账单失败：") << QStringLiteral("客户对账单");
}

// Each refusal must give the expected exit code, a Chinese message on stderr, and nothing on
// stdout. It must also leave the output folder as it found it.
void TestReportCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, brokenTemplate);

    // Files already there, which no job may replace.
    const QStringList taken{QStringLiteral("taken-7.png"), QStringLiteral("taken.pdf"),
                            QStringLiteral("taken.xlsx")};
    // The three files already present. They are sorted by name because '-' sorts before '.', which
    // puts taken-7.png first.
    for (const QString &name : taken) {
        QFile f(m_out.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    if (!brokenTemplate.isEmpty()) {
        // The home is built again in the next init, so the damaged template does not outlive this
        // row.
        QFile f(m_home->appPath() + QStringLiteral("Reports/") + brokenTemplate + QStringLiteral(".json"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{ not a template");
    }

    const Run r = mvsale(expand(args));
    // On failure this shows the exit code and both output streams.
    QVERIFY2(r.code == exitCode, qPrintable(QStringLiteral("%1: %2%3").arg(r.code).arg(r.out, r.err)));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(hasChinese(r.err));
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out));

    // Exactly the three files, with no new file and none removed. Each one still holds "keep", so
    // none was replaced.
    QCOMPARE(QDir(m_out.path()).entryList(QDir::Files, QDir::Name), taken);
    for (const QString &name : taken) {
        QFile f(m_out.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep"));
    }
}

// The workbook holds the page's columns and exactly the rows the page's
// query gives for the same filter, in its order; the state a page starts
// on applies when --state is left out.
void TestReportCli::workbookRows_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("filters");
    // The in-process query uses this state. For rows without --state it is the state the page
    // starts on.
    QTest::addColumn<ConfirmFilter>("state"); // what the rows must have been counted with

    QTest::newRow("day report starts on every note")
        << QStringLiteral("日销售报表") << QStringList() << ConfirmFilter::All;
    QTest::newRow("month report, confirmed notes of one handler")
        << QStringLiteral("月度销售报表")
        << QStringList{QStringLiteral("--state"), QStringLiteral("confirmed"), QStringLiteral("--handler"),
                       QStringLiteral("{handler}")}
        << ConfirmFilter::Confirmed;
    QTest::newRow("customer summary starts on confirmed notes")
        << QStringLiteral("按客户统计报表") << QStringList() << ConfirmFilter::Confirmed;
    QTest::newRow("goods summary, unconfirmed notes")
        << QStringLiteral("按货品统计报表")
        << QStringList{QStringLiteral("--state"), QStringLiteral("unconfirmed")}
        << ConfirmFilter::Unconfirmed;
    QTest::newRow("receivables statement of one customer")
        << QStringLiteral("应收客户账款对账单")
        << QStringList{QStringLiteral("--customer"), QStringLiteral("{customer}")} << ConfirmFilter::All;
    QTest::newRow("detail of one goods, every note")
        << QStringLiteral("送货单明细报表")
        << QStringList{QStringLiteral("--goods"), QStringLiteral("{goods}"), QStringLiteral("--state"),
                       QStringLiteral("all")}
        << ConfirmFilter::All;
    QTest::newRow("detail starts on confirmed notes")
        << QStringLiteral("送货单明细报表") << QStringList() << ConfirmFilter::Confirmed;
}

void TestReportCli::workbookRows()
{
    QFETCH(QString, caption);
    QFETCH(QStringList, filters);
    QFETCH(ConfirmFilter, state);
    const ReportDef *def = Reports::byCaption(caption);
    QVERIFY(def);

    const QString file = m_out.filePath(QStringLiteral("report.xlsx"));
    // The ending .xlsx is added as the page's export adds it.
    const Run r = mvsale(expand(reportArgs(caption) + filters +
                                QStringList{QStringLiteral("--account-set"), QStringLiteral("{set}"),
                                            QStringLiteral("--xlsx"), QStringLiteral("{out:report}")}));
    QVERIFY2(r.code == 0, qPrintable(r.err));

    ReportFilter filter;
    filter.from = m_from;
    filter.to = m_to;
    filter.state = state;
    // Reads the option list as option and value pairs. --state is ignored here because the state
    // column already supplies it.
    for (int i = 0; i + 1 < filters.size(); i += 2) {
        const QString value = expand(filters.at(i + 1));
        if (filters.at(i) == QLatin1String("--customer"))
            filter.customerCode = value;
        else if (filters.at(i) == QLatin1String("--handler"))
            filter.handler = value;
        else if (filters.at(i) == QLatin1String("--goods"))
            filter.goodsCode = value;
    }
    DataSet *ds = openReport(def->kind, filter);
    QVERIFY(ds);
    QVERIFY(ds->recordCount() > 0);
    // stdout must report the in-process row count and the full path with .xlsx added.
    QVERIFY2(r.out.contains(QStringLiteral("，%1 行）导出到 %2").arg(ds->recordCount()).arg(file)),
             qPrintable(r.out));

    Workbook book;
    QString error;
    QVERIFY2(ReadXlsxWorkbook(file, &book, &error), qPrintable(error));
    QCOMPARE(book.sheetNames(), QStringList{caption});
    const WorkbookSheet &sheet = book.sheets.first();

    // Only visible columns are exported, in the report's order, and row 0 holds their titles.
    QList<ReportColumn> shown;
    QStringList titles;
    for (const ReportColumn &c : def->columns) {
        if (c.visible) {
            shown << c;
            titles << c.title;
        }
    }
    QStringList header;
    for (const WorkbookCell &cell : sheet.rows.value(0).cells)
        header << CellText(cell.value);
    QCOMPARE(header, titles);
    // The workbook has one header row plus exactly one row per record.
    QCOMPARE(sheet.rows.size() - 1, qsizetype(ds->recordCount()));

    const QSqlRecord record = ds->model()->record();
    for (int row = 0; row < ds->recordCount(); ++row) {
        const WorkbookRow &cells = sheet.rows.at(row + 1);
        for (int c = 0; c < shown.size(); ++c) {
            const QVariant expected = ds->model()->index(row, record.indexOf(shown[c].field)).data();
            const QVariant cell = cells.value(c);
            const QString where = QStringLiteral("row %1, %2").arg(row + 1).arg(shown[c].title);
            QString want, got;
            // Money, count and price values are compared as Money to four places, so numeric and
            // text cells compare alike. Dates are compared in ISO form, booleans as TRUE or FALSE
            // text, and text as shown.
            switch (shown[c].format) {
            case ColumnFormat::Money:
            case ColumnFormat::Count:
            case ColumnFormat::Price:
                want = Money::fromVariant(expected).toString(4);
                got = Money::fromVariant(cell).toString(4);
                break;
            case ColumnFormat::Date:
                want = SqlDialect::toDateTime(expected).date().toString(Qt::ISODate);
                got = cell.toDate().toString(Qt::ISODate);
                break;
            case ColumnFormat::Bool:
                want = expected.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                got = CellText(cell);
                break;
            case ColumnFormat::Text:
                want = expected.toString();
                got = CellText(cell);
                break;
            }
            QVERIFY2(got == want, qPrintable(QStringLiteral("%1: %2, expected %3").arg(where, got, want)));
        }
    }
}

// The PDF is the page's template laid out over all the rows: its title,
// the period and the total of the filtered rows.
void TestReportCli::pdfPages_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("sumField");
    QTest::addColumn<ConfirmFilter>("state");
    // A total that changes with the state shows that the PDF's total came from the filtered rows.
    QTest::addColumn<ConfirmFilter>("otherState"); // gives a different total

    QTest::newRow("day report") << QStringLiteral("日销售报表") << QStringList()
                                << QStringLiteral("单据总金额") << ConfirmFilter::All
                                << ConfirmFilter::Confirmed;
    QTest::newRow("customer summary")
        << QStringLiteral("按客户统计报表") << QStringList() << QStringLiteral("SpMoney")
        << ConfirmFilter::Confirmed << ConfirmFilter::All;
    QTest::newRow("handler summary, every note")
        << QStringLiteral("按经手人统计报表") << QStringList{QStringLiteral("--state"), QStringLiteral("all")}
        << QStringLiteral("SpMoney") << ConfirmFilter::All << ConfirmFilter::Confirmed;
    // The ledger has no state filter, so both states are the same and the check at 868 is skipped.
    QTest::newRow("ledger") << QStringLiteral("应收客户账款总帐") << QStringList()
                            << QStringLiteral("NoGetMoney") << ConfirmFilter::All << ConfirmFilter::All;
    QTest::newRow("detail over several pages")
        << QStringLiteral("送货单明细报表") << QStringList() << QStringLiteral("SpMoney")
        << ConfirmFilter::Confirmed << ConfirmFilter::All;
}

void TestReportCli::pdfPages()
{
    MVSALE_REQUIRE_PROGRAM("pdftotext");
    QFETCH(QString, caption);
    QFETCH(QStringList, filters);
    QFETCH(QString, sumField);
    QFETCH(ConfirmFilter, state);
    QFETCH(ConfirmFilter, otherState);
    const ReportDef *def = Reports::byCaption(caption);
    QVERIFY(def);

    ReportFilter filter;
    filter.from = m_from;
    filter.to = m_to;
    filter.state = state;
    const Money expected = total(def->kind, filter, sumField);
    // The row count must be read before the next total() call, which reopens the same data set
    // with the other state.
    const int rows = Reports::dataSetOf(def->kind)->recordCount();
    QVERIFY(rows > 0);
    if (otherState != state) {
        filter.state = otherState;
        QVERIFY2(total(def->kind, filter, sumField) != expected, "the fixture must tell the states apart");
    }

    const QString file = m_out.filePath(QStringLiteral("report.pdf"));
    const Run r = mvsale(expand(reportArgs(caption) + filters +
                                QStringList{QStringLiteral("--account-set"), QStringLiteral("{set}"),
                                            QStringLiteral("--pdf"), file}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The program's summary line must give the same row count as the in-process query.
    QVERIFY2(r.out.contains(QStringLiteral("，%1 行，").arg(rows)), qPrintable(r.out));
    const QString text = pdfText(file);
    QVERIFY2(text.contains(caption), qPrintable(text));
    QVERIFY(text.contains(m_from.toString(Qt::ISODate)));
    QVERIFY(text.contains(m_to.toString(Qt::ISODate)));
    // The total is formatted to two places, as the PDF shows it.
    QVERIFY2(text.contains(expected.toString(2)),
             qPrintable(expected.toString(2) + QLatin1Char('\n') + text));
    // pdftotext ends each page with a form feed, so more than one form feed means at least two
    // pages.
    if (caption == QStringLiteral("送货单明细报表"))
        QVERIFY2(text.count(QLatin1Char('\f')) > 1, "the detail of every line needs more than one page");
}

// --statement writes the customer's statement as a PDF or one image per
// page, and never over images already there.
void TestReportCli::statementFiles()
{
    // The statement is built and laid out in this process to get the page count, the customer's
    // name, the last bill and the closing balance that the program's files must show.
    CustomerStatement::Statement s;
    QString error;
    QVERIFY2(CustomerStatement::build(m_customer, m_from, m_to, &s, &error), qPrintable(error));
    QVERIFY(!s.lines.isEmpty());
    Report laidOut;
    QVERIFY2(CustomerStatement::prepare(s, laidOut, &error), qPrintable(error));
    const int pages = laidOut.prepared().pageCount();
    QVERIFY(pages > 0);

    const QStringList period{QStringLiteral("--statement"),   m_customer,
                             QStringLiteral("--from"),        m_from.toString(Qt::ISODate),
                             QStringLiteral("--to"),          m_to.toString(Qt::ISODate),
                             QStringLiteral("--account-set"), m_home->setName()};
    // The PDF part needs pdftotext, but the image part always runs.
    if (TestRequire::hasProgram("pdftotext")) {
        const QString pdf = m_out.filePath(QStringLiteral("statement.pdf"));
        const Run r = mvsale(period + QStringList{QStringLiteral("--pdf"), pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(s.customerName), qPrintable(r.out));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("客户对账单")), qPrintable(text));
        QVERIFY(text.contains(s.customerName));
        QVERIFY(text.contains(s.lines.last().billCode));
        QVERIFY2(text.contains(s.closing.toString(2)), qPrintable(s.closing.toString(2)));
    }

    // The program adds -1.png, -2.png and so on to the prefix, one image per page of the layout,
    // with numbering from 1.
    const QString prefix = m_out.filePath(QStringLiteral("page"));
    Run r = mvsale(period + QStringList{QStringLiteral("--png"), prefix});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QStringList images =
        QDir(m_out.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(images.size(), pages);
    for (int i = 1; i <= pages; ++i) {
        const QImage page(QStringLiteral("%1-%2.png").arg(prefix).arg(i));
        QVERIFY(!page.isNull());
        QVERIFY(page.width() > 500 && page.height() > 500);
    }
    // A second identical run must be refused with exit code 1, naming the first image and leaving
    // it unchanged.
    const QDateTime written = QFileInfo(prefix + QStringLiteral("-1.png")).lastModified();

    r = mvsale(period + QStringList{QStringLiteral("--png"), prefix});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("page-1.png”已经存在")), qPrintable(r.err));
    QCOMPARE(QFileInfo(prefix + QStringLiteral("-1.png")).lastModified(), written);
}

// --account-set chooses the set every job works on; without it the jobs use
// the default set.
void TestReportCli::accountSets()
{
    // Makes a second set that starts empty. On a server back end it is a new database with a
    // random name. That name is kept in m_extraSet so cleanup drops it even if the test fails.
    // Otherwise it is a .db file in the home's data folder, which goes away with the home.
    QString error;
    QString second = QStringLiteral("第二账套");
    if (TestBackend::isPostgres()) {
        // 16 hex digits from a UUID keep the database name unique across runs.
        second = QStringLiteral("mvt_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        QVERIFY2(ServerSetup::createAccountSet(TestBackend::server(), second, &error), qPrintable(error));
        m_extraSet = second;
    } else {
        QVERIFY2(Installation::createAccountSetFile(
                     m_home->appPath() + QStringLiteral("data/") + second + QStringLiteral(".db"), &error),
                 qPrintable(error));
    }
    const QStringList useSecond{QStringLiteral("--account-set"), second};
    // Up to tomorrow: both sets' demonstration notes run up to today.
    const QDate end = QDate::currentDate().addDays(1);
    const QStringList period{QStringLiteral("--from"), QStringLiteral("2000-01-01"), QStringLiteral("--to"),
                             end.toString(Qt::ISODate)};
    const QStringList dayReport =
        QStringList{QStringLiteral("--report"), QStringLiteral("日销售报表")} + period;

    // The new set has no notes yet.
    Run r = mvsale(dayReport + useSecond + QStringList{QStringLiteral("--pdf"), m_out.filePath("a.pdf")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("没有数据可打印")), qPrintable(r.err));

    // Seeds 7 notes into the second set. stdout must name that set and the count.
    r = mvsale(QStringList{QStringLiteral("--seed-demo"), QStringLiteral("7")} + useSecond);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(second) && r.out.contains(QStringLiteral("送货单 7 张")), qPrintable(r.out));

    r = mvsale(QStringList{QStringLiteral("--print-notes")} + period + useSecond +
               QStringList{QStringLiteral("--pdf"), m_out.filePath("notes.pdf")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("已把 7 张送货单")), qPrintable(r.out));

    // dm is still connected to the test's own set, so this is the first note there. It must not
    // come from the second set.
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec(QStringLiteral("SELECT BillCode FROM SXCH ORDER BY BillCode")) && q.next());
    const QString firstNote = q.value(0).toString();
    q.finish();

    r = mvsale(dayReport + useSecond + QStringList{QStringLiteral("--xlsx"), m_out.filePath("second.xlsx")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    Workbook book;
    QVERIFY2(ReadXlsxWorkbook(m_out.filePath("second.xlsx"), &book, &error), qPrintable(error));
    // Sums the second column of every row after the header. The own-set runs below sum the same
    // column, and their result must match the in-process total.
    Money secondTotal;
    for (int row = 1; row < book.sheets.first().rows.size(); ++row)
        secondTotal += Money::fromVariant(book.sheets.first().rows.at(row).value(1));

    // The test's own set, named and by default (the default set only on the
    // single-user edition, where it is the test's set).
    ReportFilter all;
    all.from = QDate(2000, 1, 1);
    all.to = end;
    const Money ownTotal = total(ReportKind::DaySale, all, QStringLiteral("单据总金额"));
    // The two totals must differ, or a job that ignored --account-set would still pass.
    QVERIFY(ownTotal != secondTotal);
    QStringList ownSets{m_home->setName()};
    // Only the single-user edition is also checked with no --account-set. There the empty entry
    // stands for the default set.
    if (!TestBackend::isPostgres())
        ownSets << QString();
    for (const QString &set : ownSets) {
        // The names for the named run and the default run differ, so neither file hits an existing
        // one.
        const QString file = m_out.filePath(QStringLiteral("own%1.xlsx").arg(set.isEmpty()));
        const QStringList choose =
            set.isEmpty() ? QStringList() : QStringList{QStringLiteral("--account-set"), set};
        r = mvsale(dayReport + choose + QStringList{QStringLiteral("--xlsx"), file});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(ReadXlsxWorkbook(file, &book, &error), qPrintable(error));
        Money sum;
        for (int row = 1; row < book.sheets.first().rows.size(); ++row)
            sum += Money::fromVariant(book.sheets.first().rows.at(row).value(1));
        QCOMPARE(sum.toString(4), ownTotal.toString(4));

        // Printing the own set's first note must work both with the set named and with the default
        // set.
        r = mvsale(QStringList{QStringLiteral("--print-note"), firstNote} + choose +
                   QStringList{QStringLiteral("--pdf"),
                               m_out.filePath(QStringLiteral("note%1.pdf").arg(set.isEmpty()))});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
}

QTEST_MAIN(TestReportCli)
#include "tst_reportcli.moc"

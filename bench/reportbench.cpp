// Times the refresh of the nine report pages on a large account set, beside
// the same SQL text with the same bound values read by the database library
// alone (the sqlite3 C library on the program's connection, or libpq on a
// connection of its own), which shows how much of the time is the
// database's own; and the figures of the home page's business overview.
//
//   mvsale-reportbench [--home DIR] [--notes 200000] [--runs 7] [--server HOST:PORT] [--plans]
//                      [--report CAPTION]
//
// A refresh is what the page does: Reports::open on the report's shared data
// set with a grid bound to it (Reports::setUpGrid), the grid's model reset and
// the rows it reads, the values of the rows on screen ("rows ms") and the
// footer totals ("footer ms"). Grouped reports read every row; the two long
// lists read their first rows. The raw column does the work the page needs
// done: every row of a grouped report with its totals added up as the rows
// come; the first rows of a long list and its totals by one aggregate query.
// The grouped reports' footer totals must agree with what the rows add up to.
// Painting is left out on both sides; turning the values on screen into
// their display texts is timed apart ("text ms", not in the ratio). A long
// list's rows are shown as "read/all".
//
// After the table, one line per page and period
//   ratio report_<page>_<period> <our ms> <raw ms> <ratio> goal 1.2
// and one per figure of the overview, on today's date:
//   time overview-<figure> <ms> goal 100
//
// Periods: the busiest month of the sample and the whole year it falls in.
// Summaries and the detail list run on confirmed notes, as their pages start.
// With --server the account set is the PostgreSQL database "mvbench_reports"
// on that server (user postgres, no password), created when missing.
// --plans prints each statement's query plan (on PostgreSQL with EXPLAIN
// ANALYZE, which runs the statement once more). --report times one page and
// leaves the overview out. Without --home a temporary folder is used. An
// account set without notes is filled with demonstration data first; one
// that has notes is used as it is.

#include "base64.h"
#include "businessoverview.h"
#include "clock.h"
#include "dataset.h"
#include "dbgrid.h"
#include "demodata.h"
#include "formats.h"
#include "inifile.h"
#include "installation.h"
#include "prompter.h"
#include "rawread.h"
#include "reportdefs.h"
#include "serversetup.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

double medianOf(QList<double> s)
{
    std::sort(s.begin(), s.end());
    const qsizetype n = s.size();
    return n == 0 ? 0 : n % 2 ? s.at(n / 2) : (s.at(n / 2 - 1) + s.at(n / 2)) / 2;
}

double elapsedMs(const std::function<bool()> &step, bool *ok)
{
    QElapsedTimer t;
    t.start();
    *ok = step() && *ok;
    return double(t.nsecsElapsed()) / 1e6;
}

// The month with the most notes.
QDate busiestMonth(int *notes)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("SELECT MIN(dDate), MAX(dDate) FROM SXCH"));
    QDate first, last;
    if (q.exec() && q.next()) {
        first = SqlDialect::toDateTime(q.value(0)).date();
        last = SqlDialect::toDateTime(q.value(1)).date();
    }
    q.finish();
    *notes = -1;
    QDate best;
    if (!first.isValid())
        return QDate(Clock::today().year(), Clock::today().month(), 1);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE dDate BETWEEN :b AND :e"));
    for (QDate m(first.year(), first.month(), 1); m <= last; m = m.addMonths(1)) {
        q.bindValue(QStringLiteral(":b"), SqlDialect::dayStartParam(m));
        q.bindValue(QStringLiteral(":e"), SqlDialect::dayEndParam(m.addMonths(1).addDays(-1)));
        if (q.exec() && q.next() && q.value(0).toInt() > *notes) {
            *notes = q.value(0).toInt();
            best = m;
        }
    }
    return best;
}

// The measure's name in a "ratio" line: one word per report page.
const char *measureName(ReportKind kind)
{
    switch (kind) {
    case ReportKind::DaySale:
        return "day_sales";
    case ReportKind::MonthSale:
        return "month_sales";
    case ReportKind::YearSale:
        return "year_sales";
    case ReportKind::KhSum:
        return "customer_summary";
    case ReportKind::EmpSum:
        return "handler_summary";
    case ReportKind::SpSum:
        return "goods_summary";
    case ReportKind::YsSum:
        return "receivables_ledger";
    case ReportKind::NotGet:
        return "open_notes_statement";
    case ReportKind::SXCHDetail:
        return "note_detail";
    }
    return "report";
}

// Each report page within this many times the same statements read by the
// database library alone.
constexpr double ReportGoal = 1.2;
// The home page's overview: each figure within this many milliseconds on
// 200,000 notes, as many debtors as the page lists.
constexpr int OverviewGoalMs = 100;
constexpr int OverviewDebtors = 10;

struct Case {
    ReportKind kind;
    QString period; // "month" / "year"
    ReportFilter filter;
};

void printPlan(const QString &sql, const QVariantMap &params)
{
    const bool sqlite = dm->dialect().backend() == SqlDialect::Backend::SQLite;
    QSqlQuery q(dm->ADOCon());
    if (sqlite) {
        q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.bindValue(it.key(), it.value());
        if (!q.exec()) {
            out(QStringLiteral("    plan refused: ") + q.lastError().text());
            return;
        }
    } else {
        // The server does not prepare EXPLAIN: the benchmark's own dates and
        // codes go into the text, longest names first.
        QString text = sql;
        QStringList names = params.keys();
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &name : std::as_const(names)) {
            const QVariant v = params.value(name);
            text.replace(name, v.typeId() == QMetaType::Int
                                   ? v.toString()
                                   : QLatin1Char('\'') +
                                         v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) +
                                         QLatin1Char('\''));
        }
        if (!q.exec(QStringLiteral("EXPLAIN ANALYZE ") + text)) {
            out(QStringLiteral("    plan refused: ") + q.lastError().text());
            return;
        }
    }
    while (q.next())
        out(QStringLiteral("    ") + q.value(sqlite ? 3 : 0).toString());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the refresh of the report pages."));
    parser.addHelpOption();
    QCommandLineOption homeOpt(QStringLiteral("home"), QStringLiteral("program folder"),
                               QStringLiteral("DIR"));
    QCommandLineOption notesOpt(QStringLiteral("notes"),
                                QStringLiteral("notes written into an empty account set"),
                                QStringLiteral("N"), QStringLiteral("200000"));
    QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("timed runs per step"),
                               QStringLiteral("N"), QStringLiteral("7"));
    QCommandLineOption serverOpt(QStringLiteral("server"),
                                 QStringLiteral("PostgreSQL server of the network edition"),
                                 QStringLiteral("HOST:PORT"));
    QCommandLineOption plansOpt(QStringLiteral("plans"),
                                QStringLiteral("print the query plan of every statement"));
    QCommandLineOption onlyOpt(QStringLiteral("report"),
                               QStringLiteral("time only the report of this caption"),
                               QStringLiteral("CAPTION"));
    parser.addOptions({homeOpt, notesOpt, runsOpt, serverOpt, plansOpt, onlyOpt});
    parser.process(app);
    const int notes = qBound(1, parser.value(notesOpt).toInt(), DemoData::MaxNotes);
    const int runs = qMax(1, parser.value(runsOpt).toInt());

    std::unique_ptr<QTemporaryDir> tempDir;
    QString home = parser.value(homeOpt);
    if (home.isEmpty()) {
        tempDir = std::make_unique<QTemporaryDir>();
        home = tempDir->path();
    }
    Formats::applyDisplayFormats();
    SysVar.AppPath = Installation::resolveHome(home);
    QString error;
    if (!Installation::isInstalled(SysVar.AppPath) && !Installation::install(SysVar.AppPath, &error)) {
        out(error);
        return 1;
    }
    QString setName = Installation::DefaultSetName;
    if (parser.isSet(serverOpt)) {
        ServerSetup::Server server;
        server.host = parser.value(serverOpt).section(QLatin1Char(':'), 0, 0);
        server.port = parser.value(serverOpt).section(QLatin1Char(':'), 1).toInt();
        setName = QStringLiteral("mvbench_reports");
        bool exists = false;
        if (!ServerSetup::databaseExists(server, setName, &exists, &error) ||
            (!exists && !ServerSetup::createAccountSet(server, setName, &error))) {
            out(error);
            return 1;
        }
        IniFile ini(SysVar.AppPath + QStringLiteral("SysSet.ini"));
        ini.beginUpdate();
        ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), SwitchOn);
        ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("MultiDB"), SwitchOn);
        ini.writeInteger(QStringLiteral("Servercfg"), QStringLiteral("LinkFlag"), 1);
        ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerIP"), server.host);
        ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerPort"),
                        QString::number(server.port));
        ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("LoginNetName"), server.user);
        ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("PWD"), EncodePassword(server.password));
        if (!ini.endUpdate()) {
            out(ini.errorString());
            return 1;
        }
    }
    ReadEditionSwitches();
    // A home an earlier --server run switched to the network edition is
    // timed on its own account-set file all the same.
    if (!parser.isSet(serverOpt))
        SysVar.DBType = SwitchOff;
    SysVar.DBName = setName;
    auto data = std::make_unique<Tdm>();
    dm = data.get();
    if (QStringList errors; !data->DataModuleCreate(&errors)) {
        std::fprintf(stderr, "%s\n", errors.join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    SysVar.UserCode = QStringLiteral("admin");
    SysVar.UserName = QStringLiteral("admin");
    ScriptedPrompter quiet; // messages are recorded, never shown
    const bool sqlite = dm->dialect().backend() == SqlDialect::Backend::SQLite;

    {
        QSqlQuery q(dm->ADOCon());
        const bool empty =
            q.exec(QStringLiteral("SELECT COUNT(*) FROM SXCH")) && q.next() && q.value(0).toInt() == 0;
        q.finish();
        if (empty) {
            DemoData::Summary summary;
            if (!DemoData::seed(*dm, notes, &error, &summary)) {
                out(QStringLiteral("filling failed: ") + error);
                return 1;
            }
            out(QStringLiteral("%1 notes with %2 lines written in %3 s")
                    .arg(summary.notes)
                    .arg(summary.lines)
                    .arg(double(summary.milliseconds) / 1000, 0, 'f', 1));
        }
    }
    int monthNotes = 0;
    const QDate month = busiestMonth(&monthNotes);
    out(QStringLiteral("%1 on %2; busiest month %3 with %4 notes; median of %5 runs after one warm-up")
            .arg(sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"), SysVar.DBName,
                 month.toString(QStringLiteral("yyyy-MM")))
            .arg(monthNotes)
            .arg(runs));

    QList<Case> cases;
    const QList<std::pair<QString, std::pair<QDate, QDate>>> periods = {
        {QStringLiteral("month"), {month, month.addMonths(1).addDays(-1)}},
        {QStringLiteral("year"), {QDate(month.year(), 1, 1), QDate(month.year(), 12, 31)}}};
    for (const auto &p : periods) {
        for (const ReportDef &def : Reports::definitions()) {
            if (parser.isSet(onlyOpt) && def.caption != parser.value(onlyOpt))
                continue;
            Case c{def.kind, p.first, {}};
            c.filter.from = p.second.first;
            c.filter.to = p.second.second;
            if (def.kind == ReportKind::KhSum || def.kind == ReportKind::EmpSum ||
                def.kind == ReportKind::SpSum || def.kind == ReportKind::SXCHDetail)
                c.filter.state = ConfirmFilter::Confirmed;
            cases << c;
        }
    }

    QWidget window;
    window.resize(1280, 800);
    auto *grid = new DBGrid(&window);
    grid->setGeometry(0, 0, 1280, 800);
    window.show();
    QCoreApplication::processEvents();
    const int rowsOnScreen = qMax(1, grid->view()->viewport()->height() / DBGrid::RowHeight);

    out(QString());
    out(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
            .arg(QStringLiteral("report"), -20)
            .arg(QStringLiteral("period"), -6)
            .arg(QStringLiteral("rows"), 13)
            .arg(QStringLiteral("our ms"), 9)
            .arg(QStringLiteral("rows ms"), 9)
            .arg(QStringLiteral("footer ms"), 9)
            .arg(QStringLiteral("raw ms"), 9)
            .arg(QStringLiteral("ratio"), 6)
            .arg(QStringLiteral("text ms"), 8));
    bool allOk = true;
    struct Ratio {
        QByteArray measure;
        double ours, raw;
    };
    QList<Ratio> ratios;
    for (const Case &c : cases) {
        const ReportDef &def = Reports::definition(c.kind);
        const ReportSql q = Reports::build(c.kind, c.filter, dm->dialect());
        Reports::setUpGrid(grid, c.kind);
        int rowsRead = 0;
        int totalRows = 0;
        QStringList footer;
        // The parts of one refresh: opening with the rows on screen read,
        // then the footer totals.
        double rowsPart = 0, footerPart = 0;
        auto ours = [&] {
            QElapsedTimer part;
            part.start();
            QString why;
            if (!Reports::open(c.kind, c.filter, &why)) {
                out(def.caption + QStringLiteral(": ") + why);
                return false;
            }
            Reports::applyFormats(grid, c.kind);
            // The values of the rows on screen, as the view asks the grid for
            // them, and the footer totals.
            int values = 0;
            for (int r = 0; r < qMin(rowsOnScreen, grid->rowCount()); ++r)
                for (int col = 0; col < grid->columnCount(); ++col)
                    values += grid->cellValue(r, col).isValid() ? 1 : 0;
            rowsPart = double(part.nsecsElapsed()) / 1e6;
            part.restart();
            footer.clear();
            for (const QString &f : def.sumFields)
                footer << grid->footerText(grid->columnIndex(f));
            footerPart = double(part.nsecsElapsed()) / 1e6;
            rowsRead = grid->rowCount();
            return values > 0 || rowsRead == 0;
        };
        // Turning those values into the texts shown (numbers and dates by
        // their patterns): painting work, timed apart.
        auto texts = [&] {
            QString shown;
            for (int r = 0; r < qMin(rowsOnScreen, grid->rowCount()); ++r)
                for (int col = 0; col < grid->columnCount(); ++col)
                    shown += grid->cellText(r, col);
            return !shown.isNull() || grid->rowCount() == 0;
        };
        // Which result columns the footer adds up, for the raw side.
        QList<int> sumColumns;
        {
            DataSet *ds = Reports::dataSetOf(c.kind);
            if (!ours())
                return 1;
            for (const QString &f : def.sumFields)
                sumColumns << ds->fieldIndex(f);
        }
        QString totalsSql;
        if (def.readOnDemand) {
            QStringList terms;
            for (const QString &f : def.sumFields)
                terms << QStringLiteral("SUM(CAST(ROUND(t.%1 * %2) AS BIGINT))").arg(f).arg(Money::Scale);
            totalsSql = QStringLiteral("SELECT %1 FROM (%2) t").arg(terms.join(QLatin1Char(',')), q.sql);
        }
        // The same statements with the same values, by the database library
        // alone: every row of a grouped report with its totals added up as
        // the rows come; the first rows of a long list and its aggregate.
        QString rawError;
        QList<qint64> rawSums;
        auto rawRun = [&] {
            if (!def.readOnDemand)
                return RawRead::readAllSummed(dm->ADOCon(), q.sql, q.params, sumColumns, &rawSums,
                                              &rawError) >= 0;
            return RawRead::readFirst(dm->ADOCon(), q.sql, q.params, rowsRead, &rawError) >= 0 &&
                   RawRead::readAll(dm->ADOCon(), totalsSql, q.params, &rawError) == 1;
        };
        if (!rawRun()) {
            out(def.caption + QStringLiteral(" (raw): ") + rawError);
            return 1;
        }
        // Both sides must agree on what they show, or the ratio compares
        // different work.
        if (!def.readOnDemand) {
            for (qsizetype i = 0; i < def.sumFields.size(); ++i) {
                const Money shown = grid->footerSum(grid->columnIndex(def.sumFields.at(i)));
                const Money added = Money::fromUnits(rawSums.at(i));
                if (shown != added) {
                    out(QStringLiteral("%1: the footer's %2 is %3, the rows add up to %4")
                            .arg(def.caption, def.sumFields.at(i), shown.toSqlText(), added.toSqlText()));
                    allOk = false;
                }
            }
        }
        // Rows the report has in all (the long lists read only the first).
        totalRows = Reports::dataSetOf(c.kind)->recordCount();

        QList<double> ourMs, rowsMs, footerMs, rawMs, textMs;
        bool ok = true;
        for (int r = 0; r < runs; ++r) {
            ourMs << elapsedMs(ours, &ok);
            rowsMs << rowsPart;
            footerMs << footerPart;
            textMs << elapsedMs(texts, &ok);
            rawMs << elapsedMs(rawRun, &ok);
        }
        if (!ok)
            out(def.caption + QStringLiteral(": a timed run failed ") + rawError);
        allOk = allOk && ok;
        const double a = medianOf(ourMs);
        const double b = medianOf(rawMs);
        const QString rows = def.readOnDemand ? QStringLiteral("%1/%2").arg(rowsRead).arg(totalRows)
                                              : QString::number(totalRows);
        out(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                .arg(def.caption, -20 + int(def.caption.size()))
                .arg(c.period, -6)
                .arg(rows, 13)
                .arg(a, 9, 'f', 1)
                .arg(medianOf(rowsMs), 9, 'f', 1)
                .arg(medianOf(footerMs), 9, 'f', 1)
                .arg(b, 9, 'f', 1)
                .arg(b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-"), 6)
                .arg(medianOf(textMs), 8, 'f', 1));
        ratios << Ratio{QByteArray("report_") + measureName(c.kind) + '_' + c.period.toLatin1(), a, b};
        if (parser.isSet(plansOpt)) {
            printPlan(q.sql, q.params);
            if (!totalsSql.isEmpty())
                printPlan(totalsSql, q.params);
        }
    }
    // Below the table, so the summary reads them together.
    out(QString());
    for (const Ratio &r : std::as_const(ratios))
        RawRead::printRatio(r.measure.constData(), r.ours, r.raw, ReportGoal);

    // The home page's business overview: each figure one aggregate over the
    // confirmed notes, timed as the page asks for it on opening.
    if (!parser.isSet(onlyOpt)) {
        const QDate today = Clock::today();
        QList<BusinessOverview::Month> months;
        QList<BusinessOverview::AgeBand> bands;
        QList<BusinessOverview::Debtor> debtors;
        const QList<std::pair<const char *, std::function<bool()>>> figures = {
            {"overview-months", [&] { return BusinessOverview::months(*dm, today, &months, &error); }},
            {"overview-age-bands", [&] { return BusinessOverview::ageBands(*dm, today, &bands, &error); }},
            {"overview-top-debtors",
             [&] { return BusinessOverview::topDebtors(*dm, OverviewDebtors, &debtors, &error); }}};
        for (const auto &[name, figure] : figures) {
            bool ok = figure(); // warm-up
            QList<double> ms;
            for (int r = 0; r < runs && ok; ++r)
                ms << elapsedMs(figure, &ok);
            if (!ok) {
                out(QStringLiteral("%1 failed: %2").arg(QLatin1String(name), error));
                allOk = false;
                continue;
            }
            std::printf("time %s %.2f goal %d\n", name, medianOf(ms), OverviewGoalMs);
            std::fflush(stdout);
        }
        qint64 owed = 0;
        for (const BusinessOverview::AgeBand &b : std::as_const(bands))
            owed += b.owed.units();
        out(QStringLiteral("overview of %1: %2 months, %3 owed in %4 bands, %5 top debtors")
                .arg(today.toString(QStringLiteral("yyyy-MM-dd")))
                .arg(months.size())
                .arg(Money::fromUnits(owed).toSqlText())
                .arg(bands.size())
                .arg(debtors.size()));
    }
    if (!quiet.entries.isEmpty())
        out(QStringLiteral("messages: ") + quiet.log().join(QStringLiteral("; ")));
    delete grid;
    dm = nullptr;
    return allOk ? 0 : 1;
}

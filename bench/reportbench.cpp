// Times the refresh of the nine report pages on a large account set, beside
// the same SQL text with the same bound values run through the sqlite3 C
// library alone, which shows how much of the time is the database's own.
//
//   mvsale-reportbench [--home DIR] [--notes 200000] [--runs 7] [--server HOST:PORT] [--plans]
//                      [--report CAPTION]
//
// A refresh is what the page does: Reports::open on the report's shared data
// set with a grid bound to it (Reports::setUpGrid), the grid's model reset and
// the rows it reads, the values of the rows on screen and the footer totals.
// Grouped reports read every row and add the footer up themselves; the two
// long lists read their first rows and get the totals from one aggregate
// query. The raw column does the same work: every row (and the sums) of a
// grouped report; the first rows and the same aggregate for a long list.
// Painting is left out on both sides; turning the values on screen into
// their display texts is timed apart ("text ms", not in the ratio). A long
// list's rows are shown as "read/all".
//
// Periods: the busiest month of the sample and the whole year it falls in.
// Summaries and the detail list run on confirmed notes, as their pages start.
// With --server the account set is the PostgreSQL database "mvbench_reports"
// on that server (user postgres, no password), created when missing; the raw
// column is then left empty. --plans prints each statement's query plan (on
// PostgreSQL with EXPLAIN ANALYZE, which runs the statement once more).
// Without --home a temporary folder is used. An account set without notes is
// filled with demonstration data first; one that has notes is used as it is.

#include "base64.h"
#include "clock.h"
#include "dataset.h"
#include "dbgrid.h"
#include "demodata.h"
#include "formats.h"
#include "inifile.h"
#include "installation.h"
#include "prompter.h"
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

#include <sqlite3.h>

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

// The same statement through the sqlite3 C library: prepared, bound and
// stepped, each column read as the driver would, sums added as exact
// ten-thousandths.
class RawSqlite {
public:
    explicit RawSqlite(const QString &file)
    {
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~RawSqlite() { sqlite3_close(m_db); }
    RawSqlite(const RawSqlite &) = delete;
    RawSqlite &operator=(const RawSqlite &) = delete;

    bool isOpen() const { return m_db != nullptr; }
    QString error() const { return m_error; }

    // Steps at most maxRows rows (-1: all); adds the columns sumColumns up.
    // Returns the number of rows read, -1 on failure.
    int run(const QString &sql, const QVariantMap &params, int maxRows, const QList<int> &sumColumns,
            QList<qint64> *sums)
    {
        sqlite3_stmt *st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
            return fail(st);
        for (auto it = params.cbegin(); it != params.cend(); ++it) {
            const int i = sqlite3_bind_parameter_index(st, it.key().toUtf8().constData());
            if (i <= 0)
                continue;
            if (it.value().typeId() == QMetaType::Int) {
                sqlite3_bind_int(st, i, it.value().toInt());
            } else {
                const QByteArray v = it.value().toString().toUtf8();
                sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            }
        }
        if (sums)
            *sums = QList<qint64>(sumColumns.size());
        const int columns = sqlite3_column_count(st);
        int rows = 0;
        int rc = SQLITE_ROW;
        while ((maxRows < 0 || rows < maxRows) && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    m_sink += sqlite3_column_int64(st, c);
                    break;
                case SQLITE_FLOAT:
                    m_sink += qint64(sqlite3_column_double(st, c));
                    break;
                case SQLITE_TEXT:
                    m_sink += sqlite3_column_bytes(st, c);
                    m_sink += *sqlite3_column_text(st, c);
                    break;
                default:
                    break;
                }
            }
            for (int i = 0; i < sumColumns.size(); ++i)
                (*sums)[i] += std::llround(sqlite3_column_double(st, sumColumns.at(i)) * 10000.0);
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return fail(st);
        sqlite3_finalize(st);
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
    QString m_error;
    qint64 m_sink = 0; // keeps the reads from being optimised away

    int fail(sqlite3_stmt *st)
    {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(st);
        return -1;
    }
};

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

    std::unique_ptr<RawSqlite> raw;
    if (sqlite) {
        raw = std::make_unique<RawSqlite>(dm->accountSetFile());
        if (!raw->isOpen()) {
            out(QStringLiteral("sqlite3: ") + raw->error());
            return 1;
        }
    }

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
    out(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
            .arg(QStringLiteral("report"), -20)
            .arg(QStringLiteral("period"), -6)
            .arg(QStringLiteral("rows"), 13)
            .arg(QStringLiteral("our ms"), 9)
            .arg(QStringLiteral("raw ms"), 9)
            .arg(QStringLiteral("ratio"), 6)
            .arg(QStringLiteral("text ms"), 8));
    bool allOk = true;
    for (const Case &c : cases) {
        const ReportDef &def = Reports::definition(c.kind);
        const ReportSql q = Reports::build(c.kind, c.filter, dm->dialect());
        Reports::setUpGrid(grid, c.kind);
        int rowsRead = 0;
        int totalRows = 0;
        QStringList footer;
        auto ours = [&] {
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
            footer.clear();
            for (const QString &f : def.sumFields)
                footer << grid->footerText(grid->columnIndex(f));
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
        auto rawRun = [&] {
            if (!raw)
                return true;
            QList<qint64> sums;
            if (!def.readOnDemand)
                return raw->run(q.sql, q.params, -1, sumColumns, &sums) >= 0;
            return raw->run(q.sql, q.params, rowsRead, {}, nullptr) >= 0 &&
                   raw->run(totalsSql, q.params, 1, {}, nullptr) == 1;
        };
        if (raw && !rawRun()) {
            out(def.caption + QStringLiteral(" (sqlite3): ") + raw->error());
            return 1;
        }
        // Rows the report has in all (the long lists read only the first).
        totalRows = Reports::dataSetOf(c.kind)->recordCount();

        QList<double> ourMs, rawMs, textMs;
        bool ok = true;
        for (int r = 0; r < runs; ++r) {
            ourMs << elapsedMs(ours, &ok);
            textMs << elapsedMs(texts, &ok);
            if (raw)
                rawMs << elapsedMs(rawRun, &ok);
        }
        allOk = allOk && ok;
        const double a = medianOf(ourMs);
        const double b = medianOf(rawMs);
        const QString rows = def.readOnDemand ? QStringLiteral("%1/%2").arg(rowsRead).arg(totalRows)
                                              : QString::number(totalRows);
        out(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                .arg(def.caption, -20 + int(def.caption.size()))
                .arg(c.period, -6)
                .arg(rows, 13)
                .arg(a, 9, 'f', 1)
                .arg(raw ? QString::number(b, 'f', 1) : QStringLiteral("-"), 9)
                .arg(raw && b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-"), 6)
                .arg(medianOf(textMs), 8, 'f', 1));
        if (parser.isSet(plansOpt)) {
            printPlan(q.sql, q.params);
            if (!totalsSql.isEmpty())
                printPlan(totalsSql, q.params);
        }
    }
    if (!quiet.entries.isEmpty())
        out(QStringLiteral("messages: ") + quiet.log().join(QStringLiteral("; ")));
    delete grid;
    raw.reset();
    dm = nullptr;
    return allOk ? 0 : 1;
}

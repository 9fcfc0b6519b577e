// Times the steps an operator feels on a large account set: start-up, a
// month of the note register, drawing a note number and saving a 50-line
// note. Each step is also run as plain SQL in the sqlite3 command-line tool,
// which shows how much of the time is the database's own. Below the table,
// the steps that run the same statements in both print
//   ratio <step> <our ms> <sqlite3 ms> <ratio> goal 1.2
// the tool's figure being its elapsed time, or its processor time for a step
// too short for its timer (printed to the millisecond) to tell apart.
// Start-up is left out there: the program's does more than the tool's two
// statements.
//
//   mvsale-bench [--home DIR] [--notes 200000] [--runs 9]
//
// Without --home a temporary folder is used. A home without notes is first
// filled with demonstration data.

#include "benchnote.h"
#include "clock.h"
#include "dataset.h"
#include "demodata.h"
#include "formats.h"
#include "installation.h"
#include "money.h"
#include "rawread.h"
#include "sqldialect.h"
#include "startup.h"
#include "sysvar.h"
#include "tdm.h"
#include "transaction.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Writes one line to standard output and flushes it at once, so table lines keep their order
// against the progress and error lines that err() sends to standard error.
void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Used for argument errors, seeding progress, failures and the Qt messages that quietHandler
// passes on.
void err(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// Milliseconds of the runs of one step.
struct Timing {
    // One entry per timed run, in milliseconds. The warm-up run never lands here.
    QList<double> ms;
    // Only the sqlite3 column fills this. For the program's own steps it stays empty and
    // cpuMedian() returns 0.
    QList<double> cpu; // processor time, where known

    // Takes the list by value so sorting leaves the stored runs in run order. For {3,1,2} the
    // sorted middle is 2; for {4,1,3,2} it is (2+3)/2 = 2.5; an empty list gives 0.
    static double medianOf(QList<double> s)
    {
        std::sort(s.begin(), s.end());
        const qsizetype n = s.size();
        return n == 0 ? 0 : n % 2 ? s.at(n / 2) : (s.at(n / 2 - 1) + s.at(n / 2)) / 2;
    }
    double median() const { return medianOf(ms); }
    double cpuMedian() const { return medianOf(cpu); }
    // Also returns 0 on an empty list. row() checks isEmpty itself so that an absent tool column
    // prints "-" rather than 0.
    double max() const { return ms.isEmpty() ? 0 : *std::max_element(ms.cbegin(), ms.cend()); }
};

QString ms(double v)
{
    if (v < 10)
        return QString::number(v, 'f', 3);
    if (v < 100)
        return QString::number(v, 'f', 2);
    return QString::number(v, 'f', 1);
}

// Times fn `runs` times after one untimed warm-up; false as soon as a run fails.
bool timeRuns(int runs, Timing *t, const std::function<bool()> &fn)
{
    // The warm-up must succeed like any other run, but its time is dropped so that connections,
    // caches and prepared statements are already warm when timing starts.
    if (!fn())
        return false;
    for (int i = 0; i < runs; ++i) {
        // A fresh timer per run. nsecsElapsed divided by 1e6 keeps sub-millisecond precision that
        // the millisecond counter would lose.
        QElapsedTimer timer;
        timer.start();
        if (!fn())
            return false;
        t->ms << double(timer.nsecsElapsed()) / 1e6;
    }
    return true;
}

// Builds an SQL string literal by doubling inner single quotes, so O'Brien becomes 'O''Brien'. It
// is needed only for the script text sent to sqlite3, where values cannot be bound.
QString quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// The sqlite3 command-line tool on the account-set file: runs a script with
// ".timer on" and returns the time of every statement, in seconds: the
// elapsed ("real", printed to the millisecond) and the processor time (user +
// sys, to the microsecond).
class SqliteCli {
public:
    // Looks for sqlite3 on the search path once. An empty m_program means it was not found.
    explicit SqliteCli(const QString &file) : m_file(file)
    {
        m_program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    }
    bool available() const { return !m_program.isEmpty(); }

    // Both figures are in seconds, as the tool prints them. Callers multiply by 1000.
    struct Time {
        double real = 0;
        double cpu = 0;
    };

    // Feeds the script to the tool's standard input in one batch process on the file. Returns
    // nullopt, with the message in *error, if the process does not start, runs past ten minutes
    // (600000 ms) or exits non-zero.
    std::optional<QList<Time>> run(const QString &script, QString *error) const
    {
        QProcess p;
        p.start(m_program, {QStringLiteral("-batch"), m_file});
        if (!p.waitForStarted()) {
            *error = p.errorString();
            return std::nullopt;
        }
        // The timer line comes first so that every statement of the script reports its time.
        // Result rows go to /dev/null, and the parsing below expects only the Run Time lines on
        // standard output.
        p.write((QStringLiteral(".timer on\n.output /dev/null\n") + script).toUtf8());
        // Closing stdin gives the tool end of input, so it exits after the last statement instead
        // of waiting out the timeout.
        p.closeWriteChannel();
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            *error = QString::fromUtf8(p.readAllStandardError());
            return std::nullopt;
        }
        // Compiled once for all calls. Each match becomes one Time: "Run Time: real 0.012 user
        // 0.008000 sys 0.002000" yields real 0.012 and cpu 0.010. Statements that print no such
        // line add nothing, so callers compare the count with the number of statements they sent.
        static const QRegularExpression line(
            QStringLiteral("Run Time: real ([0-9.]+) user ([0-9.]+) sys ([0-9.]+)"));
        QList<Time> times;
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (auto it = line.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            times << Time{m.captured(1).toDouble(), m.captured(2).toDouble() + m.captured(3).toDouble()};
        }
        return times;
    }

private:
    QString m_file;
    QString m_program;
};

// One line of the benchmark note. The texts are copied from a ZlSpInfo row, and amount is qty
// times price rounded to the price decimals.
struct NoteLine {
    QString code, name, kg, dw;
    Money qty, price, amount;
};

// State shared by the save step. prepareNote fills the customer, the 50 lines and the totals once.
// saveNote and noteSql then reuse them. savedCodes gathers every committed number so that main can
// delete those notes afterwards.
struct Bench {
    int runs = 9;
    QList<QString> savedCodes;
    QList<NoteLine> lines;
    QString cusCode, cusName, cusAddr, cusPhone, cusMan, handler;
    Money billQty, billMoney;

    bool prepareNote(QString *error);
    bool saveNote(QString *error);
    QString noteSql(const QString &code) const;
};

// Must run before saveNote or noteSql. It takes the first customer by CusCode and the first 50
// goods by SpCode, using the dialect's row limit. It fails when there is no customer or fewer than
// 50 goods.
bool Bench::prepareNote(QString *error)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(dm->dialect().limit(
            QStringLiteral(
                "SELECT CusCode, CusName, CusAddr, CusPhone, CusMan FROM ZlCustom ORDER BY CusCode"),
            1)) ||
        !q.next()) {
        *error = QStringLiteral("no customer: ") + q.lastError().text();
        return false;
    }
    cusCode = q.value(0).toString();
    cusName = q.value(1).toString();
    cusAddr = q.value(2).toString();
    cusPhone = q.value(3).toString();
    cusMan = q.value(4).toString();
    // Falls back to a fixed name when no default employee is set, so SXMan is never empty.
    handler = dm->GetDefaultEmp();
    if (handler.isEmpty())
        handler = QStringLiteral("陈嘉欣");
    if (!q.exec(dm->dialect().limit(
            QStringLiteral("SELECT SpCode, SpName, SpKg, SpDw, SpOutPrice FROM ZlSpInfo ORDER BY SpCode"),
            50))) {
        *error = q.lastError().text();
        return false;
    }
    // Line amounts are rounded to the number of decimals of the price pattern in SysVar.PriceSet.
    const int decimals = Money::decimalsOfPattern(SysVar.PriceSet);
    int i = 0;
    while (q.next()) {
        NoteLine l{q.value(0).toString(),
                   q.value(1).toString(),
                   q.value(2).toString(),
                   q.value(3).toString(),
                   Money::fromInt(1 + i % 12),
                   Money::fromVariant(q.value(4)),
                   Money()};
        // Each amount is rounded before it is added, so the note total is the sum of the rounded
        // line amounts, as the lines store them.
        l.amount = (l.qty * l.price).rounded(decimals);
        billQty += l.qty;
        billMoney += l.amount;
        lines << l;
        ++i;
    }
    // The query is limited to 50, so on success the list holds exactly the 50 lines that the
    // step's name and the tool's statement count assume.
    if (lines.size() < 50) {
        *error = QStringLiteral("fewer than 50 goods");
        return false;
    }
    return true;
}

// As the note entry saves a new note: a fresh number, the header and the
// lines in one transaction, through prepared statements.
bool Bench::saveNote(QString *error)
{
    QSqlDatabase db = dm->ADOCon();
    // Every early return below leaves without calling commit. Only a full header and all of the
    // lines reach commit.
    Transaction tx(db);
    if (!tx.begin(error))
        return false;
    // The number is drawn inside the transaction, so its cost belongs to the timed save, just as
    // the tool script runs its number query between BEGIN and COMMIT. An empty code means failure,
    // with error passed on to GetBillCode.
    const QString code =
        dm->GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No."), error);
    if (code.isEmpty())
        return false;
    const QDateTime now = Clock::now();
    QSqlQuery h(db);
    h.prepare(QStringLiteral(
        "INSERT INTO SXCH (BillCode, dDate, SXMan, UnitCode, TheUnit, UnitAddr, UnitPhone, UnitMan, "
        "DBillCode, BillQty, BillMoney, YhMoney, YsMoney, GetedMoney, SxNote, IsOver, IsSH, IsPrint, "
        "IsFp, FpCode, MoneyType, ShType, OperMan, InputDate, LastDate) VALUES (:code, :d, :man, "
        ":unit, :name, :addr, :phone, :uman, :dbill, :qty, :money, :yh, :ys, :geted, :note, :over, "
        ":sh, :print, :fp, :fpcode, :mt, :st, :oper, :input, :last)"));
    h.bindValue(QStringLiteral(":code"), code);
    // dDate gets the date alone, while InputDate and LastDate get the full time. noteSql mirrors
    // this with the day plus " 00:00:00".
    h.bindValue(QStringLiteral(":d"), SqlDialect::dateParam(now.date()));
    h.bindValue(QStringLiteral(":man"), handler);
    h.bindValue(QStringLiteral(":unit"), cusCode);
    h.bindValue(QStringLiteral(":name"), cusName);
    h.bindValue(QStringLiteral(":addr"), cusAddr);
    h.bindValue(QStringLiteral(":phone"), cusPhone);
    h.bindValue(QStringLiteral(":uman"), cusMan);
    h.bindValue(QStringLiteral(":dbill"), QString());
    // Money values are bound as SQL text. noteSql quotes the same texts, so both paths write the
    // same figures.
    h.bindValue(QStringLiteral(":qty"), billQty.toSqlText());
    h.bindValue(QStringLiteral(":money"), billMoney.toSqlText());
    h.bindValue(QStringLiteral(":yh"), Money().toSqlText());
    h.bindValue(QStringLiteral(":ys"), billMoney.toSqlText());
    h.bindValue(QStringLiteral(":geted"), Money().toSqlText());
    h.bindValue(QStringLiteral(":note"), QStringLiteral("性能测试"));
    h.bindValue(QStringLiteral(":over"), false);
    h.bindValue(QStringLiteral(":sh"), false);
    h.bindValue(QStringLiteral(":print"), false);
    h.bindValue(QStringLiteral(":fp"), false);
    h.bindValue(QStringLiteral(":fpcode"), QString());
    h.bindValue(QStringLiteral(":mt"), QStringLiteral("现金"));
    h.bindValue(QStringLiteral(":st"), QStringLiteral("送货上门"));
    h.bindValue(QStringLiteral(":oper"), QStringLiteral("系统管理员"));
    h.bindValue(QStringLiteral(":input"), SqlDialect::dateTimeParam(now));
    h.bindValue(QStringLiteral(":last"), SqlDialect::dateTimeParam(now));
    if (!h.exec()) {
        *error = h.lastError().text();
        return false;
    }
    QSqlQuery l(db);
    // Prepared once and re-bound for each line. SH numbers the lines from 1.
    l.prepare(QStringLiteral(
        "INSERT INTO SXCH_2 (BillCode, SH, SpCode, SpName, SpKg, SpDW, SpQty, SpPrice, SpMoney, "
        "SpNote) VALUES (:code, :sh, :sp, :name, :kg, :dw, :qty, :price, :money, :note)"));
    for (int i = 0; i < lines.size(); ++i) {
        const NoteLine &n = lines.at(i);
        l.bindValue(QStringLiteral(":code"), code);
        l.bindValue(QStringLiteral(":sh"), i + 1);
        l.bindValue(QStringLiteral(":sp"), n.code);
        l.bindValue(QStringLiteral(":name"), n.name);
        l.bindValue(QStringLiteral(":kg"), n.kg);
        l.bindValue(QStringLiteral(":dw"), n.dw);
        l.bindValue(QStringLiteral(":qty"), n.qty.toSqlText());
        l.bindValue(QStringLiteral(":price"), n.price.toSqlText());
        l.bindValue(QStringLiteral(":money"), n.amount.toSqlText());
        l.bindValue(QStringLiteral(":note"), QString());
        if (!l.exec()) {
            *error = l.lastError().text();
            return false;
        }
    }
    if (!tx.commit(error))
        return false;
    // Appended only after commit, so cleanup lists committed notes only. The warm-up save counts
    // too, so a full step leaves runs + 1 codes.
    savedCodes << code;
    return true;
}

// The same save as SQL text for the command-line tool.
QString Bench::noteSql(const QString &code) const
{
    const QString now = Formats::dateTime(Clock::now());
    const QString day = Formats::date(Clock::today()) + QStringLiteral(" 00:00:00");
    // The values are split over two arg() calls because one call takes at most nine strings. The
    // second call fills the lowest remaining markers, %10 (used for both BillMoney and YsMoney)
    // and %11 (InputDate and LastDate).
    QString sql = QStringLiteral(
                      "INSERT INTO SXCH (BillCode, dDate, SXMan, UnitCode, TheUnit, UnitAddr, UnitPhone, "
                      "UnitMan, DBillCode, BillQty, BillMoney, YhMoney, YsMoney, GetedMoney, SxNote, IsOver, "
                      "IsSH, IsPrint, IsFp, FpCode, MoneyType, ShType, OperMan, InputDate, LastDate) VALUES "
                      "(%1, %2, %3, %4, %5, %6, %7, %8, '', %9, %10, '0.0000', %10, '0.0000', '性能测试', 0, "
                      "0, 0, 0, '', '现金', '送货上门', '系统管理员', %11, %11);\n")
                      .arg(quoted(code), quoted(day), quoted(handler), quoted(cusCode), quoted(cusName),
                           quoted(cusAddr), quoted(cusPhone), quoted(cusMan), quoted(billQty.toSqlText()))
                      .arg(quoted(billMoney.toSqlText()), quoted(now));
    // The first arg() fills %1 with the code and the second fills %2 with the 1-based line number.
    // The last call fills %3 to %9.
    for (int i = 0; i < lines.size(); ++i) {
        const NoteLine &n = lines.at(i);
        sql += QStringLiteral(
                   "INSERT INTO SXCH_2 (BillCode, SH, SpCode, SpName, SpKg, SpDW, SpQty, SpPrice, SpMoney, "
                   "SpNote) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, '');\n")
                   .arg(quoted(code))
                   .arg(i + 1)
                   .arg(quoted(n.code), quoted(n.name), quoted(n.kg), quoted(n.dw), quoted(n.qty.toSqlText()),
                        quoted(n.price.toSqlText()), quoted(n.amount.toSqlText()));
    }
    return sql;
}

// The tool's figure for a ratio: its elapsed time, printed to the
// millisecond, or below 5 ms, where that is too coarse, its processor time
// (user + sys, printed to the microsecond; a step that waits on the disk
// counts for less there, so the ratio errs against the program).
double toolMs(const Timing &t)
{
    // Example: a median elapsed time of 12 ms is used as it is. A median of 2 ms is below the 5 ms
    // limit, so the median processor time is used instead; that figure is also in milliseconds.
    return t.median() >= 5 ? t.median() : t.cpuMedian();
}

// Returns the first column of the first row, or -1 when the query fails or returns no row. A
// failed COUNT therefore never reads as an empty table.
qint64 scalar(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

// The connection warning of a data module replaced by the next one is noise
// in the table.
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // Only this warning is dropped. Debug messages are also dropped, and every other message type
    // goes to standard error.
    if (msg.startsWith(QLatin1String("QSqlDatabasePrivate::removeDatabase")))
        return;
    if (type != QtDebugMsg)
        err(msg);
}

} // namespace

// Parses the options, prepares the home and its data, and times four steps in the program. On
// SQLite, with the tool installed, it times the same statements in sqlite3, then prints the table
// and the ratio lines.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Installed before any data module exists, so the first module's warnings are filtered too.
    qInstallMessageHandler(quietHandler);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times start-up, the register, note numbers and saving a note."));
    parser.addHelpOption();
    const QCommandLineOption homeOpt(QStringLiteral("home"),
                                     QStringLiteral("program folder (default: a temporary one)"),
                                     QStringLiteral("DIR"));
    const QCommandLineOption notesOpt(
        QStringLiteral("notes"), QStringLiteral("notes to seed into a home without notes (default 200000)"),
        QStringLiteral("N"), QStringLiteral("200000"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"),
                                     QStringLiteral("timed runs per step (default 9)"), QStringLiteral("R"),
                                     QStringLiteral("9"));
    parser.addOptions({homeOpt, notesOpt, runsOpt});
    parser.process(app);

    bool ok = false;
    const int notes = parser.value(notesOpt).toInt(&ok);
    // Bad arguments exit with 2. Failures once work has started exit with 1.
    if (!ok || notes < 1 || notes > DemoData::MaxNotes) {
        err(QStringLiteral("--notes must be between 1 and %1").arg(DemoData::MaxNotes));
        return 2;
    }
    Bench bench;
    bench.runs = parser.value(runsOpt).toInt(&ok);
    if (!ok || bench.runs < 1) {
        err(QStringLiteral("--runs must be at least 1"));
        return 2;
    }

    // The folder lives as long as main does. QTemporaryDir removes it, with the account set
    // inside, when the pointer is destroyed on return.
    std::unique_ptr<QTemporaryDir> tempDir;
    QString homeOption = parser.value(homeOpt);
    if (homeOption.isEmpty()) {
        tempDir = std::make_unique<QTemporaryDir>();
        if (!tempDir->isValid()) {
            err(QStringLiteral("no temporary folder"));
            return 1;
        }
        homeOption = tempDir->path();
    }
    // The formats, the home, the installation, the edition switches and the set name are all put
    // in place before the first data module is created.
    Formats::applyDisplayFormats();
    SysVar.AppPath = Installation::resolveHome(homeOption);
    QString error;
    if (!Installation::isInstalled(SysVar.AppPath) && !Installation::install(SysVar.AppPath, &error)) {
        err(error);
        return 1;
    }
    ReadEditionSwitches();
    SysVar.DBName = Installation::DefaultSetName;

    // The helpers scalar, prepareNote and saveNote all go through the global dm, so it must point
    // at the live module and be cleared whenever that module goes away.
    auto data = std::make_unique<Tdm>();
    dm = data.get();
    if (QStringList errors; !data->DataModuleCreate(&errors)) {
        std::fprintf(stderr, "%s\n", errors.join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    // Decides both the label for the account set and, later, whether the sqlite3 column is
    // attempted.
    const bool sqlite = data->dialect().backend() == SqlDialect::Backend::SQLite;
    const QString where =
        sqlite ? data->accountSetFile() : QStringLiteral("PostgreSQL database ") + SysVar.DBName;

    // Seeds only a table that counts zero notes. A failed count (-1) skips seeding. With notes
    // already present, --notes only draws a warning.
    qint64 noteCount = scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH"));
    if (noteCount == 0) {
        err(QStringLiteral("seeding %1 notes into %2 ...").arg(notes).arg(where));
        DemoData::Summary s;
        if (!DemoData::seed(*data, notes, &error, &s)) {
            err(error);
            return 1;
        }
        out(QStringLiteral("seeded %1 notes with %2 lines in %3 s")
                .arg(s.notes)
                .arg(s.lines)
                .arg(double(s.milliseconds) / 1000.0, 0, 'f', 1));
        noteCount = s.notes;
    } else if (parser.isSet(notesOpt)) {
        err(QStringLiteral("the home already holds %1 notes; --notes is ignored").arg(noteCount));
    }
    const qint64 lineCount = scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH_2"));

    // The busiest of the last 24 months.
    QDate month;
    qint64 monthNotes = -1;
    {
        QSqlQuery q(data->ADOCon());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE dDate>=:b AND dDate<=:e"));
        const QDate thisMonth(Clock::today().year(), Clock::today().month(), 1);
        for (int i = 0; i < 24; ++i) {
            const QDate m = thisMonth.addMonths(-i);
            q.bindValue(QStringLiteral(":b"), SqlDialect::dayStartParam(m));
            q.bindValue(QStringLiteral(":e"), SqlDialect::dayEndParam(m.addMonths(1).addDays(-1)));
            if (q.exec() && q.next() && q.value(0).toLongLong() > monthNotes) {
                monthNotes = q.value(0).toLongLong();
                month = m;
            }
        }
    }
    const QDate monthEnd = month.addMonths(1).addDays(-1);
    // NoGet is the amount still owed, YsMoney minus GetedMoney. Both placeholders are bound afresh
    // in each run.
    const QString registerSql = QStringLiteral(
        "SELECT *,(YsMoney-GetedMoney) AS NoGet FROM SXCH WHERE dDate>=:b AND dDate<=:e ORDER BY BillCode");

    Timing startup, reg, billCode, save;
    // Start-up: a new data module connects and loads the settings each time.
    data.reset();
    dm = nullptr;
    QStringList startErrors;
    if (!timeRuns(bench.runs, &startup, [&] {
            data.reset();
            data = std::make_unique<Tdm>();
            dm = data.get();
            return data->DataModuleCreate(&startErrors);
        })) {
        err(QStringLiteral("start-up failed: ") + startErrors.join(QLatin1Char('\n')));
        return 1;
    }

    // The register's search: the shared note list, every row fetched.
    int rows = 0;
    if (!timeRuns(bench.runs, &reg, [&] {
            DataSet *ds = dm->dsQrySXCH1;
            ds->setSql(registerSql);
            ds->bindValue(QStringLiteral(":b"), SqlDialect::dayStartParam(month));
            ds->bindValue(QStringLiteral(":e"), SqlDialect::dayEndParam(monthEnd));
            if (!ds->open()) {
                err(ds->lastError());
                return false;
            }
            rows = ds->recordCount();
            ds->close();
            return true;
        })) {
        return 1;
    }

    // Keeps the last number drawn. The tool's save script later builds its numbers from it.
    QString code;
    if (!timeRuns(bench.runs, &billCode, [&] {
            code = dm->GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No."),
                                   &error);
            return !code.isEmpty();
        })) {
        err(error);
        return 1;
    }

    // prepareNote runs once, outside the timing. The warm-up and the timed runs together save runs
    // + 1 notes. On failure, the notes saved so far are removed before exiting.
    if (!bench.prepareNote(&error) || !timeRuns(bench.runs, &save, [&] { return bench.saveNote(&error); })) {
        err(error);
        BenchNote::remove(bench.savedCodes, &error);
        return 1;
    }
    // Deletes every benchmark note, so the account set is back to its earlier notes before the
    // tool reads the same tables.
    if (!BenchNote::remove(bench.savedCodes, &error)) {
        err(error);
        return 1;
    }

    // The same statements in the sqlite3 tool.
    Timing cliStartup, cliReg, cliBillCode, cliSave;
    QString cliNote;
    // Built even for PostgreSQL, but used only in the SQLite branch.
    SqliteCli cli(data->accountSetFile());
    if (!sqlite) {
        cliNote = QStringLiteral("sqlite3 column skipped: the account set is on PostgreSQL");
    } else if (!cli.available()) {
        cliNote = QStringLiteral("sqlite3 column skipped: the sqlite3 tool is not installed");
    } else {
        // Today's codes start with "No." and the date, so the range from the day prefix up to the
        // next day's prefix selects exactly that day's codes, and the highest one comes first.
        const QString day = QStringLiteral("No.") + Clock::today().toString(QStringLiteral("yyyyMMdd"));
        const QString nextDay =
            QStringLiteral("No.") + Clock::today().addDays(1).toString(QStringLiteral("yyyyMMdd"));
        const QString maxNo =
            QStringLiteral("SELECT BillCode AS MAXNO FROM SXCH WHERE BillCode >= %1 AND BillCode < %2 "
                           "ORDER BY BillCode DESC LIMIT 1;\n")
                .arg(quoted(day), quoted(nextDay));
        // The register statement with the values that the program binds written as literals, taken
        // from the same dayStartParam and dayEndParam values.
        const QString regSql =
            QStringLiteral("SELECT *,(YsMoney-GetedMoney) AS NoGet FROM SXCH WHERE dDate>=%1 AND "
                           "dDate<=%2 ORDER BY BillCode;\n")
                .arg(quoted(SqlDialect::dayStartParam(month).toString()),
                     quoted(SqlDialect::dayEndParam(monthEnd).toString()));
        bool cliOk = true;
        // Start-up: the statements of connecting and InitVar, in a fresh
        // process each time (the first statement reads the schema).
        for (int i = 0; i <= bench.runs && cliOk; ++i) {
            const auto t = cli.run(
                QStringLiteral("SELECT UserCode FROM ZlUserInfo LIMIT 1;\nSELECT * FROM ZlCompany;\n"),
                &error);
            cliOk = t && t->size() == 2;
            if (cliOk && i > 0) {
                cliStartup.ms << ((*t)[0].real + (*t)[1].real) * 1000;
                cliStartup.cpu << ((*t)[0].cpu + (*t)[1].cpu) * 1000;
            }
        }
        // Runs the statement runs + 1 times in one process and drops the first time, so the cost
        // of reading the schema falls on the warm-up only.
        auto repeated = [&](const QString &sql, Timing *timing) {
            const auto t = cli.run(sql.repeated(bench.runs + 1), &error);
            if (!t || t->size() != bench.runs + 1)
                return false;
            for (int i = 1; i < t->size(); ++i) {
                timing->ms << t->at(i).real * 1000;
                timing->cpu << t->at(i).cpu * 1000;
            }
            return true;
        };
        // Short-circuits: once one tool step fails, the later ones are not run.
        cliOk = cliOk && repeated(regSql, &cliReg) && repeated(maxNo, &cliBillCode);
        if (cliOk) {
            // The save: BEGIN, the number, the header, 50 lines, COMMIT.
            const int base = code.mid(12, 5).toInt();
            QString script;
            QStringList codes;
            for (int i = 0; i <= bench.runs; ++i) {
                const QString c = day + QStringLiteral("-%1").arg(base + i, 5, 10, QLatin1Char('0'));
                codes << quoted(c);
                // Each save is one transaction: BEGIN, the number query, the header and the 50
                // line inserts, then COMMIT.
                script += QStringLiteral("BEGIN;\n") + maxNo + bench.noteSql(c) + QStringLiteral("COMMIT;\n");
            }
            // The timer is switched off first, so the cleanup DELETEs print no time and the count
            // below holds only the saves.
            script += QStringLiteral(".timer off\nDELETE FROM SXCH_2 WHERE BillCode IN (%1);\n"
                                     "DELETE FROM SXCH WHERE BillCode IN (%1);\n")
                          .arg(codes.join(QLatin1Char(',')));
            const auto t = cli.run(script, &error);
            // BEGIN, the number query, the header and COMMIT, plus one insert per line. With 50
            // lines that is 54 times per save, and 540 for 9 runs plus the warm-up.
            const int perSave = 4 + int(bench.lines.size());
            cliOk = t && t->size() == perSave * (bench.runs + 1);
            // Starting at i = 1 skips the warm-up save's first perSave times. Save i occupies
            // times i*perSave to i*perSave + perSave - 1, and they are summed.
            for (int i = 1; cliOk && i <= bench.runs; ++i) {
                double real = 0, cpu = 0;
                for (int k = 0; k < perSave; ++k) {
                    real += t->at(i * perSave + k).real;
                    cpu += t->at(i * perSave + k).cpu;
                }
                cliSave.ms << real * 1000;
                cliSave.cpu << cpu * 1000;
            }
        }
        // On any tool failure all four tool timings are cleared, so the table shows "-" throughout
        // and no ratio lines print.
        if (!cliOk) {
            cliNote = QStringLiteral("sqlite3 column incomplete: ") + error.trimmed();
            cliStartup = cliReg = cliBillCode = cliSave = Timing();
        } else {
            cliNote = QStringLiteral(
                "sqlite3: \".timer on\" times summed over the statements of a step; med/max are elapsed time "
                "(printed to 1 ms), cpu the median of user+sys (to 1 us). Its start-up is the first two "
                "statements "
                "of a fresh process (reading the schema included, starting the process not).");
        }
    }

    out(QString());
    out(QStringLiteral("mvsale-bench: %1 notes, %2 lines; %3").arg(noteCount).arg(lineCount).arg(where));
    out(QStringLiteral("%1 timed runs per step after one warm-up; times in milliseconds").arg(bench.runs));
    out(QString());
    // The negative width left-aligns the step name in 52 columns, and the figures are
    // right-aligned in 10 or 12. row() uses the same widths so the columns line up.
    const QString header = QStringLiteral("%1 %2 %3 %4 %5 %6")
                               .arg(QStringLiteral("step"), -52)
                               .arg(QStringLiteral("median"), 10)
                               .arg(QStringLiteral("max"), 10)
                               .arg(QStringLiteral("sqlite3 med"), 12)
                               .arg(QStringLiteral("sqlite3 max"), 12)
                               .arg(QStringLiteral("sqlite3 cpu"), 12);
    out(header);
    out(QString(header.size(), QLatin1Char('-')));
    // A tool column with no runs prints "-". Its processor column is checked on its own list.
    auto row = [&](const QString &name, const Timing &t, const Timing &c) {
        out(QStringLiteral("%1 %2 %3 %4 %5 %6")
                .arg(name, -52)
                .arg(ms(t.median()), 10)
                .arg(ms(t.max()), 10)
                .arg(c.ms.isEmpty() ? QStringLiteral("-") : ms(c.median()), 12)
                .arg(c.ms.isEmpty() ? QStringLiteral("-") : ms(c.max()), 12)
                .arg(c.cpu.isEmpty() ? QStringLiteral("-") : ms(c.cpuMedian()), 12));
    };
    row(QStringLiteral("start-up (connect + InitVar)"), startup, cliStartup);
    row(QStringLiteral("register, %1 (%2 notes, all rows fetched)")
            .arg(month.toString(QStringLiteral("yyyy-MM")))
            .arg(rows),
        reg, cliReg);
    row(QStringLiteral("GetBillCode(\"SXCH\",\"BillCode\",\"No.\")"), billCode, cliBillCode);
    row(QStringLiteral("save a 50-line note (one transaction)"), save, cliSave);
    out(QString());
    out(cliNote);
    // Ratio lines print only when the tool column was filled. Each one passes the program's
    // median, the tool's figure from toolMs and the goal of 1.2.
    if (!cliReg.ms.isEmpty()) {
        out(QString());
        RawRead::printRatio("register_month_every_row", reg.median(), toolMs(cliReg), 1.2);
        RawRead::printRatio("bill_code", billCode.median(), toolMs(cliBillCode), 1.2);
        RawRead::printRatio("save_50_line_note", save.median(), toolMs(cliSave), 1.2);
    }
    // dm is cleared along with the module, so it never points at a destroyed one.
    data.reset();
    dm = nullptr;
    return 0;
}

/*
 * Runs several copies of the program at once as worker processes and collects what they report.
 * Each worker connects to the same account set and saves its notes through NoteStore::insertNote
 * without a pause. run starts the children with the worker flag and waits until each prints
 * "ready". It then writes "go" to all of them so the saving starts together. Each worker prints
 * one line per save and, at its end, the prepared statements left on its server session. readLines
 * turns those lines into a Worker, the Result methods add them up and cross-check them, and
 * missingNotes compares the reported numbers with what the account set holds.
 */
#include "saverace.h"

#include "clock.h"
#include "installation.h"
#include "money.h"
#include "notestore.h"
#include "prompter.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// isWorker looks for this flag anywhere in argv. workerMain declares it as an option by skipping
// its two leading dashes.
const char WorkerArgument[] = "--save-race-worker";

// Flushes after every line because the parent reads the output line by line. A line left in the
// buffer of a pipe would keep the parent waiting for "ready" until the deadline.
void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A three-line note, different for every worker and save.
Note raceNote(int worker, int index)
{
    Note n;
    n.header.dDate = Clock::today();
    // The worker index is zero-based, so worker 0 gets unit code "K00001": width 5, base 10,
    // padded with '0'.
    n.header.unitCode = QStringLiteral("K%1").arg(worker + 1, 5, 10, QLatin1Char('0'));
    n.header.theUnit = QStringLiteral("第%1号工作站的客户").arg(worker + 1);
    n.header.sxMan = QStringLiteral("送货员%1").arg(worker + 1);
    n.header.operMan = QStringLiteral("工作站%1").arg(worker + 1);
    n.header.sxNote = QStringLiteral("第%1号工作站第%2张").arg(worker + 1).arg(index + 1);
    for (int sh = 1; sh <= 3; ++sh) {
        NoteLine l;
        l.sh = sh;
        l.spCode = QStringLiteral("S%1").arg(sh, 5, 10, QLatin1Char('0'));
        l.spName = QStringLiteral("货品%1").arg(sh);
        l.spDw = QStringLiteral("个");
        l.qty = Money::fromInt(1 + (index + sh) % 7);
        l.price = Money::parse(QStringLiteral("12.50"));
        // The amount comes from the same rounding rule as the entry window, using SysVar.PriceSet.
        // The header totals are the sums of the three lines, and the receivable equals the bill
        // total.
        l.amount = NoteStore::lineAmount(l.qty, l.price, SysVar.PriceSet);
        n.header.billQty += l.qty;
        n.header.billMoney += l.amount;
        n.lines << l;
    }
    n.header.ysMoney = n.header.billMoney;
    return n;
}

// Counts the statements prepared on this connection's own PostgreSQL session. Returns -1 on any
// other backend and -2 when the query fails. maxLeftStatements starts at 0, so neither negative
// value raises the maximum.
int preparedStatements(Tdm &data)
{
    if (data.dialect().backend() != SqlDialect::Backend::PostgreSQL)
        return -1;
    QSqlQuery q(data.ADOCon());
    return q.exec(QStringLiteral("SELECT count(*) FROM pg_prepared_statements")) && q.next()
               ? q.value(0).toInt()
               : -2;
}

// Consumes only complete lines. The first word chooses the field and the rest of the line is its
// value, so "refused some text" appends "some text" to refusals. Lines with any other first word
// are ignored.
void readLines(QProcess &p, SaveRace::Worker *w)
{
    while (p.canReadLine()) {
        const QString line = QString::fromUtf8(p.readLine()).trimmed();
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (word == QLatin1String("saved"))
            w->stored << rest;
        else if (word == QLatin1String("refused"))
            w->refusals << rest;
        else if (word == QLatin1String("statements"))
            w->leftStatements = rest.toInt();
    }
}

} // namespace

namespace SaveRace {

int Result::stored() const
{
    int n = 0;
    for (const Worker &w : workers)
        n += int(w.stored.size());
    return n;
}

int Result::refused() const
{
    int n = 0;
    for (const Worker &w : workers)
        n += int(w.refusals.size());
    return n;
}

QStringList Result::allStored() const
{
    QStringList all;
    for (const Worker &w : workers)
        all << w.stored;
    return all;
}

// A code is added when its count reaches exactly 2, so a number reported three times still appears
// once.
QStringList Result::duplicates() const
{
    QHash<QString, int> seen;
    QStringList twice;
    for (const QString &code : allStored())
        if (++seen[code] == 2)
            twice << code;
    return twice;
}

// Workers are numbered from 1 here, while their --index starts at 0.
QStringList Result::failures() const
{
    QStringList out;
    for (qsizetype i = 0; i < workers.size(); ++i)
        if (!workers.at(i).failure.isEmpty())
            out << QStringLiteral("worker %1: %2").arg(i + 1).arg(workers.at(i).failure);
    return out;
}

int Result::maxLeftStatements() const
{
    int most = 0;
    for (const Worker &w : workers)
        most = qMax(most, w.leftStatements);
    return most;
}

bool isWorker(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], WorkerArgument) == 0)
            return true;
    return false;
}

// Uses parse rather than process, so a bad worker command line ends with code 2 and the error on
// standard error. A missing --notes or --index reads as 0.
int workerMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption workerOpt(QString::fromLatin1(WorkerArgument + 2));
    const QCommandLineOption homeOpt(QStringLiteral("home"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption setOpt(QStringLiteral("account-set"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption notesOpt(QStringLiteral("notes"), QString(), QStringLiteral("N"));
    const QCommandLineOption indexOpt(QStringLiteral("index"), QString(), QStringLiteral("I"));
    parser.addOptions({workerOpt, homeOpt, setOpt, notesOpt, indexOpt});
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 2;
    }
    const int notes = parser.value(notesOpt).toInt();
    const int index = parser.value(indexOpt).toInt();

    SysVar.AppPath = Installation::resolveHome(parser.value(homeOpt));
    ReadEditionSwitches();
    SysVar.DBName = parser.value(setOpt);
    // Gives each workstation its own user name, matching the operator written into its notes.
    SysVar.UserName = QStringLiteral("工作站%1").arg(index + 1);
    ScriptedPrompter prompter; // a message must not wait for a click
    Tdm data;
    dm = &data;
    if (QStringList errors; !data.DataModuleCreate(&errors)) {
        std::fprintf(stderr, "%s\n", errors.join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    // Every worker is connected before any saves: the parent says when.
    say(QStringLiteral("ready"));
    std::string go;
    // Only the arrival of a line, or the end of input, matters here; the text is not checked.
    std::getline(std::cin, go);

    for (int i = 0; i < notes; ++i) {
        QString code, error;
        // Each save is stamped with the time it is made. On success, code receives the stored note
        // number.
        if (NoteStore::insertNote(data, raceNote(index, i), Clock::now(), &code, &error))
            say(QStringLiteral("saved ") + code);
        else
            say(QStringLiteral("refused ") + error.simplified());
    }
    // Printed after the last save, so the count covers every statement the saves left behind.
    say(QStringLiteral("statements %1").arg(preparedStatements(data)));
    dm = nullptr;
    return 0;
}

// All children are started at once. Connecting happens in parallel, and only the start of saving
// is held back.
Result run(const Options &options)
{
    Result result;
    result.workers.resize(options.processes);
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < options.processes; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProgram(options.program);
        p->setArguments({QString::fromLatin1(WorkerArgument), QStringLiteral("--home"), options.home,
                         QStringLiteral("--account-set"), options.setName, QStringLiteral("--notes"),
                         QString::number(options.notes), QStringLiteral("--index"), QString::number(i)});
        p->start();
        processes.push_back(std::move(p));
    }
    // One deadline bounds the whole run, connecting included, not each wait separately.
    const QDeadlineTimer deadline(qint64(options.timeoutSeconds) * 1000);
    // Kills any child still running and waits up to 5 s for each to end.
    const auto endAll = [&processes] {
        for (auto &p : processes)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    };

    bool allReady = true;
    for (int i = 0; i < options.processes; ++i) {
        QProcess &p = *processes[size_t(i)];
        // remainingTime() falls to 0 once the deadline passes. Clamping to 1 ms keeps the wait
        // short instead of passing a value Qt would treat as no limit.
        while (!p.canReadLine() && p.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            ;
        // The first line must be exactly "ready". Otherwise the worker is waited for, so that its
        // standard error is complete before it becomes the failure text.
        if (!p.canReadLine() || p.readLine().trimmed() != "ready") {
            p.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())));
            result.workers[i].failure =
                QStringLiteral("did not connect: ") + QString::fromUtf8(p.readAllStandardError()).trimmed();
            allReady = false;
        }
    }
    // If any worker failed to connect, none is told to go. All are killed and the result has no
    // timing.
    if (!allReady) {
        endAll();
        return result;
    }

    QElapsedTimer timer;
    timer.start();
    for (auto &p : processes) {
        p->write("go\n");
        // Closing the channel sends end of input, so the worker's getline returns even if it reads
        // nothing more.
        p->closeWriteChannel();
    }
    // Waiting in index order is enough because the workers run concurrently. The loop ends only
    // after the slowest one.
    for (int i = 0; i < options.processes; ++i) {
        QProcess &p = *processes[size_t(i)];
        Worker &w = result.workers[i];
        if (!p.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime()))))
            w.failure = QStringLiteral("still running after %1 s").arg(options.timeoutSeconds);
        readLines(p, &w);
        // A timeout keeps its own message. Otherwise a crash or a non-zero exit code is reported
        // with the worker's standard error.
        if (w.failure.isEmpty() && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
            w.failure = QStringLiteral("ended with %1: %2")
                            .arg(p.exitStatus() == QProcess::NormalExit ? QString::number(p.exitCode())
                                                                        : QStringLiteral("a crash"),
                                 QString::fromUtf8(p.readAllStandardError()).trimmed());
    }
    // Measured from the moment "go" was written until every worker has been waited for and read.
    result.elapsedMs = timer.elapsed();
    endAll();
    return result;
}

// Reads every BillCode of SXCH into a set and lists the stored codes it lacks. The match is exact,
// including letter case.
bool missingNotes(Tdm &data, const QStringList &stored, QStringList *missing, QString *error)
{
    QSqlQuery q(data.ADOCon());
    q.setForwardOnly(true);
    if (!data.exec(q, QStringLiteral("SELECT BillCode FROM SXCH"), {}, error))
        return false;
    QSet<QString> held;
    while (q.next())
        held.insert(q.value(0).toString());
    missing->clear();
    for (const QString &code : stored)
        if (!held.contains(code))
            *missing << code;
    return true;
}

} // namespace SaveRace

// Times what the operator feels when correcting a delivery note on a large
// account set: opening a 30-line note for editing and saving it again, once
// through the note storage alone and once through the entry window (which
// also refreshes the register's note list of the busiest month).
//
//   notebench [--home DIR] [--notes 200000] [--runs 15]
//
// Without --home a temporary folder is used. A home without notes is first
// filled with demonstration data. The 30-line note is written for the run
// and removed afterwards.

#include "benchnote.h"
#include "clock.h"
#include "dataset.h"
#include "demodata.h"
#include "formats.h"
#include "installation.h"
#include "money.h"
#include "notestore.h"
#include "prompter.h"
#include "sqldialect.h"
#include "sxchbill.h"
#include "sysvar.h"
#include "tdm.h"
#include "textutil.h"
#include "transaction.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Writes one line as UTF-8 and flushes at once, so the result lines keep their place among the
// error lines when both streams go to one terminal.
void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Progress and failures go to standard error, so standard output holds only the result table.
void err(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// Milliseconds of each timed run of one step, in run order. A step that never ran because an
// earlier one failed stays empty.
struct Timing {
    QList<double> ms;
    double median() const
    {
        // Sorts a copy, so `ms` keeps its run order.
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        const qsizetype n = s.size();
        // An even count averages the two middle values: {3,1,4,2} sorts to {1,2,3,4}, n=4, giving
        // (2+3)/2 = 2.5. An odd count of 5 takes s[2]. An empty list gives 0.
        return n == 0 ? 0 : n % 2 ? s.at(n / 2) : (s.at(n / 2 - 1) + s.at(n / 2)) / 2;
    }
    // Gives 0 for a step with no runs, so the table can still be printed.
    double max() const { return ms.isEmpty() ? 0 : *std::max_element(ms.cbegin(), ms.cend()); }
};

// One untimed warm-up, then `runs` timed runs; false as soon as one fails.
bool timeRuns(int runs, Timing *t, const std::function<bool()> &fn)
{
    // The warm-up is not timed, but a failure there still stops the step before any timed run.
    if (!fn())
        return false;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!fn())
            return false;
        // Nanoseconds become fractional milliseconds, so 1234567 ns is recorded as 1.234567.
        t->ms << double(timer.nsecsElapsed()) / 1e6;
    }
    return true;
}

// Returns the first column of the first row. A failed query or one with no row gives -1, so the
// `== 0` checks below do not treat a failure as an empty table.
qint64 scalar(const QString &sql)
{
    // Uses the global `dm`, so it can only be called after `dm` is assigned below.
    QSqlQuery q(dm->ADOCon());
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

// Uses two decimals under 10 ms and one above: 3.456 prints "3.46" and 12.34 prints "12.3".
QString ms(double v)
{
    return QString::number(v, 'f', v < 10 ? 2 : 1);
}

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform so windows can be made without a display. A platform already
    // chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchNote::quietMessages();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times opening a 30-line delivery note for editing and saving it."));
    parser.addHelpOption();
    const QCommandLineOption homeOpt(QStringLiteral("home"),
                                     QStringLiteral("program folder (default: a temporary one)"),
                                     QStringLiteral("DIR"));
    const QCommandLineOption notesOpt(
        QStringLiteral("notes"), QStringLiteral("notes to seed into a home without notes (default 200000)"),
        QStringLiteral("N"), QStringLiteral("200000"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"),
                                     QStringLiteral("timed runs per step (default 15)"), QStringLiteral("R"),
                                     QStringLiteral("15"));
    parser.addOptions({homeOpt, notesOpt, runsOpt});
    // Exits on --help or on a malformed command line, before any folder is touched.
    parser.process(app);

    bool ok = false;
    // Text that is not an integer, such as "2e5", leaves `ok` false. Usage errors exit with 2,
    // runtime failures with 1.
    const int notes = parser.value(notesOpt).toInt(&ok);
    if (!ok || notes < 1 || notes > DemoData::MaxNotes) {
        err(QStringLiteral("--notes must be between 1 and %1").arg(DemoData::MaxNotes));
        return 2;
    }
    const int runs = parser.value(runsOpt).toInt(&ok);
    if (!ok || runs < 1) {
        err(QStringLiteral("--runs must be at least 1"));
        return 2;
    }

    // The temporary folder lives until `main` returns and is removed when `tempDir` is destroyed.
    std::unique_ptr<QTemporaryDir> tempDir;
    QString home = parser.value(homeOpt);
    if (home.isEmpty()) {
        tempDir = std::make_unique<QTemporaryDir>();
        home = tempDir->path();
    }
    Formats::applyDisplayFormats();
    SysVar.AppPath = Installation::resolveHome(home);
    QString error;
    // Installs only when the home is not yet installed. An existing home is used as it is.
    if (!Installation::isInstalled(SysVar.AppPath) && !Installation::install(SysVar.AppPath, &error)) {
        err(error);
        return 1;
    }
    ReadEditionSwitches();
    SysVar.DBName = Installation::DefaultSetName;
    auto data = std::make_unique<Tdm>();
    // `dm` is the global the storage, the window and `scalar` reach the data through. It must
    // point at `data` before `DataModuleCreate` and all later calls.
    dm = data.get();
    if (QStringList errors; !data->DataModuleCreate(&errors)) {
        std::fprintf(stderr, "%s\n", errors.join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    SysVar.UserName = QStringLiteral("系统管理员");
    // No message box may stop a timed run.
    ScriptedPrompter prompter;

    // Seeds only an empty note table, so --notes has no effect on a home that already has notes. A
    // failed count (-1) also skips seeding.
    if (scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH")) == 0) {
        err(QStringLiteral("seeding %1 notes ...").arg(notes));
        DemoData::Summary s;
        if (!DemoData::seed(*data, notes, &error, &s)) {
            err(error);
            return 1;
        }
    }
    const qint64 noteCount = scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH"));
    const qint64 lineCount = scalar(QStringLiteral("SELECT COUNT(*) FROM SXCH_2"));

    QString code;
    // The timed note is dated today so that it falls in the register month chosen below. `code`
    // receives its bill code.
    if (!BenchNote::write(Clock::today(), &code, &error)) {
        err(error);
        return 1;
    }

    Timing openStore, saveStore, openWindow, saveWindow, saveAlone;
    // One counter shared by all three save steps. Each save sets the quantity to 1 + (++flip % 5),
    // cycling 2,3,4,5,1,…, so no save writes the same quantity as the one before it.
    int flip = 0;
    // The storage alone: read header and lines; rewrite them with one
    // quantity changed.
    Note note;
    // Every run reloads into the same `note`. The save step then starts from the header and lines
    // of the last load.
    bool done = timeRuns(runs, &openStore, [&] { return NoteStore::load(*dm, code, &note, &error); });
    done = done && timeRuns(runs, &saveStore, [&] {
               // Only the first line's quantity changes between saves.
               note.lines[0].qty = Money::fromInt(1 + (++flip % 5));
               // Each rewrite is checked against the header the one before stored.
               return NoteStore::updateNote(*dm, note.header, note, Clock::now(), &error, &note.header) ==
                      NoteStore::WriteResult::Done;
           });

    // The window: the register shows the month of the note, with the note
    // current; the window loads it, and its save also refreshes that list.
    DataSet *list = dm->dsQrySXCH1;
    // The register covers today's month: `monthStart.addMonths(1).addDays(-1)` is that month's
    // last day, between the 28th and the 31st.
    const QDate today = Clock::today();
    const QDate monthStart(today.year(), today.month(), 1);
    // The list keeps its base query, is limited to the month, and is ordered by bill code.
    list->setSql(SqlBeforeWhere(list->baseSql()) +
                 QStringLiteral(" WHERE dDate>=:b AND dDate<=:e ORDER BY BillCode"));
    list->bindValue(QStringLiteral(":b"), SqlDialect::dayStartParam(monthStart));
    list->bindValue(QStringLiteral(":e"), SqlDialect::dayEndParam(monthStart.addMonths(1).addDays(-1)));
    // Runs only if the storage steps succeeded. The note must be in the open list and made current
    // there, so the window's save has a listed row to refresh.
    if (done && (!list->open() || !list->locate(QStringLiteral("BillCode"), code))) {
        error = QStringLiteral("the note is not in its month's list: ") + list->lastError();
        done = false;
    }
    // Read even after a failure; it is only printed.
    const int listed = list->recordCount();
    std::unique_ptr<TfrmSXCHBill> window;
    // Reassigning `window` destroys the previous window inside the timed run, so its teardown is
    // counted too. The window from the last run stays for the save steps.
    done = done && timeRuns(runs, &openWindow, [&] {
               window = std::make_unique<TfrmSXCHBill>();
               return window->prepareEdit(code);
           });
    done = done && timeRuns(runs, &saveWindow, [&] {
               // Enters the new quantity as text into row 1 of the window's line grid, as typing
               // would, before the window saves.
               window->lineModel()->enter(1, NoteLineModel::ColQty, QString::number(1 + (++flip % 5)));
               window->strGridClick();
               const bool saved = window->SaveEditBill();
               // The save reports its reasons through the prompter, so its recorded messages
               // become the error text.
               if (!saved)
                   error = prompter.log().join(QLatin1Char('\n'));
               return saved;
           });
    // The same save with the register closed: the window's own share.
    list->close();
    // Compared with the previous step, this gives the share the register refresh adds to a save.
    done = done && timeRuns(runs, &saveAlone, [&] {
               window->lineModel()->enter(1, NoteLineModel::ColQty, QString::number(1 + (++flip % 5)));
               window->strGridClick();
               return window->SaveEditBill();
           });
    // The window goes before the note is removed, so nothing still holds it open.
    window.reset();
    QString cleanupError;
    // Removal is tried even after a failure, so the timed note never stays in the account set. A
    // failed removal is only reported.
    if (!BenchNote::remove({code}, &cleanupError))
        err(cleanupError);
    if (!done) {
        err(error);
        return 1;
    }

    // The notes and lines counted before the timed note was written, then the rows the register
    // month listed.
    out(QStringLiteral("account set: %1 notes, %2 lines (%3); register month: %4 notes")
            .arg(noteCount)
            .arg(lineCount)
            .arg(data->dialect().backend() == SqlDialect::Backend::SQLite ? QStringLiteral("SQLite")
                                                                          : QStringLiteral("PostgreSQL"))
            .arg(listed));
    // A negative field width left-aligns in 44 columns; 9 right-aligns the two numbers.
    out(QStringLiteral("%1 %2 %3")
            .arg(QStringLiteral("step (30-line note)"), -44)
            .arg(QStringLiteral("median"), 9)
            .arg(QStringLiteral("max"), 9));
    const auto row = [](const QString &name, const Timing &t) {
        out(QStringLiteral("%1 %2 %3")
                .arg(name, -44)
                .arg(ms(t.median()) + QStringLiteral(" ms"), 9)
                .arg(ms(t.max()) + QStringLiteral(" ms"), 9));
    };
    row(QStringLiteral("open for edit: storage (header + lines)"), openStore);
    row(QStringLiteral("save edited note: storage (one transaction)"), saveStore);
    row(QStringLiteral("open for edit: window (create + load)"), openWindow);
    row(QStringLiteral("save edited note: window (+ register refresh)"), saveWindow);
    row(QStringLiteral("save edited note: window (register closed)"), saveAlone);
    return 0;
}

// Times the note register on a large account set: the search of its busiest
// month until the grid shows its first rows with the footer totals, read on
// demand (as the register does) and with every row read (as before), then a
// title click, going to the last note and moving to the next note (its lines
// are read); and saving a note in the entry window while the register lists
// its month, until the register's row shows the new amount
// ("time save-with-register-open <ms> goal 20"). The 30-line note edited is
// written for the run and removed afterwards.
//
//   mvsale-registerbench [--home DIR] [--notes 200000] [--runs 9] [--server HOST:PORT]
//
// With --server the account set is the PostgreSQL database "mvbench_register"
// on that server (user postgres, no password), created when missing.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
// Without --home a temporary folder is used. An account set without notes is
// filled with demonstration data first; one that has notes is used as it is.

#include "base64.h"
#include "benchnote.h"
#include "clock.h"
#include "dataset.h"
#include "dbgrid.h"
#include "demodata.h"
#include "formats.h"
#include "inifile.h"
#include "installation.h"
#include "money.h"
#include "notestore.h"
#include "prompter.h"
#include "rawread.h"
#include "serversetup.h"
#include "sqldialect.h"
#include "startup.h"
#include "sxch.h"
#include "sxchbill.h"
#include "sysvar.h"
#include "tdm.h"
#include "transaction.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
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
    return s.isEmpty() ? 0 : s.at(s.size() / 2);
}

void time(const QString &label, int runs, const std::function<QString()> &step)
{
    step(); // warm-up
    QList<double> ms;
    QString note;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        note = step();
        ms << double(t.nsecsElapsed()) / 1e6;
    }
    out(QStringLiteral("%1 median %2 ms, worst %3 ms (%4)")
            .arg(label, -46)
            .arg(medianOf(ms), 7, 'f', 1)
            .arg(*std::max_element(ms.begin(), ms.end()), 7, 'f', 1)
            .arg(note));
}

// Median of `runs` timed runs after one warm-up, in milliseconds.
double medianMs(int runs, const std::function<void()> &step)
{
    step();
    QList<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        step();
        ms << double(t.nsecsElapsed()) / 1e6;
    }
    return medianOf(ms);
}

// The month of the last 24 with the most notes.
QDate busiestMonth(int *notes)
{
    const QDate thisMonth(Clock::today().year(), Clock::today().month(), 1);
    QDate best = thisMonth;
    *notes = -1;
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM SXCH WHERE dDate BETWEEN :b AND :e"));
    for (int i = 0; i < 24; ++i) {
        const QDate m = thisMonth.addMonths(-i);
        q.bindValue(QStringLiteral(":b"), SqlDialect::dayStartParam(m));
        q.bindValue(QStringLiteral(":e"), SqlDialect::dayEndParam(m.addMonths(1).addDays(-1)));
        if (q.exec() && q.next() && q.value(0).toInt() > *notes) {
            *notes = q.value(0).toInt();
            best = m;
        }
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchNote::quietMessages();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the note register's month search."));
    parser.addHelpOption();
    QCommandLineOption homeOpt(QStringLiteral("home"), QStringLiteral("program folder"),
                               QStringLiteral("DIR"));
    QCommandLineOption notesOpt(QStringLiteral("notes"),
                                QStringLiteral("notes written into an empty account set"),
                                QStringLiteral("N"), QStringLiteral("200000"));
    QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("timed runs per step"),
                               QStringLiteral("N"), QStringLiteral("9"));
    QCommandLineOption serverOpt(QStringLiteral("server"),
                                 QStringLiteral("PostgreSQL server of the network edition"),
                                 QStringLiteral("HOST:PORT"));
    parser.addOptions({homeOpt, notesOpt, runsOpt, serverOpt});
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
        setName = QStringLiteral("mvbench_register");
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
    const QString begin = month.toString(QStringLiteral("yyyy-MM-dd"));
    const QString end = month.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    out(QStringLiteral("%1 on %2; busiest month %3 with %4 notes; %5 timed runs per step after one warm-up")
            .arg(dm->dialect().backend() == SqlDialect::Backend::SQLite ? QStringLiteral("SQLite")
                                                                        : QStringLiteral("PostgreSQL"),
                 SysVar.DBName, month.toString(QStringLiteral("yyyy-MM")))
            .arg(monthNotes)
            .arg(runs));
    out(QString());

    TfrmSXCH page;
    page.resize(1280, 800);
    page.show();
    QCoreApplication::processEvents();
    DBGrid *grid = page.DBGridMain;
    const int dueColumn = grid->columnIndex(QStringLiteral("YsMoney"));

    // From the search to the grid painted with its first rows and totals.
    auto monthSearch = [&] {
        page.FSearchObj.FBeginDate = begin;
        page.FSearchObj.FEndDate = end;
        page.search();
        grid->repaint();
        QCoreApplication::processEvents();
        return QStringLiteral("%1 of %2 rows read, 本单应收 %3")
            .arg(grid->rowCount())
            .arg(monthNotes)
            .arg(grid->footerText(dueColumn));
    };
    time(QStringLiteral("month search, rows read on demand"), runs, monthSearch);
    grid->setFetchOnDemand(false);
    time(QStringLiteral("month search, every row read"), runs, monthSearch);
    grid->setFetchOnDemand(true);

    time(QStringLiteral("search + go to the last note"), runs, [&] {
        monthSearch();
        grid->gotoLast();
        grid->repaint();
        QCoreApplication::processEvents();
        return QStringLiteral("row %1, %2 lines")
            .arg(dm->dsQrySXCH1->currentRow())
            .arg(dm->dsQrySXCH2->recordCount());
    });
    monthSearch();
    time(QStringLiteral("next note (its lines read)"), runs, [&] {
        if (!grid->gotoNext())
            grid->gotoFirst();
        page.DBGridEh1->repaint();
        return QStringLiteral("%1 lines").arg(dm->dsQrySXCH2->recordCount());
    });
    // Last: a sorted list stays sorted, so every later search reads all its
    // rows to sort them.
    monthSearch();
    time(QStringLiteral("title click on 客户名称 (all rows read, sorted)"), runs, [&] {
        grid->clickTitle(grid->columnIndex(QStringLiteral("TheUnit")));
        grid->repaint();
        QCoreApplication::processEvents();
        return QStringLiteral("%1 rows sorted").arg(grid->rowCount());
    });
    time(QStringLiteral("month search on the sorted list"), runs, monthSearch);

    // Beside the same SQL read by the database library alone.
    out(QString());
    dm->dsQrySXCH1->setSortOrder(QString(), Qt::AscendingOrder);
    const QString monthSql = QStringLiteral("SELECT *,(YsMoney-GetedMoney) AS NoGet  FROM SXCH WHERE dDate "
                                            "BETWEEN :dBegin AND :dEnd");
    const QVariantMap monthValues{
        {QStringLiteral(":dBegin"), SqlDialect::dayStartParam(month)},
        {QStringLiteral(":dEnd"), SqlDialect::dayEndParam(month.addMonths(1).addDays(-1))}};
    QStringList sumTerms;
    for (const char *f : {"BillQty", "BillMoney", "YhMoney", "YsMoney", "GetedMoney", "WLMoney", "NoGet"})
        sumTerms << QStringLiteral("SUM(CAST(ROUND(t.%1 * 10000) AS BIGINT))").arg(QLatin1String(f));
    const QString sumsSql =
        QStringLiteral("SELECT %1 FROM (%2) t").arg(sumTerms.join(QLatin1Char(',')), monthSql);
    QString rawError;
    auto rawAll = [&](const QString &sql) {
        return medianMs(runs, [&] {
            if (RawRead::readAll(dm->ADOCon(), sql, monthValues, &rawError) < 0)
                out(QStringLiteral("raw read failed: ") + rawError);
        });
    };
    const double rawMonth = rawAll(monthSql);
    const double rawSums = rawAll(sumsSql);
    const double rawFirst = medianMs(runs, [&] {
        RawRead::readFirst(dm->ADOCon(), monthSql, monthValues, DataSetModel::BatchRows, &rawError);
        RawRead::readAll(dm->ADOCon(), sumsSql, monthValues, &rawError);
    });
    {
        // The data set alone, without a grid or a window.
        DataSet alone(QStringLiteral("benchAlone"), monthSql);
        alone.setDatabase(dm->ADOCon());
        RawRead::printRatio("dataset_every_row",
                            medianMs(runs,
                                     [&] {
                                         alone.setSql(monthSql);
                                         for (auto it = monthValues.cbegin(); it != monthValues.cend(); ++it)
                                             alone.bindValue(it.key(), it.value());
                                         alone.open();
                                         alone.recordCount();
                                     }),
                            rawMonth, 1.2);
    }
    // Against the first rows and totals read alone, and against the whole
    // month's query as the database's own client runs it (what the operator
    // would wait for if the list were read whole before showing).
    const double firstShown = medianMs(runs, [&] { monthSearch(); });
    RawRead::printRatio("register_first_rows_and_totals", firstShown, rawFirst, 1.2);
    RawRead::printRatio("register_first_rows_vs_whole_query", firstShown, rawMonth, 1.2);
    RawRead::printRatio("register_every_row_last_note",
                        medianMs(runs,
                                 [&] {
                                     monthSearch();
                                     grid->gotoLast();
                                     grid->repaint();
                                 }),
                        rawMonth + rawSums, 1.2);
    const QString sortedSql =
        QStringLiteral("SELECT * FROM (%1) mv_sorted ORDER BY TheUnit DESC").arg(monthSql);
    const double rawSorted = rawAll(sortedSql);
    {
        // Timed from the click on an unsorted month to the last row shown.
        QList<double> ms;
        for (int r = 0; r <= runs; ++r) {
            dm->dsQrySXCH1->setSortOrder(QString(), Qt::AscendingOrder);
            monthSearch();
            QElapsedTimer t;
            t.start();
            grid->clickTitle(grid->columnIndex(QStringLiteral("TheUnit")));
            grid->gotoLast();
            grid->repaint();
            if (r > 0) // the first is the warm-up
                ms << double(t.nsecsElapsed()) / 1e6;
        }
        RawRead::printRatio("register_every_row_title_click", medianOf(ms), rawSorted + rawSums, 1.2);
    }
    if (!quiet.entries.isEmpty())
        out(QStringLiteral("messages: ") + quiet.log().join(QStringLiteral("; ")));
    quiet.clear();

    // Saving a note in the entry window while the register lists its month:
    // from the click on the window's save button until the register's row
    // of the note shows the note's new amount due, painted. Each run edits
    // the note afresh in a new window, as the register's "修改" opens one.
    dm->dsQrySXCH1->setSortOrder(QString(), Qt::AscendingOrder);
    QString code;
    if (!BenchNote::write(month.addDays(14), &code, &error)) {
        out(QStringLiteral("writing the note failed: ") + error);
        return 1;
    }
    monthSearch();
    bool saveOk = dm->dsQrySXCH1->locate(QStringLiteral("BillCode"), code);
    const int noteRow = dm->dsQrySXCH1->currentRow();
    if (!saveOk)
        error = QStringLiteral("the note is not in the register's month");
    QList<double> saveMs;
    for (int r = 0; r <= runs && saveOk; ++r) {
        TfrmSXCHBill window(&page);
        if (!window.prepareEdit(code)) {
            error = QStringLiteral("the note did not open: ") + quiet.log().join(QStringLiteral("; "));
            saveOk = false;
            break;
        }
        window.show();
        window.lineModel()->enter(1, NoteLineModel::ColQty, QString::number(2 + r % 5));
        window.strGridClick();
        const Money due = window.noteFromScreen().header.ysMoney;
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        window.btnSave->click();
        // The row shows it once the register has it; a register that learned
        // of the save later than this would be waited for, up to a few
        // seconds.
        bool shown = false;
        while (!shown && t.elapsed() < 5000) {
            grid->repaint();
            QCoreApplication::processEvents();
            shown = grid->cellValue(noteRow, grid->columnIndex(QStringLiteral("BillCode")))
                            .toString()
                            .trimmed() == code &&
                    Money::fromVariant(grid->cellValue(noteRow, dueColumn)) == due;
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!window.FifSave || !shown) {
            error = QStringLiteral("the saved note did not show in the register (%1 ms): %2")
                        .arg(ms, 0, 'f', 1)
                        .arg(quiet.log().join(QStringLiteral("; ")));
            saveOk = false;
        } else if (r > 0) { // the first is the warm-up
            saveMs << ms;
        }
        quiet.clear();
    }
    QString cleanupError;
    if (!BenchNote::remove({code}, &cleanupError))
        out(QStringLiteral("removing the note failed: ") + cleanupError);
    if (!saveOk) {
        out(error);
        dm = nullptr;
        return 1;
    }
    out(QStringLiteral(
            "save with the register open: median of %1 saves of a 30-line note, register of %2 notes")
            .arg(saveMs.size())
            .arg(monthNotes + 1));
    std::printf("time save-with-register-open %.2f goal 20\n", medianOf(saveMs));
    std::fflush(stdout);
    dm = nullptr;
    return 0;
}

// Times `mvsale --print-notes` on a large account set: every note of the
// busiest day into one PDF, split into reading and laying the notes out and
// writing the PDF file, and the same for one customer's busiest month.
//
//   mvsale-printbench [--home DIR] [--notes 200000] [--runs 3] [--template NAME]
//
// Without --home a temporary folder is used and filled with demonstration
// data first (as `mvsale --seed-demo`).

#include "demodata.h"
#include "installation.h"
#include "noteprint.h"
#include "reportpainter.h"
#include "shippedtemplates.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"

#include <QCommandLineParser>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Both results and failures go to standard output here.
void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Takes the upper middle value for an even count, with no averaging: {1,2,3,4} gives 3. The list
// arrives by value, so sorting leaves the caller's list unchanged.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// One batch printed per case, with `from` and `to` as inclusive dates. The busiest-day case passes
// an empty `customer`.
struct Case {
    QString title;
    QDate from, to;
    QString customer;
};

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless the environment already chooses one, so PDFs are written
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption homeOpt(QStringLiteral("home"), QStringLiteral("program folder"),
                                     QStringLiteral("DIR"));
    const QCommandLineOption notesOpt(QStringLiteral("notes"), QStringLiteral("notes to seed"),
                                      QStringLiteral("N"), QStringLiteral("200000"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("runs per case"),
                                     QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption templateOpt(QStringLiteral("template"), QStringLiteral("template name"),
                                         QStringLiteral("NAME"));
    parser.addOptions({homeOpt, notesOpt, runsOpt, templateOpt});
    parser.addHelpOption();
    parser.process(app);

    // Registered before the home is prepared, so an installation done while preparing it can also
    // place the shipped templates in the home's Reports folder.
    Installation::addInstallStep([](const QString &appPath, QString *error) {
        return installShippedTemplates(appPath + QStringLiteral("Reports"), error);
    });
    // Created even with --home, because the PDF is always written into it.
    QTemporaryDir temp;
    const QString home =
        Installation::resolveHome(parser.isSet(homeOpt) ? parser.value(homeOpt) : temp.path());
    QString error;
    if (!Installation::prepareRunState(home, true, &error)) {
        out(error);
        return 1;
    }
    Tdm data;
    dm = &data;
    if (QStringList errors; !data.DataModuleCreate(&errors)) {
        std::fprintf(stderr, "%s\n", errors.join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    QSqlQuery q(data.ADOCon());
    // Seeds only when the table is empty. A non-numeric --notes becomes 0 through `toInt`.
    if (q.exec(QStringLiteral("SELECT COUNT(*) FROM SXCH")) && q.next() && q.value(0).toInt() == 0) {
        out(QStringLiteral("seeding %1 notes ...").arg(parser.value(notesOpt)));
        if (!DemoData::seed(data, parser.value(notesOpt).toInt(), &error)) {
            out(error);
            return 1;
        }
    }
    // Releases the result before `q` runs the next query.
    q.finish();

    QList<Case> cases;
    // Orders by note count descending with ties to the earliest date. Only the first row is read.
    if (q.exec(
            QStringLiteral("SELECT dDate, COUNT(*) AS n FROM SXCH GROUP BY dDate ORDER BY n DESC, dDate")) &&
        q.next()) {
        // The stored value is turned into a date-time first; `.date()` drops any time part.
        const QDate day = SqlDialect::toDateTime(q.value(0)).date();
        cases << Case{QStringLiteral("busiest day %1 (%2 notes)")
                          .arg(day.toString(Qt::ISODate))
                          .arg(q.value(1).toInt()),
                      day, day, QString()};
    }
    q.finish();
    // The customer with the most notes across all dates, with ties to the smallest UnitCode.
    if (q.exec(QStringLiteral(
            "SELECT UnitCode, COUNT(*) AS n FROM SXCH GROUP BY UnitCode ORDER BY n DESC, UnitCode")) &&
        q.next()) {
        const QString customer = q.value(0).toString();
        q.finish();
        // The customer's month is the month of the busiest day, or the current month when there
        // was no day case. A day on the 17th gives the 1st through the month's last day.
        const QDate last = cases.isEmpty() ? QDate::currentDate() : cases.first().from;
        const QDate first(last.year(), last.month(), 1);
        cases << Case{
            QStringLiteral("customer %1, %2").arg(customer, first.toString(QStringLiteral("yyyy-MM"))), first,
            first.addMonths(1).addDays(-1), customer};
    }
    q.finish();

    // Runs are at least 1; a non-numeric --runs gives 0 and so becomes 1.
    const int runs = qMax(1, parser.value(runsOpt).toInt());
    // Every run overwrites the same file, so the size reported is that of the last PDF.
    const QString pdf = temp.filePath(QStringLiteral("notes.pdf"));
    for (const Case &c : cases) {
        QList<double> layout, write;
        // Filled on every run. The counts printed are those of the last run.
        NotePrint::BatchSummary summary;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            // This first interval covers reading the notes and laying out their pages.
            t.start();
            PreparedReport pages;
            if (!NotePrint::prepareNotes(c.from, c.to, c.customer, parser.value(templateOpt), &pages, &error,
                                         &summary)) {
                out(error);
                return 1;
            }
            layout << double(t.nsecsElapsed()) / 1e6;
            t.restart();
            if (!ReportPainter::writePdf(pages, pdf, &error)) {
                out(error);
                return 1;
            }
            write << double(t.nsecsElapsed()) / 1e6;
        }
        // The total is the sum of the two medians, not the median of the totals. Per note it is
        // divided by at least 1, so a case with no notes does not divide by zero.
        out(QStringLiteral("%1: %2 notes, %3 pages, %4 KB; read+layout %5 ms, PDF %6 ms, total %7 ms "
                           "(%8 ms per note; median of %9)")
                .arg(c.title)
                .arg(summary.notes)
                .arg(summary.pages)
                .arg(QFileInfo(pdf).size() / 1024)
                .arg(median(layout), 0, 'f', 0)
                .arg(median(write), 0, 'f', 0)
                .arg(median(layout) + median(write), 0, 'f', 0)
                .arg((median(layout) + median(write)) / qMax(1, summary.notes), 0, 'f', 2)
                .arg(runs));
    }
    // Cleared before `data` is destroyed on return, so the global never points at a destroyed data
    // module.
    dm = nullptr;
    return 0;
}

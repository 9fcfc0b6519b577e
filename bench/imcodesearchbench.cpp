// Times the search by quick code that also knows every reading of
// polyphonic characters, on a large goods table (SQLite):
//   - the variants of the goods' names (names per second),
//   - filling IMCodeAll of every row as the upgrade of an older account set
//     does,
//   - the goods lookup's keyword search (every listed column, IMCode and its
//     variants among them; every row read), beside the same SQL read by the
//     sqlite3 library alone.
//
//   mvsale-imcodesearchbench [--home DIR] [--goods 20000] [--runs 9]
//
// Without --home a temporary folder is used; goods are added until the table
// holds the number asked for.

#include "dataset.h"
#include "imcode.h"
#include "installation.h"
#include "lookuputil.h"
#include "prompter.h"
#include "quickcodes.h"
#include "rawread.h"
#include "schema.h"
#include "sqldialect.h"
#include "startup.h"
#include "sysvar.h"
#include "tdm.h"
#include "textutil.h"
#include "transaction.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Flushes after every line, so results show up as each measure finishes, even if a later step
// fails.
void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Returns the first column of the first row, or -1 when the query fails or returns no row.
qint64 scalar(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

// Names made of words with polyphones and without.
QString nameOf(qint64 i)
{
    static const QStringList words{
        QStringLiteral("重庆"),   QStringLiteral("长沙"),   QStringLiteral("银行"),   QStringLiteral("会计"),
        QStringLiteral("不锈钢"), QStringLiteral("螺丝"),   QStringLiteral("扳手"),   QStringLiteral("电线"),
        QStringLiteral("插座"),   QStringLiteral("调和漆"), QStringLiteral("单行道"), QStringLiteral("乐器")};
    // Two of the twelve words picked by i % 12 and (i / 12) % 12, then a suffix with i % 997; e.g.
    // i = 13 gives words[1] twice and the number 13.
    return words.at(int(i % words.size())) + words.at(int((i / words.size()) % words.size())) +
           QStringLiteral("型") + QString::number(i % 997);
}

bool fill(int goods, QString *error)
{
    Transaction tx(dm->ADOCon());
    if (!tx.begin(error))
        return false;
    // Only goods numbered past the current count are added; a table already holding the asked
    // number, or a goods value of 0 or less, adds nothing.
    const qint64 have = scalar(QStringLiteral("SELECT COUNT(*) FROM ZlSpInfo"));
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName, SpKg, SpDw, SpOutPrice, SpState, IMCode, "
                             "IMCodeAll) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (qint64 i = have + 1; i <= goods; ++i) {
        const QString name = nameOf(i);
        const QString code = QuickCodeOf(name);
        // Codes are zero-padded to five digits, e.g. i = 7 gives "S00007"; larger numbers just
        // grow longer.
        q.addBindValue(QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')));
        q.addBindValue(name);
        q.addBindValue(QStringLiteral("%1mm").arg(i % 50));
        q.addBindValue(QStringLiteral("个"));
        // The price text has four decimals: i = 1003 gives (1003 % 1000) / 4 = "0.7500".
        q.addBindValue(QString::number(double(i % 1000) / 4, 'f', 4));
        q.addBindValue(QStringLiteral("启用"));
        q.addBindValue(code);
        // IMCodeAll is filled through QuickCodes::columnText from the name and its quick code, so
        // the variant column is already complete after filling.
        q.addBindValue(QuickCodes::columnText(name, code));
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
    }
    return tx.commit(error);
}

// An empty list gives 0; otherwise the upper middle of the sorted samples.
double medianOf(QList<double> s)
{
    std::sort(s.begin(), s.end());
    return s.isEmpty() ? 0 : s.at(s.size() / 2);
}

// Times step once per run, with no untimed warm-up, and returns the median in milliseconds.
double medianMs(int runs, const std::function<void()> &step)
{
    QList<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        step();
        ms << double(t.nsecsElapsed()) / 1e6;
    }
    return medianOf(ms);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption homeOpt(QStringLiteral("home"), QStringLiteral("program folder"),
                               QStringLiteral("DIR"));
    QCommandLineOption goodsOpt(QStringLiteral("goods"), QStringLiteral("goods in the table"),
                                QStringLiteral("N"), QStringLiteral("20000"));
    QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("runs per measure"),
                               QStringLiteral("N"), QStringLiteral("9"));
    parser.addOptions({homeOpt, goodsOpt, runsOpt});
    parser.process(app);
    // Not clamped: 0 or a negative value leaves the table as it is.
    const int goods = parser.value(goodsOpt).toInt();
    const int runs = qMax(1, parser.value(runsOpt).toInt());

    // Kept in a unique_ptr so the temporary folder exists, and is removed, only when no --home is
    // given.
    std::unique_ptr<QTemporaryDir> tempDir;
    QString home = parser.value(homeOpt);
    if (home.isEmpty()) {
        tempDir = std::make_unique<QTemporaryDir>();
        home = tempDir->path();
    }
    QuickCodes::registerWithSchema();
    SysVar.AppPath = Installation::resolveHome(home);
    QString error;
    // An existing installation in --home is reused; otherwise one is made there.
    if (!Installation::isInstalled(SysVar.AppPath) && !Installation::install(SysVar.AppPath, &error)) {
        out(error);
        return 1;
    }
    ReadEditionSwitches();
    SysVar.DBName = Installation::DefaultSetName;
    auto data = std::make_unique<Tdm>();
    // dm is the global that scalar, fill and the lookups use, so it must be set before any of them
    // runs.
    dm = data.get();
    if (QStringList errors; !data->DataModuleCreate(&errors)) {
        std::fprintf(stderr, "%s\n", errors.join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    // The raw reader and the measured SQL are only compared on the SQLite backend.
    if (dm->dialect().backend() != SqlDialect::Backend::SQLite) {
        out(QStringLiteral("only the single-user edition is measured"));
        return 1;
    }
    ScriptedPrompter quiet;
    if (!fill(goods, &error)) {
        out(QStringLiteral("filling failed: ") + error);
        return 1;
    }
    const qint64 rows = scalar(QStringLiteral("SELECT COUNT(*) FROM ZlSpInfo"));
    out(QStringLiteral("%1 goods").arg(rows));

    // Variants of every name, as a save or an import makes them.
    {
        QStringList names;
        // Names are rebuilt with the same formula as the stored goods, numbered 1 to rows.
        for (qint64 i = 1; i <= rows; ++i)
            names << nameOf(i);
        const double ms = medianMs(runs, [&names] {
            for (const QString &n : std::as_const(names))
                QuickCodes::columnText(n, QString());
        });
        // Names per second: e.g. 20,000 names in 50 ms give 20,000 * 1000 / 50 = 400,000; a zero
        // time prints 0.
        std::printf("rate quickcode-variants %.0f goal -\n", ms > 0 ? double(names.size()) * 1000 / ms : 0.0);
    }

    // The upgrade of an account set whose goods have no variants yet.
    {
        QList<double> ms;
        // At most three runs, whatever --runs says.
        for (int r = 0; r < qMin(runs, 3); ++r) {
            QSqlQuery q(dm->ADOCon());
            // Clearing the column before each run, outside the timer, gives the upgrade every row
            // to fill again.
            q.exec(QStringLiteral("UPDATE ZlSpInfo SET IMCodeAll = NULL"));
            QSqlDatabase db = dm->ADOCon();
            QStringList problems;
            QElapsedTimer t;
            t.start();
            if (!Schema::upgrade(db, dm->dialect(), &problems, &error)) {
                out(QStringLiteral("upgrade failed: ") + error);
                return 1;
            }
            ms << double(t.nsecsElapsed()) / 1e6;
        }
        out(QStringLiteral("upgrade filling IMCodeAll of %1 goods: median %2 ms")
                .arg(rows)
                .arg(medianOf(ms), 0, 'f', 1));
    }

    // The goods lookup's keyword search, every row read.
    const QStringList columns{QStringLiteral("SpCode"),   QStringLiteral("SpName"),
                              QStringLiteral("SpKg"),     QStringLiteral("SpSn"),
                              QStringLiteral("IMCode"),   QStringLiteral("IMCodeAll"),
                              QStringLiteral("SpPinPai"), QStringLiteral("SpColor")};
    for (const QString &keyword : {QStringLiteral("cq"), QStringLiteral("yx"), QStringLiteral("zzz")}) {
        QVariantMap params{{QStringLiteral(":sState"), QStringLiteral("启用")}};
        // keywordCondition adds its own parameters into params, beside the state parameter already
        // there, and returns the condition text appended to the WHERE clause.
        const QString where = QStringLiteral(" Where (SpState=:sState) AND ") +
                              Lookup::keywordCondition(columns, keyword, &params);
        DataSet *ds = dm->dsQrySelectSp;
        int found = 0;
        // Times the lookup's reload of its data set and keeps the number of records it reports.
        const double project = medianMs(runs, [&] {
            if (!Lookup::reload(ds, where, params))
                out(ds->lastError());
            found = ds->recordCount();
        });
        // The raw read uses the data set's SQL up to its WHERE clause plus the same condition and
        // parameters, so both sides run one query.
        const QString sql = SqlBeforeWhere(ds->sql()) + where;
        int rawRows = 0;
        const double raw =
            medianMs(runs, [&] { rawRows = RawRead::readAll(dm->ADOCon(), sql, params, &error); });
        out(QStringLiteral(
                "keyword search \"%1\" over %2 goods: median %3 ms, %4 rows (raw %5 rows), goal 20 ms")
                .arg(keyword)
                .arg(rows)
                .arg(project, 0, 'f', 2)
                .arg(found)
                .arg(rawRows));
        // Printed per keyword, with 1.2 passed as the goal for the program-to-raw ratio.
        RawRead::printRatio(qPrintable(QStringLiteral("imcode-keyword-search-") + keyword), project, raw,
                            1.2);
    }
    // Cleared before data destroys the module at the end of main, so the global never points at a
    // freed object.
    dm = nullptr;
    return 0;
}

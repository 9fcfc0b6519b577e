// Times the goods list on a large goods table: opening the page (category
// tree and list), searches from the search bar, a category click, a title
// click and rewriting every quick code.
//
//   mvsale-masterbench [--home DIR] [--goods 20000] [--runs 5]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
// Without --home a temporary folder is used; goods are added until the table
// holds the number asked for.

#include "dataset.h"
#include "dbgrid.h"
#include "formats.h"
#include "imcode.h"
#include "installation.h"
#include "masterstore.h"
#include "prompter.h"
#include "rawread.h"
#include "startup.h"
#include "sysvar.h"
#include "tdm.h"
#include "transaction.h"
#include "zlsp.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Flushes after every line so each measure shows as soon as it is done.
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

// Categories in three levels and goods spread over them, in one transaction.
bool fill(int goods, QString *error)
{
    Transaction tx(dm->ADOCon());
    if (!tx.begin(error))
        return false;
    QSqlQuery q(dm->ADOCon());
    QList<int> classes;
    const QStringList top{QStringLiteral("五金"), QStringLiteral("建材"), QStringLiteral("电器"),
                          QStringLiteral("食品"), QStringLiteral("日用")};
    // Five top categories each get eight children, 45 categories in all; the id of each new
    // category is read back with MAX(MainID) inside the open transaction.
    q.prepare(QStringLiteral("INSERT INTO ZlSpClass (ParentID, ClsName) VALUES (?, ?)"));
    for (const QString &name : top) {
        q.addBindValue(0);
        q.addBindValue(name);
        if (!q.exec())
            return false;
        const int parent = int(scalar(QStringLiteral("SELECT MAX(MainID) FROM ZlSpClass")));
        // classes holds each top category followed by its children, in insertion order.
        classes << parent;
        for (int i = 1; i <= 8; ++i) {
            q.addBindValue(parent);
            q.addBindValue(name + QString::number(i) + QStringLiteral("类"));
            if (!q.exec())
                return false;
            classes << int(scalar(QStringLiteral("SELECT MAX(MainID) FROM ZlSpClass")));
        }
    }
    const QStringList words{QStringLiteral("不锈钢"), QStringLiteral("螺丝"), QStringLiteral("扳手"),
                            QStringLiteral("电线"),   QStringLiteral("插座"), QStringLiteral("开关"),
                            QStringLiteral("水管"),   QStringLiteral("油漆"), QStringLiteral("胶带"),
                            QStringLiteral("灯泡")};
    const qint64 have = scalar(QStringLiteral("SELECT COUNT(*) FROM ZlSpInfo"));
    q.prepare(
        QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName, SpKg, SpClass, SpDw, SpOutPrice, SpState, "
                       "InputDate, LastModDate, OperMan, IMCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // As in the goods count check, only goods numbered past the current count are added.
    for (qint64 i = have + 1; i <= goods; ++i) {
        // The name joins words[i % 10] and words[(i / 10) % 10] with a suffix of i % 997; e.g. i =
        // 123 gives words[3], words[2] and 123.
        const QString name =
            words.at(i % 10) + words.at((i / 10) % 10) + QStringLiteral("型") + QString::number(i % 997);
        q.addBindValue(QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')));
        q.addBindValue(name);
        q.addBindValue(QStringLiteral("%1mm").arg(i % 50));
        // Goods cycle through all 45 categories: i = 46 lands in classes[1], the first child of
        // the first top category.
        q.addBindValue(classes.at(int(i % classes.size())));
        q.addBindValue(QStringLiteral("个"));
        q.addBindValue(QString::number(double(i % 1000) / 4, 'f', 4));
        q.addBindValue(QStringLiteral("启用"));
        q.addBindValue(QStringLiteral("2020-01-01 08:00:00"));
        q.addBindValue(QStringLiteral("2020-01-01 08:00:00"));
        q.addBindValue(QStringLiteral("admin"));
        q.addBindValue(QuickCodeOf(name));
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
    }
    return tx.commit(error);
}

double medianOf(QList<double> s)
{
    std::sort(s.begin(), s.end());
    return s.isEmpty() ? 0 : s.at(s.size() / 2);
}

// Runs step the given number of times and prints the median and worst milliseconds with the note
// of the last run.
void time(const QString &label, int runs, const std::function<QString()> &step)
{
    QList<double> ms;
    QString note;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        note = step();
        ms << double(t.nsecsElapsed()) / 1e6;
    }
    // A field width of -34 pads the label on the right so the figures line up in a column.
    out(QStringLiteral("%1: median %2 ms, worst %3 ms (%4)")
            .arg(label, -34)
            .arg(medianOf(ms), 0, 'f', 1)
            .arg(*std::max_element(ms.begin(), ms.end()), 0, 'f', 1)
            .arg(note));
}

} // namespace

int main(int argc, char **argv)
{
    // The goods page is a widget, so the offscreen platform is used unless the environment names
    // another.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption homeOpt(QStringLiteral("home"), QStringLiteral("program folder"),
                               QStringLiteral("DIR"));
    QCommandLineOption goodsOpt(QStringLiteral("goods"), QStringLiteral("goods in the table"),
                                QStringLiteral("N"), QStringLiteral("20000"));
    QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("runs per step"), QStringLiteral("N"),
                               QStringLiteral("5"));
    parser.addOptions({homeOpt, goodsOpt, runsOpt});
    parser.process(app);
    const int goods = parser.value(goodsOpt).toInt();
    // goods is not clamped; 0 or a negative value adds no goods.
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
    ReadEditionSwitches();
    SysVar.DBName = Installation::DefaultSetName;
    auto data = std::make_unique<Tdm>();
    dm = data.get();
    if (QStringList errors; !data->DataModuleCreate(&errors)) {
        std::fprintf(stderr, "%s\n", errors.join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    // Set after the data module is created and before the page opens, since goods and the page
    // both run as this user.
    SysVar.UserCode = QStringLiteral("admin");
    SysVar.UserName = QStringLiteral("admin");
    ScriptedPrompter quiet; // messages are counted, never shown

    QElapsedTimer filling;
    filling.start();
    if (!fill(goods, &error)) {
        out(QStringLiteral("filling failed: ") + error);
        return 1;
    }
    out(QStringLiteral("%1 goods in %2 categories (filled in %3 s)")
            .arg(scalar(QStringLiteral("SELECT COUNT(*) FROM ZlSpInfo")))
            .arg(scalar(QStringLiteral("SELECT COUNT(*) FROM ZlSpClass")))
            .arg(double(filling.elapsed()) / 1000, 0, 'f', 1));

    // Each run builds, shows and lays out a new page, so the timing includes loading the category
    // tree and the list.
    time(QStringLiteral("open the goods page"), runs, [] {
        TfrmZlSp page;
        page.show();
        QCoreApplication::processEvents();
        return QStringLiteral("%1 rows shown").arg(page.dbGrid->rowCount());
    });

    // One page, kept open, serves every later measure.
    TfrmZlSp page;
    page.show();
    QCoreApplication::processEvents();
    // Fills the search-field box so the captions set below can be selected.
    page.FillComboBoxField();
    // Returns a closure that selects the caption in the search box and runs SearchRecord on the
    // column; page is captured by reference and the other values by copy, so each returned step
    // can run many times.
    auto search = [&page](const QString &caption, const QString &column, const QString &value, bool exact) {
        return [&page, caption, column, value, exact] {
            page.cbbField->setCurrentText(caption);
            page.SearchRecord(column, value, exact);
            QCoreApplication::processEvents();
            return QStringLiteral("%1 rows").arg(page.dbGrid->rowCount());
        };
    };
    time(QStringLiteral("search name contains 扳手"), runs,
         search(QStringLiteral("货品名称"), QStringLiteral("SpName"), QStringLiteral("扳手"), false));
    time(QStringLiteral("search quick code contains bs"), runs,
         search(QStringLiteral("拼音简码"), QStringLiteral("IMCode"), QStringLiteral("bs"), false));
    time(QStringLiteral("search code exact S12345"), runs,
         search(QStringLiteral("货品编码"), QStringLiteral("SpCode"), QStringLiteral("S12345"), true));
    time(QStringLiteral("search with an empty value (all)"), runs,
         search(QStringLiteral("货品名称"), QStringLiteral("SpName"), QString(), false));
    // Selects the first child of the first top category, counts its rows, then selects the top
    // category again; the whole round trip is timed.
    time(QStringLiteral("click a top category"), runs, [&page] {
        page.tvClass->setCurrentItem(page.tvClass->topLevelItem(0)->child(0));
        QCoreApplication::processEvents();
        const int rows = page.dbGrid->rowCount();
        page.tvClass->setCurrentItem(page.tvClass->topLevelItem(0));
        return QStringLiteral("%1 rows, then all again").arg(rows);
    });
    // Each run clicks the same title, so successive runs may alternate the sort order.
    time(QStringLiteral("title click on the name column"), runs, [&page] {
        page.dbGrid->clickTitle(page.dbGrid->columnIndex(QStringLiteral("SpName")));
        QCoreApplication::processEvents();
        return QStringLiteral("%1 rows").arg(page.dbGrid->rowCount());
    });
    {
        // The whole list beside the same SQL read by the database library alone.
        auto all = search(QStringLiteral("货品名称"), QStringLiteral("SpName"), QString(), false);
        DataSet *set = page.dbGrid->dataSet();
        // Unlike medianOf above, this runs step once untimed before measuring, so the first read
        // of the list is not in the samples.
        auto medianMs = [runs](const std::function<void()> &step) {
            step();
            QList<double> ms;
            for (int r = 0; r < runs; ++r) {
                QElapsedTimer t;
                t.start();
                step();
                ms << double(t.nsecsElapsed()) / 1e6;
            }
            std::sort(ms.begin(), ms.end());
            return ms.at(ms.size() / 2);
        };
        // The full list is searched, the grid moved to its last row and repainted, so every row is
        // read and drawn.
        const double project = medianMs([&] {
            all();
            page.dbGrid->gotoLast();
            page.dbGrid->repaint();
        });
        int rawRows = 0;
        QString rawError;
        const double raw = medianMs([&] {
            // Reads the data set's effective SQL with no parameters; without a data set the SQL is
            // empty.
            rawRows = RawRead::readAll(dm->ADOCon(), set ? set->effectiveSql() : QString(), {}, &rawError);
        });
        // A differing row count is printed with the raw reader's error text.
        if (rawRows != page.dbGrid->rowCount())
            out(QStringLiteral("raw read: %1 rows (%2)").arg(rawRows).arg(rawError));
        RawRead::printRatio("goods_list_every_row", project, raw, 1.2);
    }
    // Rewriting every quick code is timed once only.
    time(QStringLiteral("生成拼音简码 over the whole list"), 1, [&page] {
        page.BitBtn1Click();
        return QStringLiteral("%1 rows").arg(page.dbGrid->rowCount());
    });
    // Cleared before data destroys the module at the end of main, so the global never points at a
    // freed object.
    dm = nullptr;
    return 0;
}

// mvsale-importbench [--rows 10000] [--runs 5]
//
// Spreadsheet import of goods on the embedded edition: a workbook of N goods
// is written once; each run reads it and imports every row into an emptied
// goods table of a temporary installation. Prints the read and import times
// (best and median) in milliseconds. Built with everything, never run by the
// tests.

#include "importer.h"
#include "installation.h"
#include "sysvar.h"
#include "tdm.h"
#include "workbook.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

namespace {

// Writes a title row of seven columns, then one row per good numbered from 1; the import mapping
// below refers to these column positions.
bool writeGoods(const QString &file, int rows)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    const char *titles[] = {"货品编码", "货品条码", "货品名称", "规格型号", "计量单位", "送货单价", "备注"};
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    for (int r = 1; r <= rows; ++r) {
        worksheet_write_string(ws, lxw_row_t(r), 0,
                               QStringLiteral("S%1").arg(r, 6, 10, QLatin1Char('0')).toUtf8().constData(),
                               nullptr);
        // The barcode is written as a number, 6900000000000 + r, not as text.
        worksheet_write_number(ws, lxw_row_t(r), 1, 6900000000000.0 + r, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 2,
                               QStringLiteral("不锈钢螺丝刀%1号").arg(r).toUtf8().constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 3, "10寸", nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 4, "把", nullptr);
        // Prices cycle from 12.5 to 111.5, e.g. r = 142 gives 12.5 + 42 = 54.5.
        worksheet_write_number(ws, lxw_row_t(r), 5, 12.5 + r % 100, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 6, "常用", nullptr);
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Sorted copy; an even count yields the upper middle element.
qint64 median(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption rowsOpt(QStringLiteral("rows"), QStringLiteral("goods in the sheet"),
                                     QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("repetitions"),
                                     QStringLiteral("n"), QStringLiteral("5"));
    parser.addOptions({rowsOpt, runsOpt});
    parser.addHelpOption();
    parser.process(app);
    const int rows = std::max(1, parser.value(rowsOpt).toInt());
    const int runs = std::max(1, parser.value(runsOpt).toInt());
    QTextStream out(stdout);
    QTextStream err(stderr);

    // A new temporary folder each run of the program, so a fresh installation is always made
    // there.
    QTemporaryDir home;
    SysVar.AppPath = Installation::resolveHome(home.path());
    QString error;
    if (!Installation::install(SysVar.AppPath, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    SysVar.DBName = Installation::DefaultSetName;
    SysVar.UserName = QStringLiteral("admin");
    auto data = std::make_unique<Tdm>();
    dm = data.get();
    if (QStringList errors; !data->DataModuleCreate(&errors)) {
        std::fprintf(stderr, "%s\n", errors.join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    QSqlQuery q(dm->ADOCon());
    // One category is inserted and its id read back with MAX(MainID); every imported good is
    // placed in it.
    if (!q.exec(QStringLiteral("INSERT INTO ZlSpClass (ParentID, ClsName) VALUES (0, '五金')")) ||
        !q.exec(QStringLiteral("SELECT MAX(MainID) FROM ZlSpClass")) || !q.next()) {
        err << "no category" << Qt::endl;
        return 1;
    }
    ImportMapping mapping;
    // Maps each goods field to its column index in the sheet, in the order writeGoods wrote the
    // titles.
    mapping.columns = {{QStringLiteral("SpCode"), 0}, {QStringLiteral("SpSn"), 1},
                       {QStringLiteral("SpName"), 2}, {QStringLiteral("SpKg"), 3},
                       {QStringLiteral("SpDw"), 4},   {QStringLiteral("SpOutPrice"), 5},
                       {QStringLiteral("SpNote"), 6}};
    mapping.fixed = {{QStringLiteral("SpState"), QStringLiteral("启用")}};
    // The category is given as the id, a closing parenthesis and the name, e.g. id 7 gives "7)五金".
    mapping.category = q.value(0).toString() + QStringLiteral(")五金");
    // Ends this query's active result on the shared connection before the imports use it.
    q.finish();

    const QString file = home.filePath(QStringLiteral("goods.xlsx"));
    if (!writeGoods(file, rows)) {
        err << "cannot write " << file << Qt::endl;
        return 1;
    }

    QList<qint64> readMs;
    QList<qint64> importMs;
    for (int run = 0; run < runs; ++run) {
        QSqlQuery wipe(dm->ADOCon());
        // The goods table is emptied before the timer starts, so codes from the previous run never
        // clash and the delete isn't counted.
        wipe.exec(QStringLiteral("DELETE FROM ZlSpInfo"));
        QElapsedTimer t;
        t.start();
        Workbook wb;
        if (!ReadWorkbook(file, &wb, &error)) {
            err << error << Qt::endl;
            return 1;
        }
        // restart returns the read time and starts timing the import from zero.
        readMs << t.restart();
        const ImportOutcome o =
            MasterImport::run(dm->ADOCon(), ImportKind::Goods, wb.sheets.first(), mapping);
        importMs << t.elapsed();
        // A run fails unless every row of the sheet was imported.
        if (o.status != ImportOutcome::Status::Imported || o.imported != rows) {
            err << "import failed: " << o.message << Qt::endl;
            return 1;
        }
    }
    out << "goods import of " << rows << " rows, " << runs << " runs (SQLite)\n"
        << "  read .xlsx   best " << *std::min_element(readMs.begin(), readMs.end()) << " ms, median "
        << median(readMs) << " ms\n"
        << "  import rows  best " << *std::min_element(importMs.begin(), importMs.end()) << " ms, median "
        << median(importMs) << " ms" << Qt::endl;
    // Cleared before data destroys the module, so the global pointer never outlives it.
    dm = nullptr;
    return 0;
}

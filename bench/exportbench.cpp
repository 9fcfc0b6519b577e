// mvsale-exportbench [--rows 100000] [--runs 5] [--names 200000]
//
// Two throughputs of the program beside what their libraries do alone:
// - the export of a listed grid (rows already read) to .xlsx, beside
//   libxlsxwriter writing the same cells with the same formats from memory;
// - quick codes of goods names, in characters per second.
// Prints, medians over the runs:
//   ratio export-xlsx <project ms> <raw ms> <ratio> goal 1.1
//   rate quickcodes <characters per second> goal 20000000
// Built with everything, never run by the tests.

#include "dataset.h"
#include "dbgrid.h"
#include "excelexport.h"
#include "imcode.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The number of columns written by both the program's export and the raw writer; Titles, fields
// and the raw loop all follow this order.
constexpr int Columns = 10;

// The cells of one row, as the raw writer takes them.
struct Row {
    // Text cells are kept as UTF-8 bytes because libxlsxwriter takes C strings; fillTable decodes
    // them again for SQLite.
    QByteArray billCode, unit, man, note, addr;
    lxw_datetime date;
    double money, discount, due, qty;
};

// Builds deterministic rows: row r is dated January (r % 28 + 1) and its values cycle with r, so
// every run and both writers see the same data.
std::vector<Row> makeRows(int rows)
{
    static const char *const units[] = {"宏达五金", "顺路物流", "东方建材有限公司", "老王批发部", "华南电器"};
    static const char *const men[] = {"张三", "李四", "王五", "赵六"};
    std::vector<Row> out;
    out.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        Row row;
        const int day = r % 28 + 1;
        // The bill code is the day and the 1-based row number, e.g. r = 0 gives
        // "No.20260101-00001" and r = 29 gives "No.20260102-00030".
        row.billCode = QStringLiteral("No.202601%1-%2")
                           .arg(day, 2, 10, QLatin1Char('0'))
                           .arg(r + 1, 5, 10, QLatin1Char('0'))
                           .toUtf8();
        row.unit = QByteArray(units[r % 5]);
        row.man = QByteArray(men[r % 4]);
        // Rows with r divisible by 3 carry a fixed short note; the others get a longer text that
        // includes r % 50.
        row.note = r % 3 ? QStringLiteral("送货上门，第%1批").arg(r % 50).toUtf8() : QByteArray("常规");
        row.addr = QStringLiteral("北京路%1号").arg(r % 997).toUtf8();
        row.date = {2026, 1, day, 0, 0, 0};
        // Amounts for r = 3: money 3 * 1.25 + 0.5 = 4.25, discount (3 % 7) * 0.5 = 1.5, due 2.75,
        // qty 4.
        row.money = (r % 10000) * 1.25 + 0.5;
        row.discount = (r % 7) * 0.5;
        row.due = row.money - row.discount;
        row.qty = r % 120 + 1;
        out.push_back(row);
    }
    return out;
}

// Shared by the raw writer and the grid's column titles, so both files have the same header row.
const char *const Titles[Columns] = {"单据编码", "送货日期", "客户名称", "经手人",       "单据金额",
                                     "优惠金额", "本单应收", "合计数量", "客户联系地址", "摘要说明"};

// libxlsxwriter alone: the same titles, widths, formats and cells, from memory.
bool writeRaw(const QString &file, const std::vector<Row> &rows)
{
    // In constant-memory mode libxlsxwriter flushes each row once a later row is started, so cells
    // must be written in row order, as the loop below does.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // encodeName turns the path into the local file-system encoding that the C library expects.
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    if (!wb)
        return false;
    lxw_worksheet *ws = workbook_add_worksheet(wb, "bench");
    lxw_format *title = workbook_add_format(wb);
    format_set_bold(title);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "0.00");
    lxw_format *count = workbook_add_format(wb);
    format_set_num_format(count, "0");
    for (int c = 0; c < Columns; ++c) {
        worksheet_write_string(ws, 0, lxw_col_t(c), Titles[c], title);
        // Every column gets the same fixed width of 100 / 7 ≈ 14.29 character units.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 100 / 7.0, nullptr);
    }
    // Freezes the title row, one row and no columns.
    worksheet_freeze_panes(ws, 1, 0);
    lxw_row_t r = 1;
    for (const Row &row : rows) {
        worksheet_write_string(ws, r, 0, row.billCode.constData(), nullptr);
        // The library's call takes a non-const pointer, hence the cast on the row's stored date.
        worksheet_write_datetime(ws, r, 1, const_cast<lxw_datetime *>(&row.date), date);
        worksheet_write_string(ws, r, 2, row.unit.constData(), nullptr);
        worksheet_write_string(ws, r, 3, row.man.constData(), nullptr);
        worksheet_write_number(ws, r, 4, row.money, money);
        worksheet_write_number(ws, r, 5, row.discount, money);
        worksheet_write_number(ws, r, 6, row.due, money);
        worksheet_write_number(ws, r, 7, row.qty, count);
        worksheet_write_string(ws, r, 8, row.addr.constData(), nullptr);
        worksheet_write_string(ws, r, 9, row.note.constData(), nullptr);
        ++r;
    }
    // The file is written on close; only a clean close counts as success.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Creates the SXCH table with the ten columns the grid lists and inserts every row inside one
// transaction.
bool fillTable(QSqlDatabase &db, const std::vector<Row> &rows, QString *error)
{
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("CREATE TABLE SXCH (BillCode VARCHAR(20), dDate DATETIME, TheUnit VARCHAR(50), "
                           "SXMan VARCHAR(20), BillMoney NUMERIC(19,4), YhMoney NUMERIC(19,4), "
                           "YsMoney NUMERIC(19,4), BillQty NUMERIC(19,4), UnitAddr VARCHAR(100), "
                           "SxNote VARCHAR(100))"))) {
        *error = q.lastError().text();
        return false;
    }
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO SXCH VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const Row &row : rows) {
        q.addBindValue(QString::fromUtf8(row.billCode));
        // Dates are stored as text "2026-01-DD 00:00:00", with DD the row's day padded to two
        // digits.
        q.addBindValue(QStringLiteral("2026-01-%1 00:00:00").arg(row.date.day, 2, 10, QLatin1Char('0')));
        q.addBindValue(QString::fromUtf8(row.unit));
        q.addBindValue(QString::fromUtf8(row.man));
        q.addBindValue(row.money);
        q.addBindValue(row.discount);
        q.addBindValue(row.due);
        q.addBindValue(row.qty);
        q.addBindValue(QString::fromUtf8(row.addr));
        q.addBindValue(QString::fromUtf8(row.note));
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
    }
    return db.commit();
}

// Takes the vector by value so the caller's samples stay unsorted; an even count yields the upper
// middle, e.g. 4 samples give index 2.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Goods names as people type them: hanzi with letters, digits and marks.
QStringList goodsNames(int count)
{
    static const char16_t hanzi[] = u"不锈钢螺丝刀扳手钳子锤子电线插座开关灯泡水管阀门胶带油漆刷子手套口罩"
                                    u"纸箱打印复印机墨盒硒鼓键盘鼠标显示器送货单据红蓝绿白黑大中小号型";
    // The array's size includes the closing null, which is left out of the index range.
    const int n = int(std::size(hanzi)) - 1;
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name;
        // Names have 4 to 10 characters; e.g. i = 15 gives 4 + 15 % 7 = 5 hanzi, then " 15#" (15 %
        // 3 == 0) and "(A4)" (15 % 5 == 0).
        const int len = 4 + i % 7;
        for (int k = 0; k < len; ++k)
            name += QChar(hanzi[(i * 31 + k * 17) % n]);
        if (i % 3 == 0)
            name += QStringLiteral(" %1#").arg(i % 500);
        if (i % 5 == 0)
            name += QStringLiteral("(A4)");
        names << name;
    }
    return names;
}

} // namespace

int main(int argc, char *argv[])
{
    // The grid is a widget, so without a display the offscreen platform is used unless the
    // environment names another.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption rowsOpt(QStringLiteral("rows"), QStringLiteral("rows exported"),
                                     QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("repetitions"),
                                     QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption namesOpt(QStringLiteral("names"), QStringLiteral("names given quick codes"),
                                      QStringLiteral("n"), QStringLiteral("200000"));
    parser.addOptions({rowsOpt, runsOpt, namesOpt});
    parser.addHelpOption();
    parser.process(app);
    // Non-numeric or non-positive values become 1, as toInt returns 0 on failure.
    const int rowCount = std::max(1, parser.value(rowsOpt).toInt());
    const int runs = std::max(1, parser.value(runsOpt).toInt());
    const int nameCount = std::max(1, parser.value(namesOpt).toInt());
    QTextStream err(stderr);

    QTemporaryDir dir;
    const std::vector<Row> rows = makeRows(rowCount);
    QString error;
    {
        // The database handle, data set and grid live in this block so they are all gone before
        // removeDatabase is called below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("exportbench"));
        db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
        if (!db.open() || !fillTable(db, rows, &error)) {
            err << "cannot build the table: " << error << db.lastError().text() << Qt::endl;
            return 1;
        }
        // The data set reads the whole table; the grid bound to it below lists every row.
        DataSet ds(QStringLiteral("dsBench"), QString());
        ds.setDatabase(db);
        ds.setSql(QStringLiteral("SELECT * FROM SXCH"));
        if (!ds.open()) {
            err << ds.lastError() << Qt::endl;
            return 1;
        }
        DBGrid grid;
        QList<DBGrid::Column> columns;
        const char *const fields[Columns] = {"BillCode", "dDate",   "TheUnit", "SXMan",    "BillMoney",
                                             "YhMoney",  "YsMoney", "BillQty", "UnitAddr", "SxNote"};
        for (int c = 0; c < Columns; ++c) {
            DBGrid::Column col(QString::fromLatin1(fields[c]), QString::fromUtf8(Titles[c]));
            // Columns 4 to 6 are the three money columns and get two decimals; column 7, the
            // quantity, gets its own format.
            if (c >= 4 && c <= 6)
                col.displayFormat = QStringLiteral("0.00");
            if (c == 7)
                col.displayFormat = QStringLiteral("0.");
            columns << col;
        }
        grid.setColumns(columns);
        grid.bindDataSet(&ds);
        // The list as the operator sees it before exporting: every row read.
        grid.fetchAllRows();
        // A short list would export fewer cells than the raw writer, so the comparison stops here.
        if (grid.rowCount() != rowCount) {
            err << "rows listed: " << grid.rowCount() << Qt::endl;
            return 1;
        }

        std::vector<double> project, raw;
        // Each run writes both files in turn, the program's export first, and deletes them
        // afterwards so runs don't pile up files.
        for (int run = 0; run < runs; ++run) {
            const QString mine = dir.filePath(QStringLiteral("project%1.xlsx").arg(run));
            const QString theirs = dir.filePath(QStringLiteral("raw%1.xlsx").arg(run));
            QElapsedTimer t;
            t.start();
            if (ExcelExport::write(&grid, QStringLiteral("bench"), mine, {}, &error) !=
                ExcelExport::Result::Written) {
                err << "export failed: " << error << Qt::endl;
                return 1;
            }
            // nsecsElapsed divided by 1e6 gives milliseconds with a fraction, finer than
            // elapsed().
            project.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            if (!writeRaw(theirs, rows)) {
                err << "raw write failed" << Qt::endl;
                return 1;
            }
            raw.push_back(t.nsecsElapsed() / 1e6);
            QFile::remove(mine);
            QFile::remove(theirs);
        }
        // The printed ratio is the program's median over the raw median; e.g. 330 ms against 300
        // ms gives 1.10.
        const double p = median(project), r = median(raw);
        std::printf("ratio export-xlsx %.1f %.1f %.2f goal 1.1\n", p, r, p / r);
        std::fflush(stdout);
    }
    // Allowed only after the block has destroyed every object that used the connection.
    QSqlDatabase::removeDatabase(QStringLiteral("exportbench"));

    const QStringList names = goodsNames(nameCount);
    // The character total is counted once, outside the timed loops.
    qint64 chars = 0;
    for (const QString &n : names)
        chars += n.size();
    qsizetype sink = QuickCodeOf(names.first()).size(); // tables built before timing
    std::vector<double> rates;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        for (const QString &n : names)
            sink += QuickCodeOf(n).size();
        // Characters per second: e.g. 2,000,000 characters in 0.1 s give 20,000,000.
        rates.push_back(chars / (t.nsecsElapsed() / 1e9));
    }
    std::printf("rate quickcodes %.0f goal 20000000\n", median(rates));
    // Never true, since sizes are non-negative; it only makes sink's final value count as used.
    if (sink < 0)
        std::printf("\n");
    return 0;
}

/*
 * Tests exporting a grid to a spreadsheet workbook. Each test starts from a fresh temporary folder
 * holding a 60-row SQLite goods table, bound through a DataSet to a six-column DBGrid, and then
 * drives ToExcel or ExportGridToExcel. Written workbooks are read back by extracting their XML
 * parts with the unzip command-line tool and parsing them into a Workbook of cells keyed by
 * reference. A ScriptedPrompter queues file-name and yes/no answers and records every message as
 * "caption|text", and the tests compare that log. init replaces ExcelExport::openFileHook so that
 * opening a file only records its path in m_opened, and cleanup closes the connection before the
 * folder goes.
 */
#include "dataset.h"
#include "dbgrid.h"
#include "excelexport.h"
#include "money.h"
#include "prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Connection name that init creates and cleanup closes and removes, so each test gets a new
// database.
const QString Conn = u"tst_excelexport"_s;
// Caption of the save-file dialog; in the prompter log the dialog appears as this caption followed
// by '|' and no text.
const QString SaveCaption = u"Movanta软件数据导出程序 http://www.movanta.cn"_s;

// One worksheet read back from a written workbook.
struct Workbook {
    // The type is normalised: inline strings are stored as "s" too, and a cell with no t attribute
    // counts as "n".
    struct Cell {
        QString type; // "s" text (shared or inline), "n" number, "b" Boolean
        QString value;
        QString numberFormat;
    };
    QStringList sheetNames;
    QMap<QString, Cell> cells; // by reference such as "B2"
    // Stays empty on success; set when workbook.xml cannot be read or when the worksheet XML fails
    // to parse.
    QString error;

    QString text(const QString &ref) const { return cells.value(ref).value; }
    // Returns the highest row number among the stored references, found by stripping the column
    // letters, so "E61" gives 61. Blank cells are never stored, so a row with no values does not
    // count, and an empty sheet gives 0.
    int rowCount() const
    {
        int rows = 0;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            // The key is copied because remove() changes the string it is called on.
            const QString digits = QString(it.key()).remove(QRegularExpression(u"[A-Z]"_s));
            rows = qMax(rows, digits.toInt());
        }
        return rows;
    }
};

// Read with the unzip tool: QuaZip carries its own copy of minizip whose
// exported functions would replace the ones the workbook writer calls.
QByteArray readEntry(const QString &zip, const QString &name)
{
    // Timing out after 30 s, crashing or exiting non-zero all yield an empty array, and callers
    // treat that as a missing part.
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, zip, name});
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

// Reads the parts in the order their references need: sheet names, then the shared-string table
// and the number formats, then the first worksheet, whose cells point into those two by index.
// Only sheet1.xml is read, however many names sheetNames lists.
Workbook readWorkbook(const QString &zip)
{
    Workbook wb;
    const QByteArray workbook = readEntry(zip, u"xl/workbook.xml"_s);
    if (workbook.isEmpty()) {
        wb.error = u"not a workbook: "_s + zip;
        return wb;
    }
    QXmlStreamReader book(workbook);
    while (!book.atEnd()) {
        book.readNext();
        if (book.isStartElement() && book.name() == u"sheet")
            wb.sheetNames << book.attributes().value(u"name"_s).toString();
    }

    // Position i in this list is the number that a cell of type "s" stores in its <v> element.
    QStringList shared;
    QXmlStreamReader ss(readEntry(zip, u"xl/sharedStrings.xml"_s));
    while (!ss.atEnd()) {
        ss.readNext();
        if (ss.isStartElement() && ss.name() == u"t")
            shared << ss.readElementText();
    }

    // Seeds the built-in format ids, which workbooks use without declaring them; numFmt elements
    // add custom ids or replace these. For example, a cell with s="3" looks up xfFormats[3], say
    // 164, and formats[164] then gives its code, such as "0.0000".
    QMap<int, QString> formats = {{0, u"General"_s}, {1, u"0"_s}, {2, u"0.00"_s}, {14, u"m/d/yyyy"_s}};
    QList<int> xfFormats;
    QXmlStreamReader st(readEntry(zip, u"xl/styles.xml"_s));
    // Only xf elements inside cellXfs are collected, because cell s attributes index that list
    // alone. Counting cellStyleXfs entries as well would shift every index.
    bool inXfs = false;
    while (!st.atEnd()) {
        st.readNext();
        if (st.isStartElement() && st.name() == u"numFmt")
            formats[st.attributes().value(u"numFmtId"_s).toInt()] =
                st.attributes().value(u"formatCode"_s).toString();
        if (st.isStartElement() && st.name() == u"cellXfs")
            inXfs = true;
        if (st.isEndElement() && st.name() == u"cellXfs")
            inXfs = false;
        if (inXfs && st.isStartElement() && st.name() == u"xf")
            xfFormats << st.attributes().value(u"numFmtId"_s).toInt();
    }

    QXmlStreamReader sheet(readEntry(zip, u"xl/worksheets/sheet1.xml"_s));
    QString ref;
    Workbook::Cell cell;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (sheet.isStartElement() && sheet.name() == u"c") {
            ref = sheet.attributes().value(u"r"_s).toString();
            cell = Workbook::Cell();
            // A c element without a t attribute holds a number, so its type defaults to "n".
            cell.type = sheet.attributes().hasAttribute(u"t"_s) ? sheet.attributes().value(u"t"_s).toString()
                                                                : u"n"_s;
            // A missing s attribute gives toInt() 0, i.e. the first cellXfs entry. An index
            // outside the list gives format id 0, i.e. "General".
            cell.numberFormat = formats.value(xfFormats.value(sheet.attributes().value(u"s"_s).toInt()));
        } else if (sheet.isStartElement() && sheet.name() == u"v") {
            // A cell is inserted only once a value or inline text arrives, so styled but empty
            // cells never enter cells.
            cell.value = sheet.readElementText();
            if (cell.type == u"s")
                cell.value = shared.value(cell.value.toInt());
            wb.cells.insert(ref, cell);
        } else if (sheet.isStartElement() && sheet.name() == u"t" && cell.type == u"inlineStr") {
            cell.type = u"s"_s;
            cell.value = sheet.readElementText();
            wb.cells.insert(ref, cell);
        }
    }
    // Only worksheet parse errors are reported; a damaged sharedStrings or styles part just leaves
    // its list short.
    if (sheet.hasError())
        wb.error = sheet.errorString();
    return wb;
}

// Excel's day number of a date (1900 date system).
double serial(const QDateTime &dt)
{
    // Counts days from the 1900 system's usual day zero and adds the time of day as a fraction.
    // For example, 13:45:10 is 49510 s, which adds 49510 / 86400 ≈ 0.57303 to the day number.
    return QDate(1899, 12, 30).daysTo(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

} // namespace

class TestExcelExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void refusals_data();
    void refusals();
    void workbookFileName_data();
    void workbookFileName();
    void writesAllRowsAsShown();
    void openingIsOffered_data();
    void openingIsOffered();
    void plainModelExport();
    void numbersAsTheGridRoundsThem();
    void fullDiskLeavesNothing();
    void cancelledLeavesNothing();

private:
    // Holds the database file and every exported file. Tests compare its listing before and after
    // an export to show that nothing was left behind.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataSet> m_ds;
    std::unique_ptr<DBGrid> m_grid;
    // Paths passed to the open hook, in call order; empty means no file was opened.
    QStringList m_opened;
    // The where clause is appended directly after the table name, so it must begin with a space.
    // An empty clause selects all 60 rows.
    void openGoods(const QString &where = QString());
};

void TestExcelExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The database file lives in the per-test folder, so each test starts from the same 60 rows.
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, Conn);
    db.setDatabaseName(m_dir->filePath(u"export.db"_s));
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(u"CREATE TABLE goods (spcode VARCHAR(20), spname VARCHAR(50), spqty NUMERIC(19,4), "
                   u"spmoney NUMERIC(19,4), indate DATETIME, spnote VARCHAR(50))"_s));
    // More rows than any screen shows at once.
    QVERIFY(db.transaction());
    // Row i gets code S plus i padded to five digits, quantity i*1.5 and amount i*1000000.0001.
    // Row 60 therefore has quantity 90 and amount 60000000.006. Row 2 alone has a time of day; the
    // others are at midnight on day i%28+1, so row 1 falls on day 2.
    for (int i = 1; i <= 60; ++i) {
        q.prepare(u"INSERT INTO goods VALUES (?, ?, ?, ?, ?, ?)"_s);
        q.addBindValue(u"S%1"_s.arg(i, 5, 10, QLatin1Char('0')));
        q.addBindValue(u"货品%1"_s.arg(i));
        q.addBindValue(i * 1.5);
        q.addBindValue(i * 1000000.0001);
        q.addBindValue(i == 2 ? u"2026-01-02 13:45:10"_s
                              : u"2026-01-%1 00:00:00"_s.arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
        // A null QString binds as SQL NULL, so row 1 has no note.
        q.addBindValue(i == 1 ? QVariant(QMetaType(QMetaType::QString)) : QVariant(u"备注%1"_s.arg(i)));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    QVERIFY(db.commit());
    // The data set has no SQL until openGoods sets it, which lets "closed list" export from a data
    // set that was never opened.
    m_ds = std::make_unique<DataSet>(u"dsQrySp"_s, QString());
    m_ds->setDatabase(db);

    m_grid = std::make_unique<DBGrid>();
    DBGrid::Column code{u"SpCode"_s, u"货品编码"_s};
    DBGrid::Column name{u"SpName"_s, u"货品名称"_s};
    DBGrid::Column qty{u"SpQty"_s, u"数量"_s};
    // The writer turns display format "0." into the workbook format "0", as checked in
    // writesAllRowsAsShown, while "0.0000" is kept as it is.
    qty.displayFormat = u"0."_s;
    DBGrid::Column money{u"SpMoney"_s, u"金额"_s};
    money.displayFormat = u"0.0000"_s;
    DBGrid::Column date{u"InDate"_s, u"日期"_s};
    DBGrid::Column note{u"SpNote"_s, u"备注"_s};
    m_grid->setColumns({code, name, qty, money, date, note});
    m_grid->bindDataSet(m_ds.get());

    m_opened.clear();
    // Set in every init, because the lambda captures this fixture and must point at the current
    // m_opened.
    ExcelExport::openFileHook = [this](const QString &f) { m_opened << f; };
}

void TestExcelExport::cleanup()
{
    // Grid, data set and connection are released in that order so nothing holds the database file
    // when the folder is deleted.
    m_grid.reset();
    m_ds.reset();
    QSqlDatabase::database(Conn).close();
    QSqlDatabase::removeDatabase(Conn);
    m_dir.reset();
}

void TestExcelExport::openGoods(const QString &where)
{
    m_ds->setSql(u"SELECT spcode, spname, spqty, spmoney, indate, spnote FROM goods"_s + where);
    QVERIFY2(m_ds->open(), qPrintable(m_ds->lastError()));
}

void TestExcelExport::refusals_data()
{
    QTest::addColumn<QString>("where");  // empty: the data set stays closed
    QTest::addColumn<QString>("answer"); // file name typed, relative to the folder
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("log");

    // The log entry for the save dialog, which has a caption but no text.
    const QString save = SaveCaption + u'|';
    // A closed or empty list is refused with a warning before any save dialog is shown.
    QTest::newRow("closed list") << QString() << u"a"_s << QStringList()
                                 << QStringList{u"系统警告|没有数据可导出。"_s};
    QTest::newRow("empty list") << u" WHERE 1 = 0"_s << u"a"_s << QStringList()
                                << QStringList{u"系统警告|没有数据可导出。"_s};
    // A null answer queues no file answer, so the dialog counts as cancelled. "blank name" instead
    // answers with spaces only.
    QTest::newRow("dialog cancelled") << u" WHERE 1 = 1"_s << QString() << QStringList() << QStringList{save};
    QTest::newRow("blank name") << u" WHERE 1 = 1"_s << u"   "_s << QStringList() << QStringList{save};
    QTest::newRow("file exists") << u" WHERE 1 = 1"_s << u"report.xlsx"_s << QStringList{u"report.xlsx"_s}
                                 << QStringList{save, u"系统警告|文件已经存在，请输入其它的文件名。"_s};
    QTest::newRow("the name with extension exists")
        << u" WHERE 1 = 1"_s << u"report"_s << QStringList{u"report.xlsx"_s}
        << QStringList{save, u"系统警告|文件已经存在，请输入其它的文件名。"_s};
    // Even the extensionless file "report" blocks the typed name "report", although the export
    // would write report.xlsx.
    QTest::newRow("the name as typed exists")
        << u" WHERE 1 = 1"_s << u"report"_s << QStringList{u"report"_s}
        << QStringList{save, u"系统警告|文件已经存在，请输入其它的文件名。"_s};
    // %DIR% stands for the test's folder.
    QTest::newRow("folder missing")
        << u" WHERE 1 = 1"_s << u"missing/report.xlsx"_s << QStringList()
        << QStringList{save, u"错误提示|导出文件失败，请您重新试一下次。\n文件夹“%DIR%/missing”不存在。"_s};
}

// Every row must return false, log exactly the expected messages, add no file, leave pre-existing
// files holding "keep", and open nothing.
void TestExcelExport::refusals()
{
    QFETCH(QString, where);
    QFETCH(QString, answer);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, log);

    if (!where.isEmpty())
        openGoods(where);
    QMap<QString, QByteArray> before;
    for (const QString &name : existing) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
        before.insert(name, "keep");
    }
    ScriptedPrompter p;
    // A blank answer is passed as typed rather than joined to the folder path, so the exporter
    // receives only spaces.
    if (!answer.isNull())
        p.fileAnswers << (answer.trimmed().isEmpty() ? answer : m_dir->filePath(answer));
    // Taken after the existing files are made, so the later comparison catches any new file,
    // hidden temporary ones included.
    const QStringList filesBefore = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);

    QVERIFY(!ToExcel(m_grid.get(), m_ds.get(), u"货品资料"_s));
    log.replaceInStrings(u"%DIR%"_s, m_dir->path());
    QCOMPARE(p.log(), log);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile f(m_dir->filePath(it.key()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), it.value());
    }
    QVERIFY(m_opened.isEmpty());
}

void TestExcelExport::workbookFileName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // Rows show the naming rule. ".xlsx" in any letter case is kept, ".xls" becomes ".xlsx", and
    // otherwise ".xlsx" is appended, because only the last suffix counts, as "a.xlsx.bak" shows.
    QTest::newRow("no extension") << u"/tmp/report"_s << u"/tmp/report.xlsx"_s;
    QTest::newRow("xlsx") << u"/tmp/report.xlsx"_s << u"/tmp/report.xlsx"_s;
    QTest::newRow("upper-case XLSX") << u"/tmp/REPORT.XLSX"_s << u"/tmp/REPORT.XLSX"_s;
    QTest::newRow("old xls") << u"/tmp/report.xls"_s << u"/tmp/report.xlsx"_s;
    QTest::newRow("xlsx inside the name") << u"/tmp/a.xlsx.bak"_s << u"/tmp/a.xlsx.bak.xlsx"_s;
}

void TestExcelExport::workbookFileName()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QCOMPARE(ExcelExport::workbookFileName(typed), written);
}

// Calls ExportGridToExcel with a fixed path, so no prompter is needed and error receives any
// failure text.
void TestExcelExport::writesAllRowsAsShown()
{
    openGoods();
    // Shown sorted by quantity, descending, with 备注 hidden and 金额 moved first.
    m_grid->sortByColumn(m_grid->columnIndex(u"SpQty"_s), Qt::DescendingOrder);
    m_grid->setColumnVisible(m_grid->columnIndex(u"SpNote"_s), false);
    m_grid->moveColumn(m_grid->columnIndex(u"SpMoney"_s), 0);

    const QString file = m_dir->filePath(u"goods.xlsx"_s);
    QString error;
    QVERIFY2(ExportGridToExcel(m_grid.get(), u"货品资料"_s, file, &error), qPrintable(error));
    const Workbook wb = readWorkbook(file);
    QVERIFY2(wb.error.isEmpty(), qPrintable(wb.error));
    QCOMPARE(wb.sheetNames, QStringList{u"货品资料"_s});

    // Titles: shown columns in grid order.
    QCOMPARE(wb.text(u"A1"_s), u"金额"_s);
    QCOMPARE(wb.text(u"B1"_s), u"货品编码"_s);
    QCOMPARE(wb.text(u"C1"_s), u"货品名称"_s);
    QCOMPARE(wb.text(u"D1"_s), u"数量"_s);
    QCOMPARE(wb.text(u"E1"_s), u"日期"_s);
    QVERIFY(!wb.cells.contains(u"F1"_s));
    // 61 is one title row plus 60 data rows.
    QCOMPARE(wb.rowCount(), 61);

    // First data row: S00060, the largest quantity.
    QCOMPARE(wb.cells[u"B2"_s].type, u"s"_s);
    QCOMPARE(wb.text(u"B2"_s), u"S00060"_s);
    QCOMPARE(wb.cells[u"A2"_s].type, u"n"_s);
    // Row 60 has the largest quantity, so it comes first: 60 * 1000000.0001 = 60000000.006, stored
    // as a number with the column's four-decimal format.
    QCOMPARE(wb.text(u"A2"_s).toDouble(), 60000000.006);
    QCOMPARE(wb.cells[u"A2"_s].numberFormat, u"0.0000"_s);
    QCOMPARE(wb.cells[u"D2"_s].type, u"n"_s);
    // 60 * 1.5 = 90, written with the format "0" that display format "0." becomes.
    QCOMPARE(wb.text(u"D2"_s).toDouble(), 90.0);
    QCOMPARE(wb.cells[u"D2"_s].numberFormat, u"0"_s);
    QCOMPARE(wb.text(u"B61"_s), u"S00001"_s);

    // Dates are dates; a time of day keeps its time.
    QCOMPARE(wb.cells[u"E61"_s].type, u"n"_s);
    // E61 belongs to row 1, whose date is midnight, so it gets a date-only format. E60 belongs to
    // row 2, whose time of day selects a date-and-time format.
    QCOMPARE(wb.text(u"E61"_s).toDouble(), serial(QDateTime(QDate(2026, 1, 2), QTime(0, 0))));
    QCOMPARE(wb.cells[u"E61"_s].numberFormat, u"yyyy-mm-dd"_s);
    // Compared in whole seconds, because the fractional day of the written value and of serial()
    // may differ in the last bits.
    QCOMPARE(qRound(wb.text(u"E60"_s).toDouble() * 86400),
             qRound(serial(QDateTime(QDate(2026, 1, 2), QTime(13, 45, 10))) * 86400));
    QCOMPARE(wb.cells[u"E60"_s].numberFormat, u"yyyy-mm-dd hh:mm:ss"_s);
}

void TestExcelExport::openingIsOffered_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("written");
    QTest::newRow("with extension, opened") << u"report.xlsx"_s << true << u"report.xlsx"_s;
    QTest::newRow("without extension, opened") << u"report"_s << true << u"report.xlsx"_s;
    QTest::newRow("not opened") << u"report"_s << false << u"report.xlsx"_s;
}

void TestExcelExport::openingIsOffered()
{
    QFETCH(QString, typed);
    QFETCH(bool, open);
    QFETCH(QString, written);

    // One row keeps the sheet small; the columns keep their init order, so the code lands in
    // column A.
    openGoods(u" WHERE spcode = 'S00001'"_s);
    ScriptedPrompter p;
    p.fileAnswers << m_dir->filePath(typed);
    // The yes/no answer decides whether the hook runs. The hook always receives the path as
    // written, with ".xlsx" added.
    p.yesNoAnswers << open;
    QVERIFY(ToExcel(m_grid.get(), m_ds.get(), u"货品资料"_s));
    QCOMPARE(p.log(),
             (QStringList{SaveCaption + u'|', u"系统询问|文件已经成功导出，是否现在打开该文件？"_s}));
    QCOMPARE(p.entries[0].kind, Prompter::Kind::SaveFile);
    const QString path = m_dir->filePath(written);
    QVERIFY(QFile::exists(path));
    QCOMPARE(m_opened, open ? QStringList{path} : QStringList());
    const Workbook wb = readWorkbook(path);
    // The title row plus the single S00001 row.
    QCOMPARE(wb.rowCount(), 2);
    QCOMPARE(wb.text(u"A2"_s), u"S00001"_s);
    QVERIFY(!wb.cells.contains(u"F2"_s)); // the empty note is left blank
}

// Uses the overload that takes a plain QAbstractItemModel; an empty model is refused with the same
// warning as an empty data set.
void TestExcelExport::plainModelExport()
{
    openGoods(u" WHERE 1 = 0"_s);
    ScriptedPrompter p;
    QVERIFY(!ToExcel(m_grid.get(), static_cast<QAbstractItemModel *>(m_ds->model()), u"x"_s));
    QCOMPARE(p.log(), QStringList{u"系统警告|没有数据可导出。"_s});

    openGoods();
    p.clear();
    // Typed without an extension, so the workbook is written as plain.xlsx.
    p.fileAnswers << m_dir->filePath(u"plain"_s);
    // A sheet name Excel would refuse is made acceptable.
    QVERIFY(ToExcel(m_grid.get(), static_cast<QAbstractItemModel *>(m_ds->model()), u"货品/资料:[2026]"_s));
    const Workbook wb = readWorkbook(m_dir->filePath(u"plain.xlsx"_s));
    // Each of '/', ':', '[' and ']' becomes '_', so ":[" gives two underscores in a row.
    QCOMPARE(wb.sheetNames, QStringList{u"货品_资料__2026_"_s});
    QCOMPARE(wb.rowCount(), 61);
}

void TestExcelExport::numbersAsTheGridRoundsThem()
{
    // Amounts are written as the four-decimal values the grid holds them as,
    // also the awkward ones: halves of the last place, binary near-misses,
    // negatives, large sums.
    const QList<double> values = {
        0.00005,       0.00015,      1.00005,        2.675, 1.1,   0.1 + 0.2, -3.33335, -0.00004,
        1e9 + 0.12345, 123456.78905, 99999999.99995, 12.5,  -7.25, 0.0,       1e14,     -1e15 - 0.5};
    // A bare one-column model with no DBGrid column definitions, so the grid takes its columns
    // from the model alone.
    QStandardItemModel model(int(values.size()), 1);
    model.setHorizontalHeaderLabels({u"Amount"_s});
    for (int i = 0; i < values.size(); ++i)
        model.setData(model.index(i, 0), values[i]);
    DBGrid grid;
    grid.setModel(&model);
    const QString file = m_dir->filePath(u"amounts.xlsx"_s);
    QString error;
    QVERIFY2(ExportGridToExcel(&grid, u"x"_s, file, &error), qPrintable(error));
    const Workbook wb = readWorkbook(file);
    QVERIFY2(wb.error.isEmpty(), qPrintable(wb.error));
    for (int i = 0; i < values.size(); ++i) {
        const QString ref = u"A%1"_s.arg(i + 2);
        QCOMPARE(wb.cells[ref].type, u"n"_s);
        // The expected value comes from Money::fromVariant, so the writer must round exactly as
        // Money does, zero included.
        QCOMPARE(wb.text(ref).toDouble(), Money::fromVariant(values[i]).toDouble());
    }
}

void TestExcelExport::fullDiskLeavesNothing()
{
    openGoods();
    ScriptedPrompter p;
    p.fileAnswers << m_dir->filePath(u"full.xlsx"_s);
    const QStringList filesBefore = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    // The disk fills up after 8 KiB: every file of this process stops
    // growing there, the writer's temporary files included.
    rlimit before{};
    // When a process goes past RLIMIT_FSIZE it receives SIGXFSZ, which by default ends it.
    // Ignoring the signal makes the failing write return an error instead.
    QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
    const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 8 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const bool written = ToExcel(m_grid.get(), m_ds.get(), u"货品资料"_s);
    // The limit and the signal handler are restored before any QVERIFY that could return early and
    // leave them in force.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldSignal);

    QVERIFY(!written);
    // Two entries: the save dialog, then the error message.
    QCOMPARE(p.entries.size(), 2);
    QCOMPARE(p.entries[1].caption, u"错误提示"_s);
    QVERIFY2(p.entries[1].text.startsWith(u"导出文件失败，请您重新试一下次。\n"_s),
             qPrintable(p.entries[1].text));
    QVERIFY2(p.entries[1].text.contains(u"磁盘"_s), qPrintable(p.entries[1].text));
    // Neither a partial workbook nor a temporary file may remain.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    QVERIFY(m_opened.isEmpty());
}

void TestExcelExport::cancelledLeavesNothing()
{
    openGoods();
    ScriptedPrompter p;
    const QString file = m_dir->filePath(u"cancelled.xlsx"_s);
    p.fileAnswers << file;
    const QStringList filesBefore = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    // While the progress window is up: the chosen name is still free, the
    // workbook grows under a passing name beside it; then "取消".
    bool chosenNameFree = false;
    QStringList passing;
    QString window;
    // Runs from the event loop while ToExcel holds its modal progress window. It reschedules
    // itself until a temporary file for the chosen name appears, then records what it saw and
    // clicks btnCancel. With no modal window up, it stops without rescheduling.
    std::function<void()> look = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        window = modal->objectName();
        chosenNameFree = !QFile::exists(file);
        passing = QDir(m_dir->path()).entryList({u".cancelled.xlsx.*"_s}, QDir::Files | QDir::Hidden);
        if (passing.isEmpty()) {
            // The timer gets a copy of look, but that copy captures the local look by reference;
            // the local stays alive until ToExcel returns.
            QTimer::singleShot(0, m_grid.get(), look); // the writing has not begun yet
            return;
        }
        if (auto *cancel = modal->findChild<QPushButton *>(u"btnCancel"_s))
            cancel->click();
    };
    QTimer::singleShot(0, m_grid.get(), look);
    QVERIFY(!ToExcel(m_grid.get(), m_ds.get(), u"货品资料"_s));
    // Set only if look found the progress window while ToExcel was running.
    QCOMPARE(window, u"frmExportProgress"_s);
    QVERIFY(chosenNameFree);
    // Exactly one temporary file existed beside the chosen name while writing.
    QCOMPARE(passing.size(), 1);
    // Nothing said, nothing left.
    QCOMPARE(p.log(), QStringList{SaveCaption + u'|'});
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    QVERIFY(!QApplication::activeModalWidget());

    // The same export, left to run, writes the workbook under the chosen name.
    p.clear();
    p.fileAnswers << file;
    p.yesNoAnswers << false;
    QVERIFY(ToExcel(m_grid.get(), m_ds.get(), u"货品资料"_s));
    QCOMPARE(readWorkbook(file).rowCount(), 61);
    // Sorted so it follows the listing's name order; only the chosen file may be new.
    QStringList after = filesBefore + QStringList{u"cancelled.xlsx"_s};
    after.sort();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), after);
}

QTEST_MAIN(TestExcelExport)
#include "tst_excelexport.moc"

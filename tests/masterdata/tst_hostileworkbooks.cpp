#include "importer.h"
#include "prompter.h"
#include "sanitized.h"
#include "tdm.h"
#include "testhome.h"
#include "workbook.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The regression folder written by tools/make_hostile_workbooks.py.
QString hostileFolder()
{
    return qEnvironmentVariable("MVSALE_SOURCE_DIR") + QStringLiteral("/tests/masterdata/data/hostile/");
}

// The process's resident memory and its peak since the last reset, in KiB.
qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Makes the peak equal to what the process holds now.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

int rowCount(const QString &table)
{
    QSqlQuery q(dm->ADOCon());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && q.next() ? q.value(0).toInt() : -1;
}

// A file and a second of time per file are plenty; a fault of the kind
// these files carry costs gigabytes and minutes.
constexpr qint64 MaxMilliseconds = 5000;
constexpr qint64 MaxGrowthKb = 64 * 1024;

enum Outcome {
    Fine,     // reads, and imports `imported` rows
    Refused,  // the reader refuses it (and so the import) with `message`
    Rejected, // reads, but the import refuses it with `message`
};

struct Case {
    const char *file;
    ImportKind kind;
    Outcome outcome;
    const char *message;
    int imported;
    // A cell of the sheet as read (row number, column), when the file reads.
    int row;
    int column;
    const char *text;
};

const QList<Case> &cases()
{
    using enum ImportKind;
    static const char *damaged = "已损坏，无法读取";
    static const char *dtd = "含有文档类型定义（DTD）";
    static const QList<Case> all{
        {"column-seven-letters.xlsx", Goods, Refused, "单元格位置“AAAAAAA3”无效或超出了EXCEL表格的范围", 0, 0,
         0, ""},
        {"dimension-2g-rows.xlsx", Goods, Fine, "", 2, 3, 0, "S0002"},
        {"value-at-xfd1048576.xlsx", Goods, Refused, "在单元格 XFD1048576 有数据，超出了可导入的范围", 0, 0,
         0, ""},
        {"values-in-xfd-2000-rows.xlsx", Goods, Refused, "在单元格 XFD2 有数据，超出了可导入的范围", 0, 0, 0,
         ""},
        {"empty-cells-in-xfd-2000-rows.xlsx", Goods, Fine, "", 2000, 2001, 0, "G02001"},
        {"row-1048576.xlsx", Goods, Fine, "", 2, 1048576, 0, "S0002"},
        {"row-1048577.xlsx", Goods, Refused, "单元格位置“1048577”无效", 0, 0, 0, ""},
        {"zip-bomb-declared-400mb.xlsx", Goods, Refused, "解压后超过 256 MB", 0, 0, 0, ""},
        {"zip-bomb-declared-200mb.xlsx", Goods, Refused, "解压后是压缩时的 100 倍以上", 0, 0, 0, ""},
        {"zip-bomb-lying-size.xlsx", Goods, Refused, damaged, 0, 0, 0, ""},
        {"external-entity.xlsx", Goods, Refused, dtd, 0, 0, 0, ""},
        {"entity-expansion.xlsx", Goods, Refused, dtd, 0, 0, 0, ""},
        {"bad-date-in-price-column.xlsx", Goods, Rejected, "EXCEL第3行：送货单价“1e+300”太大。", 0, 3, 5,
         "1e+300"},
        {"bad-date-in-date-column.xlsx", Employees, Rejected, "EXCEL第2行：入职日期“3000000”不是日期。", 0, 2,
         4, "3000000"},
        {"dimension-2g-rows.xls", Goods, Fine, "", 2, 3, 0, "S0002"},
        {"eight-full-sheets-declared.xls", Goods, Fine, "", 1, 2, 0, "S0001"},
        {"date-two-billion-days.xls", Employees, Rejected, "EXCEL第2行：入职日期“2000000000”不是日期。", 0, 2,
         4, "2000000000"},
        {"column-beyond-iv.xls", Goods, Refused, "在单元格 KO2 有数据，超出了可导入的范围（最多 256 列", 0, 0,
         0, ""},
        {"shared-strings-claim-2g.xls", Goods, Fine, "", 1, 2, 0, "S0001"},
        {"shared-string-split.xls", Goods, Fine, "", 1, 2, 6,
         "NOTE-长文字长文字长文字长文字长文字长文字长文字长文字长文字长文字"},
        {"record-too-long.xls", Goods, Refused, damaged, 0, 0, 0, ""},
        {"truncated-stream.xls", Goods, Refused, damaged, 0, 0, 0, ""},
        {"sector-chain-loop.xls", Goods, Refused, damaged, 0, 0, 0, ""},
        {"excel95-gbk.xls", Goods, Fine, "", 2, 2, 2, "扳手"},
        {"directory-chain-1100-deep.xls", Goods, Refused, "不是有效的EXCEL文件：其中的目录嵌套超过 1000 层。",
         0, 0, 0, ""},
        {"directory-4100-entries.xls", Goods, Refused, "不是有效的EXCEL文件：其中的目录有超过 4096 个条目。",
         0, 0, 0, ""},
    };
    return all;
}

} // namespace

// Every file of the regression folder of hostile workbooks, through the
// reader and through the import: a refusal names the file and what is wrong
// and leaves the table as it was; a file that is fine despite its lies reads
// and imports correctly; and neither costs more than a little time and memory.
class TestHostileWorkbooks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void everyFileHasACase();
    void readAndImport_data();
    void readAndImport();

private:
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TestHome> m_home;
    QString m_category;
};

void TestHostileWorkbooks::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO ZlSpClass (ParentID, ClsName) VALUES (0, '五金')")));
    QString error;
    QVERIFY2(MasterImport::findCategory(dm->ADOCon(), QStringLiteral("五金"), &m_category, &error),
             qPrintable(error));
}

void TestHostileWorkbooks::cleanup()
{
    QSqlQuery q(dm->ADOCon());
    for (const char *table : {"ZlSpInfo", "ZlCustom", "ZlEmployee"})
        QVERIFY(q.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table)));
}

void TestHostileWorkbooks::cleanupTestCase()
{
    m_home.reset();
    m_prompter.reset();
}

void TestHostileWorkbooks::everyFileHasACase()
{
    // A file added to the folder without a case would never be read.
    QStringList named;
    for (const Case &c : cases())
        named << QString::fromUtf8(c.file);
    const QStringList files = QDir(hostileFolder()).entryList(QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 20);
    for (const QString &file : files)
        QVERIFY2(named.contains(file), qPrintable(file + QStringLiteral(" has no case")));
}

void TestHostileWorkbooks::readAndImport_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("refused");  // what the reader's message says, empty when the file reads
    QTest::addColumn<QString>("rejected"); // what the import's message says, empty when it imports
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("row"); // a cell to check when the file reads
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    for (const Case &c : cases()) {
        const QString refused = c.outcome == Refused ? QString::fromUtf8(c.message) : QString();
        const QString rejected = c.outcome != Fine ? QString::fromUtf8(c.message) : QString();
        QTest::newRow(c.file) << int(c.kind) << refused << rejected << c.imported << c.row << c.column
                              << QString::fromUtf8(c.text);
    }
}

void TestHostileWorkbooks::readAndImport()
{
    QFETCH(int, kind);
    QFETCH(QString, refused);
    QFETCH(QString, rejected);
    QFETCH(int, imported);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    const QString file = hostileFolder() + name;
    QVERIFY2(QFile::exists(file), qPrintable(file));

    QVERIFY(resetPeak());
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();

    Workbook wb;
    QString error;
    const bool read = ReadWorkbook(file, &wb, &error);
    if (refused.isEmpty()) {
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(CellText(wb.sheets.first().cell(row, column)), text);
    } else {
        QVERIFY(!read);
        QVERIFY2(error.contains(refused), qPrintable(error));
        QVERIFY2(error.contains(name), qPrintable(error));
    }

    const QString table = MasterImport::tableOf(ImportKind(kind));
    const int rowsBefore = rowCount(table);
    MasterImport::FileImport job;
    job.kind = ImportKind(kind);
    job.file = file;
    job.category = m_category;
    const ImportOutcome outcome = MasterImport::importFile(dm->ADOCon(), job);
    if (rejected.isEmpty()) {
        QVERIFY2(outcome.status == ImportOutcome::Status::Imported, qPrintable(outcome.message));
        QCOMPARE(outcome.imported, imported);
        QCOMPARE(rowCount(table), rowsBefore + imported);
    } else {
        QVERIFY(outcome.status != ImportOutcome::Status::Imported);
        QVERIFY2(outcome.message.contains(rejected), qPrintable(outcome.message));
        QCOMPARE(rowCount(table), rowsBefore);
    }

    const qint64 ms = clock.elapsed();
    const qint64 growth = statusKb("VmHWM:") - before;
    qInfo("%s: %lld ms, peak %lld KiB above the start", qPrintable(name), ms, growth);
    QVERIFY2(ms < TestSanitized::milliseconds(MaxMilliseconds), qPrintable(QString::number(ms)));
    if (!TestSanitized::active)
        QVERIFY2(growth < MaxGrowthKb, qPrintable(QString::number(growth)));
}

QTEST_GUILESS_MAIN(TestHostileWorkbooks)
#include "tst_hostileworkbooks.moc"

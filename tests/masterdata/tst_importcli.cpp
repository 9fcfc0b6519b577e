/*
 * Runs the mvsale executable with --import against a fresh test home and checks its output and the
 * database. init() connects a TestHome, adds the category 五金 and writes goods.xlsx. expand() fills
 * placeholders and the account set before mvsale() starts the program. A successful import must
 * exit 0, print the count line and store rows that a check query can read back. A refusal must
 * exit with the given code, name the reason on standard error, print nothing on standard output
 * and leave the three master tables as fingerprint() last saw them.
 */
#include "importer.h"
#include "programrun.h"
#include "prompter.h"
#include "tdm.h"
#include "testhome.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>

namespace {

using Sheet = QPair<QString, QList<QStringList>>;

// A workbook of sheets given as rows of texts; below the title row a text
// that reads as a number is written as one.
bool writeBook(const QString &file, const QList<Sheet> &sheets)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    for (const auto &[name, rows] : sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, name.toUtf8().constData());
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).size(); ++c) {
                const QString v = rows.at(r).at(c);
                bool number = false;
                // In data rows a parseable text such as "12.5" or the barcode "6901" becomes a
                // numeric cell; title cells stay strings, and an empty text writes no cell at all.
                const double d = v.toDouble(&number);
                if (v.isEmpty())
                    continue;
                if (number && r > 0)
                    worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), d, nullptr);
                else
                    worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toUtf8().constData(), nullptr);
            }
    }
    // Only the close result is checked, so a failure in any earlier call shows only here.
    return workbook_close(wb) == LXW_NO_ERROR;
}

const QStringList GoodsTitles{"货品编码", "货品条码", "货品名称", "规格型号", "计量单位", "送货单价", "备注"};
// The second goods row leaves barcode, spec, price and note empty, so those cells are absent from
// the sheet.
const QList<QStringList> Goods{GoodsTitles,
                               {"S0001", "6901", "螺丝刀", "10寸", "把", "12.5", "常用"},
                               {"S0002", "", "扳手", "", "把", "", ""}};

// Every row of the three master tables, one text per row.
QString fingerprint()
{
    QStringList rows;
    // Each row is prefixed with its table name and joined with '|'.
    for (const char *table : {"ZlSpInfo", "ZlCustom", "ZlEmployee"}) {
        QSqlQuery q(dm->ADOCon());
        // A table that cannot be read gives a fixed text, so comparing two snapshots still fails
        // when only one of the reads fails.
        if (!q.exec(QStringLiteral("SELECT * FROM ") + QLatin1String(table)))
            return QStringLiteral("unreadable");
        while (q.next()) {
            QStringList values{QLatin1String(table)};
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            rows << values.join(QLatin1Char('|'));
        }
    }
    // Sorting makes the snapshot independent of the order in which the database returns rows.
    rows.sort();
    return rows.join(QLatin1Char('\n'));
}

QString value(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
}

} // namespace

// mvsale --import, run as the program itself: good files imported with the
// dialog's presets and a count on standard output; a bad argument exit code
// 2, a file, set or row that refuses the import exit code 1 with the reason
// on standard error and the tables as they were.
class TestImportCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void imports_data();
    void imports();
    void refusals_data();
    void refusals();

private:
    using Run = ProgramRun;
    // Each of these is rebuilt in init() and dropped in cleanup(), so each test row gets its own
    // home, output folder and prompter.
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<QTemporaryDir> m_out;
    // The MainID of the category added in init(), as text; it replaces {category} and is compared
    // with SpClass after goods imports.
    QString m_categoryId;

    Run mvsale(const QStringList &args) const;
    QStringList expand(QStringList args) const;
};

void TestImportCli::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
}

void TestImportCli::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_out = std::make_unique<QTemporaryDir>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
    QSqlQuery q(dm->ADOCon());
    // Inserts the category into the fresh home's database and reads its id back by name.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO ZlSpClass (ParentID, ClsName) VALUES (0, '五金')")));
    m_categoryId = value(QStringLiteral("SELECT MainID FROM ZlSpClass WHERE ClsName = '五金'"));
    QVERIFY(writeBook(m_out->filePath("goods.xlsx"), {{"Sheet1", Goods}}));
}

void TestImportCli::cleanup()
{
    m_home.reset();
    m_out.reset();
    m_prompter.reset();
}

TestImportCli::Run TestImportCli::mvsale(const QStringList &args) const
{
    // The program always gets --home pointing at the test home. It runs in the output folder, so
    // relative names such as book.xlsx resolve there.
    return runProgram(QStringLiteral(MVSALE_EXE),
                      QStringList{QStringLiteral("--home"), m_home->appPath()} + args, m_out->path());
}

// {category} is the number of the category made in init(); {hostile:NAME} a
// file of the regression folder. An import works on the test's account set
// (on the server a database of its own) unless it names another.
QStringList TestImportCli::expand(QStringList args) const
{
    if (args.contains(QStringLiteral("--import")) && !args.contains(QStringLiteral("--account-set")))
        args << QStringLiteral("--account-set") << m_home->setName();
    for (QString &a : args) {
        a.replace(QStringLiteral("{category}"), m_categoryId);
        // mid(9, size - 10) strips the nine characters of "{hostile:" and the closing brace, so
        // "{hostile:x.xlsx}" gives "x.xlsx" inside the regression folder.
        if (a.startsWith(QStringLiteral("{hostile:")))
            a = qEnvironmentVariable("MVSALE_SOURCE_DIR") +
                QStringLiteral("/tests/masterdata/data/hostile/") + a.mid(9, a.size() - 10);
    }
    return args;
}

void TestImportCli::imports_data()
{
    QTest::addColumn<QList<Sheet>>("book");
    QTest::addColumn<QStringList>("args"); // after the file goods.xlsx / book.xlsx
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("check");    // a query on the imported rows ...
    QTest::addColumn<QString>("expected"); // ... and its first value

    QTest::newRow("goods into a category named")
        << QList<Sheet>{{"Sheet1", Goods}}
        << QStringList{"--import", "goods", "book.xlsx", "--category", "五金"}
        << "导入商品资料成功：共 2 条（book.xlsx 的工作表“Sheet1”）。"
        << "SELECT SpName || '|' || SpSn || '|' || SpState || '|' || SpDw FROM ZlSpInfo WHERE SpCode = "
           "'S0001'"
        << "螺丝刀|6901|启用|把";
    QTest::newRow("goods into a category by number, columns in another order")
        << QList<Sheet>{{"货品",
                         {{"备注", "送货单价", "计量单位", "规格型号", "货品名称", "货品条码", "货品编码"},
                          {"新品", "3", "个", "M6", "螺母", "", "N01"}}}}
        << QStringList{"--import", "goods", "book.xlsx", "--category", "{category}"}
        << "导入商品资料成功：共 1 条（book.xlsx 的工作表“货品”）。"
        << "SELECT SpName || '|' || SpKg || '|' || SpDw FROM ZlSpInfo WHERE SpCode = 'N01'"
        << "螺母|M6|个";
    QTest::newRow("customers with code and name only")
        << QList<Sheet>{{"Sheet1", {{"客户名称", "客户编码"}, {"东方五金", "K01"}, {"南方建材", "K02"}}}}
        << QStringList{"--import", "customers", "book.xlsx"}
        << "导入往来单位资料成功：共 2 条（book.xlsx 的工作表“Sheet1”）。"
        << "SELECT CusName || '|' || CusState || '|' || CusMan || '|' || CusType FROM ZlCustom WHERE CusCode "
           "= 'K02'"
        << "南方建材|启用||我的客户";
    QTest::newRow("employees from the second sheet")
        << QList<Sheet>{{"说明", {{"本文件的第二页是职员"}}},
                        {"职员", {{"工号", "姓名", "联系电话"}, {"E01", "张三", "13800000000"}}}}
        << QStringList{"--import", "employees", "book.xlsx", "--sheet", "2"}
        << "导入职员信息成功：共 1 条（book.xlsx 的工作表“职员”）。"
        << "SELECT EmpName || '|' || EmpSex || '|' || EmpState || '|' || EmpPhone FROM ZlEmployee"
        << "张三|男性|在职|13800000000";
}

void TestImportCli::imports()
{
    QFETCH(QList<Sheet>, book);
    QFETCH(QStringList, args);
    QFETCH(QString, printed);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    QVERIFY(writeBook(m_out->filePath("book.xlsx"), book));
    const Run r = mvsale(expand(args));
    // The exit code is checked with standard error as the message, so a failing run shows its
    // reason.
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out.trimmed(), printed);
    QVERIFY(r.err.isEmpty());
    QCOMPARE(value(check), expected);
    // Every goods row must land in the single category made in init(), whether the category was
    // named or given by number.
    if (args.value(1) == QLatin1String("goods"))
        QCOMPARE(value("SELECT DISTINCT SpClass FROM ZlSpInfo"), m_categoryId);
}

void TestImportCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");

    // Each row holds the arguments, the expected exit code and a fragment that must appear in
    // standard error.
    const auto row = [](const char *name, const QStringList &args, int code, const QString &reason) {
        QTest::newRow(name) << args << code << reason;
    };
    const QStringList goods{"--import", "goods", "goods.xlsx", "--category", "五金"};
    // Exit code 2 rows fail on the arguments themselves, while exit code 1 rows get as far as
    // reading the file, sheet or rows.
    row("an unknown kind", {"--import", "parts", "goods.xlsx"}, 2,
        "--import 只能是 goods（货品）、customers");
    row("no file", {"--import", "goods", "--category", "五金"}, 2, "--import 需要要导入的EXCEL文件名");
    row("two files", {"--import", "goods", "goods.xlsx", "more.xlsx", "--category", "五金"}, 2,
        "一次只导入一个文件，却给出了 2 个");
    row("sheet 0", goods + QStringList{"--sheet", "0"}, 2,
        "--sheet 需要工作表的序号（从 1 开始），而不是“0”");
    row("sheet by name", goods + QStringList{"--sheet", "Sheet1"}, 2, "而不是“Sheet1”");
    row("goods without a category", {"--import", "goods", "goods.xlsx"}, 2, "--import goods 需要 --category");
    row("customers with a category", {"--import", "customers", "goods.xlsx", "--category", "五金"}, 2,
        "--category 只用于 --import goods");
    row("a sheet for another job", {"--check", "--sheet", "1"}, 2, "--sheet 不能用于 --check");
    row("an unknown category", {"--import", "goods", "goods.xlsx", "--category", "螺母"}, 1,
        "导入商品资料失败：商品类别“螺母”不存在，请先在商品资料中新增。");
    row("a missing file", {"--import", "goods", "none.xlsx", "--category", "五金"}, 1, "无法读取文件");
    row("a sheet the book lacks", goods + QStringList{"--sheet", "3"}, 1,
        "导入商品资料失败：文件“goods.xlsx”只有 1 个工作表，没有第 3 个。");
    row("titles of another kind", {"--import", "employees", "goods.xlsx"}, 1,
        "导入职员信息失败：工作表“Sheet1”的第一行没有标题为“工号”的列。");
    row("an unknown account set", goods + QStringList{"--account-set", "没有这个"}, 1,
        "账套“没有这个”不存在");
    row("a hostile file", {"--import", "goods", "{hostile:column-seven-letters.xlsx}", "--category", "五金"},
        1,
        "导入商品资料失败：文件“column-seven-letters.xlsx”不是有效的EXCEL文件：工作表“Sheet1”中的单元格位置"
        "“AAAAAAA3”无效");
    row("a zip bomb", {"--import", "goods", "{hostile:zip-bomb-declared-400mb.xlsx}", "--category", "五金"},
        1, "解压后超过 256 MB");
    // blank-name.xlsx and stored-code.xlsx are written by refusals() itself before each run.
    row("a row without a name", {"--import", "goods", "blank-name.xlsx", "--category", "五金"}, 1,
        "EXCEL第3行：EXCEL文件中的商品名称字段为空，不能导入。请填好EXCEL列。");
    row("a code already stored", {"--import", "goods", "stored-code.xlsx", "--category", "五金"}, 1,
        "导入商品资料失败：EXCEL第3行：货品编码“OLD1”在系统中已经存在，编码不能重复。");
}

void TestImportCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, reason);

    // Rows before the one at fault are good: the import stores none of them.
    QList<QStringList> blank = Goods;
    // Only the second data row loses its name, so the first row is good and the refusal on sheet
    // row 3 must still leave it unstored.
    blank[2][2].clear();
    QVERIFY(writeBook(m_out->filePath("blank-name.xlsx"), {{"Sheet1", blank}}));
    QList<QStringList> stored = Goods;
    stored[2][0] = QStringLiteral("OLD1");
    QVERIFY(writeBook(m_out->filePath("stored-code.xlsx"), {{"Sheet1", stored}}));
    // Stores OLD1 directly through MasterImport so that the second data row of stored-code.xlsx
    // repeats a code already in ZlSpInfo.
    const WorkbookSheet old = WorkbookSheet::fromGrid(
        QStringLiteral("旧"), {QVariantList{"货品编码", "货品名称"}, QVariantList{"OLD1", "旧货"}});
    ImportMapping mapping;
    mapping.columns = {{QStringLiteral("SpCode"), 0}, {QStringLiteral("SpName"), 1}};
    mapping.fixed = {{QStringLiteral("SpState"), QStringLiteral("启用")}};
    mapping.category = m_categoryId + QStringLiteral(")五金");
    const ImportOutcome o = MasterImport::run(dm->ADOCon(), ImportKind::Goods, old, mapping);
    QVERIFY2(o.status == ImportOutcome::Status::Imported, qPrintable(o.message));

    // The snapshot is taken after OLD1 is stored, so only changes made by the mvsale run itself
    // can make the comparison fail.
    const QString before = fingerprint();
    const Run r = mvsale(expand(args));
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    QCOMPARE(fingerprint(), before);
}

QTEST_GUILESS_MAIN(TestImportCli)
#include "tst_importcli.moc"

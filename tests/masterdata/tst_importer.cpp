/*
 * Tests the master-data sheet importer against a live backend. Each test builds a grid with
 * sheetOf, maps sheet columns to table columns through an ImportMapping, runs MasterImport::run or
 * importFile on dm's connection, and reads stored rows back through the count, row and exec
 * helpers. init gives every test a fresh TestHome holding one goods category and one goods row
 * coded S100, so ZlSpInfo counts start at 1. Import cases check trimming, nulls, quick codes,
 * operator and clock-driven dates. Refusal cases check the status, the message, the reported sheet
 * row, and that the table is unchanged and still takes writes.
 */
#include "clock.h"
#include "imcode.h"
#include "importer.h"
#include "money.h"
#include "prompter.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

// An invalid QVariant, used as an empty cell in the grids below; the importer treats it
// differently from an empty string in several checks.
const QVariant Null;

// Wraps a grid as the single sheet named Sheet1; every test puts the titles in the grid's first
// row, so data starts on sheet row 2.
WorkbookSheet sheetOf(const QList<QVariantList> &rows)
{
    return WorkbookSheet::fromGrid(QStringLiteral("Sheet1"), rows);
}

// Titles for the goods grids; goodsMapping reads these seven columns by index, 0 for the code
// through 6 for the note.
const QVariantList GoodsTitles{"编码", "条码", "名称", "规格", "单位", "单价", "备注"};

// Returns -1 when the query fails, so a failed count never equals an expected row count. The table
// name is spliced into the SQL text.
int count(const QString &table)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Table and key column are spliced into the text while the key is bound. An empty record means no
// matching row, which is how tests check that a code was not stored.
QSqlRecord row(const QString &table, const QString &keyColumn, const QString &key)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, keyColumn));
    q.addBindValue(key);
    if (!q.exec() || !q.next())
        return {};
    return q.record();
}

// Binds the values in order to the ? placeholders. On failure it logs the statement with the
// driver's error and returns false, so a wrapping QVERIFY fails with a visible reason.
bool exec(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

} // namespace

// Storing sheets of goods, customers and employees: one transaction, and
// every refusal leaves the table as it was and names the row.
class TestImporter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void columnNames();
    void importsGoods();
    void refusesGoods_data();
    void refusesGoods();
    void refusesADeletedCategory();
    void secondImportOfTheSameSheetStoresNothing();
    void importsCustomers();
    void importsEmployees();
    void refusesAnUnreadableJoiningDate();
    void importsGeneratedWorkbooks_data();
    void importsGeneratedWorkbooks();

private:
    // Rebuilt in init and released in cleanup, so every test function starts on a fresh home and
    // database.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    QString m_category; // "id)五金"
    // A fixed instant that Clock::Override installs in the tests that check stored dates, so
    // InputDate, LastModDate and a default joining date compare exactly.
    const QDateTime m_now{QDate(2024, 2, 29), QTime(23, 59, 58)};

    ImportMapping goodsMapping() const;
};

void TestImporter::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
}

void TestImporter::init()
{
    // The prompter exists before connecting; if connect fails, its log is the failure text.
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY2(m_home->connect(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
    // The blanks around the user name let the tests check that OperMan is stored trimmed.
    SysVar.UserName = QStringLiteral(" 张三 ");
    // Creates the one category the goods mapping files rows under, then builds m_category as the
    // MainID, a ')' and the class name. importsGoods expects SpClass to hold the part before the
    // ')'.
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlSpClass (ParentID, ClsName) VALUES (0, ?)"),
                 {QStringLiteral("五金")}));
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec(QStringLiteral("SELECT MainID FROM ZlSpClass WHERE ClsName = '五金'")) && q.next());
    m_category = q.value(0).toString() + QStringLiteral(")五金");
    // A row that is already stored: every ZlSpInfo count starts at 1, and its code is the
    // duplicate that the "code already stored" case runs into.
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName) VALUES ('S100', '老货品')")));
}

void TestImporter::cleanup()
{
    // Released in the reverse of init's order.
    m_home.reset();
    m_prompter.reset();
}

// Maps the GoodsTitles columns by index onto ZlSpInfo columns, gives SpState one fixed value for
// every row, and uses the category made in init.
ImportMapping TestImporter::goodsMapping() const
{
    ImportMapping m;
    m.columns = {{"SpCode", 0}, {"SpSn", 1},       {"SpName", 2}, {"SpKg", 3},
                 {"SpDw", 4},   {"SpOutPrice", 5}, {"SpNote", 6}};
    m.fixed = {{"SpState", "停用"}};
    m.category = m_category;
    return m;
}

// The expected names trace the rules. An empty title becomes F plus its 1-based position (F3). A
// repeated title gets a counter from 1, so the second 名称 becomes 名称1 and the third 名称2. A number
// prints without decimals, so 12.0 becomes 12. An empty sheet gives an empty list.
void TestImporter::columnNames()
{
    const WorkbookSheet s =
        sheetOf({{"编码", "名称", Null, "名称", 12.0, "名称"}, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}});
    QCOMPARE(MasterImport::columnNames(s), QStringList({"编码", "名称", "F3", "名称1", "12", "名称2"}));
    QCOMPARE(MasterImport::columnNames(sheetOf({})), QStringList());
}

void TestImporter::importsGoods()
{
    // While this object lives, the importer reads m_now as the current time.
    const Clock::Override clock(m_now);
    const QString fiftyHanzi = QString(50, QChar(0x87BA)); // 螺 x 50 fits the 50-character column
    // Data rows, in order: padded texts, a numeric code, an empty code column, empty strings with
    // a padded text price, a name of exactly 50 characters, and a row that is all empty.
    const WorkbookSheet s = sheetOf({
        GoodsTitles,
        {" S001 ", " 690 ", " 螺丝刀 ", " 10寸 ", "把", 12.5, " 备注 "},
        {1002.0, Null, "扳手", Null, Null, Null, Null},
        {Null, "S999", "第一列为空的行", Null, Null, 1.0, Null},
        {"S003", "", "钳子", "", "", " 3.25 ", ""},
        {"S004", Null, fiftyHanzi, Null, Null, "", Null},
        {Null, Null, Null, Null, Null, Null, Null},
    });
    // Of the six data rows, four are stored. The row whose code column is empty and the all-empty
    // row are skipped without a refusal, so the table holds 1 + 4 = 5 rows. S999 sat in the
    // barcode column of a skipped row, so it is not a code.
    const ImportOutcome o = MasterImport::run(dm->ADOCon(), ImportKind::Goods, s, goodsMapping());
    QVERIFY2(o.status == ImportOutcome::Status::Imported, qPrintable(o.message));
    QCOMPARE(o.imported, 4);
    QCOMPARE(count("ZlSpInfo"), 5);
    QVERIFY(row("ZlSpInfo", "SpCode", "S999").isEmpty());

    const QSqlRecord a = row("ZlSpInfo", "SpCode", "S001");
    // Barcode and size keep their blanks as typed, while code, name and note are trimmed.
    QCOMPARE(a.value("SpSn").toString(), QStringLiteral(" 690 "));
    QCOMPARE(a.value("SpName").toString(), QStringLiteral("螺丝刀"));
    QCOMPARE(a.value("SpKg").toString(), QStringLiteral(" 10寸 "));
    QCOMPARE(a.value("SpDw").toString(), QStringLiteral("把"));
    QCOMPARE(Money::fromVariant(a.value("SpOutPrice")), Money::parse("12.5"));
    QCOMPARE(a.value("SpNote").toString(), QStringLiteral("备注"));
    // SpClass holds the id taken from m_category, the text before its ')'.
    QCOMPARE(a.value("SpClass").toString(), m_category.section(QLatin1Char(')'), 0, 0));
    QCOMPARE(a.value("SpState").toString(), QStringLiteral("停用"));
    // OperMan is SysVar.UserName with its blanks trimmed.
    QCOMPARE(a.value("OperMan").toString(), QStringLiteral("张三"));
    // IMCode is derived from the trimmed name through QuickCodeOf.
    QCOMPARE(a.value("IMCode").toString(), QuickCodeOf(QStringLiteral("螺丝刀")));
    QCOMPARE(SqlDialect::toDateTime(a.value("InputDate")), m_now);
    QCOMPARE(SqlDialect::toDateTime(a.value("LastModDate")), m_now);

    // The numeric cell 1002.0 becomes the code text "1002", with no decimals.
    const QSqlRecord b = row("ZlSpInfo", "SpCode", "1002");
    QVERIFY(!b.isEmpty());
    // Empty cells in mapped text columns store NULL, while an empty price stores a zero Money.
    QVERIFY(b.value("SpSn").isNull());
    QVERIFY(b.value("SpKg").isNull());
    QCOMPARE(Money::fromVariant(b.value("SpOutPrice")), Money());
    // A price given as padded text is parsed: " 3.25 " stores 3.25.
    QCOMPARE(Money::fromVariant(row("ZlSpInfo", "SpCode", "S003").value("SpOutPrice")), Money::parse("3.25"));
    // Fifty characters is the longest value that fits; refusesGoods shows 51 being refused.
    QCOMPARE(row("ZlSpInfo", "SpCode", "S004").value("SpName").toString(), fiftyHanzi);

    // One sheet column may feed two table columns.
    ImportMapping twice = goodsMapping();
    twice.columns["SpNote"] = 2;
    const ImportOutcome o2 =
        MasterImport::run(dm->ADOCon(), ImportKind::Goods,
                          sheetOf({GoodsTitles, {"S010", Null, "锤子", Null, Null, 1.0, Null}}), twice);
    QVERIFY2(o2.status == ImportOutcome::Status::Imported, qPrintable(o2.message));
    // The note takes the name column's value while the name column is still stored as the name.
    QCOMPARE(row("ZlSpInfo", "SpCode", "S010").value("SpNote").toString(), QStringLiteral("锤子"));
}

// status is an ImportOutcome::Status cast to int. sheetRow is the 1-based row of the bad cell,
// with the titles on row 1; 0 skips that check.
void TestImporter::refusesGoods_data()
{
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("sheetRow");

    // A valid row placed before the bad one, so each case also proves that an already processed
    // row is rolled back.
    const QVariantList good{"S1", Null, "好货", Null, Null, 1.0, Null};
    // Refused goes with a blank required field, and its message names no row. Failed goes with an
    // error in one row's value, and its message names that sheet row.
    const int refused = int(ImportOutcome::Status::Refused);
    const int failed = int(ImportOutcome::Status::Failed);

    // The first column is the code here, so an empty one skips the row; a
    // code of blanks is refused.
    QTest::newRow("code of blanks") << QList<QVariantList>{GoodsTitles,
                                                           good,
                                                           {"   ", Null, "名", Null, Null, 1.0, Null}}
                                    << refused << "EXCEL文件中的商品编码字段为空，不能导入。请填好EXCEL列。"
                                    << 3;
    QTest::newRow("blank name") << QList<QVariantList>{GoodsTitles,
                                                       good,
                                                       {"S2", Null, " ", Null, Null, 1.0, Null}}
                                << refused << "EXCEL文件中的商品名称字段为空，不能导入。请填好EXCEL列。" << 3;
    // The code repeats row 2 and the price is text, yet the blank name is what gets reported, as a
    // refusal.
    QTest::newRow("blank name after a repeated code")
        << QList<QVariantList>{GoodsTitles, good, {"S1", Null, Null, Null, Null, "x", Null}} << refused
        << "EXCEL文件中的商品名称字段为空，不能导入。请填好EXCEL列。" << 3;
    // Codes are compared after trimming, so " S1 " on row 4 clashes with S1 on row 2; the message
    // names both rows.
    QTest::newRow("code repeated in the sheet")
        << QList<QVariantList>{GoodsTitles,
                               good,
                               {"S2", Null, "名", Null, Null, 1.0, Null},
                               {" S1 ", Null, "名", Null, Null, 1.0, Null}}
        << failed << "EXCEL第4行：货品编码“S1”与第2行重复，编码不能重复。" << 4;
    // S100 is the row stored by init.
    QTest::newRow("code already stored")
        << QList<QVariantList>{GoodsTitles, good, {"S100", Null, "名", Null, Null, 1.0, Null}} << failed
        << "EXCEL第3行：货品编码“S100”在系统中已经存在，编码不能重复。" << 3;
    QTest::newRow("text in the price")
        << QList<QVariantList>{GoodsTitles, good, {"S2", Null, "名", Null, Null, "12元", Null}} << failed
        << "EXCEL第3行：送货单价“12元”不是数字。" << 3;
    // A date cell prints in ISO form in the message.
    QTest::newRow("date in the price")
        << QList<QVariantList>{GoodsTitles, {"S2", Null, "名", Null, Null, QDate(2024, 1, 2), Null}} << failed
        << "EXCEL第2行：送货单价“2024-01-02”不是数字。" << 2;
    // What a reader makes of error, TRUE/FALSE, time and duration cells is
    // no number either.
    QTest::newRow("error in the price")
        << QList<QVariantList>{GoodsTitles, good, {"S2", Null, "名", Null, Null, "#N/A", Null}} << failed
        << "EXCEL第3行：送货单价“#N/A”不是数字。" << 3;
    QTest::newRow("TRUE in the price")
        << QList<QVariantList>{GoodsTitles, {"S2", Null, "名", Null, Null, true, Null}} << failed
        << "EXCEL第2行：送货单价“TRUE”不是数字。" << 2;
    QTest::newRow("time in the price")
        << QList<QVariantList>{GoodsTitles, {"S2", Null, "名", Null, Null, QTime(12, 0), Null}} << failed
        << "EXCEL第2行：送货单价“12:00:00”不是数字。" << 2;
    QTest::newRow("duration in the price")
        << QList<QVariantList>{GoodsTitles, {"S2", Null, "名", Null, Null, "36:00", Null}} << failed
        << "EXCEL第2行：送货单价“36:00”不是数字。" << 2;
    // 1e20 parses as a number but exceeds the price range; the message prints the double in its
    // short form.
    QTest::newRow("price too large") << QList<QVariantList>{GoodsTitles,
                                                            {"S2", Null, "名", Null, Null, 1e20, Null}}
                                     << failed << "EXCEL第2行：送货单价“1e+20”太大。" << 2;
    // The message cuts a long value to 20 characters plus an ellipsis; 51 characters is one over
    // the 50 limit.
    QTest::newRow("code too long")
        << QList<QVariantList>{GoodsTitles, good, {QString(51, 'A'), Null, "名", Null, Null, 1.0, Null}}
        << failed << "EXCEL第3行：货品编码“AAAAAAAAAAAAAAAAAAAA…”超过50个字，请缩短后再导入。" << 3;
    QTest::newRow("size text too long")
        << QList<QVariantList>{GoodsTitles,
                               good,
                               {"S2", Null, "名", QString(51, QChar(0x5BF8)), Null, 1.0, Null}}
        << failed << "EXCEL第3行：规格型号“" + QString(20, QChar(0x5BF8)) + "…”超过50个字，请缩短后再导入。"
        << 3;
}

void TestImporter::refusesGoods()
{
    QFETCH(QList<QVariantList>, rows);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(int, sheetRow);

    const ImportOutcome o = MasterImport::run(dm->ADOCon(), ImportKind::Goods, sheetOf(rows), goodsMapping());
    QCOMPARE(int(o.status), status);
    QCOMPARE(o.message, message);
    // A sheetRow of 0 skips the row check.
    if (sheetRow)
        QCOMPARE(o.sheetRow, sheetRow);
    // Nothing of the sheet is stored, and the connection is usable again.
    QCOMPARE(count("ZlSpInfo"), 1);
    QVERIFY(exec(QStringLiteral("INSERT INTO ZlSpInfo (SpCode, SpName) VALUES ('S1', '之后')")));
}

void TestImporter::refusesADeletedCategory()
{
    ImportMapping m = goodsMapping();
    // The mapping still carries the category id from init after its row is gone.
    QVERIFY(exec(QStringLiteral("DELETE FROM ZlSpClass")));
    const ImportOutcome o =
        MasterImport::run(dm->ADOCon(), ImportKind::Goods,
                          sheetOf({GoodsTitles, {"S1", Null, "名", Null, Null, 1.0, Null}}), m);
    QCOMPARE(int(o.status), int(ImportOutcome::Status::Failed));
    QCOMPARE(o.message, QStringLiteral("所选的商品类别已被删除，请重新选择商品类别。"));
    // The failure comes before any sheet row is looked at, so no row is reported.
    QCOMPARE(o.sheetRow, 0);
    QCOMPARE(count("ZlSpInfo"), 1);
}

void TestImporter::secondImportOfTheSameSheetStoresNothing()
{
    // Codes are zero-padded to three digits: i=1 gives G001 and i=30 gives G030. With the titles
    // on row 1, G002 sits on sheet row 3.
    QList<QVariantList> rows{GoodsTitles};
    for (int i = 1; i <= 30; ++i)
        rows << QVariantList{
            QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')), Null, "货", Null, Null, double(i), Null};
    const WorkbookSheet s = sheetOf(rows);
    QCOMPARE(int(MasterImport::run(dm->ADOCon(), ImportKind::Goods, s, goodsMapping()).status),
             int(ImportOutcome::Status::Imported));
    // 30 imported rows plus the S100 row.
    QCOMPARE(count("ZlSpInfo"), 31);
    QVERIFY(exec(QStringLiteral("DELETE FROM ZlSpInfo WHERE SpCode = 'G001'")));
    // G001 goes in again, then G002 fails: the whole second run is undone.
    const ImportOutcome o = MasterImport::run(dm->ADOCon(), ImportKind::Goods, s, goodsMapping());
    QCOMPARE(int(o.status), int(ImportOutcome::Status::Failed));
    QCOMPARE(o.message, QStringLiteral("EXCEL第3行：货品编码“G002”在系统中已经存在，编码不能重复。"));
    // 31 rows minus the deleted G001, which the rolled-back second run does not restore.
    QCOMPARE(count("ZlSpInfo"), 30);
    QVERIFY(row("ZlSpInfo", "SpCode", "G001").isEmpty());
}

void TestImporter::importsCustomers()
{
    const Clock::Override clock(m_now);
    ImportMapping m;
    m.columns = {{"CusCode", 0}, {"CusName", 1}, {"CusMan", 2}, {"CusBank", 3}};
    m.fixed = {{"CusState", "启用"}};
    const WorkbookSheet s = sheetOf({{"编码", "名称", "联系人", "开户行"},
                                     {" K1 ", " 宏达商行 ", " 李四 ", " 工商银行 "},
                                     {"K2", "顺发", Null, Null}});
    const ImportOutcome o = MasterImport::run(dm->ADOCon(), ImportKind::Customers, s, m);
    QVERIFY2(o.status == ImportOutcome::Status::Imported, qPrintable(o.message));
    QCOMPARE(count("ZlCustom"), 2);
    const QSqlRecord a = row("ZlCustom", "CusCode", "K1");
    // Name and bank are trimmed, while the contact is stored as typed.
    QCOMPARE(a.value("CusName").toString(), QStringLiteral("宏达商行"));
    QCOMPARE(a.value("CusMan").toString(), QStringLiteral(" 李四 "));
    QCOMPARE(a.value("CusBank").toString(), QStringLiteral("工商银行"));
    QCOMPARE(a.value("CusState").toString(), QStringLiteral("启用"));
    // CusType gets a value that neither the mapping's columns nor its fixed values supply.
    QCOMPARE(a.value("CusType").toString(), QStringLiteral("我的客户"));
    QCOMPARE(a.value("IMCode").toString(), QuickCodeOf(QStringLiteral("宏达商行")));
    // Balances are stored as zero, not NULL.
    QCOMPARE(Money::fromVariant(a.value("YsMoney")), Money());
    QVERIFY(!a.value("YsMoney").isNull());
    QVERIFY(!a.value("YfMoney").isNull());
    // Boxes left empty give empty texts, not nulls; mapped empty cells stay null.
    for (const char *column :
         {"CusPhone", "CusAddr", "CusEmail", "CusFax", "CusUrl", "CusTaxNo", "CusAccNo", "CusNote"}) {
        QVERIFY2(!a.value(column).isNull(), column);
        QCOMPARE(a.value(column).toString(), QString());
    }
    const QSqlRecord b = row("ZlCustom", "CusCode", "K2");
    QVERIFY(b.value("CusMan").isNull());
    QCOMPARE(SqlDialect::toDateTime(b.value("InputDate")), m_now);
    QCOMPARE(b.value("OperMan").toString(), QStringLiteral("张三"));

    // The customer code is checked against the table too.
    const ImportOutcome again = MasterImport::run(dm->ADOCon(), ImportKind::Customers, s, m);
    QCOMPARE(again.message, QStringLiteral("EXCEL第2行：客户编码“K1”在系统中已经存在，编码不能重复。"));
    // failurePrefix gives the text that is put before the messages for customer imports.
    QCOMPARE(MasterImport::failurePrefix(ImportKind::Customers), QStringLiteral("导入往来单位资料失败："));
}

void TestImporter::importsEmployees()
{
    const Clock::Override clock(m_now);
    ImportMapping m;
    m.columns = {{"EmpCode", 0}, {"EmpName", 1}, {"EmpInDate", 2}};
    m.fixed = {{"EmpSex", "女性"}, {"EmpState", "在职"}};
    // Joining dates arrive as a date cell, a padded text date, a day serial number, a date-time
    // and an empty cell. The serial 43831.5 carries a half day, which becomes the 12:00 time
    // checked below.
    const WorkbookSheet s = sheetOf({{"工号", "姓名", "入职日期"},
                                     {"E1", "王芳", QDate(2019, 7, 1)},
                                     {"E2", "赵六", " 2020-5-6 "},
                                     {"E3", "钱七", 43831.5},
                                     {"E4", "孙八", QDateTime(QDate(2021, 1, 2), QTime(8, 30))},
                                     {"E5", "周九", Null}});
    const ImportOutcome o = MasterImport::run(dm->ADOCon(), ImportKind::Employees, s, m);
    QVERIFY2(o.status == ImportOutcome::Status::Imported, qPrintable(o.message));
    auto joined = [](const char *code) {
        return SqlDialect::toDateTime(row("ZlEmployee", "EmpCode", code).value("EmpInDate"));
    };
    QCOMPARE(joined("E1"), QDateTime(QDate(2019, 7, 1), QTime(0, 0)));
    QCOMPARE(joined("E2"), QDateTime(QDate(2020, 5, 6), QTime(0, 0)));
    QCOMPARE(joined("E3"), QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
    QCOMPARE(joined("E4"), QDateTime(QDate(2021, 1, 2), QTime(8, 30)));
    // An empty date cell stores NULL; it does not fall back to today.
    QVERIFY(row("ZlEmployee", "EmpCode", "E5").value("EmpInDate").isNull());
    const QSqlRecord a = row("ZlEmployee", "EmpCode", "E1");
    QCOMPARE(a.value("EmpSex").toString(), QStringLiteral("女性"));
    QCOMPARE(a.value("EmpState").toString(), QStringLiteral("在职"));
    // An unmapped text column is an empty string, not NULL.
    QCOMPARE(a.value("EmpPhone").toString(), QString());
    QVERIFY(!a.value("EmpPhone").isNull());
    QCOMPARE(a.value("IMCode").toString(), QuickCodeOf(QStringLiteral("王芳")));

    // Without a date box every employee joins today.
    m.columns.remove("EmpInDate");
    const ImportOutcome o2 = MasterImport::run(dm->ADOCon(), ImportKind::Employees,
                                               sheetOf({{"工号", "姓名"}, {"E9", "吴十"}}), m);
    QVERIFY2(o2.status == ImportOutcome::Status::Imported, qPrintable(o2.message));
    QCOMPARE(joined("E9"), m_now);
}

void TestImporter::refusesAnUnreadableJoiningDate()
{
    ImportMapping m;
    m.columns = {{"EmpCode", 0}, {"EmpName", 1}, {"EmpInDate", 2}};
    m.fixed = {{"EmpSex", "男性"}, {"EmpState", "在职"}};
    const WorkbookSheet s =
        sheetOf({{"工号", "姓名", "入职日期"}, {"E1", "王芳", QDate(2019, 7, 1)}, {"E2", "赵六", "明天"}});
    const ImportOutcome o = MasterImport::run(dm->ADOCon(), ImportKind::Employees, s, m);
    QCOMPARE(int(o.status), int(ImportOutcome::Status::Failed));
    QCOMPARE(o.message, QStringLiteral("EXCEL第3行：入职日期“明天”不是日期。"));
    // The valid first row was rolled back too, so the table is empty.
    QCOMPARE(count("ZlEmployee"), 0);
    // The name cell of the only data row is empty, so the import is refused for the blank name.
    const ImportOutcome blank =
        MasterImport::run(dm->ADOCon(), ImportKind::Employees, sheetOf({{"工号", "姓名"}, {"E1", Null}}), m);
    QCOMPARE(blank.message, QStringLiteral("EXCEL文件中的姓名字段为空，不能导入。请填好EXCEL列。"));
}

void TestImporter::importsGeneratedWorkbooks_data()
{
    QTest::addColumn<QString>("message"); // empty: both goods are stored
    const QString errorPrice = QStringLiteral("EXCEL第3行：送货单价“#N/A”不是数字。");
    // Code, name, price and note computed by formulas import as their values.
    QTest::newRow("formulas.xls") << QString();
    QTest::newRow("formulas.xlsx") << QString();
    // A lookup that found nothing (#N/A) is no price.
    QTest::newRow("error-price.xls") << errorPrice;
    QTest::newRow("error-price.xlsx") << errorPrice;
}

// The data tag is the workbook's file name under the cases folder of the source tree named by
// MVSALE_SOURCE_DIR. importFile reads it with the goods layout and the category from init.
void TestImporter::importsGeneratedWorkbooks()
{
    QFETCH(QString, message);
    MasterImport::FileImport job;
    job.kind = ImportKind::Goods;
    job.file = qEnvironmentVariable("MVSALE_SOURCE_DIR") + QStringLiteral("/tests/masterdata/data/cases/") +
               QString::fromUtf8(QTest::currentDataTag());
    job.category = m_category;
    const ImportOutcome o = MasterImport::importFile(dm->ADOCon(), job);
    if (!message.isEmpty()) {
        QCOMPARE(int(o.status), int(ImportOutcome::Status::Failed));
        QCOMPARE(o.message, message);
        // On the expected failure, only the S100 row remains.
        QCOMPARE(count("ZlSpInfo"), 1);
        return;
    }
    QVERIFY2(o.status == ImportOutcome::Status::Imported, qPrintable(o.message));
    QCOMPARE(o.imported, 2);
    const QSqlRecord first = row("ZlSpInfo", "SpCode", "S0001");
    QCOMPARE(first.value("SpName").toString(), QStringLiteral("螺丝刀"));
    // The barcode arrives as a 13-digit text.
    QCOMPARE(first.value("SpSn").toString(), QStringLiteral("6901234567892"));
    QCOMPARE(Money::fromVariant(first.value("SpOutPrice")), Money::parse("12.5"));
    // A Boolean formula result is stored as the text TRUE in a text column, although the price
    // column refuses such a value.
    QCOMPARE(first.value("SpNote").toString(), QStringLiteral("TRUE"));
    const QSqlRecord second = row("ZlSpInfo", "SpCode", "S0002");
    QCOMPARE(second.value("SpName").toString(), QStringLiteral("扳手"));
    QCOMPARE(Money::fromVariant(second.value("SpOutPrice")), Money::parse("8"));
    QVERIFY(second.value("SpNote").isNull()); // a formula's empty text is an empty cell
}

QTEST_GUILESS_MAIN(TestImporter)
#include "tst_importer.moc"

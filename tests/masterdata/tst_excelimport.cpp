/*
 * Drives the three master-data import dialogs (goods, customers, employees) through their buttons
 * and combo boxes, found by object name, and checks each message they raise against the exact text
 * a ScriptedPrompter logs as "title|text". Test workbooks are either fixtures under the source
 * tree or books written with libxlsxwriter into a temporary folder, and results are read back
 * through dm's database connection. Each test gets a fresh prompter and TestHome from init. A file
 * is picked by queuing an answer in the prompter before clicking the open button, and initTestCase
 * routes the template hook into m_opened so the template button only records a path.
 */
#include "exceltocustom.h"
#include "exceltoemp.h"
#include "exceltosp.h"
#include "importtemplates.h"
#include "money.h"
#include "prompter.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

#include <xlsxwriter.h>

namespace {

// Builds a path in the source tree's tests/masterdata/data folder; with MVSALE_SOURCE_DIR unset
// the prefix is empty, so fixture("goods.xls") gives "/tests/masterdata/data/goods.xls".
QString fixture(const QString &name)
{
    return qEnvironmentVariable("MVSALE_SOURCE_DIR") + QStringLiteral("/tests/masterdata/data/") + name;
}

// A workbook of sheets given as rows of texts (numbers where a text parses as one).
bool writeBook(const QString &file, const QList<QPair<QString, QList<QStringList>>> &sheets)
{
    // workbook_new takes a local 8-bit path, so the name goes through the file-system encoding,
    // while sheet names and cell texts below are passed as UTF-8 so Chinese text survives.
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    for (const auto &[name, rows] : sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, name.toUtf8().constData());
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).size(); ++c) {
                const QString v = rows.at(r).at(c);
                bool number = false;
                const double d = v.toDouble(&number);
                // An empty text leaves the cell blank instead of writing an empty string, so a
                // reader finds no value there at all.
                if (v.isEmpty())
                    continue;
                // Row 0 is always written as text so numeric-looking titles stay headers; from row
                // 1 on "1" becomes the number 1 while "Z1" or "2020-05-06" stay strings, so the
                // employees phone "13800000000" is stored as a number and must read back without a
                // decimal part.
                if (number && r > 0)
                    worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), d, nullptr);
                else
                    worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toUtf8().constData(), nullptr);
            }
    }
    // Closing is what writes the file, so its status is the only place a write error shows;
    // callers wrap the call in QVERIFY.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Row count through the application's connection, or -1 when the query fails or returns no row, so
// a missing table never passes as an empty one.
int count(const QString &table)
{
    QSqlQuery q(dm->ADOCon());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && q.next() ? q.value(0).toInt() : -1;
}

QString scalar(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
}

// Looks widgets up by object name, returning null when no such child exists; callers dereference
// the result directly.
ImportComboBox *box(QWidget *dlg, const QString &name)
{
    return dlg->findChild<ImportComboBox *>(name);
}

QPushButton *button(QWidget *dlg, const QString &name)
{
    return dlg->findChild<QPushButton *>(name);
}

// Any kind other than "goods" or "customers" yields the employees dialog.
std::unique_ptr<TfrmExcelImport> makeDialog(const QString &kind)
{
    if (kind == QLatin1String("goods"))
        return std::make_unique<TfrmExcelToSp>();
    if (kind == QLatin1String("customers"))
        return std::make_unique<TfrmExcelToCustom>();
    return std::make_unique<TfrmExceltoEmp>();
}

// Header row for books written in the mapping and category tests; choose() later picks these
// titles in the column boxes.
const QStringList GoodsTitles{"编码", "条码", "名称", "规格", "单位", "单价", "备注"};

} // namespace

// The three import dialogs driven by object name, with the exact messages.
class TestExcelImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void helpText_data();
    void helpText();
    void mappingChecksInOrder_data();
    void mappingChecksInOrder();
    void importsGoodsFromXls();
    void importsEmployeesFromXlsx();
    void previewShowsWhatTheReaderReads_data();
    void previewShowsWhatTheReaderReads();
    void failuresKeepTheDialogOpen();
    void workbookThatCannotBeOpened();
    void sheetChoiceAndTypedKeys();
    void categoryListFollowsTheTable();
    void templateButtonOpensTheTemplate();

private:
    std::unique_ptr<TestHome> m_home;
    // Made before m_home in init, so anything raised while connecting is in its log, which init
    // prints when connect fails.
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // One temporary folder for the whole run; each test writes its own file name, and
    // mappingChecksInOrder names its file after the row's kind.
    QTemporaryDir m_dir;
    // Last file given to openTemplateHook; cleared in init so a test sees only its own template
    // opening.
    QString m_opened;

    void openFile(TfrmExcelImport *dlg, const QString &file);
    void choose(QWidget *dlg, const QString &boxName, const QString &text);
    QString addCategory(const QString &name);
};

void TestExcelImport::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    // Replaces the template opener for the whole run; the lambda captures this, and the test
    // object lives as long as every test that can trigger it.
    TfrmExcelImport::openTemplateHook = [this](const QString &file) { m_opened = file; };
}

void TestExcelImport::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY2(m_home->connect(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
    // SysVar is global, so the user name is set again before every test.
    SysVar.UserName = QStringLiteral("admin");
    m_opened.clear();
}

void TestExcelImport::cleanup()
{
    // Releases the home before the prompter, the reverse of how init creates them.
    m_home.reset();
    m_prompter.reset();
}

void TestExcelImport::openFile(TfrmExcelImport *dlg, const QString &file)
{
    // The queued answer is what the prompter's file dialog returns on the click below.
    m_prompter->fileAnswers << file;
    const qsizetype before = m_prompter->entries.size();
    QTest::mouseClick(button(dlg, "btnExcel"), Qt::LeftButton);
    // The file dialog is asked first; only what follows it is of interest.
    QVERIFY(m_prompter->entries.size() > before);
    QCOMPARE(m_prompter->entries.at(before).kind, Prompter::Kind::OpenFile);
    // The file dialog's caption must equal the window title of the dialog asking.
    QCOMPARE(m_prompter->entries.at(before).caption, dlg->windowTitle());
    // Removing only the open-file entry leaves whatever loading raised, such as a read error, for
    // the caller's exact log comparison.
    m_prompter->entries.removeAt(before);
}

// Selects an item by exact text; a missing box or item fails with the box name and text in the
// message, and since QVERIFY2 returns only from this helper, the calling test continues after such
// a failure.
void TestExcelImport::choose(QWidget *dlg, const QString &boxName, const QString &text)
{
    ImportComboBox *b = box(dlg, boxName);
    QVERIFY2(b, qPrintable(boxName));
    const int i = b->findText(text);
    QVERIFY2(i >= 0, qPrintable(boxName + QLatin1Char(' ') + text));
    b->setCurrentIndex(i);
}

// Inserts a top-level category and returns the text the category box shows for it, the new
// MAX(MainID), a ')' and the name, e.g. "7)五金" for id 7; an empty string if the insert fails.
// Tests compare the part before ')' with the stored SpClass.
QString TestExcelImport::addCategory(const QString &name)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("INSERT INTO ZlSpClass (ParentID, ClsName) VALUES (0, ?)"));
    q.addBindValue(name);
    if (!q.exec())
        return QString();
    return scalar(QStringLiteral("SELECT MAX(MainID) FROM ZlSpClass")) + QLatin1Char(')') + name;
}

// Each row lists the field boxes in the order they must sit in grpFields with their label texts,
// plus the full item list of each preset box.
void TestExcelImport::controls_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("boxes"); // "name=label" in screen order
    QTest::addColumn<QStringList>("fixed"); // "name=item|item" with the preset first

    QTest::newRow("goods") << "goods"
                           << "货品资料导入" << QStringList{"cbbSpCode=货品编码",  "cbbSpSn=货品条码",
                                                            "cbbSpName=货品名称",  "cbbSpKg=规格型号",
                                                            "cbbSpClass=所属类别", "cbbSpState=使用状态",
                                                            "cbbSpDw=计量单位",    "cbbSpOutPrice=送货单价",
                                                            "cbbSpNote=备注"}
                           << QStringList{"cbbSpState=启用|停用"};
    QTest::newRow("customers") << "customers"
                               << "往来单位EXCEL文件导入"
                               << QStringList{"cbbCode=客户编码",  "cbbName=客户名称", "cbbMan=联系人",
                                              "cbbPhone=联系电话", "cbbAddr=联系地址", "cbbState=使用状态",
                                              "cbbEmail=电子邮箱", "cbbFax=传真",      "cbbURL=网址",
                                              "cbbBank=开户行",    "cbbTax=税号",      "cbbBankNo=帐号",
                                              "cbbNote=备注"}
                               << QStringList{"cbbState=启用|停用"};
    QTest::newRow("employees") << "employees"
                               << "职员信息EXCEL文件导入"
                               << QStringList{"cbbCode=工号",      "cbbName=姓名",     "cbbSex=姓别",
                                              "cbbPhone=联系电话", "cbbAddr=联系地址", "cbbDate=入职日期",
                                              "cbbState=使用状态", "cbbNote=备注"}
                               << QStringList{"cbbSex=男性|女性|未知", "cbbState=在职|离职"};
}

void TestExcelImport::controls()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, fixed);

    auto dlg = makeDialog(kind);
    // Every import dialog must derive from TfrmBase.
    QVERIFY(qobject_cast<TfrmBase *>(dlg.get()));
    QCOMPARE(dlg->windowTitle(), caption);
    QCOMPARE(dlg->findChild<QLabel *>("lblSheet")->text(), QStringLiteral("EXCEL数据表格"));
    QVERIFY(box(dlg.get(), "cbbSheet"));
    QVERIFY(dlg->findChild<QTableView *>("DBGrid"));
    QCOMPARE(dlg->findChild<QGroupBox *>("grpFields")->title(),
             QStringLiteral("请选择与系统商品表对应的字段"));
    const QList<QPair<const char *, const char *>> buttons{{"btnExcel", "打开要导入的EXCEL文件"},
                                                           {"btnMoudle", "打开导入模板"},
                                                           {"btnYes", "开始导入"},
                                                           {"btnClose", "退出"},
                                                           {"btnHelp", "导入帮助"}};
    for (const auto &[name, text] : buttons)
        QCOMPARE(button(dlg.get(), name)->text(), QString::fromUtf8(text));

    // The index comparison below relies on findChildren's child order, so it checks the order the
    // boxes are created in.
    const QList<ImportComboBox *> all =
        dlg->findChild<QGroupBox *>("grpFields")->findChildren<ImportComboBox *>();
    QCOMPARE(all.size(), boxes.size());
    const QList<QLabel *> labels = dlg->findChild<QGroupBox *>("grpFields")->findChildren<QLabel *>();
    for (int i = 0; i < boxes.size(); ++i) {
        const QString name = boxes.at(i).section('=', 0, 0);
        QCOMPARE(all.at(i)->objectName(), name);
        const auto label =
            std::find_if(labels.begin(), labels.end(), [&](QLabel *l) { return l->buddy() == all.at(i); });
        QVERIFY2(label != labels.end(), qPrintable(name));
        QCOMPARE((*label)->text(), boxes.at(i).section('=', 1));
    }
    for (const QString &f : fixed) {
        ImportComboBox *b = box(dlg.get(), f.section('=', 0, 0));
        QStringList items;
        for (int i = 0; i < b->count(); ++i)
            items << b->itemText(i);
        QCOMPARE(items.join('|'), f.section('=', 1));
        // Index 0 confirms the preset is the first item of the fixed list.
        QCOMPARE(b->currentIndex(), 0);
    }
}

void TestExcelImport::helpText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("goods") << "goods"
                           << "点打开要导入的EXCEL文件按钮选择要导入的商品文件，\r\n格式必须按照模版中的格式"
                              "设置，请选择“打开导入模板”按钮\r\n"
                              "查看模版，其中商品编码，商品名称，所属类别，使用状态为必填项。\r\n"
                              "请检查待导入的商品资料文件是否规范，商品编码具有唯一性，不能重复。";
    QTest::newRow("customers") << "customers"
                               << "点打开要导入的EXCEL文件按钮选择要导入的往来单位信息文件，\r\n格式必须按照"
                                  "模版中的格式设置，请选择“打开导入模板”按钮\r\n"
                                  "查看模版，其中单位编码，单位名称，所属类别，使用状态为必选项。\r\n"
                                  "请检查待导入的资料文件是否规范，单位编码具有唯一性，不能重复。";
    QTest::newRow("employees") << "employees"
                               << "点打开要导入的EXCEL文件按钮选择要导入的商品文件，\r\n格式必须按照模版中的"
                                  "格式设置，请选择“打开导入模板”按钮\r\n"
                                  "查看模版，其中工号，姓名，性别，所属类别，使用状态为必填项。\r\n"
                                  "请检查待导入的资料文件是否规范，工号具有唯一性，不能重复。";
}

void TestExcelImport::helpText()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    auto dlg = makeDialog(kind);
    // The help button must raise exactly one Tip whose title and text, joined by '|', equal the
    // row's text including its \r\n breaks.
    QTest::mouseClick(button(dlg.get(), "btnHelp"), Qt::LeftButton);
    QCOMPARE(m_prompter->entries.size(), 1);
    QCOMPARE(m_prompter->entries.first().kind, Prompter::Kind::Tip);
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|" + text});
}

void TestExcelImport::mappingChecksInOrder_data()
{
    QTest::addColumn<QString>("kind");
    // Customers and employees list only their required boxes, so clearing just these leaves the
    // optional ones unset.
    QTest::addColumn<QStringList>("checks"); // "box=message", each box chosen after its warning

    QTest::newRow("goods") << "goods"
                           << QStringList{"cbbSpCode=请选择商品编码对应的EXCEL列。",
                                          "cbbSpSn=请选择商品条码对应的EXCEL列。",
                                          "cbbSpName=请选择商品名称对应的EXCEL列。",
                                          "cbbSpKg=请选择商品规格对应的EXCEL列。",
                                          "cbbSpClass=请选择商品类别，如果没有商品类别请在商品资料中新增。",
                                          "cbbSpDw=请选择商品单位对应的EXCEL列。",
                                          "cbbSpOutPrice=请选择商品送货单价对应的EXCEL列。",
                                          "cbbSpNote=请选择商品备注对应的EXCEL列。",
                                          "cbbSpState=请选择商品的使用状态。"};
    QTest::newRow("customers") << "customers"
                               << QStringList{"cbbCode=请选择单位编码对应的EXCEL列。",
                                              "cbbName=请选择单位名称对应的EXCEL列。",
                                              "cbbState=请选择往来单位的使用状态。"};
    QTest::newRow("employees") << "employees"
                               << QStringList{"cbbCode=请选择工号对应的EXCEL列。",
                                              "cbbName=请选择姓名对应的EXCEL列。",
                                              "cbbSex=请选择性别对应的EXCEL列。",
                                              "cbbState=请选择职员的在职状态。"};
}

// Clears every listed box, then clicks import once per box: each click must warn about exactly
// that box, drop its list down and store nothing, after which the box is filled so the next click
// reaches the next check.
void TestExcelImport::mappingChecksInOrder()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, checks);
    // Created before the dialog so the category box already lists it when cbbSpClass is filled.
    const QString category = addCategory(QStringLiteral("五金"));
    const QString file = m_dir.filePath(kind + ".xlsx");
    // One data row under GoodsTitles; all three kinds read the same layout because boxes are
    // filled by title.
    QVERIFY(writeBook(file, {{"Sheet1", {GoodsTitles, {"Z1", "1", "名", "", "", "1", ""}}}}));

    auto dlg = makeDialog(kind);
    dlg->show();
    openFile(dlg.get(), file);
    // A valid book loads without any message.
    QCOMPARE(m_prompter->entries.size(), 0);
    // The fixed boxes come preset; take their choice back to see their checks.
    for (const QString &c : checks) {
        ImportComboBox *b = box(dlg.get(), c.section('=', 0, 0));
        // Index -1 clears even the fixed boxes that come preset, so their warnings can be reached.
        b->setCurrentIndex(-1);
    }
    for (const QString &c : checks) {
        const QString name = c.section('=', 0, 0);
        QTest::mouseClick(button(dlg.get(), "btnYes"), Qt::LeftButton);
        QCOMPARE(m_prompter->log(), QStringList{"系统警告|" + c.section('=', 1)});
        QCOMPARE(m_prompter->entries.first().kind, Prompter::Kind::Warning);
        // The list of the box to fill drops down.
        QTRY_VERIFY(box(dlg.get(), name)->view()->isVisible());
        // Closed again so the next click on the import button is not taken by the open list.
        box(dlg.get(), name)->hidePopup();
        m_prompter->clear();
        ImportComboBox *b = box(dlg.get(), name);
        // Names take the "名称" column and the price takes "单价" (value 1); other column boxes take
        // "编码", and boxes without that item, the fixed ones, take item 0.
        if (name == "cbbSpClass")
            choose(dlg.get(), name, category);
        else if (name == "cbbName" || name == "cbbSpName")
            choose(dlg.get(), name, "名称");
        else if (name == "cbbSpOutPrice")
            choose(dlg.get(), name, "单价");
        else if (b->findText("编码") >= 0)
            choose(dlg.get(), name, "编码");
        else
            b->setCurrentIndex(0);
        // While any check fails, the target table must stay empty.
        QCOMPARE(count(MasterImport::tableOf(dlg->kind())), 0);
    }
    // With every required box chosen the import runs; goods need every box,
    // so mapping the same column twice is allowed.
    QTest::mouseClick(button(dlg.get(), "btnYes"), Qt::LeftButton);
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|" + MasterImport::successText(dlg->kind())});
    // Success accepts the dialog and stores the single data row.
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(count(MasterImport::tableOf(dlg->kind())), 1);
}

void TestExcelImport::importsGoodsFromXls()
{
    const QString category = addCategory(QStringLiteral("工具"));
    TfrmExcelToSp dlg;
    dlg.show();
    // The open-file entry is removed by openFile, so any other entry here means loading raised a
    // message.
    openFile(&dlg, fixture("goods.xls"));
    QVERIFY2(m_prompter->entries.isEmpty(), qPrintable(m_prompter->log().join('\n')));
    QCOMPARE(dlg.excelFile(), fixture("goods.xls"));
    QCOMPARE(dlg.cbbSheet->count(), 2);
    // The fixture has two sheets and "商品" is the one selected after loading.
    QCOMPARE(dlg.cbbSheet->currentText(), QStringLiteral("商品"));
    QAbstractItemModel *preview = dlg.DBGrid->model();
    QCOMPARE(preview->columnCount(), 5);
    QCOMPARE(preview->rowCount(), 2);
    QCOMPARE(preview->headerData(3, Qt::Horizontal).toString(), QStringLiteral("送货单价"));
    QCOMPARE(preview->index(1, 0).data().toString(), QStringLiteral("1002"));
    // A date cell is previewed as ISO date text.
    QCOMPARE(preview->index(0, 4).data().toString(), QStringLiteral("2024-03-15"));
    // Columns are wide enough for their longest text, Chinese counting double.
    QVERIFY(dlg.DBGrid->columnWidth(1) >= 8 * dlg.DBGrid->fontMetrics().horizontalAdvance('0'));

    choose(&dlg, "cbbSpCode", "货品编码");
    // The barcode box takes the date column, so S0001 stores "2024-03-15" as its SpSn.
    choose(&dlg, "cbbSpSn", "日期");
    choose(&dlg, "cbbSpName", "货品名称");
    choose(&dlg, "cbbSpKg", "规格型号");
    choose(&dlg, "cbbSpClass", category);
    choose(&dlg, "cbbSpState", "停用");
    // Unit reuses the spec column and note reuses the name column; one column may feed several
    // boxes.
    choose(&dlg, "cbbSpDw", "规格型号");
    choose(&dlg, "cbbSpOutPrice", "送货单价");
    choose(&dlg, "cbbSpNote", "货品名称");
    QTest::mouseClick(dlg.btnYes, Qt::LeftButton);
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|导入商品资料成功。"});
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(count("ZlSpInfo"), 2);
    QCOMPARE(scalar("SELECT SpSn FROM ZlSpInfo WHERE SpCode = 'S0001'"), QStringLiteral("2024-03-15"));
    QCOMPARE(scalar("SELECT SpState FROM ZlSpInfo WHERE SpCode = '1002'"), QStringLiteral("停用"));
    QCOMPARE(scalar("SELECT SpNote FROM ZlSpInfo WHERE SpCode = '1002'"), QStringLiteral("扳手"));
    // Only the id part of the category text, before ')', is stored in SpClass.
    QCOMPARE(scalar("SELECT SpClass FROM ZlSpInfo WHERE SpCode = '1002'"), category.section(')', 0, 0));
}

void TestExcelImport::importsEmployeesFromXlsx()
{
    const QString file = m_dir.filePath("emp.xlsx");
    // The second data row leaves phone and date blank; sex and state come from fixed items rather
    // than columns.
    QVERIFY(writeBook(file, {{"职员",
                              {{"工号", "姓名", "电话", "入职"},
                               {"E01", "王芳", "13800000000", "2020-05-06"},
                               {"E02", "李四", "", ""}}}}));
    TfrmExceltoEmp dlg;
    dlg.show();
    openFile(&dlg, file);
    choose(&dlg, "cbbCode", "工号");
    choose(&dlg, "cbbName", "姓名");
    choose(&dlg, "cbbPhone", "电话");
    choose(&dlg, "cbbDate", "入职");
    choose(&dlg, "cbbSex", "未知");
    choose(&dlg, "cbbState", "离职");
    QTest::mouseClick(dlg.btnYes, Qt::LeftButton);
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|导入职员信息成功。"});
    QCOMPARE(count("ZlEmployee"), 2);
    QCOMPARE(scalar("SELECT EmpPhone FROM ZlEmployee WHERE EmpCode = 'E01'"), QStringLiteral("13800000000"));
    QCOMPARE(scalar("SELECT EmpSex FROM ZlEmployee WHERE EmpCode = 'E02'"), QStringLiteral("未知"));
    QCOMPARE(scalar("SELECT EmpState FROM ZlEmployee WHERE EmpCode = 'E02'"), QStringLiteral("离职"));
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec("SELECT EmpInDate FROM ZlEmployee WHERE EmpCode = 'E01'") && q.next());
    // SqlDialect::toDateTime reads the backend's stored form so only the date part is compared.
    QCOMPARE(SqlDialect::toDateTime(q.value(0)).date(), QDate(2020, 5, 6));
}

void TestExcelImport::previewShowsWhatTheReaderReads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("price");   // shown in the second data row
    QTest::addColumn<QString>("message"); // after the import, empty on success

    // Sheet row 3 is the second data row, the same row whose price the preview shows as "#N/A".
    const QString refused = QStringLiteral("错误提示|导入商品资料失败：EXCEL第3行：送货单价“#N/A”不是数字。");
    QTest::newRow("formulas.xls") << "cases/formulas.xls"
                                  << "8"
                                  << "友情提示|导入商品资料成功。";
    QTest::newRow("formulas.xlsx") << "cases/formulas.xlsx"
                                   << "8"
                                   << "友情提示|导入商品资料成功。";
    QTest::newRow("error-price.xls") << "cases/error-price.xls"
                                     << "#N/A" << refused;
    QTest::newRow("error-price.xlsx") << "cases/error-price.xlsx"
                                      << "#N/A" << refused;
}

// Builds the preview expectation from ReadWorkbook and CellText directly, so the preview must show
// each cell exactly as that reader returns it.
void TestExcelImport::previewShowsWhatTheReaderReads()
{
    QFETCH(QString, file);
    QFETCH(QString, price);
    QFETCH(QString, message);
    const QString category = addCategory(QStringLiteral("工具"));
    TfrmExcelToSp dlg;
    dlg.show();
    openFile(&dlg, fixture(file));
    QVERIFY2(m_prompter->entries.isEmpty(), qPrintable(m_prompter->log().join('\n')));

    // Every cell of the preview is the reader's value as the import stores it.
    Workbook wb;
    QString error;
    QVERIFY2(ReadWorkbook(fixture(file), &wb, &error), qPrintable(error));
    const WorkbookSheet &sheet = wb.sheets.first();
    QAbstractItemModel *preview = dlg.DBGrid->model();
    // The header row becomes the preview's titles, so the preview has one row fewer than the
    // sheet.
    QCOMPARE(preview->rowCount(), int(sheet.rows.size()) - 1);
    QCOMPARE(preview->columnCount(), sheet.columnCount());
    for (int r = 1; r < sheet.rows.size(); ++r)
        for (int c = 0; c < sheet.columnCount(); ++c)
            QCOMPARE(preview->index(r - 1, c).data().toString(), CellText(sheet.rows.at(r).value(c)));
    // Preview row 1 column 5 is the price of the second data row: the computed "8" for formula
    // files, the error text for error files.
    QCOMPARE(preview->index(1, 5).data().toString(), price);

    const QStringList titles{"货品编码", "货品条码", "货品名称", "规格型号", "计量单位", "送货单价", "备注"};
    const QStringList boxes{"cbbSpCode", "cbbSpSn",       "cbbSpName", "cbbSpKg",
                            "cbbSpDw",   "cbbSpOutPrice", "cbbSpNote"};
    // Pairs each column box with the title at the same index.
    for (int i = 0; i < boxes.size(); ++i)
        choose(&dlg, boxes.at(i), titles.at(i));
    choose(&dlg, "cbbSpClass", category);
    QTest::mouseClick(dlg.btnYes, Qt::LeftButton);
    QCOMPARE(m_prompter->log(), QStringList{message});
    if (message.startsWith(QStringLiteral("友情提示"))) {
        QCOMPARE(count("ZlSpInfo"), 2);
        QCOMPARE(scalar("SELECT SpName FROM ZlSpInfo WHERE SpCode = 'S0001'"), QStringLiteral("螺丝刀"));
        QSqlQuery q(dm->ADOCon());
        QVERIFY(q.exec("SELECT SpOutPrice FROM ZlSpInfo WHERE SpCode = 'S0001'") && q.next());
        // Compared as Money, not as text, so the backend's number format does not matter.
        QCOMPARE(Money::fromVariant(q.value(0)), Money::parse("12.5"));
    } else {
        // Not even the valid first row is stored, so one bad row refuses the whole import.
        QCOMPARE(count("ZlSpInfo"), 0);
        QVERIFY(dlg.isVisible());
    }
}

void TestExcelImport::failuresKeepTheDialogOpen()
{
    const QString file = m_dir.filePath("cus.xlsx");
    // Sheet1 repeats K1 in sheet rows 2 and 3 and leaves K3's name empty; Sheet2's K3 name is a
    // single space.
    QVERIFY(writeBook(file, {{"Sheet1", {{"编码", "名称"}, {"K1", "甲"}, {"K1", "乙"}, {"K3", ""}}},
                             {"Sheet2", {{"编码", "名称"}, {"K1", "甲"}, {"K3", " "}}}}));
    TfrmExcelToCustom dlg;
    dlg.show();
    openFile(&dlg, file);
    choose(&dlg, "cbbCode", "编码");
    choose(&dlg, "cbbName", "名称");
    QTest::mouseClick(dlg.btnYes, Qt::LeftButton);
    // Only the duplicate in row 3 is reported, not the empty name in row 4.
    QCOMPARE(
        m_prompter->log(),
        QStringList{"错误提示|导入往来单位资料失败：EXCEL第3行：客户编码“K1”与第2行重复，编码不能重复。"});
    QCOMPARE(m_prompter->entries.first().kind, Prompter::Kind::Error);
    QVERIFY(dlg.isVisible());
    // The failure neither accepts nor closes the dialog.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(count("ZlCustom"), 0);

    m_prompter->clear();
    // Sheet2 has the same titles, so the code and name mappings are still valid after switching
    // sheets.
    choose(&dlg, "cbbSheet", "Sheet2");
    QTest::mouseClick(dlg.btnYes, Qt::LeftButton);
    // A name of one space counts as empty, and it is reported as a warning rather than an error.
    QCOMPARE(m_prompter->log(),
             QStringList{"系统警告|EXCEL文件中的单位名称字段为空，不能导入。请填好EXCEL列。"});
    QCOMPARE(count("ZlCustom"), 0);
    QVERIFY(dlg.isVisible());
}

void TestExcelImport::workbookThatCannotBeOpened()
{
    const QString bad = m_dir.filePath("notes.xls");
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("just text");
    f.close();

    TfrmExcelToSp dlg;
    // The dialog is never shown here; loading works on a hidden dialog too.
    openFile(&dlg, fixture("goods.xls"));
    QCOMPARE(dlg.cbbSheet->count(), 2);
    openFile(&dlg, bad);
    QCOMPARE(m_prompter->log(),
             QStringList{"错误提示|错误，是否安装excel2003:文件“notes.xls”不是EXCEL工作簿。"});
    // The sheet list and the preview stay as they were.
    QCOMPARE(dlg.cbbSheet->count(), 2);
    QCOMPARE(dlg.DBGrid->model()->rowCount(), 2);

    m_prompter->clear();
    openFile(&dlg, fixture("protected.xls"));
    QCOMPARE(m_prompter->log(),
             QStringList{
                 "错误提示|错误，是否安装excel2003:EXCEL文件设有密码保护，请先在EXCEL中取消密码后再导入。"});

    // Cancelling the file dialog changes nothing.
    m_prompter->clear();
    // No answer is queued, which the test treats as a cancelled file dialog.
    QTest::mouseClick(dlg.btnExcel, Qt::LeftButton);
    QCOMPARE(m_prompter->entries.size(), 1);
    QCOMPARE(m_prompter->entries.first().kind, Prompter::Kind::OpenFile);
    // excelFile keeps the path of the protected book even though it failed to load, while the
    // sheet list still holds the two sheets of goods.xls.
    QCOMPARE(dlg.excelFile(), fixture("protected.xls"));
    QCOMPARE(dlg.cbbSheet->count(), 2);
}

void TestExcelImport::sheetChoiceAndTypedKeys()
{
    const QString file = m_dir.filePath("two.xlsx");
    QVERIFY(writeBook(file, {{"Alpha", {{"编码", "名称"}, {"S1", "甲"}}},
                             {"Beta", {{"代码", "品名", "价格"}, {"S2", "乙", "3"}, {"S3", "丙", "4"}}}}));
    TfrmExcelToSp dlg;
    dlg.show();
    openFile(&dlg, file);
    QCOMPARE(dlg.cbbSheet->currentText(), QStringLiteral("Alpha"));
    // Typing a letter does not pick an item: choices come from the list only.
    dlg.cbbSheet->setFocus();
    // On a plain combo box the key B would select Beta; here typing must change nothing.
    QTest::keyClick(dlg.cbbSheet, Qt::Key_B);
    // Key code 0 with the text "停" sends only text, checking that typed text cannot pick "停用"
    // either.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("停"));
    QApplication::sendEvent(dlg.cbbSpState, &typed);
    QCOMPARE(dlg.cbbSheet->currentText(), QStringLiteral("Alpha"));
    QCOMPARE(dlg.cbbSpState->currentText(), QStringLiteral("启用"));

    choose(&dlg, "cbbSpCode", "编码");
    // Switching sheets reloads the preview and the column lists from Beta's titles.
    choose(&dlg, "cbbSheet", "Beta");
    QCOMPARE(dlg.DBGrid->model()->rowCount(), 2);
    QCOMPARE(dlg.DBGrid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("价格"));
    // The column lists follow the sheet; a column the new sheet lacks is no choice.
    QCOMPARE(dlg.cbbSpName->findText("品名"), 2);
    QCOMPARE(dlg.cbbSpName->findText("名称"), -1);
    // The code box loses its choice because Beta has no "编码" column.
    QCOMPARE(dlg.cbbSpCode->currentText(), QString());
    QTest::mouseClick(dlg.btnYes, Qt::LeftButton);
    QCOMPARE(m_prompter->log(), QStringList{"系统警告|请选择商品编码对应的EXCEL列。"});
    // The warning dropped the code box's list down, so it is closed before the test ends.
    dlg.cbbSpCode->hidePopup();
}

void TestExcelImport::categoryListFollowsTheTable()
{
    const QString first = addCategory(QStringLiteral("五金"));
    TfrmExcelToSp dlg;
    dlg.show();
    // One category and no choice at start; the box does not preselect a category.
    QCOMPARE(dlg.cbbSpClass->count(), 1);
    QCOMPARE(dlg.cbbSpClass->currentIndex(), -1);
    const QString later = addCategory(QStringLiteral("电料"));
    // Opening the list rereads the categories, so one added after the dialog was built appears as
    // item 1.
    dlg.cbbSpClass->showPopup();
    dlg.cbbSpClass->hidePopup();
    QCOMPARE(dlg.cbbSpClass->count(), 2);
    QCOMPARE(dlg.cbbSpClass->itemText(1), later);

    const QString file = m_dir.filePath("g.xlsx");
    QVERIFY(writeBook(file, {{"Sheet1", {GoodsTitles, {"S1", "", "名", "", "", "1", ""}}}}));
    openFile(&dlg, file);
    for (const char *name :
         {"cbbSpCode", "cbbSpSn", "cbbSpName", "cbbSpKg", "cbbSpDw", "cbbSpOutPrice", "cbbSpNote"})
        choose(&dlg, name, "编码");
    choose(&dlg, "cbbSpClass", later);
    QSqlQuery q(dm->ADOCon());
    // The category is deleted after being chosen, so the box still shows it while the table no
    // longer has it.
    QVERIFY(q.exec("DELETE FROM ZlSpClass WHERE ClsName = '电料'"));
    QTest::mouseClick(dlg.btnYes, Qt::LeftButton);
    QCOMPARE(m_prompter->log(),
             QStringList{"错误提示|导入商品资料失败：所选的商品类别已被删除，请重新选择商品类别。"});
    // The refused import stores nothing.
    QCOMPARE(count("ZlSpInfo"), 0);
    Q_UNUSED(first);
}

void TestExcelImport::templateButtonOpensTheTemplate()
{
    // Deletes the customers template from the application's Excel folder before clicking, so the
    // button must write it out again.
    const QString dir = m_home->appPath() + "Excel/";
    QFile::remove(dir + ImportTemplateFileName(ImportKind::Customers));
    TfrmExcelToCustom dlg;
    QTest::mouseClick(dlg.btnMoudle, Qt::LeftButton);
    // The hook receives the full path in that folder under the template's file name.
    QCOMPARE(m_opened, dir + QStringLiteral("往来单位模板.xlsx"));
    // A template missing from the folder is laid down again first.
    QVERIFY(QFile::exists(m_opened));
    QVERIFY(m_prompter->log().isEmpty());
}

// QTEST_MAIN supplies main with the application object the widgets need; the moc include provides
// the slot metadata since the class is declared in this file.
QTEST_MAIN(TestExcelImport)
#include "tst_excelimport.moc"

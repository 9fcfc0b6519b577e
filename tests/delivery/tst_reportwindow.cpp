/*
 * Tests the report output window (TfrmReport) for each report kind: it fills the kind's data set
 * with two made-up rows, opens the window and acts inside it, then checks the recorded print job,
 * the prompter log and the report's variables. init builds a fresh test home with the shipped
 * templates, a connection, a company name and the ini printer set to the one fake printer; cleanup
 * drops them again. Each test reaches the open window through show, which arms a modal handler
 * before ShowReport and fails if the window never appeared.
 */
#include "dataset.h"
#include "inifile.h"
#include "printfixtures.h"
#include "prompter.h"
#include "report.h"
#include "reportdesigner.h"
#include "reportpreview.h"
#include "reportwindow.h"
#include "shippedtemplates.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QListWidget>
#include <QPushButton>
#include <QtTest>

// Lets TBillType serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TBillType)

namespace {

// Predicate handed to onModal: the report window is recognised only by its object name.
bool isReportWindow(QWidget *w)
{
    return w->objectName() == QLatin1String("frmReport");
}

// Two rows with the given columns: numbers for amounts and quantities, a
// date for date columns, otherwise "<column>一" and "<column>二".
QString rowsSql(const QStringList &columns)
{
    // Example: columns {SXMan, SpQty} give "SELECT 'SXMan一' AS SXMan,12.5 AS SpQty UNION ALL
    // SELECT 'SXMan二' AS SXMan,7 AS SpQty".
    QStringList rows;
    for (const QString &suffix : {QStringLiteral("一"), QStringLiteral("二")}) {
        QStringList values;
        for (const QString &c : columns) {
            QString v;
            // A column is numeric if its name contains Money, Qty or Price, is exactly NoGet or
            // ends in 金额. The first row gets 12.5 and the second 7, so sums in the templates add
            // real numbers.
            if (c.contains(QLatin1String("Money")) || c.contains(QLatin1String("Qty")) ||
                c.contains(QLatin1String("Price")) || c == QLatin1String("NoGet") ||
                c.endsWith(QStringLiteral("金额")))
                v = suffix == QStringLiteral("一") ? QStringLiteral("12.5") : QStringLiteral("7");
            else if (c == QLatin1String("dDate") || c == QStringLiteral("日期"))
                v = QStringLiteral("'2026-11-05 00:00:00'");
            else
                v = QStringLiteral("'%1%2'").arg(c, suffix);
            // The column name is used unquoted as the alias, so every column given must be a plain
            // identifier the backend accepts.
            values << v + QStringLiteral(" AS ") + c;
        }
        // One SELECT per suffix. The rows are joined with UNION ALL, so both stay even when they
        // are equal.
        rows << QStringLiteral("SELECT ") + values.join(QLatin1Char(','));
    }
    return rows.join(QStringLiteral(" UNION ALL "));
}

} // namespace

// One test object serves every test function. init and cleanup rebuild the three fixtures around
// each one, so no test sees another's files, prompts or print jobs.
class TestReportWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void kinds_data();
    void kinds();
    void missingTemplate_data();
    void missingTemplate();
    void failuresInsideTheWindow();
    void previewAndDesign();

private:
    // Rebuilt by init for every test. It owns the app path, the ini file and the database
    // connection the window uses.
    std::unique_ptr<TestHome> m_home;
    // Records every message the window shows. Tests compare its log, where each entry reads
    // "caption|text".
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Fake printer list. Its jobs field collects what the window prints, with the printer name and
    // the pages.
    std::unique_ptr<FakePrinters> m_printers;
    // installShippedTemplates writes the templates here, and the window is expected to read
    // <template>.json from this folder.
    QString reportsDir() const { return m_home->appPath() + QStringLiteral("Reports/"); }
    // Fills the kind's shared data set. See the definition.
    void fill(TBillType kind, const QStringList &columns);
    // Shows the window for the kind and runs `inside` while it is open.
    void show(TfrmReport &w, TBillType kind, const std::function<void(QWidget *)> &inside);
};

void TestReportWindow::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
}

void TestReportWindow::init()
{
    // The prompter and printers are created before the home, so they exist by the time the
    // connection and templates are set up.
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_printers = std::make_unique<FakePrinters>();
    // Exactly one printer, named to match the ini setting written below. kinds checks that the job
    // went to it by that name.
    m_printers->printers = {QStringLiteral("PrinterA")};
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QString error;
    // The shipped templates are copied into the test home's Reports folder. Tests that remove or
    // break a template only touch this copy.
    QVERIFY2(installShippedTemplates(reportsDir(), &error), qPrintable(error));
    QVERIFY(m_home->connect());
    // The company name is printed as a variable. kinds looks for it in the printed text.
    SysVar.CompanyName = QStringLiteral("测试商行");
    // The ini Printer entry names the fake printer. failuresInsideTheWindow overwrites it with an
    // empty string to get the missing-printer warning.
    QVERIFY(
        IniFile(m_home->iniFile())
            .writeString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QStringLiteral("PrinterA")));
}

void TestReportWindow::cleanup()
{
    // The home is torn down first, then the fixtures that were created before it.
    m_home.reset();
    m_printers.reset();
    m_prompter.reset();
}

void TestReportWindow::fill(TBillType kind, const QStringList &columns)
{
    // dataSetOf returns the data set the window reads for this kind. Replacing its SQL decides
    // exactly what gets printed.
    DataSet *set = TfrmReport::dataSetOf(kind);
    QVERIFY(set);
    // The SQL is the synthetic UNION ALL from rowsSql, so no real table is needed for the report.
    set->setSql(rowsSql(columns));
    QVERIFY2(set->open(), qPrintable(set->lastError()));
    // Row 1 is the second row (suffix 二). kinds then checks that the master band holds this
    // current row and not the first one.
    set->setCurrentRow(1);
}

void TestReportWindow::show(TfrmReport &w, TBillType kind, const std::function<void(QWidget *)> &inside)
{
    // Set by the handler. If ShowReport returns without the window ever showing, the QVERIFY below
    // fails.
    bool shown = false;
    // Armed before ShowReport because the window is expected to block there while modal. Once it
    // returns, the handler has already run.
    onModal(isReportWindow, [&](QWidget *window) {
        shown = true;
        inside(window);
        // Whatever happened inside, leave no window open.
        if (window->isVisible())
            window->close();
    });
    // The empty second argument asks for no particular report.
    w.ShowReport(kind, QString());
    QVERIFY(shown);
}

// Each kind prints its own data set through its own template, with the
// period and the company.
void TestReportWindow::kinds_data()
{
    // One row per report kind. Each gives the data set the kind must use, the template file name,
    // a title expected in the printed text, the columns to fill and a marker column.
    QTest::addColumn<TBillType>("kind");
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("marker"); // a text column shown for every row

    // All five end in 金额, so rowsSql fills them with numbers.
    const QStringList sums{QStringLiteral("单据总金额"), QStringLiteral("优惠总金额"),
                           QStringLiteral("应收总金额"), QStringLiteral("已收总金额"),
                           QStringLiteral("运费总金额")};
    // The marker BillCode is a text column. Both 'BillCode一' and 'BillCode二' must appear in the
    // print.
    QTest::newRow("statement") << btNotGet << QStringLiteral("dsQryCountNotGet")
                               << QStringLiteral("应收账款对单") << QStringLiteral("应收客户账款对账单")
                               << QStringList{QStringLiteral("BillCode"),  QStringLiteral("dDate"),
                                              QStringLiteral("SXMan"),     QStringLiteral("TheUnit"),
                                              QStringLiteral("BillMoney"), QStringLiteral("YhMoney"),
                                              QStringLiteral("YsMoney"),   QStringLiteral("GetedMoney"),
                                              QStringLiteral("NoGet")}
                               << QStringLiteral("BillCode");
    QTest::newRow("detail") << btSXDetail << QStringLiteral("dsQrySXCHDetail")
                            << QStringLiteral("销售出货明细") << QStringLiteral("送货单明细报表")
                            << QStringList{QStringLiteral("BillCode"), QStringLiteral("dDate"),
                                           QStringLiteral("SXMan"),    QStringLiteral("TheUnit"),
                                           QStringLiteral("SpCode"),   QStringLiteral("SpName"),
                                           QStringLiteral("SpKg"),     QStringLiteral("SpDw"),
                                           QStringLiteral("SpPrice"),  QStringLiteral("SpQty"),
                                           QStringLiteral("SpMoney"),  QStringLiteral("SpNote")}
                            << QStringLiteral("SpName");
    // The marker is empty because 日期 is filled with a date, so there is no per-row text to look
    // for.
    QTest::newRow("day") << btDayReport << QStringLiteral("dsQryDaySale") << QStringLiteral("日销售报表")
                         << QStringLiteral("日销售报表") << QStringList{QStringLiteral("日期")} + sums
                         << QString();
    // 月份 is neither an amount nor a date column, so it gets the texts '月份一' and '月份二' and can
    // serve as the marker.
    QTest::newRow("month") << btMonthReport << QStringLiteral("dsQryMonthSale")
                           << QStringLiteral("月度销售报表") << QStringLiteral("月度销售报表")
                           << QStringList{QStringLiteral("月份")} + sums << QStringLiteral("月份");
    QTest::newRow("year") << btYearReport << QStringLiteral("dsQryYearSale") << QStringLiteral("年终销售报表")
                          << QStringLiteral("年终销售报表") << QStringList{QStringLiteral("年份")} + sums
                          << QStringLiteral("年份");
    QTest::newRow("ledger") << btYsSum << QStringLiteral("dsQryYsSum") << QStringLiteral("应收总帐")
                            << QStringLiteral("应收客户账款总帐")
                            << QStringList{QStringLiteral("UnitCode"), QStringLiteral("TheUnit"),
                                           QStringLiteral("BillMoney"), QStringLiteral("GetedMoney"),
                                           QStringLiteral("NoGetMoney")}
                            << QStringLiteral("TheUnit");
    QTest::newRow("customers") << btKhSum << QStringLiteral("dsQryKHDetail") << QStringLiteral("客户统计")
                               << QStringLiteral("按客户统计报表")
                               << QStringList{QStringLiteral("UnitCode"), QStringLiteral("TheUnit"),
                                              QStringLiteral("SpQty"), QStringLiteral("SpMoney")}
                               << QStringLiteral("TheUnit");
    QTest::newRow("handlers") << btEmpSum << QStringLiteral("dsQryEmpSum") << QStringLiteral("经手人统计")
                              << QStringLiteral("按经手人统计报表")
                              << QStringList{QStringLiteral("SXMan"), QStringLiteral("SpQty"),
                                             QStringLiteral("SpMoney")}
                              << QStringLiteral("SXMan");
    QTest::newRow("goods") << btSpSum << QStringLiteral("dsSpQtySum") << QStringLiteral("货品统计")
                           << QStringLiteral("按货品统计报表")
                           << QStringList{QStringLiteral("SpCode"), QStringLiteral("SpName"),
                                          QStringLiteral("SpKg"),   QStringLiteral("SpDW"),
                                          QStringLiteral("SpQty"),  QStringLiteral("SpMoney")}
                           << QStringLiteral("SpName");
}

// One kind end to end: the kind's mapping, a print from inside the window, the printed text, the
// master and detail rows, and the report's variables.
void TestReportWindow::kinds()
{
    QFETCH(TBillType, kind);
    QFETCH(QString, dataSet);
    QFETCH(QString, templateName);
    QFETCH(QString, title);
    QFETCH(QStringList, columns);
    QFETCH(QString, marker);

    // The kind-to-data-set and kind-to-template mappings are checked before anything is shown, so
    // a wrong mapping fails here rather than in the printed text.
    QVERIFY(TfrmReport::dataSetOf(kind));
    QCOMPARE(TfrmReport::dataSetOf(kind)->name(), dataSet);
    QCOMPARE(TfrmReport::templateOf(kind), templateName);
    fill(kind, columns);

    TfrmReport w;
    QCOMPARE(w.windowTitle(), QStringLiteral("报表输出"));
    // The period is set before the window opens. It must reach the printed text and the
    // mvBeginDate/mvEndDate variables unchanged.
    w.FBeginDate = QDateTime(QDate(2026, 11, 1), QTime(0, 0));
    w.FEndDate = QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59));
    QStringList listed;
    // Inside the open window: the list entries are recorded, with a trailing * on selected ones,
    // and then Print is clicked.
    show(w, kind, [&](QWidget *window) {
        auto *list = window->findChild<QListWidget *>(QStringLiteral("lstReport"));
        for (int i = 0; list && i < list->count(); ++i)
            listed << list->item(i)->text() + (list->item(i)->isSelected() ? QStringLiteral("*") : QString());
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btnPrint")), Qt::LeftButton);
    });
    // Exactly one template is listed, and it is already selected when the window opens.
    QCOMPARE(listed, QStringList{QStringLiteral("报表模版*")});
    // The file the window used is the kind's template in the test home's Reports folder, with a
    // .json extension.
    QCOMPARE(w.FstrReportFileName, reportsDir() + templateName + QStringLiteral(".json"));
    // A normal print shows no message at all.
    QCOMPARE(m_prompter->log(), QStringList());
    QVERIFY(!w.isVisible());
    // Exactly one job, sent to the printer named in the ini file.
    QCOMPARE(m_printers->jobs.size(), 1);
    QCOMPARE(m_printers->jobs.first().printer, QStringLiteral("PrinterA"));
    // preparedText flattens the job's pages into one string for the contains checks below.
    const QString text = preparedText(m_printers->jobs.first().pages);
    QVERIFY2(text.contains(title), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("测试商行")));
    QVERIFY2(text.contains(QStringLiteral("2026-11-01")) && text.contains(QStringLiteral("2026-11-30")),
             qPrintable(text));
    // Kinds with an empty marker skip this check.
    if (!marker.isEmpty()) {
        // 从表 holds every row.
        QVERIFY2(text.contains(marker + QStringLiteral("一")), qPrintable(text));
        QVERIFY(text.contains(marker + QStringLiteral("二")));
    }
    // 主表 is the current row of the same data set.
    QCOMPARE(w.report().master().rowCount(), 1);
    QCOMPARE(w.report().detail().rowCount(), 2);
    const QString first = columns.first();
    // The master's single row equals detail row 1, the row fill made current.
    QCOMPARE(w.report().master().value(0, first), w.report().detail().value(1, first));

    QMap<QString, QString> categories;
    QVariant begin, end;
    // The category of every report variable is gathered, and the values of the two period
    // variables are kept.
    for (const ReportVariableValue &v : w.report().variables()) {
        categories.insert(v.name, v.category);
        if (v.name == QLatin1String("mvBeginDate"))
            begin = v.value.toVariant();
        if (v.name == QLatin1String("mvEndDate"))
            end = v.value.toVariant();
    }
    const QString own = QStringLiteral("Movanta软件变量");
    const QString firm = QStringLiteral("企业信息");
    // Compared as a whole map, so a missing or extra variable fails too: four program variables
    // and six company fields.
    QCOMPARE(categories, (QMap<QString, QString>{{QStringLiteral("SumRow"), own},
                                                 {QStringLiteral("RecordCount"), own},
                                                 {QStringLiteral("mvBeginDate"), own},
                                                 {QStringLiteral("mvEndDate"), own},
                                                 {QStringLiteral("CompanyName"), firm},
                                                 {QStringLiteral("CompanyPhone"), firm},
                                                 {QStringLiteral("CompanyFax"), firm},
                                                 {QStringLiteral("CompanyMan"), firm},
                                                 {QStringLiteral("CompanyEmail"), firm},
                                                 {QStringLiteral("CompanyAddress"), firm}}));
    // The period set on the window comes back unchanged through the variables.
    QCOMPARE(begin.toDateTime(), w.FBeginDate);
    QCOMPARE(end.toDateTime(), w.FEndDate);
}

// Without its template file the window does not open.
void TestReportWindow::missingTemplate_data()
{
    // Rows: a kind whose template file was deleted, and two kinds (btSXCH, btYfSum) that never had
    // a template.
    QTest::addColumn<TBillType>("kind");
    QTest::addColumn<QString>("removeFile");
    QTest::newRow("file removed") << btDayReport << QStringLiteral("日销售报表");
    QTest::newRow("kind without a report: notes") << btSXCH << QString();
    QTest::newRow("kind without a report: payables") << btYfSum << QString();
}

void TestReportWindow::missingTemplate()
{
    QFETCH(TBillType, kind);
    QFETCH(QString, removeFile);
    // Only the file-removed row deletes a file. The other kinds fail on their own.
    if (!removeFile.isEmpty())
        QVERIFY(QFile::remove(reportsDir() + removeFile + QStringLiteral(".json")));
    TfrmReport w;
    bool opened = false;
    // onModal returns the timer that watches for the window. The QPointer turns null if that timer
    // is already gone.
    QPointer<QTimer> watch = onModal(isReportWindow, [&](QWidget *window) {
        opened = true;
        window->close();
    });
    w.ShowReport(kind, QString());
    // The watcher is deleted so it cannot catch a window in a later test. Deleting a null pointer
    // does nothing.
    delete watch.data();
    QVERIFY(!opened);
    // Exactly one error prompt is shown, and no window opens.
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("错误提示|报表文件不存在，请联系软件开发商。")});
}

// Inside the open window: the printer box left empty, the template gone, a
// template the engine cannot read. The window stays open after each.
void TestReportWindow::failuresInsideTheWindow()
{
    // Filled first: the window is shown with real rows, so each failure comes from the step being
    // tested and not from an empty report.
    fill(btEmpSum, {QStringLiteral("SXMan"), QStringLiteral("SpQty"), QStringLiteral("SpMoney")});
    // An empty printer setting makes Print stop at the printer warning.
    QVERIFY(IniFile(m_home->iniFile())
                .writeString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QString()));
    const QString file = reportsDir() + QStringLiteral("经手人统计.json");
    TfrmReport w;
    QStringList afterEach;
    bool stillOpen = true;
    show(w, btEmpSum, [&](QWidget *window) {
        // Clicks a button and records the newest prompt line. stillOpen is ANDed, so one close
        // anywhere keeps it false. value(-1) on an empty log yields an empty string.
        const auto press = [&](const char *button) {
            QTest::mouseClick(window->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
            stillOpen = stillOpen && window->isVisible();
            afterEach << m_prompter->log().value(m_prompter->log().size() - 1);
        };
        press("btnPrint");
        // Closes any open popup of the printer combo before the next button is pressed.
        window->findChild<QComboBox *>(QStringLiteral("cbbPrinter"))->hidePopup();

        // Non-JSON text overwrites the template, so the engine fails when it reads it and an error
        // prompt is expected.
        QFile broken(file);
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{ not a template");
        broken.close();
        press("btnYes");

        // Without the file, the designer button reports a missing template instead of opening.
        QVERIFY(QFile::remove(file));
        press("btnDes");
    });
    QVERIFY(stillOpen);
    // One prompt per press, in press order. The total check below also rules out a press that
    // showed two.
    QCOMPARE(afterEach.size(), 3);
    QCOMPARE(afterEach.at(0), QStringLiteral("系统警告|请选择打印机。"));
    QVERIFY2(afterEach.at(1).startsWith(QStringLiteral("错误提示|打印失败，调用打印进程出错，错误信息：")),
             qPrintable(afterEach.at(1)));
    QVERIFY2(afterEach.at(1).endsWith(QStringLiteral("; 请与软件开发商联系。（官网：") +
                                      Tdm::MakerWebAddress + QStringLiteral("）")),
             qPrintable(afterEach.at(1)));
    QCOMPARE(afterEach.at(2), QStringLiteral("错误提示|报表文件不存在，请与软件开发商联系。（官方网站：") +
                                  Tdm::MakerWebAddress + QStringLiteral("）"));
    QCOMPARE(m_prompter->log().size(), 3);
    // None of the three failures reached the printer.
    QVERIFY(m_printers->jobs.isEmpty());
}

// A preview or a designer run closes the window; the designer works on the
// kind's template file.
void TestReportWindow::previewAndDesign()
{
    // Filled once and shared by both halves: a preview, then a designer run.
    fill(btSpSum, {QStringLiteral("SpCode"), QStringLiteral("SpName"), QStringLiteral("SpKg"),
                   QStringLiteral("SpDW"), QStringLiteral("SpQty"), QStringLiteral("SpMoney")});
    {
        TfrmReport w;
        int pages = 0;
        bool closedAfter = false;
        show(w, btSpSum, [&](QWidget *window) {
            // Armed before the double-click, which is expected to open the preview modally. The
            // handler reads the page count and closes it.
            onNextModal([&](QWidget *preview) {
                if (auto *p = qobject_cast<ReportPreview *>(preview))
                    pages = p->pageCount();
                preview->close();
            });
            auto *list = window->findChild<QListWidget *>(QStringLiteral("lstReport"));
            // Emitting the signal directly stands in for a double-click on the first template.
            Q_EMIT list->itemDoubleClicked(list->item(0));
            closedAfter = !window->isVisible();
        });
        // Two rows of goods fit on one page.
        QCOMPARE(pages, 1);
        QVERIFY(closedAfter);
    }
    TfrmReport w;
    QString designedFile;
    bool closedAfter = false;
    show(w, btSpSum, [&](QWidget *window) {
        // Changes the Detail band height and saves, so the reread below can show which file the
        // designer wrote.
        onNextModal([&](QWidget *modal) {
            if (auto *designer = qobject_cast<ReportDesigner *>(modal)) {
                designer->setBandHeight(BandType::Detail, 6.5);
                designer->save();
            }
            modal->close();
        });
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btnDes")), Qt::LeftButton);
        closedAfter = !window->isVisible();
    });
    QVERIFY(closedAfter);
    QCOMPARE(m_prompter->log(), QStringList());
    // The kind's template is read back from disk. The saved height proves the designer worked on
    // that file and no other.
    Report reread;
    QString error;
    QVERIFY2(reread.loadFromFile(reportsDir() + QStringLiteral("货品统计.json"), &error), qPrintable(error));
    const Band *detail = nullptr;
    // If there are several Detail bands, the last one found is checked.
    for (const Band &b : reread.reportTemplate().bands)
        if (b.type == BandType::Detail)
            detail = &b;
    QVERIFY(detail);
    QCOMPARE(detail->height, 6.5);
}

QTEST_MAIN(TestReportWindow)
#include "tst_reportwindow.moc"

/*
 * Drives the delivery-note report window TfrmBillReport against a seeded backend, a
 * ScriptedPrompter and FakePrinters, which records jobs instead of printing. init gives each test
 * function a fresh TestHome, the shipped templates, demo data and the note with the most lines.
 * The tests then fix the ZlReport rows with setTemplates and the template file with writeFixture,
 * and set SysSet.ini keys. They click buttons by object name and assert on the prompter log, the
 * recorded jobs and the files on disk. The areas covered are the order of the output checks,
 * printer choice and per-printer offsets, what the report engine receives, hand-off to preview and
 * designer, renaming, and the calibration page.
 */
#include "billreport.h"
#include "demodata.h"
#include "inifile.h"
#include "printfixtures.h"
#include "prompter.h"
#include "report.h"
#include "reportdesigner.h"
#include "reportpreview.h"
#include "reportprinter.h"
#include "shippedtemplates.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>

namespace {

// Used both as the ZlReport row and as the file stem Reports/测试模板.json; it also equals the name
// inside FixtureTemplate, which previewAndDesign relies on when the second file is designed.
const QString Fixture = QStringLiteral("测试模板");

} // namespace

class TestBillReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void templateListInReturnedOrder();
    void outputChecks_data();
    void outputChecks();
    void printerRule_data();
    void printerRule();
    void withoutAnyPrinter();
    void printerBox();
    void printerOffsets();
    void calibrationPage();
    void handedOver_data();
    void handedOver();
    void previewAndDesign();
    void designerSavesAsANewListedTemplate();
    void rename_data();
    void rename();
    void renameWithoutSelection();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<FakePrinters> m_printers;
    QString m_code;  // a note with lines
    int m_lines = 0; // its line count

    // The trailing slash lets callers append a name and .json directly.
    QString reportsDir() const { return m_home->appPath() + QStringLiteral("Reports/"); }
    void setTemplates(const QStringList &names);
    void writeFixture(const QString &name = Fixture);
    void click(QWidget *window, const char *button);
    QStringList zlReport();
};

void TestBillReport::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
}

// FakePrinters registers itself as the printer access when constructed, so it must exist before
// any window is built; the prompter is likewise in place before the home connects.
void TestBillReport::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_printers = std::make_unique<FakePrinters>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QString error;
    QVERIFY2(installShippedTemplates(reportsDir(), &error), qPrintable(error));
    QVERIFY(m_home->connect());
    QVERIFY2(DemoData::seed(*dm, 12, &error, nullptr, {}), qPrintable(error));
    dm->InitVar();
    SysVar.CompanyName = QStringLiteral("测试商行");
    QSqlQuery q(dm->ADOCon());
    // Picks the note with the most lines, with ties broken by BillCode so the choice repeats. At
    // least two lines are required so that leaving one line out in handedOver still leaves lines
    // to count.
    QVERIFY(
        q.exec(QStringLiteral("SELECT s.BillCode, COUNT(*) FROM SXCH s, SXCH_2 a WHERE a.BillCode=s.BillCode "
                              "GROUP BY s.BillCode ORDER BY COUNT(*) DESC, s.BillCode")));
    QVERIFY(q.next());
    m_code = q.value(0).toString();
    m_lines = q.value(1).toInt();
    QVERIFY(m_lines > 1);
}

// Teardown runs in the reverse order of init, and FakePrinters' destructor restores the printer
// access it replaced.
void TestBillReport::cleanup()
{
    m_home.reset();
    m_printers.reset();
    m_prompter.reset();
}

// ZlReport holds exactly these names, inserted in this order.
void TestBillReport::setTemplates(const QStringList &names)
{
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec(QStringLiteral("DELETE FROM ZlReport")));
    for (const QString &name : names) {
        // Rows are inserted one at a time in the given order, which is the order
        // templateListInReturnedOrder expects the window to show.
        q.prepare(QStringLiteral("INSERT INTO ZlReport (ReportName) VALUES (:n)"));
        q.bindValue(QStringLiteral(":n"), name);
        QVERIFY(q.exec());
    }
}

// The content is always FixtureTemplate, whatever the file name. An empty name writes
// Reports/.json, which outputChecks uses for a blank caption.
void TestBillReport::writeFixture(const QString &name)
{
    QFile f(reportsDir() + name + QStringLiteral(".json"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(FixtureTemplate);
}

void TestBillReport::click(QWidget *window, const char *button)
{
    // Buttons are found by object name; a missing one fails the test with that name as the
    // message.
    auto *b = window->findChild<QPushButton *>(QLatin1String(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Ordered by ReportName in the database, so expected lists are written in that order rather than
// in insertion order.
QStringList TestBillReport::zlReport()
{
    QStringList names;
    QSqlQuery q(dm->ADOCon());
    if (q.exec(QStringLiteral("SELECT ReportName FROM ZlReport ORDER BY ReportName")))
        while (q.next())
            names << q.value(0).toString();
    return names;
}

void TestBillReport::templateListInReturnedOrder()
{
    // The second name has spaces around it, to show that the list trims names but does not sort
    // them.
    setTemplates({QStringLiteral("乙单"), QStringLiteral("  甲单  "), QStringLiteral("丙单")});
    TfrmBillReport w;
    QCOMPARE(w.windowTitle(), QStringLiteral("送货单报表管理"));
    auto *list = w.findChild<QListWidget *>(QStringLiteral("lstReport"));
    QVERIFY(list);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    // Not sorted: as the table returns them, trimmed.
    QCOMPARE(shown, (QStringList{QStringLiteral("乙单"), QStringLiteral("甲单"), QStringLiteral("丙单")}));
    // The first item starts out selected, so the buttons work without a click in the list.
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(list->toolTip(), QStringLiteral("双击可执行报表输出操作"));
    const QList<QPair<const char *, QString>> buttons = {
        {"btnYes", QStringLiteral("打印预览")},         {"btnPrint", QStringLiteral("直接打印")},
        {"btnDes", QStringLiteral("设计单据")},         {"btnRename", QStringLiteral("重命名单据")},
        {"btnCalibrate", QStringLiteral("打印校准页")}, {"btnClose", QStringLiteral("关闭")}};
    for (const auto &b : buttons) {
        auto *button = w.findChild<QPushButton *>(QLatin1String(b.first));
        QVERIFY2(button, b.first);
        QCOMPARE(button->text(), b.second);
    }
}

// The checks of an output run in order and stop at the first failure; the
// window stays open.
void TestBillReport::outputChecks_data()
{
    QTest::addColumn<QString>("listed");      // the one template in the list
    QTest::addColumn<bool>("select");         // an item is selected
    QTest::addColumn<bool>("fileExists");     // Reports/<name>.json
    QTest::addColumn<QString>("printerText"); // SysSet.ini Printer
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QStringList>("messages");

    const QStringList noSelection{QStringLiteral("系统警告|请选择列表中的报表。")};
    const QStringList noFile{QStringLiteral("系统警告|报表文件不存在，请联系软件开发商。")};
    const QStringList noPrinter{QStringLiteral("系统警告|请选择打印机。")};
    // Every output button meets the same three early failures: no selection, a caption that is
    // blank after trimming, and a missing template file.
    for (const char *button : {"btnYes", "btnPrint", "btnDes"}) {
        QTest::addRow("%s: nothing selected", button)
            << Fixture << false << true << QString() << QByteArray(button) << noSelection;
        QTest::addRow("%s: blank caption", button)
            << QStringLiteral("   ") << true << true << QString() << QByteArray(button) << noSelection;
        QTest::addRow("%s: file missing", button)
            << Fixture << true << false << QString() << QByteArray(button) << noFile;
    }
    // Only direct printing asks for the printer, and only once the template is there.
    QTest::newRow("print: file missing before printer")
        << Fixture << true << false << QString() << QByteArray("btnPrint") << noFile;
    QTest::newRow("print: empty printer box")
        << Fixture << true << true << QString() << QByteArray("btnPrint") << noPrinter;
}

void TestBillReport::outputChecks()
{
    QFETCH(QString, listed);
    QFETCH(bool, select);
    QFETCH(bool, fileExists);
    QFETCH(QString, printerText);
    QFETCH(QByteArray, button);
    QFETCH(QStringList, messages);

    setTemplates({listed});
    if (fileExists)
        writeFixture(listed.trimmed().isEmpty() ? QString() : listed);
    else
        QFile::remove(reportsDir() + listed + QStringLiteral(".json"));
    QVERIFY(IniFile(m_home->iniFile())
                .writeString(QStringLiteral("SysSet"), QStringLiteral("Printer"), printerText));
    m_printers->printers = {QStringLiteral("PrinterA")};

    TfrmBillReport w;
    w.setBillCode(m_code);
    w.show();
    auto *list = w.findChild<QListWidget *>(QStringLiteral("lstReport"));
    // setCurrentItem(nullptr) clears the first-row selection the window starts with.
    if (!select)
        list->setCurrentItem(nullptr);
    click(&w, button.constData());
    auto *box = w.findChild<QComboBox *>(QStringLiteral("cbbPrinter"));
    // Popup visibility is read before hidePopup, so the last assertion can tell whether the
    // printer check dropped the list down.
    const bool popupShown = box->view()->isVisible();
    box->hidePopup();
    QCOMPARE(m_prompter->log(), messages);
    // After any failed check the window stays open, and neither a job nor a dialog has started.
    QVERIFY(w.isVisible());
    QVERIFY(m_printers->jobs.isEmpty());
    QCOMPARE(m_printers->dialogs, 0);
    // The empty printer box drops its list down for the choice.
    QCOMPARE(popupShown, messages == QStringList{QStringLiteral("系统警告|请选择打印机。")});
}

void TestBillReport::printerRule_data()
{
    QTest::addColumn<QString>("printerText");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("viaDialog");
    QTest::addColumn<QString>("printedOn"); // empty: nothing printed
    QTest::addColumn<bool>("windowCloses");

    // A stored name is trimmed and then matched exactly, case included, against the installed
    // names. No match, the placeholder included, goes through the dialog, whose preset is the
    // trimmed text. Every row closes the window, even when the dialog is cancelled.
    const QStringList two{QStringLiteral("PrinterA"), QStringLiteral("Printer B")};
    QTest::newRow("installed name prints without dialog")
        << QStringLiteral("Printer B") << two << false << false << QStringLiteral("Printer B") << true;
    QTest::newRow("name with blanks around it")
        << QStringLiteral("  PrinterA ") << two << false << false << QStringLiteral("PrinterA") << true;
    QTest::newRow("placeholder text opens the dialog")
        << QStringLiteral("请选择打印机") << two << false << true << QStringLiteral("PrinterA") << true;
    QTest::newRow("printer gone opens the dialog")
        << QStringLiteral("OldPrinter") << two << false << true << QStringLiteral("PrinterA") << true;
    QTest::newRow("name differs in case opens the dialog")
        << QStringLiteral("printera") << two << false << true << QStringLiteral("PrinterA") << true;
    QTest::newRow("dialog cancelled")
        << QStringLiteral("OldPrinter") << two << true << true << QString() << true;
}

void TestBillReport::printerRule()
{
    QFETCH(QString, printerText);
    QFETCH(QStringList, installed);
    QFETCH(bool, cancel);
    QFETCH(bool, viaDialog);
    QFETCH(QString, printedOn);
    QFETCH(bool, windowCloses);

    setTemplates({Fixture});
    writeFixture();
    QVERIFY(IniFile(m_home->iniFile())
                .writeString(QStringLiteral("SysSet"), QStringLiteral("Printer"), printerText));
    m_printers->printers = installed;
    m_printers->cancelDialog = cancel;

    TfrmBillReport w;
    w.setBillCode(m_code);
    w.show();
    click(&w, "btnPrint");
    QCOMPARE(m_prompter->log(), QStringList());
    QCOMPARE(m_printers->dialogs, viaDialog ? 1 : 0);
    if (printedOn.isEmpty()) {
        QVERIFY(m_printers->jobs.isEmpty());
    } else {
        QCOMPARE(m_printers->jobs.size(), 1);
        const FakePrinters::Job &job = m_printers->jobs.first();
        QCOMPARE(job.printer, printedOn);
        QCOMPARE(job.viaDialog, viaDialog);
        if (viaDialog)
            QCOMPARE(job.preset, printerText.trimmed());
        QVERIFY2(preparedText(job.pages).contains(QStringLiteral("单号=") + m_code),
                 qPrintable(preparedText(job.pages)));
    }
    QCOMPARE(!w.isVisible(), windowCloses);
    // Printing never marks the note.
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("SELECT IsPrint FROM SXCH WHERE BillCode=:c"));
    q.bindValue(QStringLiteral(":c"), m_code);
    QVERIFY(q.exec() && q.next());
    QVERIFY(!q.value(0).toBool());
}

// No printer at all, or a printer list that cannot be read: a clear message,
// nothing printed, the window stays for a preview or another try.
void TestBillReport::withoutAnyPrinter()
{
    setTemplates({Fixture});
    writeFixture();
    QVERIFY(
        IniFile(m_home->iniFile())
            .writeString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QStringLiteral("PrinterA")));
    {
        // An empty printer list with no error must give the no-printer message, not the print
        // dialog.
        m_printers->printers.clear();
        TfrmBillReport w;
        w.setBillCode(m_code);
        w.show();
        click(&w, "btnPrint");
        QCOMPARE(m_prompter->log(),
                 QStringList{QStringLiteral("错误提示|") + ReportPrinting::noPrinterMessage()});
        QVERIFY(w.isVisible());
        QCOMPARE(m_printers->dialogs, 0);
    }
    {
        m_prompter->clear();
        m_printers->printers = {QStringLiteral("PrinterA")};
        // A list error wins over a non-empty list: its text is reported with the failure prefix,
        // and nothing prints.
        m_printers->listError = QStringLiteral("打印服务没有响应");
        TfrmBillReport w;
        w.setBillCode(m_code);
        w.show();
        click(&w, "btnPrint");
        QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("错误提示|获取打印机失败：打印服务没有响应")});
        QVERIFY(w.isVisible());
        QVERIFY(m_printers->jobs.isEmpty());
    }
    // This machine's own printers, when it has none: the same message, no crash.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        return;
    m_printers.reset();
    m_prompter->clear();
    TfrmBillReport w;
    w.setBillCode(m_code);
    w.show();
    click(&w, "btnPrint");
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("错误提示|") + ReportPrinting::noPrinterMessage()});
    QVERIFY(w.isVisible());
}

void TestBillReport::printerBox()
{
    // The empty name in the middle is there so that choosing it can be shown to write nothing.
    m_printers->printers = {QStringLiteral("PrinterA"), QString(), QStringLiteral("Printer B")};
    IniFile ini(m_home->iniFile());
    // deleteKey's result is ignored through || true, since the key may be absent in a fresh home.
    QVERIFY(ini.deleteKey(QStringLiteral("SysSet"), QStringLiteral("Printer")) || true);
    {
        TfrmBillReport w;
        auto *box = w.findChild<QComboBox *>(QStringLiteral("cbbPrinter"));
        QVERIFY(box);
        // With no stored printer the box shows the placeholder text.
        QCOMPARE(box->currentText(), QStringLiteral("请选择打印机"));
        // Nothing can be typed into it.
        QVERIFY(box->lineEdit() && box->lineEdit()->isReadOnly());
        w.show();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("xyz"));
        QCOMPARE(box->currentText(), QStringLiteral("请选择打印机"));

        // The printer list is filled when the popup opens, including the empty name; opening it
        // leaves the current text unchanged.
        box->showPopup();
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(2), QStringLiteral("Printer B"));
        QCOMPARE(box->currentText(), QStringLiteral("请选择打印机"));
        // Choosing writes the setting at once.
        Q_EMIT box->activated(2);
        box->hidePopup();
        QCOMPARE(box->currentText(), QStringLiteral("Printer B"));
        QCOMPARE(IniFile(m_home->iniFile())
                     .readString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QString()),
                 QStringLiteral("Printer B"));
        // An empty choice is not written.
        Q_EMIT box->activated(1);
        QCOMPARE(IniFile(m_home->iniFile())
                     .readString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QString()),
                 QStringLiteral("Printer B"));
        QVERIFY(m_prompter->log().isEmpty());

        // A printer list error is reported; the list is left empty.
        m_printers->listError = QStringLiteral("没有权限");
        box->showPopup();
        box->hidePopup();
        QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("错误提示|获取打印机失败：没有权限")});
        QCOMPARE(box->currentText(), QString());
    }
    // A new window shows the stored choice.
    m_printers->listError.clear();
    // A new window reads SysSet Printer again and so shows the last choice written.
    TfrmBillReport again;
    QCOMPARE(again.findChild<QComboBox *>(QStringLiteral("cbbPrinter"))->currentText(),
             QStringLiteral("Printer B"));
}

// Offsets are kept per printer in SysSet.ini and handed to the printer.
void TestBillReport::printerOffsets()
{
    setTemplates({Fixture});
    writeFixture();
    // The second name contains '='; the offset keys below show it replaced by '_' (Printer_BX), so
    // it stays a single ini key.
    m_printers->printers = {QStringLiteral("PrinterA"), QStringLiteral("Printer=B")};
    {
        IniFile ini(m_home->iniFile());
        // Offset keys are the printer name followed by X or Y in the PrintOffset section; for
        // example, PrinterA gives PrinterAX = 1.5 and PrinterAY = -2.
        QVERIFY(ini.writeString(QStringLiteral("PrintOffset"), QStringLiteral("PrinterAX"),
                                QStringLiteral("1.5")));
        QVERIFY(ini.writeString(QStringLiteral("PrintOffset"), QStringLiteral("PrinterAY"),
                                QStringLiteral("-2")));
        QVERIFY(
            ini.writeString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QStringLiteral("PrinterA")));
    }
    TfrmBillReport w;
    w.setBillCode(m_code);
    auto *box = w.findChild<QComboBox *>(QStringLiteral("cbbPrinter"));
    auto *x = w.findChild<QDoubleSpinBox *>(QStringLiteral("edtOffsetX"));
    auto *y = w.findChild<QDoubleSpinBox *>(QStringLiteral("edtOffsetY"));
    QVERIFY(box && x && y);
    QCOMPARE(x->value(), 1.5);
    QCOMPARE(y->value(), -2.0);

    // Another printer has its own offsets, stored as soon as they change; a
    // name with "=" still makes one key.
    box->showPopup();
    // Index 1 is Printer=B, which has no stored offsets yet, so both spin boxes drop to 0.
    Q_EMIT box->activated(1);
    box->hidePopup();
    QCOMPARE(x->value(), 0.0);
    x->setValue(3.0);
    y->setValue(0.5);
    {
        const IniFile ini(m_home->iniFile());
        // Values are written with one decimal, so 3 is stored as 3.0.
        QCOMPARE(ini.readString(QStringLiteral("PrintOffset"), QStringLiteral("Printer_BX"), QString()),
                 QStringLiteral("3.0"));
        QCOMPARE(ini.readString(QStringLiteral("PrintOffset"), QStringLiteral("Printer_BY"), QString()),
                 QStringLiteral("0.5"));
        QCOMPARE(ini.readString(QStringLiteral("PrintOffset"), QStringLiteral("PrinterAX"), QString()),
                 QStringLiteral("1.5"));
    }
    w.show();
    click(&w, "btnPrint");
    QCOMPARE(m_printers->jobs.size(), 1);
    QCOMPARE(m_printers->jobs.first().printer, QStringLiteral("Printer=B"));
    // The job carries the offsets of the printer chosen in the box, as an (X, Y) point.
    QCOMPARE(m_printers->jobs.first().offset, QPointF(3.0, 0.5));

    // Through the print dialog the offset is the chosen printer's.
    m_printers->jobs.clear();
    {
        IniFile ini(m_home->iniFile());
        // Storing the placeholder forces the dialog path. FakePrinters picks the first printer,
        // PrinterA, and offsetFor supplies its stored (1.5, -2).
        QVERIFY(ini.writeString(QStringLiteral("SysSet"), QStringLiteral("Printer"),
                                QStringLiteral("请选择打印机")));
    }
    TfrmBillReport viaDialog;
    viaDialog.setBillCode(m_code);
    // The placeholder names no printer: no offsets to set.
    QVERIFY(!viaDialog.findChild<QDoubleSpinBox *>(QStringLiteral("edtOffsetX"))->isEnabled());
    viaDialog.show();
    click(&viaDialog, "btnPrint");
    QCOMPARE(m_printers->jobs.size(), 1);
    QCOMPARE(m_printers->jobs.first().printer, QStringLiteral("PrinterA"));
    QCOMPARE(m_printers->jobs.first().offset, QPointF(1.5, -2.0));
}

// What the engine is given: 主表, 从表 with RecordCount, the variables in
// their categories and nothing of the template's own.
void TestBillReport::handedOver_data()
{
    QTest::addColumn<QString>("change"); // SQL run on the note first
    QTest::addColumn<int>("lineDelta");

    QTest::newRow("note as stored") << QString() << 0;
    // -1000 only needs to push the count below zero; the expected line count is clamped at 0 with
    // qMax.
    QTest::newRow("note without lines") << QStringLiteral("DELETE FROM SXCH_2 WHERE BillCode=:c") << -1000;
    // Deleting the goods record behind line SH=1 drops that line from the report, one fewer than
    // stored.
    QTest::newRow("line of deleted goods is left out")
        << QStringLiteral(
               "DELETE FROM ZlSpInfo WHERE SpCode=(SELECT SpCode FROM SXCH_2 WHERE BillCode=:c AND SH=1)")
        << -1;
}

void TestBillReport::handedOver()
{
    QFETCH(QString, change);
    QFETCH(int, lineDelta);
    setTemplates({Fixture});
    writeFixture();
    if (!change.isEmpty()) {
        QSqlQuery q(dm->ADOCon());
        q.prepare(change);
        q.bindValue(QStringLiteral(":c"), m_code);
        QVERIFY2(q.exec(), qPrintable(change));
    }
    // Expected lines: with 5 stored lines, the three rows expect 5, 0 and 4.
    const int lines = qMax(0, m_lines + lineDelta);
    QVERIFY(
        IniFile(m_home->iniFile())
            .writeString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QStringLiteral("PrinterA")));
    m_printers->printers = {QStringLiteral("PrinterA")};

    TfrmBillReport w;
    w.setBillCode(m_code);
    w.show();
    click(&w, "btnPrint");
    QCOMPARE(m_prompter->log(), QStringList());
    QCOMPARE(m_printers->jobs.size(), 1);
    const QString text = preparedText(m_printers->jobs.first().pages);
    QVERIFY2(text.contains(QStringLiteral("单号=") + m_code), qPrintable(text));
    // The per-page value expected is 10 in every row, and the count is the lines actually handed
    // over.
    QVERIFY2(text.contains(QStringLiteral("行数=%1 每页=10").arg(lines)), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("公司=测试商行")));
    // Each detail line gives a text that starts with 行 and a number; counting those with a
    // multiline anchor gives the number of lines handed over.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("^行\\d+="), QRegularExpression::MultilineOption)),
             lines);
    // This checks against m_lines, not lines, so in the deleted-goods row the last line still
    // carries its stored number.
    if (lines > 0)
        QVERIFY(text.contains(QStringLiteral("行%1=").arg(m_lines)));

    // Only the window's own variables may be listed with their categories; the template's OwnVar
    // must not appear.
    QMap<QString, QString> categories;
    for (const ReportVariableValue &v : w.report().variables())
        categories.insert(v.name, v.category);
    const QString own = QStringLiteral("用户变量");
    const QString firm = QStringLiteral("公司信息");
    QCOMPARE(categories, (QMap<QString, QString>{{QStringLiteral("SumRow"), own},
                                                 {QStringLiteral("RecordCount"), own},
                                                 {QStringLiteral("CompanyName"), firm},
                                                 {QStringLiteral("CompanyPhone"), firm},
                                                 {QStringLiteral("CompanyFax"), firm},
                                                 {QStringLiteral("CompanyMan"), firm},
                                                 {QStringLiteral("CompanyEmail"), firm},
                                                 {QStringLiteral("CompanyAddress"), firm}}));
}

// Preview and designer open on the selected template; the designer saves
// into its file; the window closes after either.
void TestBillReport::previewAndDesign()
{
    // Two templates let the designer half select the second and show that the first file stays
    // unchanged byte for byte.
    setTemplates({Fixture, QStringLiteral("第二个")});
    writeFixture();
    writeFixture(QStringLiteral("第二个"));
    {
        TfrmBillReport w;
        w.setBillCode(m_code);
        w.show();
        int pages = -1;
        // The watch is armed before the action that opens the modal window, because that action
        // does not return until the window closes.
        onNextModal([&](QWidget *modal) {
            auto *preview = qobject_cast<ReportPreview *>(modal);
            if (preview)
                pages = preview->pageCount();
            modal->close();
        });
        // A double click in the list previews as well.
        auto *list = w.findChild<QListWidget *>(QStringLiteral("lstReport"));
        // Emitting itemDoubleClicked directly takes the same path as a double click on the first
        // item.
        Q_EMIT list->itemDoubleClicked(list->item(0));
        // The chosen note's lines fit on a single preview page.
        QCOMPARE(pages, 1);
        QVERIFY(!w.isVisible());
        QCOMPARE(m_prompter->log(), QStringList());
    }
    TfrmBillReport w;
    w.setBillCode(m_code);
    w.show();
    w.findChild<QListWidget *>(QStringLiteral("lstReport"))->setCurrentRow(1);
    QString designed;
    onNextModal([&](QWidget *modal) {
        auto *designer = qobject_cast<ReportDesigner *>(modal);
        if (designer) {
            designed = designer->designTemplate().name;
            // The detail band height goes from 6 to 7.5 so that the saved file can be told apart
            // from the fixture.
            designer->setBandHeight(BandType::Detail, 7.5);
            designer->save();
        }
        modal->close();
    });
    click(&w, "btnDes");
    QVERIFY(!w.isVisible());
    QCOMPARE(designed, Fixture); // the name inside the second file
    QFile saved(reportsDir() + QStringLiteral("第二个.json"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QJsonArray bands =
        QJsonDocument::fromJson(saved.readAll()).object().value(QStringLiteral("bands")).toArray();
    double height = 0;
    for (const QJsonValue &b : bands)
        if (b.toObject().value(QStringLiteral("type")).toString() == QStringLiteral("detail"))
            height = b.toObject().value(QStringLiteral("height")).toDouble();
    QCOMPARE(height, 7.5);
    // The other template is untouched.
    QFile first(reportsDir() + Fixture + QStringLiteral(".json"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray(FixtureTemplate));
}

// "另存为" in the designer opened from this window: a new ZlReport row and
// file, the original template left as it was; a name the list already holds
// is asked about and not listed twice.
void TestBillReport::designerSavesAsANewListedTemplate()
{
    setTemplates({Fixture, QStringLiteral("旧名")});
    writeFixture();
    // The names are also sorted in memory, so the comparison does not depend on the database's
    // ordering.
    auto listed = [this] {
        QStringList names = zlReport();
        names.sort();
        return names;
    };
    QStringList expected{QStringLiteral("旧名"), QStringLiteral("客户联"), Fixture};
    expected.sort();
    const QString copy = reportsDir() + QStringLiteral("客户联.json");
    // Opens the designer on the first template, answers the save-as name prompt with newName and
    // any replace question with yesNo, and returns what saveAs reported.
    auto design = [&](const QString &newName, const QList<bool> &yesNo) {
        TfrmBillReport w;
        w.setBillCode(m_code);
        w.show();
        w.findChild<QListWidget *>(QStringLiteral("lstReport"))->setCurrentRow(0);
        bool saved = false;
        onNextModal([&](QWidget *modal) {
            auto *designer = qobject_cast<ReportDesigner *>(modal);
            QVERIFY(designer);
            // The save-as action must be visible in a designer opened from this window.
            QVERIFY(designer->findChild<QAction *>(QStringLiteral("actSaveAs"))->isVisible());
            designer->setBandHeight(BandType::Detail, 8.0);
            m_prompter->inputAnswers = {newName};
            m_prompter->yesNoAnswers = yesNo;
            saved = designer->saveAs();
            modal->close();
        });
        click(&w, "btnDes");
        return saved;
    };
    // A new name raises no question, so no yes/no answer is queued.
    QVERIFY(design(QStringLiteral("客户联"), {}));
    QCOMPARE(listed(), expected);
    QFile first(reportsDir() + Fixture + QStringLiteral(".json"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray(FixtureTemplate));
    first.close();
    Report made;
    QString error;
    QVERIFY2(made.loadFromFile(copy, &error), qPrintable(error));
    QCOMPARE(made.reportTemplate().name, QStringLiteral("客户联"));
    // The copy carries the edited detail height and its own name inside the file.
    QCOMPARE(made.reportTemplate().band(BandType::Detail)->height, 8.0);
    // The window lists the new template next time.
    TfrmBillReport again;
    QVERIFY(!again.findChild<QListWidget *>(QStringLiteral("lstReport"))
                 ->findItems(QStringLiteral("客户联"), Qt::MatchExactly)
                 .isEmpty());

    // A listed name without a file: asked, answered No, nothing happens.
    m_prompter->clear();
    // 旧名 is listed in ZlReport but has no file, and it is still asked about; answering No leaves
    // no file.
    QVERIFY(!design(QStringLiteral("旧名"), {false}));
    QVERIFY(m_prompter->log().contains(QStringLiteral("系统询问|已有名为“旧名”的模板，是否替换？")));
    QVERIFY(!QFileInfo::exists(reportsDir() + QStringLiteral("旧名.json")));
    // Yes writes the file and keeps one row.
    QVERIFY(design(QStringLiteral("旧名"), {true}));
    QVERIFY(QFileInfo::exists(reportsDir() + QStringLiteral("旧名.json")));
    // After Yes the three rows remain, so the existing 旧名 row is reused rather than duplicated.
    QCOMPARE(listed(), expected);
}

void TestBillReport::rename_data()
{
    // An empty optional answers the input prompt as cancelled.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<bool>("dropOtherFile"); // 其它单's file is missing
    QTest::addColumn<QStringList>("rows");   // ZlReport afterwards, by name
    QTest::addColumn<QStringList>("files");  // the two files afterwards
    QTest::addColumn<QString>("message");    // starts with

    const QStringList before{QStringLiteral("其它单"), Fixture};
    QTest::newRow("cancelled") << std::optional<QString>() << false << before
                               << QStringList{Fixture, QStringLiteral("其它单")} << QString();
    QTest::newRow("same name") << std::optional<QString>(QStringLiteral(" 测试模板 ")) << false << before
                               << QStringList{Fixture, QStringLiteral("其它单")} << QString();
    QTest::newRow("blanks") << std::optional<QString>(QStringLiteral("   ")) << false << before
                            << QStringList{Fixture, QStringLiteral("其它单")} << QString();
    QTest::newRow("file of that name exists")
        << std::optional<QString>(QStringLiteral("其它单")) << false << before
        << QStringList{Fixture, QStringLiteral("其它单")}
        << QStringLiteral("友情提示|错误：请确认是否有重命名权限或文件是否存在。");
    // With 其它单's file gone, the file rename succeeds but the row conflicts. The file is renamed
    // back, and the message carries detail after its prefix.
    QTest::newRow("row of that name exists: file renamed back")
        << std::optional<QString>(QStringLiteral("其它单")) << true << before << QStringList{Fixture}
        << QStringLiteral("友情提示|错误：");
    // Blanks around the new name are trimmed before the file and the row are renamed.
    QTest::newRow("renamed") << std::optional<QString>(QStringLiteral("  新名字 ")) << false
                             << QStringList{QStringLiteral("其它单"), QStringLiteral("新名字")}
                             << QStringList{QStringLiteral("新名字"), QStringLiteral("其它单")} << QString();
}

void TestBillReport::rename()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(bool, dropOtherFile);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, files);
    QFETCH(QString, message);

    setTemplates({Fixture, QStringLiteral("其它单")});
    writeFixture();
    QFile other(reportsDir() + QStringLiteral("其它单.json"));
    if (!dropOtherFile) {
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("{}");
        other.close();
    }
    TfrmBillReport w;
    w.show();
    m_prompter->inputAnswers = {answer};
    click(&w, "btnRename");

    const QStringList log = m_prompter->log();
    QVERIFY(!log.isEmpty());
    // The first prompt is the input question naming the old template.
    QCOMPARE(log.first(), QStringLiteral("重命名单据名称|旧名：测试模板。请输入新的报表名称："));
    if (message.isEmpty()) {
        QCOMPARE(log.size(), 1);
    } else {
        QCOMPARE(log.size(), 2);
        QVERIFY2(log.at(1).startsWith(message), qPrintable(log.at(1)));
        // When the row conflict causes the error, the message must go beyond the shared prefix.
        QVERIFY(log.at(1).size() > message.size() || !dropOtherFile);
    }
    QCOMPARE(zlReport(), rows);
    QStringList present;
    for (const QString &name : {Fixture, QStringLiteral("新名字"), QStringLiteral("其它单")})
        if (QFileInfo::exists(reportsDir() + name + QStringLiteral(".json")))
            present << name;
    QCOMPARE(present, files);
    // The renamed template keeps its content; the other file is untouched.
    const QString kept = present.first();
    QFile f(reportsDir() + kept + QStringLiteral(".json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray(FixtureTemplate));
    if (!dropOtherFile) {
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("{}"));
    }
    // The list follows the table.
    auto *list = w.findChild<QListWidget *>(QStringLiteral("lstReport"));
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    shown.sort();
    QCOMPARE(shown, rows);
    QVERIFY(list->currentItem());
    // The renamed or unchanged template stays the current item.
    QCOMPARE(list->currentItem()->text(), kept);
}

void TestBillReport::renameWithoutSelection()
{
    setTemplates({Fixture});
    writeFixture();
    TfrmBillReport w;
    w.show();
    w.findChild<QListWidget *>(QStringLiteral("lstReport"))->setCurrentItem(nullptr);
    m_prompter->inputAnswers = {QStringLiteral("新名字")};
    click(&w, "btnRename");
    // The selection is checked before any name is asked for, so the queued answer stays unused.
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|请选择列表中的报表。")});
    QCOMPARE(zlReport(), QStringList{Fixture});
}

// 打印校准页 prints one page of the template's paper on the chosen printer
// with its offsets: the outlines of the template's objects where the note's
// first page puts them and the millimetre marks; the window stays open for
// the offsets to be corrected.
void TestBillReport::calibrationPage()
{
    setTemplates({Fixture});
    writeFixture();
    m_printers->printers = {QStringLiteral("PrinterA")};
    {
        IniFile ini(m_home->iniFile());
        QVERIFY(
            ini.writeString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QStringLiteral("PrinterA")));
        QVERIFY(ini.writeString(QStringLiteral("PrintOffset"), QStringLiteral("PrinterAX"),
                                QStringLiteral("1.5")));
    }
    TfrmBillReport w;
    w.setBillCode(m_code);
    w.show();
    click(&w, "btnCalibrate");
    // On failure the full prompter log is shown, so an unexpected message can be read.
    QVERIFY2(m_prompter->entries.isEmpty(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
    QCOMPARE(m_printers->jobs.size(), 1);
    const FakePrinters::Job &job = m_printers->jobs.first();
    QCOMPARE(job.printer, QStringLiteral("PrinterA"));
    // Only X was stored for PrinterA; the missing Y reads as 0.
    QCOMPARE(job.offset, QPointF(1.5, 0));
    QCOMPARE(job.pages.pageCount(), 1);
    const PreparedPage &page = job.pages.pages.first();
    // The page is the template's 210 by 297 paper.
    QCOMPARE(page.size, QSizeF(210, 297));
    QVERIFY(w.isVisible());

    // The master band starts at the top margin (10 mm): its objects' frames
    // are where the template puts them, named.
    const auto frame = [&page](const QString &name) {
        for (const PreparedItem &item : page.items)
            if (item.kind == PreparedItem::Kind::Rect && item.objectName == name)
                return item.rect;
        return QRectF();
    };
    // tCode sits at (0,0) in the master band and is shifted by the 10 mm left and top margins;
    // tFirm at y 14 lands at 14 + 10 = 24.
    QCOMPARE(frame(QStringLiteral("tCode")), QRectF(10, 10, 190, 6));
    QCOMPARE(frame(QStringLiteral("tFirm")), QRectF(10, 24, 190, 6));
    // tLine belongs to the detail band, so only its presence is checked.
    QVERIFY(frame(QStringLiteral("tLine")).isValid());
    const auto hasText = [&page](const QString &text) {
        return std::any_of(page.items.cbegin(), page.items.cend(), [&text](const PreparedItem &i) {
            return i.kind == PreparedItem::Kind::Text && i.text == text;
        });
    };
    // Each frame is labelled with its object name as a text item.
    QVERIFY(hasText(QStringLiteral("tCode")));
    // Every millimetre has its tick on the top edge, every tenth its number.
    const auto tickAt = [&page](double x) {
        return std::any_of(page.items.cbegin(), page.items.cend(), [x](const PreparedItem &i) {
            return i.kind == PreparedItem::Kind::Line && i.line.p1() == QPointF(x, 0) && i.line.p2().x() == x;
        });
    };
    for (double x : {1.0, 5.0, 37.0, 100.0, 209.0})
        QVERIFY2(tickAt(x), qPrintable(QString::number(x)));
    QVERIFY(hasText(QStringLiteral("100")));
    // No note data is printed, only the frames and marks.
    QVERIFY(!hasText(QStringLiteral("单号=") + m_code));
}

QTEST_MAIN(TestBillReport)
#include "tst_billreport.moc"

/*
 * Drives the report preview, the printing path and the template designer offscreen, through their
 * public calls and their named child widgets. Before each test, init reinstalls the shipped
 * delivery-note template into a temporary folder. note() loads that file into a Report, fills in
 * sample master and detail data and variables, and prepares it, so every test starts from the same
 * known pages. FakePrinterAccess puts itself in place of the process-wide printer access for as
 * long as it lives. ScriptedPrompter answers file, input and yes/no questions from queued lists
 * and keeps a log of "title|text" lines for the tests to compare. Designer edits are checked
 * through the undo stack's count and by reloading the saved file into a fresh Report.
 */
#include "printeraccess.h"
#include "prompter.h"
#include "report.h"
#include "reportdesigner.h"
#include "reportpainter.h"
#include "reportpreview.h"
#include "reportprinter.h"
#include "reportsamples.h"
#include "require.h"
#include "shippedtemplates.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QtTest>

// The printers of a test: the list (or its failure) and a print dialog that
// picks a printer, is cancelled or fails; it records what reached it.
class FakePrinterAccess : public PrinterAccess {
public:
    // Names that installedPrinters hands back when listError is empty; an empty list stands for a
    // machine without printers.
    QStringList printers;
    // When this is not empty, installedPrinters fails with this text and leaves the caller's list
    // untouched.
    QString listError;
    // The printer the fake dialog picks. Unless the dialog is cancelled, it is recorded in
    // printedOn and passed to the caller's offset callback.
    QString dialogChoice;
    // Outcome that printWithDialog returns. Cancelled returns after only the count, preset and
    // owner are recorded; Failed also records the choice and offset but not the report.
    DialogResult dialogResult = DialogResult::Printed;
    QString failure; // the error of a failed dialog print

    // Counts printWithDialog calls. It stays 0 when listing fails or no printer exists, because
    // the preview then stops before opening the dialog.
    int dialogs = 0;
    // Counts calls to print(). The preview is expected to print only through the dialog, so tests
    // require this to stay 0.
    int directJobs = 0;
    // Preset printer name the dialog was opened with; an empty string means the dialog starts on
    // the system default.
    QString preset;
    // Owner widget passed to the dialog; tests expect the preview window itself.
    QWidget *parent = nullptr;
    QString printedOn;
    // What the offset callback answered for dialogChoice; it stays a default QPointF when the
    // dialog is cancelled.
    QPointF offset;
    // A copy of the report, taken only when the result is Printed; otherwise it keeps zero pages,
    // and tests check that.
    PreparedReport printed;

    // Installs this fake and keeps the one it replaced, and the destructor puts that one back.
    // Fakes therefore nest correctly only when destroyed in reverse order of creation, which
    // scoped locals guarantee.
    FakePrinterAccess() { m_previous = setPrinterAccess(this); }
    ~FakePrinterAccess() override { setPrinterAccess(m_previous); }

    // Either fails with listError or copies the configured list, so an empty list still succeeds
    // and the caller has to treat "no printers" itself.
    bool installedPrinters(QStringList *names, QString *error) override
    {
        if (!listError.isEmpty()) {
            *error = listError;
            return false;
        }
        *names = printers;
        return true;
    }
    // Direct printing ignores every argument and always succeeds; only the count matters to the
    // tests.
    bool print(const PreparedReport &, const QString &, const QPointF &, const QString &, QString *) override
    {
        ++directJobs;
        return true;
    }
    // Records how the dialog was opened, then acts out the configured result; the steps run in an
    // order that lets each test row see exactly which facts reached it.
    DialogResult printWithDialog(const PreparedReport &report, const QString &presetName,
                                 const std::function<QPointF(const QString &)> &offsetFor, QWidget *owner,
                                 QString *error) override
    {
        ++dialogs;
        preset = presetName;
        parent = owner;
        // A cancelled dialog returns before a printer is chosen, so printedOn and offset keep
        // their defaults.
        if (dialogResult == DialogResult::Cancelled)
            return dialogResult;
        printedOn = dialogChoice;
        // The offset is asked for even when printing then fails, which is why the failure rows of
        // the data table still expect (1.5, -2.5).
        offset = offsetFor(dialogChoice);
        if (dialogResult == DialogResult::Failed) {
            *error = failure;
            return dialogResult;
        }
        printed = report;
        return dialogResult;
    }

private:
    // The printer access that was active before this fake; it may be null when only the built-in
    // one was active.
    PrinterAccess *m_previous = nullptr;
};

// The texts of prepared pages, page by page.
static QStringList pageTexts(const PreparedReport &report)
{
    // Joins the non-empty item texts of each page with newlines, one string per page. Items
    // without text are skipped, and a page with no text still yields an entry, so page counts stay
    // aligned when two lists are compared.
    QStringList pages;
    for (const PreparedPage &page : report.pages) {
        QStringList texts;
        for (const PreparedItem &item : page.items)
            if (!item.text.isEmpty())
                texts << item.text;
        pages << texts.join(QLatin1Char('\n'));
    }
    return pages;
}

// The preview window, printing and the designer, driven offscreen.
class TestPrintingUi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and gives each one a fresh copy of the shipped template.
    void init();
    void previewNavigatesZoomsAndExports();
    void previewOpensBeforeThumbnailsAreDrawn();
    // Each _data slot fills a table, and its test function runs once per row, reading the columns
    // with QFETCH.
    void previewPrintsThroughPrinterAccess_data();
    void previewPrintsThroughPrinterAccess();
    void printerAccessIsReplaceable();
    void printerOffsetShiftsPrint();
    void designerEditsUndoesAndSaves();
    void designerDropsFieldsAndAligns();
    void designerRefusesBrokenExpression();
    void designerBackgroundNeverPrints();
    void designerBackgroundThatIsNoPicture();
    void designerBandsAndFileVariables();
    void designerMouseDragMovesAndResizes();
    void designerPropertyPanel();
    void designerCopyCutPaste();
    void designerPastesIntoAnotherBand();
    void designerEditsTextInPlace();
    void designerResizesSeveralTogether();
    void designerGroupsAndGrowth();
    void designerKeepsObjectsInsideTheirBand();
    void designerFitsSmallScreens_data();
    void designerFitsSmallScreens();
    void designerSaveAsRefusals_data();
    void designerSaveAsRefusals();
    void designerSavesAsNewTemplate();
    void designerRestoresShippedTemplate();

private:
    // One temporary folder for the whole run, because QTEST_MAIN creates the test object once;
    // files saved by one test stay in it unless init removes them.
    QTemporaryDir m_dir;
    // Full path of the shipped delivery-note template inside m_dir; init sets it.
    QString m_file;
    // Loads m_file into the report and prepares it with sample data holding the given number of
    // detail lines.
    void note(Report &r, int lines);
};

void TestPrintingUi::init()
{
    QVERIFY(m_dir.isValid());
    // Each test starts from the shipped form; earlier tests save changes into it.
    m_file = m_dir.filePath(QStringLiteral("送货单(241×93三等分).json"));
    // The old file is removed first because reinstalling leaves an existing template alone, as
    // designerRestoresShippedTemplate checks; without this, a template changed by an earlier test
    // would carry over.
    QFile::remove(m_file);
    QString error;
    QVERIFY(installShippedTemplates(m_dir.path(), &error));
}

void TestPrintingUi::note(Report &r, int lines)
{
    QString error;
    // QVERIFY2 shows the loader's error text when loading fails.
    QVERIFY2(r.loadFromFile(m_file, &error), qPrintable(error));
    r.setMaster(ReportSamples::noteMaster());
    r.setDetail(ReportSamples::noteLines(lines));
    // Clearing first means the report holds only the variables added below.
    // designerBandsAndFileVariables relies on this when it finds the template's variable list
    // empty.
    r.clearVariables();
    // SumRow is fixed at 10 and RecordCount equals the number of detail lines, both under the same
    // category.
    r.addVariable(QStringLiteral("SumRow"), 10, QStringLiteral("用户变量"));
    r.addVariable(QStringLiteral("RecordCount"), lines, QStringLiteral("用户变量"));
    // The six company variables all get the same value under their own category, which also shows
    // up as a node in the designer's field tree.
    for (const QString &v :
         {QStringLiteral("CompanyName"), QStringLiteral("CompanyPhone"), QStringLiteral("CompanyFax"),
          QStringLiteral("CompanyMan"), QStringLiteral("CompanyEmail"), QStringLiteral("CompanyAddress")})
        r.addVariable(v, QStringLiteral("宏达"), QStringLiteral("公司信息"));
    // Registers the function that the template's amount-in-capitals expression calls; without it
    // the expression could not be evaluated.
    r.registerSmallToBig();
    // Preparing lays the data out into pages; every test reads those pages or starts from them.
    QVERIFY2(r.prepare(&error), qPrintable(error));
}

void TestPrintingUi::previewNavigatesZoomsAndExports()
{
    Report r;
    note(r, 12); // three forms of five rows
    // 12 lines at five rows per form give 5 + 5 + 2 rows, so three pages.
    QCOMPARE(r.prepared().pageCount(), 3);
    ReportPreview preview(r);
    preview.resize(900, 600);
    preview.show();
    QCOMPARE(preview.pageCount(), 3);
    auto *thumbs = preview.findChild<QListWidget *>(QStringLiteral("lsbThumbs"));
    // One thumbnail per page.
    QCOMPARE(thumbs->count(), 3);
    // Page numbers here are zero-based, so the last of three pages is 2.
    preview.findChild<QAction *>(QStringLiteral("actLast"))->trigger();
    QCOMPARE(preview.currentPage(), 2);
    preview.findChild<QAction *>(QStringLiteral("actPrior"))->trigger();
    QCOMPARE(preview.currentPage(), 1);
    preview.findChild<QAction *>(QStringLiteral("actNext"))->trigger();
    preview.findChild<QAction *>(QStringLiteral("actNext"))->trigger(); // stays on the last page
    QCOMPARE(preview.currentPage(), 2);
    // Choosing a thumbnail row moves the current page as well.
    thumbs->setCurrentRow(0);
    QCOMPARE(preview.currentPage(), 0);
    // The page spin box shows the same page one-based: page 0 appears as 1.
    QCOMPARE(preview.findChild<QSpinBox *>(QStringLiteral("edtPage"))->value(), 1);

    auto *zoom = preview.findChild<QComboBox *>(QStringLiteral("cbbZoom"));
    // Scale should be proportional to the zoom percentage, so 200% must be exactly twice 100%,
    // within floating-point tolerance.
    zoom->setCurrentText(QStringLiteral("200%"));
    const double at200 = preview.scale();
    zoom->setCurrentText(QStringLiteral("100%"));
    QVERIFY(qAbs(at200 - 2 * preview.scale()) < 1e-9);
    // Fitting the whole page has to respect both width and height, so fitting only the width can
    // never give a smaller scale.
    zoom->setCurrentText(QStringLiteral("整页"));
    const double fitPage = preview.scale();
    zoom->setCurrentText(QStringLiteral("页宽"));
    QVERIFY(preview.scale() >= fitPage);
    // Fitting the width uses the room of the page view: the page is wider than
    // half of the window.
    QVERIFY2(241 * preview.scale() > 450, qPrintable(QString::number(preview.scale())));

    // Four queued file answers, one for each format exported below; the base name gets the
    // format's extension.
    ScriptedPrompter prompter;
    for (int i = 0; i < 4; ++i)
        prompter.fileAnswers << m_dir.filePath(QStringLiteral("export"));
    // Each export asks for a file name and must leave a non-empty file named export.<kind>.
    for (const QString &kind :
         {QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("html"), QStringLiteral("xlsx")}) {
        QVERIFY(preview.exportAs(kind));
        QVERIFY2(QFileInfo(m_dir.filePath(QStringLiteral("export.") + kind)).size() > 0, qPrintable(kind));
    }
    // PNG export writes more than one image for this three-page report; the third page is expected
    // as export_3.png.
    QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("export_3.png"))));
    // Cancelling the file dialog writes nothing and says nothing.
    QVERIFY(!preview.exportAs(QStringLiteral("pdf")));
    // No log entry may carry the error title, which shows that cancelling is silent.
    QVERIFY(prompter.log().filter(QStringLiteral("错误提示")).isEmpty());
}

void TestPrintingUi::previewOpensBeforeThumbnailsAreDrawn()
{
    Report r;
    // 600 lines at five rows per form give about 120 pages, enough that drawing every thumbnail
    // before showing would be noticeable.
    note(r, 600);
    const int pages = r.prepared().pageCount();
    QVERIFY2(pages >= 100, qPrintable(QString::number(pages)));
    // Counts how many pages report a drawn thumbnail; thumbnailDrawn returns a bool, which adds as
    // 0 or 1.
    auto drawnCount = [&](const ReportPreview &p) {
        int n = 0;
        for (int i = 0; i < pages; ++i)
            n += p.thumbnailDrawn(i);
        return n;
    };

    ReportPreview preview(r);
    preview.resize(900, 600);
    preview.show();
    // Every page is listed and the window is up with the thumbnail of the
    // page shown, the others still to come.
    auto *thumbs = preview.findChild<QListWidget *>(QStringLiteral("lsbThumbs"));
    QCOMPARE(thumbs->count(), pages);
    // At show time, exactly one thumbnail is drawn: the page on screen. The rest are still
    // placeholders.
    QCOMPARE(drawnCount(preview), 1);
    QCOMPARE(preview.currentPage(), 0);

    // The first pass draws the ones in view, not the whole report.
    QCoreApplication::processEvents();
    QVERIFY(preview.thumbnailDrawn(0));
    QVERIFY(drawnCount(preview) < pages / 2);

    // Going to the last page draws its thumbnail before the many in between.
    preview.findChild<QAction *>(QStringLiteral("actLast"))->trigger();
    QCoreApplication::processEvents();
    QVERIFY(preview.thumbnailDrawn(pages - 1));
    QVERIFY(drawnCount(preview) < pages / 2);
    // The icon of a middle page is grabbed while it is expected to be a placeholder, so it can
    // later be compared with the drawn one.
    const QImage blank = thumbs->item(pages / 2)->icon().pixmap(110, 150).toImage();

    // Left idle, the window draws them all.
    QTRY_COMPARE_WITH_TIMEOUT(drawnCount(preview), pages, 20000);
    QVERIFY(thumbs->item(pages / 2)->icon().pixmap(110, 150).toImage() != blank);
}

void TestPrintingUi::previewPrintsThroughPrinterAccess_data()
{
    // Columns: how the fake behaves (printer list, listing error, dialog result, failure text),
    // whether an offset provider is set, and what the test expects (dialog count, offset, prompter
    // log).
    QTest::addColumn<QStringList>("printers");
    QTest::addColumn<QString>("listError");
    QTest::addColumn<PrinterAccess::DialogResult>("dialogResult");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("withOffsets");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QStringList>("messages");

    using R = PrinterAccess::DialogResult;
    const QStringList two = {QStringLiteral("Office"), QStringLiteral("Counter")};
    // The provider gives Counter (1.5, -2.5) and any other printer (9, 9), so this offset proves
    // the chosen printer's own value was used.
    QTest::newRow("printed with the chosen printer's offset")
        << two << QString() << R::Printed << QString() << true << 1 << QPointF(1.5, -2.5) << QStringList();
    // Without a provider the offset is the default QPointF.
    QTest::newRow("printed, no offsets kept")
        << two << QString() << R::Printed << QString() << false << 1 << QPointF() << QStringList();
    // Cancelling shows no message, and the fake records no offset.
    QTest::newRow("dialog cancelled: nothing said")
        << two << QString() << R::Cancelled << QString() << true << 1 << QPointF() << QStringList();
    // A printer failure with a reason shows that reason under the error title as it is.
    QTest::newRow("printer fails: its reason shown")
        << two << QString() << R::Failed << QStringLiteral("打印机“Counter”缺纸。") << true << 1
        << QPointF(1.5, -2.5) << QStringList{QStringLiteral("错误提示|打印机“Counter”缺纸。")};
    // With an empty reason, a fixed generic message is shown instead.
    QTest::newRow("printer fails without a reason")
        << two << QString() << R::Failed << QString() << true << 1 << QPointF(1.5, -2.5)
        << QStringList{QStringLiteral("错误提示|操作未能完成，原因不明。详细情况已记入日志。")};
    // With no printer installed, the dialog never opens (0 dialogs) and the library's no-printer
    // message is shown.
    QTest::newRow("no printer installed")
        << QStringList() << QString() << R::Printed << QString() << true << 0 << QPointF()
        << QStringList{QStringLiteral("错误提示|") + ReportPrinting::noPrinterMessage()};
    // When listing fails, the dialog never opens and the listing error is shown after a fixed
    // prefix.
    QTest::newRow("printers cannot be listed")
        << two << QStringLiteral("打印服务没有响应") << R::Printed << QString() << true << 0 << QPointF()
        << QStringList{QStringLiteral("错误提示|获取打印机失败：打印服务没有响应")};
}

void TestPrintingUi::previewPrintsThroughPrinterAccess()
{
    QFETCH(QStringList, printers);
    QFETCH(QString, listError);
    QFETCH(PrinterAccess::DialogResult, dialogResult);
    QFETCH(QString, failure);
    QFETCH(bool, withOffsets);
    QFETCH(int, dialogs);
    QFETCH(QPointF, offset);
    QFETCH(QStringList, messages);

    Report r;
    note(r, 12); // three pages
    FakePrinterAccess access;
    access.printers = printers;
    access.listError = listError;
    access.dialogResult = dialogResult;
    access.failure = failure;
    // The fake dialog always picks Counter, the printer for which the provider gives (1.5, -2.5).
    access.dialogChoice = QStringLiteral("Counter");
    ScriptedPrompter prompter;
    ReportPreview preview(r);
    if (withOffsets)
        preview.setOffsetProvider([](const QString &printer) {
            return printer == QLatin1String("Counter") ? QPointF(1.5, -2.5) : QPointF(9, 9);
        });
    preview.show();

    // Printing through the toolbar action is expected to go only through the dialog, never through
    // direct print.
    preview.findChild<QAction *>(QStringLiteral("actPrint"))->trigger();
    QCOMPARE(prompter.log(), messages);
    QCOMPARE(access.dialogs, dialogs);
    QCOMPARE(access.directJobs, 0);
    // True only when the dialog opened and reported Printed; the report copy and printReport's
    // return value both depend on this.
    const bool printed = dialogs > 0 && dialogResult == PrinterAccess::DialogResult::Printed;
    if (dialogs > 0) {
        // The dialog starts on the system's default printer, over the preview.
        QCOMPARE(access.preset, QString());
        // The fake recorded the owner as a QWidget pointer, so the preview is cast to the same
        // type before comparing.
        QCOMPARE(access.parent, static_cast<QWidget *>(&preview));
    }
    // Printer choice and offset are recorded for Printed and Failed results, but not for a
    // cancelled dialog.
    if (dialogs > 0 && dialogResult != PrinterAccess::DialogResult::Cancelled) {
        QCOMPARE(access.printedOn, QStringLiteral("Counter"));
        QCOMPARE(access.offset, offset);
    }
    if (printed) {
        QCOMPARE(access.printed.pageCount(), 3);
        // The printed report must carry the same texts page by page as the prepared one, not just
        // the same page count.
        QCOMPARE(pageTexts(access.printed), pageTexts(r.prepared()));
    } else {
        QCOMPARE(access.printed.pageCount(), 0);
    }
    // The call itself says whether it printed.
    prompter.clear();
    QCOMPARE(preview.printReport(), printed);
    QCOMPARE(prompter.log(), messages);
}

void TestPrintingUi::printerAccessIsReplaceable()
{
    // The built-in printer access, remembered so the test can check that it comes back after the
    // fakes are gone.
    PrinterAccess *const real = &printerAccess();
    {
        FakePrinterAccess outer;
        QCOMPARE(&printerAccess(), static_cast<PrinterAccess *>(&outer));
        {
            FakePrinterAccess inner;
            // An inner fake shadows the outer one, and its destructor hands control back to the
            // outer one.
            QCOMPARE(&printerAccess(), static_cast<PrinterAccess *>(&inner));
        }
        QCOMPARE(&printerAccess(), static_cast<PrinterAccess *>(&outer));
    }
    QCOMPARE(&printerAccess(), real);
    // setPrinterAccess returns the replacement installed before, and that is null once every fake
    // is gone. printerAccess() still gives the built-in object afterwards, as the checks below
    // rely on.
    QCOMPARE(setPrinterAccess(nullptr), nullptr);

    // The real printers, on a machine without any: a clear refusal, no crash.
    if (!ReportPrinting::installedPrinters().isEmpty())
        return;
    Report r;
    note(r, 3);
    // The list starts non-empty to show that a successful listing overwrites it rather than
    // appending.
    QStringList names = {QStringLiteral("stale")};
    QString error;
    // Having no printer is not a listing error: the call succeeds with an empty list.
    QVERIFY(printerAccess().installedPrinters(&names, &error));
    QVERIFY(names.isEmpty());
    // Printing then fails, and its error is exactly the no-printer message the preview also shows.
    QVERIFY(!printerAccess().print(r.prepared(), QStringLiteral("Office"), {}, QStringLiteral("x"), &error));
    QCOMPARE(error, ReportPrinting::noPrinterMessage());
}

// Where pdftotext finds a word: top-left corner in points.
static QPointF wordPosition(const QString &pdf, const QString &word)
{
    // Runs pdftotext with word bounding boxes and writes to standard output. After 20 seconds
    // without finishing, the function gives a default point (0, 0); if the word is missing, it
    // gives (-1, -1).
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(20000))
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Compiled once. Captures xMin, yMin and the word text of each word element, and the pattern
    // expects xMin before yMin inside the tag.
    static const QRegularExpression re(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        // The whole captured text must equal the word, so the searched text has to come out of
        // pdftotext as one token without spaces.
        if (m.captured(3) == word)
            return QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return {-1, -1};
}

void TestPrintingUi::printerOffsetShiftsPrint()
{
    // The check needs the pdftotext program.
    MVSALE_REQUIRE_PROGRAM("pdftotext");
    Report r;
    note(r, 3);
    QString error;
    QPointF at[2];
    // Offsets in millimetres: the second print moves 10 mm right and 2.5 mm up, since a negative y
    // points up.
    const QPointF offsets[2] = {QPointF(0, 0), QPointF(10, -2.5)};
    for (int i = 0; i < 2; ++i) {
        // A printer that writes PDF stands in for a real one.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = m_dir.filePath(QStringLiteral("printed%1.pdf").arg(i));
        printer.setOutputFileName(file);
        QVERIFY2(ReportPrinting::printOn(printer, r.prepared(), offsets[i], &error), qPrintable(error));
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
        // The position of the same token in both PDFs shows how far the offset moved the whole
        // print.
        at[i] = wordPosition(file, QStringLiteral("单号：No.20261212-00001"));
        QVERIFY(at[i].x() >= 0);
    }
    // Points per millimetre: 72 points per inch over 25.4 mm per inch, about 2.835.
    const double pt = 72 / 25.4;
    // 10 mm comes to about 28.35 points of shift to the right, allowed within half a point.
    QVERIFY2(qAbs(at[1].x() - at[0].x() - 10 * pt) < 0.5, qPrintable(QString::number(at[1].x() - at[0].x())));
    // Moving up 2.5 mm lowers yMin by about 7.09 points, so the difference plus 7.09 must be near
    // zero.
    QVERIFY2(qAbs(at[1].y() - at[0].y() + 2.5 * pt) < 0.5,
             qPrintable(QString::number(at[1].y() - at[0].y())));
    // Full page: margin, column and text padding measured from the paper edge.
    QVERIFY2(qAbs(at[0].x() - (8 + 225 * 0.58 + 0.5) * pt) < 0.5, qPrintable(QString::number(at[0].x())));
}

void TestPrintingUi::designerEditsUndoesAndSaves()
{
    Report r;
    note(r, 3);
    ReportDesigner d(r);
    d.show();
    QUndoStack *undo = d.undoStack();
    // The detail band's object count is kept so the test can later show that edits elsewhere left
    // that band alone.
    const int detailObjects = d.designTemplate().band(BandType::Detail)->objects.size();

    // The new object is selected at once; its requested position (3.3, 1.2) snaps to (3, 1).
    const ObjectRef added =
        d.addObject(ObjectType::Text, BandType::PageHeader, QPointF(3.3, 1.2), QStringLiteral("核对人："));
    QCOMPARE(d.selection(), QList<ObjectRef>{added});
    QCOMPARE(d.object(added)->text, QStringLiteral("核对人："));
    QCOMPARE(d.object(added)->geometry.topLeft(), QPointF(3, 1)); // snapped to the 1 mm grid
    // Nudges add their exact amounts without snapping: (3, 1) + (0.5, 0) + (0, 1) = (3.5, 2).
    d.nudgeSelection(0.5, 0);
    d.nudgeSelection(0, 1);
    QCOMPARE(d.object(added)->geometry.topLeft(), QPointF(3.5, 2));
    // With the third argument set, the nudge changes size instead of position; 32 after adding 2
    // means the new text object started 30 mm wide.
    d.nudgeSelection(2, 0, true);
    QCOMPARE(d.object(added)->geometry.width(), 32.0);
    // Arrow keys nudge by the grid step.
    QTest::keyClick(&d, Qt::Key_Right);
    QCOMPARE(d.object(added)->geometry.left(), 4.5);
    // The detail band height goes from the shipped 5.2 mm to 5.0 mm.
    d.setBandHeight(BandType::Detail, 5.0);
    QCOMPARE(d.designTemplate().band(BandType::Detail)->height, 5.0);

    // Six steps: add, two nudges, resize, arrow key and band height. Each edit is its own undo
    // step.
    QCOMPARE(undo->count(), 6);
    undo->undo(); // band height
    undo->undo(); // key
    // Undoing the key and the height restores 5.2 mm and the left edge at 3.5.
    QCOMPARE(d.designTemplate().band(BandType::Detail)->height, 5.2);
    QCOMPARE(d.object(added)->geometry.left(), 3.5);
    undo->redo();
    QCOMPARE(d.object(added)->geometry.left(), 4.5);
    undo->redo();
    // After both redos the detail band still has its original object count, since the added object
    // went into the page header.
    QCOMPARE(d.designTemplate().band(BandType::Detail)->objects.size(), detailObjects);

    int pages = 0;
    // Lays out the edited design with the report's data; three lines fit on one page.
    QVERIFY(d.livePreview(false, &pages));
    QCOMPARE(pages, 1);

    QVERIFY(d.isModified());
    QVERIFY(d.save());
    // Saving clears the modified flag and marks that the design has been written at least once.
    QVERIFY(!d.isModified());
    QVERIFY(d.savedOnce());

    // The saved template loads again and previews with the new text.
    Report again;
    // A new Report reads the same file through note(), so it sees what the designer wrote.
    note(again, 3);
    QCOMPARE(again.reportTemplate().band(BandType::Detail)->height, 5.0);
    bool found = false;
    for (const PreparedItem &item : again.prepared().pages.at(0).items)
        found = found || item.text == QStringLiteral("核对人：");
    QVERIFY(found);
    // The report that opened the designer has the saved template too.
    QCOMPARE(r.reportTemplate().band(BandType::Detail)->height, 5.0);

    d.deleteSelection();
    // Object references are band positions, so after the delete the same reference may point at
    // another object or at nothing.
    QVERIFY(!d.object(added) || d.object(added)->text != QStringLiteral("核对人："));
    // Undoing the delete puts the object back at its old position, so the old reference finds it
    // again.
    undo->undo();
    QCOMPARE(d.object(added)->text, QStringLiteral("核对人："));
}

void TestPrintingUi::designerDropsFieldsAndAligns()
{
    Report r;
    note(r, 3);
    ReportDesigner d(r);
    d.show();

    // The tree offers the fields of 主表 and 从表, the variables by category and the functions.
    QTreeWidget *tree = d.fieldTree();
    // Collects the top-level node texts in order: master fields, detail fields, variables, system
    // variables and functions.
    QStringList top;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        top << tree->topLevelItem(i)->text(0);
    QCOMPARE(top, QStringList({QStringLiteral("主表"), QStringLiteral("从表"), QStringLiteral("变量"),
                               QStringLiteral("系统变量"), QStringLiteral("函数")}));
    QVERIFY(!tree->findItems(QStringLiteral("BillCode"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    // The variable category given in note() shows up as a node of the tree.
    QVERIFY(!tree->findItems(QStringLiteral("公司信息"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    const auto billCode =
        tree->findItems(QStringLiteral("BillCode"), Qt::MatchExactly | Qt::MatchRecursive).first();
    // Each field node holds its ready-made expression under Qt::UserRole; that expression, not the
    // label, is what gets dropped.
    QCOMPARE(billCode->data(0, Qt::UserRole).toString(), QStringLiteral("[主表.\"BillCode\"]"));

    // Dragging from the tree carries the expression as text.
    const QModelIndex index = tree->indexFromItem(billCode);
    // The model hands back a new QMimeData that the caller owns, so a unique_ptr frees it.
    std::unique_ptr<QMimeData> mime(tree->model()->mimeData({index}));
    QVERIFY(mime);
    QCOMPARE(mime->text(), QStringLiteral("[主表.\"BillCode\"]"));

    // Dropping into the summary band places a text object there.
    const double summaryTop = d.bandTop(BandType::Summary);
    const int before = d.designTemplate().band(BandType::Summary)->objects.size();
    // Drop points are in scene millimetres, which include the left margin and the band's top.
    // Stored geometry is relative to the band, so (marginLeft + 100, summaryTop + 1) is stored as
    // (100, 1).
    d.dropText(QPointF(d.designTemplate().page.marginLeft + 100, summaryTop + 1),
               billCode->data(0, Qt::UserRole).toString());
    const Band *summary = d.designTemplate().band(BandType::Summary);
    QCOMPARE(summary->objects.size(), before + 1);
    QCOMPARE(summary->objects.last().text, QStringLiteral("[主表.\"BillCode\"]"));
    QCOMPARE(summary->objects.last().geometry.topLeft(), QPointF(100, 1));

    // Align and distribute three cells of the detail band.
    const QList<ObjectRef> cells = {ObjectRef{BandType::Detail, -1, 0}, ObjectRef{BandType::Detail, -1, 1},
                                    ObjectRef{BandType::Detail, -1, 2}};
    // Cells 1 and 2 are given different tops and uneven gaps, so that both aligning and
    // distributing have something to change.
    d.setObjectGeometry(cells.at(1), QRectF(40, 1, 10, 3));
    d.setObjectGeometry(cells.at(2), QRectF(100, 0, 20, 3));
    d.select(cells);
    d.alignSelection(ReportDesigner::Align::Top);
    QCOMPARE(d.object(cells.at(1))->geometry.top(), d.object(cells.at(0))->geometry.top());
    // Distributing sets equal horizontal gaps between neighbours and keeps the outer cells as the
    // bounds.
    d.distributeSelection(Qt::Horizontal);
    const QRectF a = d.object(cells.at(0))->geometry;
    const QRectF b = d.object(cells.at(1))->geometry;
    const QRectF c = d.object(cells.at(2))->geometry;
    QVERIFY(qAbs((b.left() - a.right()) - (c.left() - b.right())) < 1e-6);

    // Dragging an object over another band moves it into that band.
    const ObjectRef moved{BandType::Summary, -1, before};
    d.select({moved});
    QGraphicsItem *item = d.scene()->selectedItems().value(0);
    QVERIFY(item);
    const double footerTop = d.bandTop(BandType::DetailFooter);
    // Item positions are relative to their parent graphics item, so the target scene point is
    // mapped into the parent first. The template does not change until commitItemGeometry runs.
    item->setPos(
        item->parentItem()->mapFromScene(QPointF(d.designTemplate().page.marginLeft + 20, footerTop + 2)));
    // Committing sees that the item now lies over the detail footer, moves the object into that
    // band and converts its position to (20, 2) relative to it.
    d.commitItemGeometry();
    QCOMPARE(d.designTemplate().band(BandType::Summary)->objects.size(), before);
    const ReportObject &landed = d.designTemplate().band(BandType::DetailFooter)->objects.last();
    QCOMPARE(landed.text, QStringLiteral("[主表.\"BillCode\"]"));
    QCOMPARE(landed.geometry.topLeft(), QPointF(20, 2));
    // The move across bands is a single undo step, and undoing it returns the object to the
    // summary band.
    d.undoStack()->undo();
    QCOMPARE(d.designTemplate().band(BandType::Summary)->objects.size(), before + 1);
}

void TestPrintingUi::designerRefusesBrokenExpression()
{
    Report r;
    note(r, 3);
    ReportDesigner d(r);
    ScriptedPrompter prompter;
    const ObjectRef ref{BandType::Summary, -1, 0};
    const QString old = d.object(ref)->text;
    // The missing closing bracket makes the expression invalid. The edit is refused, the old text
    // stays, and one message names the object.
    QVERIFY(!d.setObjectText(ref, QStringLiteral("[SUM(从表.\"金额\"]")));
    QCOMPARE(d.object(ref)->text, old);
    QCOMPARE(prompter.entries.size(), 1);
    QVERIFY2(prompter.entries.at(0).text.contains(QStringLiteral("对象“txtNote”")),
             qPrintable(prompter.entries.at(0).text));
    // A name the data does not have shows up in the live preview, naming the object.
    QVERIFY(d.setObjectText(ref, QStringLiteral("[从表.\"没有\"]")));
    QVERIFY(!d.livePreview(false));
    QVERIFY2(prompter.entries.last().text.contains(QStringLiteral("对象“txtNote”：未知字段：从表.\"没有\"")),
             qPrintable(prompter.entries.last().text));
}

void TestPrintingUi::designerBackgroundNeverPrints()
{
    Report r;
    note(r, 3);
    const int itemsBefore = r.prepared().pages.at(0).items.size();
    ReportDesigner d(r);
    // A pure red image makes any trace of the background on the rendered page easy to find by
    // exact colour.
    QImage scan(200, 80, QImage::Format_RGB32);
    scan.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    scan.save(&buffer, "PNG");
    d.setBackgroundImage(png);
    QVERIFY(d.save());
    Report again;
    note(again, 3);
    // The background's bytes are stored in the template and come back unchanged after saving and
    // loading.
    QCOMPARE(again.reportTemplate().backgroundImage, png);
    // The background adds no item to the prepared page, so it cannot reach a printer.
    QCOMPARE(again.prepared().pages.at(0).items.size(), itemsBefore);
    // Even on the rendered page image no pixel may be pure red.
    const QImage page = ReportPainter::renderPage(again.prepared().pages.at(0), 50);
    int red = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixelColor(x, y) == QColor(Qt::red))
                ++red;
    QCOMPARE(red, 0);
}

void TestPrintingUi::designerBackgroundThatIsNoPicture()
{
    // A missing file or one that is no picture is refused with a message and
    // leaves the template as it was; a template whose stored background is
    // damaged still opens, shows and prints.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A text file with a picture's extension, so only its content can tell it is not an image.
    const QString text = dir.filePath(QStringLiteral("scan.png"));
    {
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is no picture");
    }
    Report r;
    note(r, 3);
    ReportDesigner d(r);
    ScriptedPrompter prompter;
    // The first file question gets the text file; the second gets a path that does not exist.
    prompter.fileAnswers = {text, dir.filePath(QStringLiteral("gone.png"))};
    QAction *pick = d.findChild<QAction *>(QStringLiteral("actBackground"));
    QVERIFY(pick);
    pick->trigger();
    pick->trigger();
    // Each trigger asks for a file and then reports its own error, which makes four log entries.
    QCOMPARE(prompter.entries.size(), 4); // two file questions, two errors
    QVERIFY2(prompter.log().join(u'\n').contains(QStringLiteral("所选文件不是可以识别的图片：scan.png")),
             qPrintable(prompter.log().join(u'\n')));
    QVERIFY2(prompter.log().join(u'\n').contains(QStringLiteral("无法打开图片")),
             qPrintable(prompter.log().join(u'\n')));
    // Neither refused file changed the template's background.
    QVERIFY(d.designTemplate().backgroundImage.isEmpty());

    // The explicit length 12 keeps every byte of the literal, which starts like a PNG but cannot
    // be decoded.
    d.setBackgroundImage(QByteArray("\x89PNG damaged", 12));
    QVERIFY(d.save());
    Report again;
    note(again, 3);
    QCOMPARE(again.reportTemplate().backgroundImage, QByteArray("\x89PNG damaged", 12));
    // The designer must open with undecodable background bytes, and the page must still prepare
    // and render.
    ReportDesigner reopened(again);
    reopened.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reopened));
    QVERIFY(!again.prepared().pages.isEmpty());
    QVERIFY(!ReportPainter::renderPage(again.prepared().pages.at(0), 50).isNull());
}

void TestPrintingUi::designerBandsAndFileVariables()
{
    Report r;
    note(r, 3); // the contract replaces the template's variables
    QVERIFY(r.reportTemplate().variables.isEmpty());
    ReportDesigner d(r);
    // After removal the band is gone. Adding it back gives a fresh band 10 mm high with no
    // objects.
    d.removeBand(BandType::Summary);
    QVERIFY(!d.designTemplate().band(BandType::Summary));
    d.addBand(BandType::Summary);
    QCOMPARE(d.designTemplate().band(BandType::Summary)->height, 10.0);
    QVERIFY(d.designTemplate().band(BandType::Summary)->objects.isEmpty());
    // Two undos revert the add and then the removal, which brings back the original summary band
    // with its five objects.
    d.undoStack()->undo();
    d.undoStack()->undo();
    QCOMPARE(d.designTemplate().band(BandType::Summary)->objects.size(), 5);

    // The child band sits directly under the detail band. A drop 1 mm below the detail band's
    // bottom lands in it at (5, 1).
    d.addChildBand(BandType::Detail);
    const Band *detail = d.designTemplate().band(BandType::Detail);
    QCOMPARE(detail->children.size(), 1);
    d.dropText(
        QPointF(d.designTemplate().page.marginLeft + 5, d.bandTop(BandType::Detail) + detail->height + 1),
        QStringLiteral("[Line#]"));
    QCOMPARE(d.designTemplate().band(BandType::Detail)->children.at(0).objects.size(), 1);
    QCOMPARE(d.designTemplate().band(BandType::Detail)->children.at(0).objects.at(0).geometry.topLeft(),
             QPointF(5, 1));
    QVERIFY(d.save());

    ReportTemplate saved;
    QString error;
    // Loading the file directly, without note(), shows the template as saved, including the
    // variables it declares.
    QVERIFY2(saved.load(m_file, r.functions(), &error), qPrintable(error));
    QCOMPARE(saved.band(BandType::Detail)->children.size(), 1);
    // The file keeps the variables it declared.
    QVERIFY(!saved.variables.isEmpty());
    QCOMPARE(saved.variables.first().name, QStringLiteral("SumRow"));
}

void TestPrintingUi::designerMouseDragMovesAndResizes()
{
    Report r;
    note(r, 3);
    ReportDesigner d(r);
    // A fixed window size makes the millimetre-to-pixel mapping predictable.
    d.resize(1300, 800);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QGraphicsView *view = d.view();
    const ObjectRef ref{BandType::Summary, -1, 1}; // "送货人："
    const QRectF before = d.object(ref)->geometry;
    const double summaryTop = d.bandTop(BandType::Summary);
    const double left = d.designTemplate().page.marginLeft;
    // Maps scene millimetres to viewport pixels, which is what the mouse events need.
    auto toView = [&](double xMm, double yMm) { return view->mapFromScene(QPointF(xMm, yMm)); };

    // Click selects, a drag of 10 mm to the right moves it by 10 mm.
    const QPoint start = toView(left + before.center().x(), summaryTop + before.center().y());
    // The click selects; the press that follows starts the drag on the selected object.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, start);
    QCOMPARE(d.selection(), QList<ObjectRef>{ref});
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    const QPoint end = toView(left + before.center().x() + 10, summaryTop + before.center().y());
    // Five intermediate moves make the view see a real drag rather than a single jump.
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(view->viewport(), start + (end - start) * i / 5);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
    // The move is committed as one undo step, waited for because it may arrive through the event
    // loop.
    QTRY_COMPARE(d.undoStack()->count(), 1);
    // Lands on the 1 mm grid next to where it was dragged.
    const double x = d.object(ref)->geometry.left();
    // The result must be a whole millimetre and at most 0.5 mm from the exact 10 mm move, because
    // pixel rounding can make the drag a little off.
    QVERIFY2(qAbs(x - (before.left() + 10)) <= 0.5 && x == qRound(x), qPrintable(QString::number(x)));

    // The handle at the bottom-right corner resizes.
    const QRectF moved = d.object(ref)->geometry;
    // 0.4 mm inside the bottom-right corner, so the press lands on the resize handle instead of
    // the body.
    const QPoint corner = toView(left + moved.right() - 0.4, summaryTop + moved.bottom() - 0.4);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, corner);
    // The pointer moves 6.4 mm to the right, so the width should grow by roughly 6 mm after
    // snapping; 1 mm of slack is allowed.
    const QPoint wider = toView(left + moved.right() + 6, summaryTop + moved.bottom() - 0.4);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(view->viewport(), corner + (wider - corner) * i / 5);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, wider);
    QTRY_COMPARE(d.undoStack()->count(), 2);
    // Resizing from the right-hand handle keeps the left edge where it was.
    QCOMPARE(d.object(ref)->geometry.left(), moved.left());
    QVERIFY(qAbs(d.object(ref)->geometry.width() - (moved.width() + 6)) <= 1.0);
}

void TestPrintingUi::designerPropertyPanel()
{
    Report r;
    note(r, 3);
    ReportDesigner d(r);
    d.show();
    // The sixth object of the detail footer, whose text holds the amount-in-capitals expression.
    const ObjectRef ref{BandType::DetailFooter, -1, 5}; // amount in capitals
    d.select({ref});
    auto *text = d.findChild<QLineEdit *>(QStringLiteral("edtPropText"));
    QCOMPARE(text->text(), QStringLiteral("金额大写：[SmallToBig(主表.\"YsMoney\")]"));
    text->setText(QStringLiteral("大写金额：[SmallToBig(主表.\"BillMoney\")]"));
    d.findChild<QDoubleSpinBox *>(QStringLiteral("edtPropX"))->setValue(2);
    d.findChild<QComboBox *>(QStringLiteral("cbbPropFormat"))->setCurrentText(QStringLiteral("#,##0.00"));
    // Apply takes text, X and format together as one undo step, as the count of 1 shows.
    QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("btnApply")), Qt::LeftButton);
    const ReportObject *o = d.object(ref);
    QCOMPARE(o->text, QStringLiteral("大写金额：[SmallToBig(主表.\"BillMoney\")]"));
    QCOMPARE(o->geometry.left(), 2.0);
    QCOMPARE(o->format, QStringLiteral("#,##0.00"));
    QCOMPARE(d.undoStack()->count(), 1);

    // With nothing selected the panel edits the current band.
    d.select({});
    auto *height = d.findChild<QDoubleSpinBox *>(QStringLiteral("edtBandHeight"));
    QCOMPARE(height->value(), d.designTemplate().band(BandType::DetailFooter)->height);
    height->setValue(12);
    d.findChild<QLineEdit *>(QStringLiteral("edtBandCondition"))
        ->setText(QStringLiteral("[RecordCount] > 0"));
    QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("btnApply")), Qt::LeftButton);
    QCOMPARE(d.designTemplate().band(BandType::DetailFooter)->height, 12.0);
    QCOMPARE(d.designTemplate().band(BandType::DetailFooter)->condition, QStringLiteral("[RecordCount] > 0"));
    int pages = 0;
    // The new print condition must still evaluate in the live preview.
    QVERIFY(d.livePreview(false, &pages));
}

void TestPrintingUi::designerCopyCutPaste()
{
    Report r;
    note(r, 3);
    ReportDesigner d(r);
    d.show();
    // Shortcuts reach the view only in an active window, so the test waits until it is active.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    const ObjectRef deliverer{BandType::Summary, -1, 1}; // "送货人：" at 94.5, 1
    const ObjectRef line{BandType::Summary, -1, 2};      // the line to sign on
    const int before = d.designTemplate().band(BandType::Summary)->objects.size();
    d.select({deliverer, line});
    // Ctrl+C and Ctrl+V work from the design view.
    d.view()->setFocus();
    QTest::keyClick(d.view(), Qt::Key_C, Qt::ControlModifier);
    // The clipboard also carries plain text; the text object's text is expected there.
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QCOMPARE(mime->text(), QStringLiteral("送货人："));
    QTest::keyClick(d.view(), Qt::Key_V, Qt::ControlModifier);
    const Band *summary = d.designTemplate().band(BandType::Summary);
    // Pasting appends both copies at the end of the band, selects them and counts as a single undo
    // step.
    QCOMPARE(summary->objects.size(), before + 2);
    const QList<ObjectRef> first = {ObjectRef{BandType::Summary, -1, before},
                                    ObjectRef{BandType::Summary, -1, before + 1}};
    QCOMPARE(d.selection(), first);
    QCOMPARE(d.undoStack()->count(), 1);
    // The copies sit 2 mm to the right and as far down as the 6.8 mm band allows.
    const ReportObject *copy = d.object(first.at(0));
    QCOMPARE(copy->text, QStringLiteral("送货人："));
    // Moving 2 mm down from y 1 would overflow the 6.8 mm band, so the copy is held at 6.8 − 4.8 =
    // 2. The x moves 94.5 + 2 = 96.5.
    QCOMPARE(copy->geometry, QRectF(96.5, 2, 16, 4.8));
    // The zero-height line is held at the band's bottom, 6.8, and moves 2 mm right like the text.
    QCOMPARE(d.object(first.at(1))->geometry, QRectF(112.5, 6.8, 38, 0));
    QCOMPARE(copy->font, d.object(deliverer)->font);
    // New names: two objects never share one.
    QCOMPARE(copy->name, QStringLiteral("txtDeliverer2"));
    QCOMPARE(d.object(first.at(1))->name, QStringLiteral("lnDeliverer2"));
    // A second paste moves on again.
    const QList<ObjectRef> second = d.paste();
    QCOMPARE(second.size(), 2);
    // Each further paste moves another 2 mm: 94.5 + 4 = 98.5, and its names take the next free
    // number.
    QCOMPARE(d.object(second.at(0))->geometry.topLeft(), QPointF(98.5, 2));
    QCOMPARE(d.object(second.at(0))->name, QStringLiteral("txtDeliverer3"));
    // Two undos remove both pastes, each of which was one step.
    d.undoStack()->undo();
    d.undoStack()->undo();
    QCOMPARE(d.designTemplate().band(BandType::Summary)->objects.size(), before);

    // Cut takes the object away in one step; pasted back it returns to its
    // place under its own name.
    const ReportObject original = *d.object(deliverer);
    d.select({deliverer});
    QTest::keyClick(d.view(), Qt::Key_X, Qt::ControlModifier);
    // The cut removes the object in one step, which carries the cut label as its undo text.
    QCOMPARE(d.designTemplate().band(BandType::Summary)->objects.size(), before - 1);
    QCOMPARE(d.undoStack()->undoText(), QStringLiteral("剪切"));
    d.select({});
    d.setCurrentBand(BandType::Summary);
    // With nothing selected, the paste goes into the current band. Since the name is free again
    // and the band differs from none selected, the object returns unchanged in name and place.
    const QList<ObjectRef> back = d.paste();
    QCOMPARE(back.size(), 1);
    QCOMPARE(d.object(back.at(0))->name, original.name);
    QCOMPARE(d.object(back.at(0))->geometry, original.geometry);
    // Undoing the paste and then the cut restores the original object at its old index.
    d.undoStack()->undo();
    d.undoStack()->undo();
    QCOMPARE(d.object(deliverer)->name, original.name);
    QCOMPARE(d.object(deliverer)->geometry, original.geometry);
}

void TestPrintingUi::designerPastesIntoAnotherBand()
{
    Report r;
    note(r, 3);
    ReportDesigner d(r);
    d.select({ObjectRef{BandType::Summary, -1, 0}}); // 备注, 4.8 mm high at y 1
    d.copySelection();
    // Into the detail band (5.2 mm) where a cell is selected: no offset, and
    // the copy is kept inside the band.
    d.select({ObjectRef{BandType::Detail, -1, 2}});
    const int cells = d.designTemplate().band(BandType::Detail)->objects.size();
    const QList<ObjectRef> pasted = d.paste();
    QCOMPARE(pasted, QList<ObjectRef>{ObjectRef({BandType::Detail, -1, cells})});
    // At y 1 the 4.8 mm object would end at 5.8, past the 5.2 mm band, so y becomes 5.2 − 4.8 =
    // 0.4.
    QCOMPARE(d.object(pasted.at(0))->geometry, QRectF(0, 0.4, 90, 4.8));
    QCOMPARE(d.object(pasted.at(0))->text, QStringLiteral("备注：[主表.\"SxNote\"]"));
    int pages = 0;
    // The copied expression must still prepare inside the detail band.
    QVERIFY(d.livePreview(false, &pages));

    // Plain text from another program becomes a text object; an empty
    // clipboard adds nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("质量问题请于三日内提出"));
    d.select({});
    d.setCurrentBand(BandType::Summary);
    // Text from the clipboard without the designer's own data becomes one new text object in the
    // current band.
    const QList<ObjectRef> text = d.paste();
    QCOMPARE(text.size(), 1);
    QCOMPARE(text.at(0).band, BandType::Summary);
    QCOMPARE(d.object(text.at(0))->text, QStringLiteral("质量问题请于三日内提出"));
    const int steps = d.undoStack()->count();
    // With an empty clipboard, paste returns nothing and adds no undo step.
    QGuiApplication::clipboard()->clear();
    QVERIFY(d.paste().isEmpty());
    QCOMPARE(d.undoStack()->count(), steps);
}

void TestPrintingUi::designerEditsTextInPlace()
{
    Report r;
    note(r, 3);
    ReportDesigner d(r);
    d.resize(1300, 800);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QGraphicsView *view = d.view();
    const ObjectRef ref{BandType::Summary, -1, 1}; // "送货人："
    const QRectF g = d.object(ref)->geometry;
    const QPoint centre = view->mapFromScene(QPointF(d.designTemplate().page.marginLeft + g.center().x(),
                                                     d.bandTop(BandType::Summary) + g.center().y()));

    // A double click opens the editor on the object's text; Ctrl+Enter commits.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    QPlainTextEdit *editor = d.textEditor();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->toPlainText(), QStringLiteral("送货人："));
    // Focus can arrive after the event loop runs, so the check waits for it.
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_End);
    editor->insertPlainText(QStringLiteral("张三")); // typed Chinese comes through the input method
    QTest::keyClick(editor, Qt::Key_Return);         // a new line, not the end
    editor->insertPlainText(QStringLiteral("[主表.\"SXMan\"]"));
    QVERIFY(d.textEditor());
    // Ctrl+Enter closes the editor and commits the whole text as one undo step.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!d.textEditor());
    QCOMPARE(d.object(ref)->text, QStringLiteral("送货人：张三\n[主表.\"SXMan\"]"));
    QCOMPARE(d.undoStack()->count(), 1);
    d.undoStack()->undo();
    QCOMPARE(d.object(ref)->text, QStringLiteral("送货人："));

    // F2 opens it as well; leaving the editor commits too.
    d.select({ref});
    d.view()->setFocus();
    QTest::keyClick(d.view(), Qt::Key_F2);
    QTRY_VERIFY(d.textEditor() && d.textEditor()->hasFocus());
    d.textEditor()->setPlainText(QStringLiteral("送货："));
    // Moving focus elsewhere closes the editor and commits as well.
    d.fieldTree()->setFocus();
    QTRY_VERIFY(!d.textEditor());
    QCOMPARE(d.object(ref)->text, QStringLiteral("送货："));
    // The count stays 1 because the new step replaced the one undone earlier; QUndoStack drops
    // undone steps when a new one is pushed.
    QCOMPARE(d.undoStack()->count(), 1);

    // Escape cancels and leaves no step.
    d.editObjectText(ref);
    QTRY_VERIFY(d.textEditor() && d.textEditor()->hasFocus());
    d.textEditor()->setPlainText(QStringLiteral("不要"));
    QTest::keyClick(d.textEditor(), Qt::Key_Escape);
    // Escape closes the editor without a new step and leaves the text as it was.
    QVERIFY(!d.textEditor());
    QCOMPARE(d.object(ref)->text, QStringLiteral("送货："));
    QCOMPARE(d.undoStack()->count(), 1);
    QVERIFY(d.isVisible()); // Escape did not close the designer

    // A broken expression is named and the editor stays open with the typing.
    ScriptedPrompter prompter;
    d.editObjectText(ref);
    QTRY_VERIFY(d.textEditor() && d.textEditor()->hasFocus());
    d.textEditor()->setPlainText(QStringLiteral("[SUM(从表.\"金额\"]"));
    // The missing bracket makes the commit fail. The editor stays open with the typed text, and
    // one message names the object.
    QTest::keyClick(d.textEditor(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(d.textEditor());
    QCOMPARE(d.textEditor()->toPlainText(), QStringLiteral("[SUM(从表.\"金额\"]"));
    QCOMPARE(prompter.entries.size(), 1);
    QVERIFY2(prompter.entries.at(0).text.contains(QStringLiteral("对象“txtDeliverer”")),
             qPrintable(prompter.entries.at(0).text));
    QCOMPARE(d.object(ref)->text, QStringLiteral("送货："));
    // Escape still closes the editor after a failed commit and leaves the object untouched.
    QTest::keyClick(d.textEditor(), Qt::Key_Escape);
    QVERIFY(!d.textEditor());

    // Saving with the editor open keeps what was typed.
    d.editObjectText(ref);
    d.textEditor()->setPlainText(QStringLiteral("送货员："));
    QVERIFY(d.save());
    Report again;
    note(again, 3);
    QCOMPARE(again.reportTemplate().band(BandType::Summary)->objects.at(1).text, QStringLiteral("送货员："));
}

void TestPrintingUi::designerResizesSeveralTogether()
{
    Report r;
    note(r, 3);
    ReportDesigner d(r);
    d.resize(1300, 800);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QGraphicsView *view = d.view();
    const ObjectRef note{BandType::Summary, -1, 0};      // 90 × 4.8
    const ObjectRef deliverer{BandType::Summary, -1, 1}; // 16 × 4.8
    const QRectF noteBefore = d.object(note)->geometry;
    const QRectF delivererBefore = d.object(deliverer)->geometry;
    d.select({note, deliverer});
    // Dragging the handle of one widens both by the same amount.
    const double top = d.bandTop(BandType::Summary);
    const double left = d.designTemplate().page.marginLeft;
    // Press 0.4 mm inside the deliverer's corner to hit its handle. The target is 5.6 mm outside,
    // so the pointer moves 6 mm.
    const QPoint corner = view->mapFromScene(
        QPointF(left + delivererBefore.right() - 0.4, top + delivererBefore.bottom() - 0.4));
    const QPoint wider = view->mapFromScene(
        QPointF(left + delivererBefore.right() + 5.6, top + delivererBefore.bottom() - 0.4));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, corner);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(view->viewport(), corner + (wider - corner) * i / 5);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, wider);
    QTRY_COMPARE(d.undoStack()->count(), 1);
    // The snapped growth must be within 1 mm of 6; the other selected object must grow by exactly
    // the same amount.
    const double grown = d.object(deliverer)->geometry.width() - delivererBefore.width();
    QVERIFY2(qAbs(grown - 6) <= 1.0, qPrintable(QString::number(grown)));
    QCOMPARE(d.object(note)->geometry.width(), noteBefore.width() + grown);
    // Only the width changes: heights and top-left corners stay put.
    QCOMPARE(d.object(note)->geometry.height(), noteBefore.height());
    QCOMPARE(d.object(note)->geometry.topLeft(), noteBefore.topLeft());
    QCOMPARE(d.object(deliverer)->geometry.topLeft(), delivererBefore.topLeft());
    // Objects off the 1 mm grid that were not touched stay where they were.
    QCOMPARE(d.object(ObjectRef{BandType::Summary, -1, 3})->geometry.left(), 155.25);
    // Resizing both objects was one step, and one undo restores both.
    d.undoStack()->undo();
    QCOMPARE(d.object(note)->geometry, noteBefore);
    QCOMPARE(d.object(deliverer)->geometry, delivererBefore);

    // Same width and height follow the object clicked last; a horizontal
    // line keeps lying flat.
    const ObjectRef line{BandType::Summary, -1, 2}; // 38 × 0
    d.select({note, deliverer, line});
    // The primary object sets the size the others copy.
    d.setPrimary(deliverer);
    d.sameSizeSelection(Qt::Horizontal);
    QCOMPARE(d.object(note)->geometry.size(), QSizeF(16, 4.8));
    QCOMPARE(d.object(line)->geometry.size(), QSizeF(16, 0));
    d.setObjectGeometry(deliverer, QRectF(delivererBefore.topLeft(), QSizeF(20, 3)));
    d.select({note, deliverer, line});
    d.setPrimary(deliverer);
    // Asking for both sizes makes the note 20 × 3, while the line still keeps height 0.
    d.sameSizeSelection(Qt::Horizontal | Qt::Vertical);
    QCOMPARE(d.object(note)->geometry, QRectF(noteBefore.topLeft(), QSizeF(20, 3)));
    QCOMPARE(d.object(line)->geometry.size(), QSizeF(20, 0));
    // Three steps: the first same-size replaced the undone resize, then the geometry change and
    // the second same-size.
    QCOMPARE(d.undoStack()->count(), 3);
}

void TestPrintingUi::designerGroupsAndGrowth()
{
    Report r;
    note(r, 12);
    ReportDesigner d(r);
    d.show();
    // Clicks Apply so the panel's fields are committed, as a user would do.
    auto apply = [&] {
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("btnApply")), Qt::LeftButton);
    };
    // A group header keyed by the unit, repeated after page breaks.
    d.addBand(BandType::GroupHeader);
    QVERIFY(d.designTemplate().band(BandType::GroupHeader));
    auto *groupBy = d.findChild<QLineEdit *>(QStringLiteral("edtBandGroupBy"));
    // The group key field is enabled for a group header band and, as checked further down,
    // disabled for the detail band.
    QVERIFY(groupBy->isEnabled());
    groupBy->setText(QStringLiteral("[从表.\"单位\"]"));
    d.findChild<QCheckBox *>(QStringLiteral("chkBandRepeat"))->setChecked(true);
    apply();
    const Band *header = d.designTemplate().band(BandType::GroupHeader);
    QCOMPARE(header->groupBy, QStringLiteral("[从表.\"单位\"]"));
    QVERIFY(header->repeatOnNewPage);
    // A header text showing the unit and a footer text with a subtotal sum, so each group leaves
    // visible items on the page.
    d.addObject(ObjectType::Text, BandType::GroupHeader, QPointF(0, 0),
                QStringLiteral("单位：[从表.\"单位\"]"));
    d.addBand(BandType::GroupFooter);
    d.addObject(ObjectType::Text, BandType::GroupFooter, QPointF(100, 0),
                QStringLiteral("小计 [SUM(从表.\"金额\")]"));
    // The detail band grows with its name cell, which grows.
    d.setCurrentBand(BandType::Detail);
    d.select({});
    // With nothing selected, these boxes apply to the current band; with the cell selected, the
    // object boxes apply to that cell.
    d.findChild<QCheckBox *>(QStringLiteral("chkBandCanGrow"))->setChecked(true);
    apply();
    QVERIFY(d.designTemplate().band(BandType::Detail)->canGrow);
    QVERIFY(!d.findChild<QLineEdit *>(QStringLiteral("edtBandGroupBy"))->isEnabled());
    d.select({ObjectRef{BandType::Detail, -1, 2}});
    d.findChild<QCheckBox *>(QStringLiteral("chkPropCanGrow"))->setChecked(true);
    d.findChild<QCheckBox *>(QStringLiteral("chkPropStretch"))->setChecked(true);
    apply();
    QVERIFY(d.object(ObjectRef{BandType::Detail, -1, 2})->canGrow);
    QVERIFY(d.object(ObjectRef{BandType::Detail, -1, 2})->stretch);
    // A broken key is refused and named.
    ScriptedPrompter prompter;
    d.setCurrentBand(BandType::GroupHeader);
    d.select({});
    // The stray operator makes the key invalid; the old key stays, and one message names the group
    // condition.
    d.findChild<QLineEdit *>(QStringLiteral("edtBandGroupBy"))->setText(QStringLiteral("[从表.\"单位\" +]"));
    apply();
    QCOMPARE(d.designTemplate().band(BandType::GroupHeader)->groupBy, QStringLiteral("[从表.\"单位\"]"));
    QCOMPARE(prompter.entries.size(), 1);
    QVERIFY2(prompter.entries.at(0).text.contains(QStringLiteral("分组条件")),
             qPrintable(prompter.entries.at(0).text));

    int pages = 0;
    QVERIFY(d.livePreview(false, &pages));
    QVERIFY(d.save());
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Saving writes the file with schema version 2 at the top level.
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("schemaVersion")).toInt(),
             2);

    // The saved form prints a header and a subtotal per unit: the 12 sample
    // lines cycle through six units, each met twice, so 12 groups.
    Report again;
    note(again, 12);
    int headers = 0;
    int footers = 0;
    for (const PreparedPage &page : again.prepared().pages)
        for (const PreparedItem &item : page.items) {
            headers += item.band == BandType::GroupHeader && item.text.startsWith(QStringLiteral("单位："));
            footers += item.band == BandType::GroupFooter;
        }
    // Exactly one footer per group. Headers may be more than 12, because a group header repeats
    // after each page break.
    QVERIFY2(footers == 12, qPrintable(QString::number(footers)));
    QVERIFY(headers >= 12);
}

namespace {
// Every object of the template lies inside its band.
QStringList objectsOutsideTheirBands(const ReportTemplate &t)
{
    // Usable width inside the page margins; object x positions are measured from the left margin.
    const double width = t.page.width - t.page.marginLeft - t.page.marginRight;
    QStringList out;
    auto check = [&](const Band &b) {
        for (const ReportObject &o : b.objects) {
            const QRectF g = o.geometry;
            // A tolerance of 1e-9 keeps objects placed exactly on an edge from counting as
            // outside. Each offender is listed with its text, position, size and band height.
            if (g.left() < -1e-9 || g.top() < -1e-9 || g.right() > width + 1e-9 ||
                g.bottom() > b.height + 1e-9)
                out << QStringLiteral("%1 %2,%3 %4x%5 in %6")
                           .arg(o.text)
                           .arg(g.left())
                           .arg(g.top())
                           .arg(g.width())
                           .arg(g.height())
                           .arg(b.height);
        }
    };
    // Child bands are checked against their own heights as well.
    for (const Band &b : t.bands) {
        check(b);
        for (const Band &c : b.children)
            check(c);
    }
    return out;
}
} // namespace

void TestPrintingUi::designerKeepsObjectsInsideTheirBand()
{
    Report r;
    note(r, 3);
    ReportDesigner d(r);
    // The designer opens maximized, so its state is reset for the resize to take effect.
    d.setWindowState(Qt::WindowNoState);
    d.resize(1300, 800);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The shipped template already keeps every object inside its band.
    QVERIFY(objectsOutsideTheirBands(d.designTemplate()).isEmpty());
    QGraphicsView *view = d.view();
    const ObjectRef ref{BandType::Summary, -1, 1}; // "送货人："
    const QString text = d.object(ref)->text;
    const double left = d.designTemplate().page.marginLeft;
    auto toView = [&](double xMm, double yMm) { return view->mapFromScene(QPointF(xMm, yMm)); };
    // Drags an object by a distance in millimetres and waits until the undo stack reaches the
    // expected count, which shows the drag was committed.
    auto drag = [&](const ObjectRef &which, const QPointF &byMm, int steps) {
        const QRectF g = d.object(which)->geometry;
        const QPoint start = toView(left + g.center().x(), d.bandTop(which.band) + g.center().y());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, start);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
        const QPoint end =
            toView(left + g.center().x() + byMm.x(), d.bandTop(which.band) + g.center().y() + byMm.y());
        for (int i = 1; i <= 5; ++i)
            QTest::mouseMove(view->viewport(), start + (end - start) * i / 5);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
        QTRY_COMPARE(d.undoStack()->count(), steps);
    };
    // Far past the right edge of the page: it stops at the band's edge.
    drag(ref, QPointF(400, 0), 1);
    const double width = d.designTemplate().page.width - left - d.designTemplate().page.marginRight;
    // A drag of 400 mm to the right is clamped, so the right edge sits exactly on the usable
    // width.
    QCOMPARE(d.object(ref)->geometry.right(), width);
    QCOMPARE(d.object(ref)->text, text);
    // Far below the page: it ends inside the last band, not under it.
    drag(ref, QPointF(-100, 300), 2);
    QVERIFY2(objectsOutsideTheirBands(d.designTemplate()).isEmpty(),
             qPrintable(objectsOutsideTheirBands(d.designTemplate()).join(QLatin1Char('\n'))));
    // The arrow keys stop at the edges as well.
    const ObjectRef title{BandType::PageHeader, -1, 0};
    d.select({title});
    // 400 steps of 1 mm are far more than the page, so the title has to stop at the band's
    // top-left corner.
    for (int i = 0; i < 400; ++i)
        d.nudgeSelection(-1, -1);
    QCOMPARE(d.object(title)->geometry.topLeft(), QPointF(0, 0));
    for (int i = 0; i < 400; ++i)
        d.nudgeSelection(0, 1);
    QCOMPARE(d.object(title)->geometry.bottom(), d.designTemplate().band(BandType::PageHeader)->height);
    QVERIFY(objectsOutsideTheirBands(d.designTemplate()).isEmpty());
}

void TestPrintingUi::designerFitsSmallScreens_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1366×768") << QSize(1366, 768);
    QTest::newRow("1024×768") << QSize(1024, 768);
}

void TestPrintingUi::designerFitsSmallScreens()
{
    QFETCH(QSize, screen);
    Report r;
    note(r, 3);
    ReportDesigner d(r);
    // The designer starts maximized; the checks below size it by hand to the room of a small
    // screen.
    QVERIFY(d.windowState() & Qt::WindowMaximized);
    // What the window may take below a title bar and above a panel.
    const QSize room(screen.width(), screen.height() - 70);
    // The window cannot go below the larger of its size hint and its explicit minimum, so that
    // larger size must fit.
    const QSize least = d.minimumSizeHint().expandedTo(d.minimumSize());
    QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
             qPrintable(QStringLiteral("%1×%2").arg(least.width()).arg(least.height())));
    d.setWindowState(Qt::WindowNoState);
    d.resize(room);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.size(), room);
    // Every tool is on a bar or behind the bar's extension button.
    const QList<QToolBar *> bars = d.findChildren<QToolBar *>();
    QVERIFY(!bars.isEmpty());
    for (QToolBar *bar : bars) {
        // Every toolbar lies wholly inside the window.
        QVERIFY(d.rect().contains(QRect(bar->mapTo(&d, QPoint(0, 0)), bar->size())));
        // Qt names the button that shows a toolbar's overflowed actions "qt_toolbar_ext_button";
        // if it is visible, some actions may be hidden behind it.
        auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        const bool extended = more && more->isVisible();
        for (QAction *a : bar->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            QWidget *w = bar->widgetForAction(a);
            // Each visible action is shown inside its bar, unless the bar has overflowed.
            QVERIFY2((w && w->isVisible() && bar->rect().contains(w->geometry())) || extended,
                     qPrintable(a->text()));
        }
    }
    // The property panel scrolls where it is taller than the window.
    auto *props = d.findChild<QScrollArea *>(QStringLiteral("saProperties"));
    QVERIFY(props);
    QVERIFY(props->isVisible());
    // Either the properties fit in their viewport or the scroll bar can scroll.
    QVERIFY(props->widget()->minimumSizeHint().height() <= props->viewport()->height() ||
            props->verticalScrollBar()->maximum() > 0);
    QVERIFY(d.rect().contains(QRect(props->mapTo(&d, QPoint(0, 0)), props->size())));
}

namespace {
// The account set's list of templates, as the note print window keeps it.
struct FakeList {
    // The list contents; add appends to it, so tests can check what was listed.
    QStringList names;
    // When set, add fails with a fixed error and lists nothing.
    bool failAdd = false;
    TemplateList list()
    {
        TemplateList l;
        // The lookup always succeeds and only reports whether the name is listed; the error
        // argument is unused.
        l.contains = [this](const QString &name, bool *listed, QString *) {
            *listed = names.contains(name);
            return true;
        };
        l.add = [this](const QString &name, QString *error) {
            if (failAdd) {
                *error = QStringLiteral("写入失败");
                return false;
            }
            names << name;
            return true;
        };
        return l;
    }
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // Empty when the file cannot be opened, so a file that is missing and stays missing still
    // compares equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void TestPrintingUi::designerSaveAsRefusals_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<bool>>("yesNo");
    QTest::addColumn<bool>("failAdd");
    QTest::addColumn<QStringList>("log");
    // Every row starts with the name question; what follows is the expected refusal.
    const QStringList asked{QStringLiteral("另存为|请输入新的模板名称：")};
    // Only spaces count as no name, so the name is checked after trimming.
    QTest::newRow("blank") << QStringLiteral("   ") << QList<bool>() << false
                           << (asked + QStringList{QStringLiteral("系统警告|请输入模板名称。")});
    const QString badChars = QStringLiteral("系统警告|模板名称不能含有以下字符：\\ / : * ? \" < > |");
    // Each name holds one forbidden character, and every one gets the same message listing them
    // all.
    for (const QString &bad : {QStringLiteral("送货/单"), QStringLiteral("a:b"), QStringLiteral("单*"),
                               QStringLiteral("x\\y"), QStringLiteral("问?"), QStringLiteral("<a>")})
        QTest::newRow(qPrintable(bad)) << bad << QList<bool>() << false << (asked + QStringList{badChars});
    QTest::newRow("hidden file") << QStringLiteral(".送货单") << QList<bool>() << false
                                 << (asked + QStringList{QStringLiteral("系统警告|模板名称不能以“.”开头。")});
    // 101 copies of one character, one over the 100-character limit.
    QTest::newRow("too long") << QString(101, QChar(0x5355)) << QList<bool>() << false
                              << (asked +
                                  QStringList{QStringLiteral("系统警告|模板名称不能超过100个字符。")});
    // The name is already listed; answering No keeps the existing template.
    QTest::newRow("listed name, keep it")
        << QStringLiteral("送货单(A4)") << QList<bool>{false} << false
        << (asked + QStringList{QStringLiteral("系统询问|已有名为“送货单(A4)”的模板，是否替换？")});
    // The list's own error is shown after a fixed prefix.
    QTest::newRow("list refuses") << QStringLiteral("新单据") << QList<bool>() << true
                                  << (asked +
                                      QStringList{QStringLiteral("错误提示|另存为失败，错误信息：写入失败")});
}

void TestPrintingUi::designerSaveAsRefusals()
{
    QFETCH(QString, answer);
    QFETCH(QList<bool>, yesNo);
    QFETCH(bool, failAdd);
    QFETCH(QStringList, log);
    const QDir dir(m_dir.path());
    // File names sorted by name, to show afterwards that no file was added or removed.
    const QStringList filesBefore = dir.entryList(QDir::Files, QDir::Name);
    // The existing A4 template's bytes, so any overwrite would show.
    const QByteArray a4 = fileBytes(dir.filePath(QStringLiteral("送货单(A4).json")));
    Report r;
    note(r, 3);
    FakeList list{{QStringLiteral("送货单(A4)"), QStringLiteral("送货单(241×93三等分)")}, failAdd};
    ReportDesigner d(r);
    d.setTemplateList(list.list());
    // An edit to make the design unsaved; after a refused Save As it must still count as modified.
    d.addObject(ObjectType::Text, BandType::PageHeader, QPointF(3, 1), QStringLiteral("改过"));
    ScriptedPrompter prompter;
    prompter.inputAnswers = {answer};
    prompter.yesNoAnswers = yesNo;
    QVERIFY(!d.saveAs());
    QCOMPARE(prompter.log(), log);
    // Nothing written, nothing listed; the design is still the unsaved one.
    QCOMPARE(dir.entryList(QDir::Files, QDir::Name), filesBefore);
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("送货单(A4).json"))), a4);
    QCOMPARE(list.names.size(), 2);
    // The report still refers to its original file.
    QCOMPARE(r.fileName(), m_file);
    QVERIFY(d.isModified());
}

void TestPrintingUi::designerSavesAsNewTemplate()
{
    const QDir dir(m_dir.path());
    Report r;
    note(r, 3);
    const QByteArray original = fileBytes(m_file);
    FakeList list{{QStringLiteral("送货单(241×93三等分)")}};
    ReportDesigner d(r);
    QAction *saveAs = d.findChild<QAction *>(QStringLiteral("actSaveAs"));
    QVERIFY(saveAs);
    // Save As is hidden until a template list is given, because otherwise the new template could
    // not be listed anywhere.
    QVERIFY(!saveAs->isVisible()); // nothing to list a new template in
    d.setTemplateList(list.list());
    QVERIFY(saveAs->isVisible());
    const ObjectRef added =
        d.addObject(ObjectType::Text, BandType::PageHeader, QPointF(3, 1), QStringLiteral("客户联"));
    Q_UNUSED(added)

    ScriptedPrompter prompter;
    // The spaces around the answer are trimmed before the name is used.
    prompter.inputAnswers = {QStringLiteral(" 送货单(客户联) ")};
    QVERIFY(d.saveAs());
    QCOMPARE(prompter.log(), (QStringList{QStringLiteral("另存为|请输入新的模板名称："),
                                          QStringLiteral("友情提示|模板已另存为“送货单(客户联)”。")}));
    // The original stays as it was; the new file and entry hold the design.
    QCOMPARE(fileBytes(m_file), original);
    const QString copy = dir.filePath(QStringLiteral("送货单(客户联).json"));
    QVERIFY(QFileInfo::exists(copy));
    QCOMPARE(list.names,
             (QStringList{QStringLiteral("送货单(241×93三等分)"), QStringLiteral("送货单(客户联)")}));
    Report again;
    QString error;
    QVERIFY2(again.loadFromFile(copy, &error), qPrintable(error));
    QCOMPARE(again.reportTemplate().name, QStringLiteral("送货单(客户联)"));
    bool found = false;
    for (const ReportObject &o : again.reportTemplate().band(BandType::PageHeader)->objects)
        found = found || o.text == QStringLiteral("客户联");
    QVERIFY(found);
    QVERIFY(!d.isModified());
    // The window title follows the new template name.
    QCOMPARE(d.windowTitle(), QStringLiteral("报表设计 - 送货单(客户联)"));
    // Later saves go to the new template only.
    d.setBandHeight(BandType::Detail, 6.0);
    // After Save As the designer is bound to the new file; the original's bytes stay as they were.
    QVERIFY(d.save());
    QCOMPARE(fileBytes(m_file), original);
    QVERIFY2(again.loadFromFile(copy, &error), qPrintable(error));
    QCOMPARE(again.reportTemplate().band(BandType::Detail)->height, 6.0);

    // A name listed already is replaced after a Yes, and not listed twice.
    prompter.clear();
    // The A4 name is listed beforehand and the question is answered Yes, so that file is
    // overwritten.
    prompter.yesNoAnswers = {true};
    list.names << QStringLiteral("送货单(A4)");
    prompter.inputAnswers = {QStringLiteral("送货单(A4)")};
    QVERIFY(d.saveAs());
    QCOMPARE(prompter.log().at(1), QStringLiteral("系统询问|已有名为“送货单(A4)”的模板，是否替换？"));
    // Replacing a listed template does not add its name again.
    QCOMPARE(list.names.count(QStringLiteral("送货单(A4)")), 1);
    // The A4 file now holds the current design, with its 6 mm detail band.
    QVERIFY2(again.loadFromFile(dir.filePath(QStringLiteral("送货单(A4).json")), &error), qPrintable(error));
    QCOMPARE(again.reportTemplate().band(BandType::Detail)->height, 6.0);
}

void TestPrintingUi::designerRestoresShippedTemplate()
{
    const QDir dir(m_dir.path());
    // The installation keeps the shipped templates as they came.
    const QString kept =
        QDir(shippedTemplateCopyDir(m_dir.path())).filePath(QStringLiteral("送货单(241×93三等分).json"));
    QVERIFY(QFileInfo::exists(kept));
    // Reads the template the program itself carries, as a JSON object to compare with.
    auto shipped = [] {
        QFile f(shippedTemplatePath(QStringLiteral("送货单(241×93三等分)")));
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    };
    auto onDisk = [this] { return QJsonDocument::fromJson(fileBytes(m_file)).object(); };
    // A fresh install is identical to the carried template.
    QCOMPARE(onDisk(), shipped());

    Report r;
    note(r, 3);
    ReportDesigner d(r);
    QVERIFY(d.findChild<QAction *>(QStringLiteral("actRestoreDefault"))->isVisible());
    d.setBandHeight(BandType::Detail, 9.0);
    QVERIFY(d.save());
    QVERIFY(onDisk() != shipped());
    // Reinstalling never touches the operator's template.
    QString error;
    // Reinstalling leaves the changed file alone; only the operator can restore the default.
    QVERIFY(installShippedTemplates(m_dir.path(), &error));
    QVERIFY(onDisk() != shipped());

    ScriptedPrompter prompter;
    prompter.yesNoAnswers = {false};
    // Answering No keeps the design and the file, and restoreDefault reports false.
    QVERIFY(!d.restoreDefault());
    QCOMPARE(prompter.log(),
             QStringList{QStringLiteral(
                 "系统询问|确定要把“送货单(241×93三等分)”恢复为系统自带的默认模板吗？当前的设计将被替换。")});
    QVERIFY(onDisk() != shipped());

    prompter.clear();
    prompter.yesNoAnswers = {true};
    QVERIFY(d.restoreDefault());
    QCOMPARE(prompter.log().last(), QStringLiteral("友情提示|已恢复默认模板。"));
    ReportTemplate restored, expected;
    // Both sides are parsed and written back out, so the comparison is of template content, not of
    // the file's exact bytes.
    QVERIFY(restored.fromJson(onDisk(), r.functions(), &error));
    QVERIFY(expected.fromJson(shipped(), r.functions(), &error));
    QCOMPARE(restored.toJson(), expected.toJson());
    QCOMPARE(d.designTemplate().band(BandType::Detail)->height, 5.2);
    // The restored design counts as saved.
    QVERIFY(!d.isModified());
    // One step of undo brings the replaced design back.
    d.undoStack()->undo();
    QCOMPARE(d.designTemplate().band(BandType::Detail)->height, 9.0);

    // Without the kept copy the program's own is used.
    QVERIFY(QFile::remove(kept));
    prompter.clear();
    prompter.yesNoAnswers = {true};
    QVERIFY(d.restoreDefault());
    QCOMPARE(d.designTemplate().band(BandType::Detail)->height, 5.2);

    // A template of the operator's own has nothing to restore.
    QVERIFY(QFile::copy(m_file, dir.filePath(QStringLiteral("我的单据.json"))));
    Report mine;
    QVERIFY(mine.loadFromFile(dir.filePath(QStringLiteral("我的单据.json")), &error));
    ReportDesigner other(mine);
    // For such a template the restore action is hidden, and calling it anyway only shows a
    // warning.
    QVERIFY(!other.findChild<QAction *>(QStringLiteral("actRestoreDefault"))->isVisible());
    prompter.clear();
    QVERIFY(!other.restoreDefault());
    QCOMPARE(prompter.log(),
             QStringList{QStringLiteral("系统警告|“我的单据”不是系统自带的模板，没有可恢复的默认模板。")});
}

// Creates the application object and runs every private slot as a test. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPrintingUi)
#include "tst_printingui.moc"

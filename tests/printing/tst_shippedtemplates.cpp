/*
 * Loads each shipped delivery-note, report and document template, binds fixed sample rows and
 * contract variables, runs Report::prepare, and checks the prepared pages item by item: page
 * counts, rectangles against the margins, row positions, padding rows and totals. Every case
 * follows the same order: load, set master and detail, set the variables, prepare, then inspect or
 * export. Two file-level helpers are shared: contractVariables fills the company and period
 * variables for either window, and items picks prepared items by object name. Several cases also
 * export to PDF, PNG, HTML or XLSX and read the result back through pdftotext or unzip.
 */
#include "report.h"
#include "reportsamples.h"
#include "require.h"
#include "shippedtemplates.h"
#include "smalltobig.h"
#include "textengine.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Every shipped template laid out on fixed sample data: page count, places,
// padding rows and the text pdftotext reads back from the PDF.
class TestShippedTemplates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void notes_data();
    void notes();
    void reports_data();
    void reports();
    void longReportRepeatsColumnHeader();
    void documentsOnSampleData_data();
    void documentsOnSampleData();
    void exports();
    void install();
    void contractVariablesByWindow();
    void longNamesStayInTheirCells();

private:
    // Holds every exported file and the installed template tree for the whole run; initTestCase
    // checks that it was created.
    QTemporaryDir m_dir;
    QString pdfText(const Report &report, const QString &name);
};

// Sets one fixed company record and a fixed start and end instant on r; reportWindow picks the
// report-output variable set instead of the delivery-note set, which changes the variables' names
// and categories (see contractVariablesByWindow). Fax and email are left empty.
static void contractVariables(Report &r, bool reportWindow)
{
    CompanyInfo company;
    company.name = QStringLiteral("宏达五金贸易商行");
    company.phone = QStringLiteral("0755-1234567");
    company.man = QStringLiteral("陈老板");
    company.address = QStringLiteral("深圳市宝安区");
    setContractVariables(r, reportWindow ? PrintWindow::ReportOutput : PrintWindow::DeliveryNote, company,
                         QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                         QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
}

// Returns pointers into p to every item whose objectName equals name, in page order and then item
// order. A page of -1 searches all pages, and an index with no page gives an empty list. The
// pointers are only good while p is not prepared again.
static QList<const PreparedItem *> items(const PreparedReport &p, const QString &name, int page = -1)
{
    QList<const PreparedItem *> out;
    for (int i = 0; i < p.pages.size(); ++i)
        if (page < 0 || page == i)
            for (const PreparedItem &item : p.pages.at(i).items)
                if (item.objectName == name)
                    out.append(&item);
    return out;
}

// Pins the shipped names and their order: notes uses these exact names, and install walks all
// three lists.
void TestShippedTemplates::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(shippedNoteTemplateNames(),
             QStringList({QStringLiteral("送货单(A4)"), QStringLiteral("送货单(241×93三等分)"),
                          QStringLiteral("送货单(241×140二等分)")}));
    QCOMPARE(shippedReportTemplateNames().size(), 9);
    QCOMPARE(shippedDocumentTemplateNames(), QStringList{QStringLiteral("客户对账单")});
}

// Exports to m_dir/name.pdf, then runs pdftotext -layout with output to stdout. It returns an
// empty string if the export fails, pdftotext runs past 20 s, or it exits non-zero, so the
// callers' contains checks then fail.
QString TestShippedTemplates::pdfText(const Report &report, const QString &name)
{
    const QString pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
    QString error;
    if (!report.exportPdf(pdf, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    // pdftotext spaces words by their distance; compare without blanks.
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QLatin1Char(' '));
}

// The rows column counts cell0 items, padding included. For example, 241x93 holds five rows per
// form: seven lines fill form one and pad form two to five, giving 10. The A4 form pads up to
// SumRow, which is 10, but twelve lines need no padding.
void TestShippedTemplates::notes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSizeF>("paper");
    QTest::newRow("A4, three lines padded to SumRow") << "送货单(A4)" << 3 << 1 << 10 << QSizeF(210, 297);
    QTest::newRow("A4, twelve lines no padding") << "送货单(A4)" << 12 << 1 << 12 << QSizeF(210, 297);
    QTest::newRow("241x93, three lines padded to five")
        << "送货单(241×93三等分)" << 3 << 1 << 5 << QSizeF(241, 93.13);
    QTest::newRow("241x93, seven lines on two forms")
        << "送货单(241×93三等分)" << 7 << 2 << 10 << QSizeF(241, 93.13);
    QTest::newRow("241x140, no lines still a full form")
        << "送货单(241×140二等分)" << 0 << 1 << 10 << QSizeF(241, 139.7);
    QTest::newRow("241x140, twelve lines on two forms")
        << "送货单(241×140二等分)" << 12 << 2 << 20 << QSizeF(241, 139.7);
}

// Besides the checks on the prepared layout, this needs pdftotext to read the exported PDF back.
void TestShippedTemplates::notes()
{
    QFETCH(QString, name);
    QFETCH(int, lines);
    QFETCH(int, pages);
    QFETCH(int, rows);
    QFETCH(QSizeF, paper);

    MVSALE_REQUIRE_PROGRAM("pdftotext");
    Report r;
    QString error;
    QVERIFY2(r.loadFromFile(shippedTemplatePath(name), &error), qPrintable(error));
    r.setMaster(ReportSamples::noteMaster());
    r.setDetail(ReportSamples::noteLines(lines));
    contractVariables(r, false);
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedReport &p = r.prepared();
    QCOMPARE(p.pageCount(), pages);

    const ReportTemplate &t = r.reportTemplate();
    // The first detail row on each page starts below the top margin, the page header and the
    // column header; each later row on that page is one Detail-band height lower.
    const double top =
        t.page.marginTop + t.band(BandType::PageHeader)->height + t.band(BandType::ColumnHeader)->height;
    const double rowHeight = t.band(BandType::Detail)->height;
    const auto numbers = items(p, QStringLiteral("cell0"));
    QCOMPARE(numbers.size(), rows);
    // onPage is the row's index within its own page. It restarts at 0 whenever the row's page
    // differs from the previous row's page.
    int onPage = 0;
    int lastPage = -1;
    for (int page = 0; page < pages; ++page) {
        const PreparedPage &pg = p.pages.at(page);
        QCOMPARE(pg.size, paper);
        // Nothing leaves the paper or crosses the margins.
        for (const PreparedItem &item : pg.items) {
            // The 0.01 mm slack absorbs floating-point rounding in the layout.
            QVERIFY2(item.rect.left() >= t.page.marginLeft - 0.01 &&
                         item.rect.right() <= paper.width() - t.page.marginRight + 0.01,
                     qPrintable(item.objectName));
            QVERIFY2(item.rect.top() >= t.page.marginTop - 0.01 &&
                         item.rect.bottom() <= paper.height() - t.page.marginBottom + 0.01,
                     qPrintable(item.objectName));
        }
        QCOMPARE(items(p, QStringLiteral("txtCompany"), page).size(), 1);
        QCOMPARE(items(p, QStringLiteral("hdr2"), page).at(0)->text, QStringLiteral("商品名称"));
        const PreparedItem *footer = items(p, QStringLiteral("txtPage"), page).at(0);
        QCOMPARE(footer->text, QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(pages));
        // The page footer must sit on the bottom margin to within 0.6 mm.
        QVERIFY(qAbs(footer->rect.bottom() - (paper.height() - t.page.marginBottom)) < 0.6);
    }
    for (int i = 0; i < rows; ++i) {
        const PreparedItem *n = numbers.at(i);
        int page = 0;
        // Finds the page that holds row i by comparing pointers with that page's cell0 items.
        for (; page < pages; ++page)
            if (items(p, QStringLiteral("cell0"), page).contains(n))
                break;
        onPage = page == lastPage ? onPage + 1 : 0;
        lastPage = page;
        QCOMPARE(n->text, QString::number(i + 1));
        // Rows at index lines or beyond are padding: they are numbered but have an empty goods
        // cell.
        QCOMPARE(n->padding, i >= lines);
        // For example, the third row on page two expects top + 2 × rowHeight.
        QCOMPARE(n->rect.top(), top + onPage * rowHeight);
        const PreparedItem *goods = items(p, QStringLiteral("cell2")).at(i);
        QCOMPARE(goods->text,
                 i < lines ? ReportSamples::noteLines(lines).value(i, QStringLiteral("商品名称")).toString()
                           : QString());
    }
    // Totals and capitals only once, on the last page.
    const auto capital = items(p, QStringLiteral("txtCapital"));
    QCOMPARE(capital.size(), 1);
    QVERIFY(items(p, QStringLiteral("txtCapital"), pages - 1).size() == 1);
    // The capital amount is expected to be the words for 1234.5 in every data row, even with zero
    // lines. txtSumMoney, by contrast, must equal the sum of the detail 金额 column.
    QCOMPARE(capital.at(0)->text, QStringLiteral("金额大写：") + SmallToBig(1234.5));
    Money total;
    const DataTable detail = ReportSamples::noteLines(lines);
    // With zero lines the loop is skipped, and the expected total is a default Money shown with
    // two decimals.
    for (int i = 0; i < lines; ++i)
        total += Money::fromVariant(detail.value(i, QStringLiteral("金额")));
    QCOMPARE(items(p, QStringLiteral("txtSumMoney")).at(0)->text, total.toString(2));

    // The file name is the data tag without spaces, e.g. note241x93,threelinespaddedtofive.pdf.
    const QString text = pdfText(
        r, QStringLiteral("note%1").arg(QString::fromUtf8(QTest::currentDataTag())).remove(QLatin1Char(' ')));
    QVERIFY2(text.contains(QStringLiteral("宏达五金贸易商行")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("送货单")));
    QVERIFY2(text.contains(QStringLiteral("No.20261212-00001")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("华南五金机电有限公司")));
    QVERIFY(text.contains(QStringLiteral("日期：2026-12-12")));
    QVERIFY(text.contains(QStringLiteral("金额大写：壹仟贰佰叁拾肆元伍角零分")));
    QVERIFY(text.contains(QStringLiteral("收货人签字")));
    QVERIFY(text.contains(QStringLiteral("送货人")));
    // pdfText strips the blanks, so the footer 第 1 页 / 共 2 页 is matched as 第1页/共2页.
    for (int page = 1; page <= pages; ++page)
        QVERIFY(text.contains(QStringLiteral("第%1页/共%2页").arg(page).arg(pages)));
    // Only real lines put the first sample goods name into the PDF.
    if (lines > 0)
        QVERIFY(text.contains(QStringLiteral("不锈钢螺丝")));
}

// One row for each shipped report template, tagged with the template's own name.
void TestShippedTemplates::reports_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &n : shippedReportTemplateNames())
        QTest::newRow(n.toUtf8().constData()) << n;
}

// The same three generated rows serve as master and detail. rowsFor builds them for the columns
// that the template reads from 从表.
void TestShippedTemplates::reports()
{
    QFETCH(QString, name);
    MVSALE_REQUIRE_PROGRAM("pdftotext");
    Report r;
    QString error;
    QVERIFY2(r.loadFromFile(shippedTemplatePath(name), &error), qPrintable(error));
    // The report windows bind the same rows to 主表 and 从表.
    const DataTable rows = ReportSamples::rowsFor(r.reportTemplate(), QStringLiteral("从表"), 3);
    QVERIFY(rows.columnCount() >= 2);
    r.setMaster(rows);
    r.setDetail(rows);
    contractVariables(r, true);
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedReport &p = r.prepared();
    QCOMPARE(p.pageCount(), 1);
    QCOMPARE(items(p, QStringLiteral("cell0")).size(), 3);
    const auto period = items(p, QStringLiteral("txtPeriod"));
    QCOMPARE(period.at(0)->text, QStringLiteral("统计期间：2026-12-01 至 2026-12-31"));
    // Column header right under the title, detail right under the header, the
    // sum row right under the detail.
    const double top = r.reportTemplate().page.marginTop;
    // These checks assume an 18 mm title, an 8 mm column header and 6.5 mm detail rows. The third
    // row (index 2) therefore starts at top + 18 + 8 + 13, and the sum label sits after three rows
    // at top + 18 + 8 + 19.5.
    QCOMPARE(items(p, QStringLiteral("hdr0")).at(0)->rect.top(), top + 18);
    QCOMPARE(items(p, QStringLiteral("cell0")).at(2)->rect.top(), top + 18 + 8 + 2 * 6.5);
    QCOMPARE(items(p, QStringLiteral("txtSumLabel")).at(0)->rect.top(), top + 18 + 8 + 3 * 6.5);
    // Sample numbers are 12.5, 25 and 37.5: every summed column shows 75.
    int sums = 0;
    // Any item named sum* that has text must read 75, with or without two decimals; empty sum
    // cells are ignored.
    for (const PreparedItem &item : p.pages.at(0).items) {
        if (item.objectName.startsWith(QLatin1String("sum")) && !item.text.isEmpty()) {
            QVERIFY2(item.text == QLatin1String("75.00") || item.text == QLatin1String("75"),
                     qPrintable(item.text));
            ++sums;
        }
    }
    QVERIFY(sums >= 1);

    const QString text =
        pdfText(r, QStringLiteral("report%1").arg(shippedReportTemplateNames().indexOf(name)));
    // The title's spaces are removed because pdfText removes them from the extracted text as well.
    QVERIFY2(
        text.contains(QString(items(p, QStringLiteral("txtTitle")).at(0)->text).remove(QLatin1Char(0x20))),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("宏达五金贸易商行")));
    // In the extracted text the spaces around 至 are gone.
    QVERIFY(text.contains(QStringLiteral("统计期间：2026-12-01至2026-12-31")));
    QVERIFY(text.contains(QStringLiteral("合计")));
    QVERIFY(text.contains(QStringLiteral("75")));
    QVERIFY(text.contains(items(p, QStringLiteral("hdr0")).at(0)->text));
    QVERIFY(text.contains(QStringLiteral("第1页/共1页")));
}

// Sixty generated rows on a landscape report force a page break. The checks use only the prepared
// layout, so no external tool is needed.
void TestShippedTemplates::longReportRepeatsColumnHeader()
{
    Report r;
    QString error;
    QVERIFY(r.loadFromFile(shippedTemplatePath(QStringLiteral("销售出货明细")), &error));
    const DataTable rows = ReportSamples::rowsFor(r.reportTemplate(), QStringLiteral("从表"), 60);
    r.setMaster(rows);
    r.setDetail(rows);
    contractVariables(r, true);
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedReport &p = r.prepared();
    // Landscape A4: 210 − 24 margins − 6 footer − 18 title − 8 header leaves 154 mm = 23 rows on page 1.
    QCOMPARE(p.pageCount(), 3);
    QCOMPARE(p.pages.at(0).size, QSizeF(297, 210));
    // On page two, with no title band, 210 − 24 − 6 − 8 leaves 172 mm, which holds 26 rows of 6.5
    // mm. Page three gets the remaining 60 − 23 − 26 = 11 rows.
    QCOMPARE(items(p, QStringLiteral("cell0"), 0).size(), 23);
    QCOMPARE(items(p, QStringLiteral("cell0"), 1).size(), 26);
    for (int page = 0; page < 3; ++page)
        QCOMPARE(items(p, QStringLiteral("hdr0"), page).size(), 1);
    QCOMPARE(items(p, QStringLiteral("txtTitle")).size(), 1);
    // On a later page the header starts at 12 mm, with no title band above it.
    QCOMPARE(items(p, QStringLiteral("hdr0"), 1).at(0)->rect.top(), 12.0);
}

void TestShippedTemplates::documentsOnSampleData_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &n : shippedDocumentTemplateNames())
        QTest::newRow(n.toUtf8().constData()) << n;
}

// This uses only the prepared layout, so no external tool is needed.
void TestShippedTemplates::documentsOnSampleData()
{
    // What the designer's sample preview hands a document template: a row
    // of made-up header fields and lines for whatever the template reads.
    QFETCH(QString, name);
    Report r;
    QString error;
    QVERIFY2(r.loadFromFile(shippedTemplatePath(name), &error), qPrintable(error));
    // One generated master row and three detail rows. cell1 appears once for each detail row.
    r.setMaster(ReportSamples::rowsFor(r.reportTemplate(), QStringLiteral("主表"), 1));
    r.setDetail(ReportSamples::rowsFor(r.reportTemplate(), QStringLiteral("从表"), 3));
    contractVariables(r, true);
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedReport &p = r.prepared();
    QCOMPARE(p.pageCount(), 1);
    const PageSetup &page = r.reportTemplate().page;
    // The bounds come from the template's PageSetup width and height rather than from the prepared
    // page size.
    for (const PreparedItem &item : p.pages.at(0).items)
        QVERIFY2(item.rect.left() >= page.marginLeft - 0.01 &&
                     item.rect.right() <= page.width - page.marginRight + 0.01 &&
                     item.rect.top() >= page.marginTop - 0.01 &&
                     item.rect.bottom() <= page.height - page.marginBottom + 0.01,
                 qPrintable(item.objectName));
    QCOMPARE(items(p, QStringLiteral("txtCompany")).at(0)->text, QStringLiteral("宏达五金贸易商行"));
    QCOMPARE(items(p, QStringLiteral("cell1")).size(), 3);
}

// Exports the seven-line, two-form 241x93 note in three formats from a single prepare.
void TestShippedTemplates::exports()
{
    Report r;
    QString error;
    QVERIFY(r.loadFromFile(shippedTemplatePath(QStringLiteral("送货单(241×93三等分)")), &error));
    r.setMaster(ReportSamples::noteMaster());
    r.setDetail(ReportSamples::noteLines(7));
    contractVariables(r, false);
    QVERIFY2(r.prepare(&error), qPrintable(error));

    QStringList pngs;
    const QString png = m_dir.filePath(QStringLiteral("note.png"));
    // Renders at 200 dpi. Page one is written to the given name and page two to note_2.png, and
    // pngs lists both in that order.
    QVERIFY2(r.exportPng(png, &error, &pngs, 200), qPrintable(error));
    QCOMPARE(pngs, QStringList({png, m_dir.filePath(QStringLiteral("note_2.png"))}));
    QImage image(png);
    // Pixel size is ceil(mm / 25.4 × dpi): 241 mm gives 1897.6, so 1898, and 93.13 mm gives 733.3,
    // so 734.
    QCOMPARE(image.size(), QSize(qCeil(241 / 25.4 * 200), qCeil(93.13 / 25.4 * 200)));
    // Something dark was painted where the table frame runs (left edge of the first column).
    int dark = 0;
    // 8 mm at 200 dpi is 62.99 px, so the probed column is x = 62.
    const int x = qFloor(8 / 25.4 * 200);
    for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 200)
            ++dark;
    // More than 20 pixels with a gray value below 200 must appear in that column.
    QVERIFY2(dark > 20, qPrintable(QString::number(dark)));

    const QString html = m_dir.filePath(QStringLiteral("note.html"));
    QVERIFY2(r.exportHtml(html, &error), qPrintable(error));
    QFile h(html);
    QVERIFY(h.open(QIODevice::ReadOnly));
    const QString htmlText = QString::fromUtf8(h.readAll());
    // Each prepared page becomes one element with class "page", so two forms give two.
    QCOMPARE(htmlText.count(QStringLiteral("class=\"page\"")), 2);
    QVERIFY(htmlText.contains(QStringLiteral("金额大写：壹仟贰佰叁拾肆元伍角零分")));
    // The page size is written in millimetres with two decimals.
    QVERIFY(htmlText.contains(QStringLiteral("width:241.00mm;height:93.13mm")));

    const QString xlsx = m_dir.filePath(QStringLiteral("note.xlsx"));
    QVERIFY2(r.exportXlsx(xlsx, &error), qPrintable(error));
    QFile x2(xlsx);
    QVERIFY(x2.open(QIODevice::ReadOnly));
    // An XLSX file is a ZIP container, so it starts with the bytes PK.
    QVERIFY(x2.read(2) == "PK");
    // The content checks run only when unzip is installed; unzip -p prints a single member to
    // stdout.
    if (TestRequire::hasProgram("unzip")) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-p"), xlsx, QStringLiteral("xl/sharedStrings.xml")});
        QVERIFY(unzip.waitForFinished(10000));
        const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
        QVERIFY2(strings.contains(QStringLiteral("金额大写：壹仟贰佰叁拾肆元伍角零分")), qPrintable(strings));
        QVERIFY(strings.contains(QStringLiteral("不锈钢螺丝")));
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
        QVERIFY(unzip.waitForFinished(10000));
        // Amounts go in as numbers: 12.5 is the first line's price.
        QVERIFY(QString::fromUtf8(unzip.readAllStandardOutput()).contains(QStringLiteral("<v>12.5</v>")));
    }
    // Writing into a directory that does not exist must fail and report the 无法写入表格文件 message
    // through error.
    QVERIFY(!r.exportXlsx(m_dir.filePath(QStringLiteral("no/such/dir/x.xlsx")), &error));
    QVERIFY(error.contains(QStringLiteral("无法写入表格文件")));
}

// Installs into a nested directory that does not exist yet, so the call must create it.
void TestShippedTemplates::install()
{
    const QString dir = m_dir.filePath(QStringLiteral("home/Reports"));
    QString error;
    QVERIFY2(installShippedTemplates(dir, &error), qPrintable(error));
    const QStringList all =
        shippedNoteTemplateNames() + shippedReportTemplateNames() + shippedDocumentTemplateNames();
    // Each template is installed as <name>.json directly in dir.
    for (const QString &n : all)
        QVERIFY2(QFile::exists(dir + QLatin1Char('/') + n + QStringLiteral(".json")), qPrintable(n));
    // A template the user changed is kept.
    const QString mine = dir + QStringLiteral("/送货单(A4).json");
    QFile f(mine);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{\"schemaVersion\":1}");
    f.close();
    // The second install must leave the edited file byte for byte as the test wrote it.
    QVERIFY(installShippedTemplates(dir, &error));
    QFile back(mine);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), QByteArray("{\"schemaVersion\":1}"));
    // The installed copies load like the built-in ones.
    Report r;
    // Loading the installed 货品统计.json must succeed just like the shipped template path does.
    QVERIFY2(r.loadFromFile(dir + QStringLiteral("/货品统计.json"), &error), qPrintable(error));
}

// Shows that calling contractVariables replaces the whole variable list, and how the list depends
// on the window.
void TestShippedTemplates::contractVariablesByWindow()
{
    Report r;
    QString error;
    QVERIFY(r.loadFromFile(shippedTemplatePath(QStringLiteral("送货单(A4)")), &error));
    QVERIFY(!r.variables().isEmpty()); // the file's own, until replaced
    r.setDetail(ReportSamples::noteLines(4));
    contractVariables(r, false);
    QStringList seen;
    for (const ReportVariableValue &v : r.variables())
        seen << v.name + QLatin1Char('/') + v.category + QLatin1Char('/') + v.value.toText();
    // Expected order and text: SumRow is 10, RecordCount equals the 4 detail rows, and fax and
    // email print as empty text.
    QCOMPARE(seen, QStringList(
                       {QStringLiteral("SumRow/用户变量/10"), QStringLiteral("RecordCount/用户变量/4"),
                        QStringLiteral("CompanyName/公司信息/宏达五金贸易商行"),
                        QStringLiteral("CompanyPhone/公司信息/0755-1234567"),
                        QStringLiteral("CompanyFax/公司信息/"), QStringLiteral("CompanyMan/公司信息/陈老板"),
                        QStringLiteral("CompanyEmail/公司信息/"),
                        QStringLiteral("CompanyAddress/公司信息/深圳市宝安区")}));
    // The second call rebuilds the list rather than appending to it: SumRow is again first.
    contractVariables(r, true);
    seen.clear();
    for (const ReportVariableValue &v : r.variables())
        seen << v.name + QLatin1Char('/') + v.category;
    // The report window adds begin and end dates at indexes 2 and 3 and uses other categories.
    QCOMPARE(seen.mid(0, 4), QStringList({QStringLiteral("SumRow/Movanta软件变量"),
                                          QStringLiteral("RecordCount/Movanta软件变量"),
                                          QStringLiteral("mvBeginDate/Movanta软件变量"),
                                          QStringLiteral("mvEndDate/Movanta软件变量")}));
    QCOMPARE(seen.last(), QStringLiteral("CompanyAddress/企业信息"));
    // The begin date prints as a date alone, in year-month-day form, without the time.
    QCOMPARE(r.variables().at(2).value.toText(), QStringLiteral("2026-12-01"));
}

void TestShippedTemplates::longNamesStayInTheirCells()
{
    Report r;
    QString error;
    QVERIFY(r.loadFromFile(shippedTemplatePath(QStringLiteral("送货单(241×93三等分)")), &error));
    r.setMaster(ReportSamples::noteMaster());
    DataTable lines = ReportSamples::noteLines(1);
    // A name of six characters plus thirty repeats of one CJK character, far wider than the goods
    // column.
    const QString longName = QStringLiteral("超长商品名称") + QString(30, QChar(0x91CD));
    QVariantList row;
    for (const QString &c : lines.columns())
        row << (c == QStringLiteral("商品名称") ? QVariant(longName) : lines.value(0, c));
    // addRow appends the long row after the one sample line, so its goods cell is cell2 at index
    // 1.
    lines.addRow(row);
    r.setDetail(lines);
    contractVariables(r, false);
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedItem *cell = items(r.prepared(), QStringLiteral("cell2")).at(1);
    QCOMPARE(cell->text, longName);
    // The item keeps the full text, but lays out only one line: a strict prefix of the name that
    // fits the cell width as TextMeasurer measures it.
    QCOMPARE(cell->lines.size(), 1);
    QVERIFY(longName.startsWith(cell->lines.at(0).text));
    QVERIFY(cell->lines.at(0).text.size() < longName.size());
    TextMeasurer measure;
    QVERIFY(measure.textWidth(cell->lines.at(0).text, cell->font) <= cell->rect.width());
}

QTEST_MAIN(TestShippedTemplates)
#include "tst_shippedtemplates.moc"

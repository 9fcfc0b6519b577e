/*
 * Runs Qt Test cases against the report layout engine on small forms built in code. Each case
 * builds a ReportTemplate through the helper builders, which compile it with a FunctionRegistry.
 * It then gives a Report a template, master values, a detail DataTable and variables, calls
 * prepare() and inspects the pages of prepared() by object name. The order matters: any template
 * changed after compiling is compiled again, data and variables are set before prepare(), and
 * prepared() is read only after prepare() succeeds or is checked to have failed. items() and
 * groupTokens() turn the prepared pages into lists and token strings that the cases compare
 * against worked numbers from the form's sizes.
 */
#include "barcode.h"
#include "report.h"
#include "require.h"
#include "textengine.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Layout rules on a small hand-made form: a 100 × 60 mm page, margins 5 mm,
// a page header of 8, a column header of 5, 5 mm detail rows, a summary of 6
// and a page footer of 4 mm. Room for detail: 60 − 5 − 5 − 4 − 8 − 5 = 33 mm,
// so six rows fit on a page.
class TestLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs each _data slot first to build named rows, then runs the slot of the same name
    // once per row, and QFETCH reads that row's columns.
    void pagination_data();
    void pagination();
    void positions();
    void conditionsAndChildBands();
    void unknownNamesAtPrepare_data();
    void unknownNamesAtPrepare();
    void variablesReplaceTemplateOnes();
    void wordWrapBreaksLines();
    void barcodeBars();
    void detailWithoutColumns();
    void paddingIsCapped();
    void growingRows();
    void growthPagination_data();
    void growthPagination();
    void groups_data();
    void groups();
    void groupSums();
    void headersStayWithTheirRows_data();
    void headersStayWithTheirRows();
    void groupAndGrowthTemplateRoundTrips();
};

// Builds a text object with its top at 0 in band coordinates. Only x, width and height vary, and
// the font is fixed at size 9. The layout adds the page margins, so an object at x 0 prints at x 5
// (see positions()). Callers that need another top move it with moveTop.
static ReportObject text(const QString &name, double x, double w, double h, const QString &t)
{
    ReportObject o;
    o.name = name;
    o.geometry = QRectF(x, 0, w, h);
    o.text = t;
    o.font.size = 9;
    return o;
}

// Builds the form described above the class. The three arguments go only into the detail band, so
// every case shares the same page header, column header, summary and footer. The builder returns a
// value, so QVERIFY cannot be used here, and a failed compile aborts the whole test run through
// qFatal.
static ReportTemplate form(PaddingMode padding, const QString &padRows, int rowsPerPage)
{
    ReportTemplate t;
    t.name = QStringLiteral("form");
    // All four margins are 5, so the order of the margin fields does not matter to any expected
    // position below.
    t.page = PageSetup{100, 60, 5, 5, 5, 5};
    Band ph;
    ph.type = BandType::PageHeader;
    ph.height = 8;
    // The title mixes a variable with a master field. Every prepare() therefore needs both
    // CompanyName and BillCode, which fill() supplies; without them prepare fails as
    // unknownNamesAtPrepare shows.
    ph.objects = {
        text(QStringLiteral("title"), 0, 90, 8, QStringLiteral("[CompanyName] [主表.\"BillCode\"]"))};
    Band ch;
    ch.type = BandType::ColumnHeader;
    ch.height = 5;
    ch.objects = {text(QStringLiteral("hdr"), 0, 90, 5, QStringLiteral("品名"))};
    Band d;
    d.type = BandType::Detail;
    d.height = 5;
    d.padding = padding;
    d.paddingRows = padRows;
    d.rowsPerPage = rowsPerPage;
    // The row number, the product name and the amount cells sit at x 0, 10 and 60. With the 5 mm
    // left margin, the amount cell prints at x 65.
    d.objects = {text(QStringLiteral("no"), 0, 10, 5, QStringLiteral("[Line#]")),
                 text(QStringLiteral("name"), 10, 50, 5, QStringLiteral("[从表.\"商品名称\"]")),
                 text(QStringLiteral("money"), 60, 30, 5, QStringLiteral("[从表.\"金额\"]"))};
    // With the format 0.00, each 1.5 amount prints as "1.50", which pagination() compares.
    d.objects[2].format = QStringLiteral("0.00");
    Band s;
    s.type = BandType::Summary;
    s.height = 6;
    // The summary sums the amount column over the whole detail table, not only over one page.
    s.objects = {text(QStringLiteral("sum"), 0, 90, 6, QStringLiteral("合计 [SUM(从表.\"金额\")]"))};
    s.objects[0].format = QStringLiteral("0.00");
    Band pf;
    pf.type = BandType::PageFooter;
    pf.height = 4;
    // The footer shows the page number and the total page count. pagination() checks it on every
    // page, so the total must already be right on the first page.
    pf.objects = {text(QStringLiteral("page"), 0, 90, 4, QStringLiteral("第[Page#]页共[TotalPages#]页"))};
    t.bands = {ph, ch, d, s, pf};
    FunctionRegistry f;
    QString error;
    if (!t.compile(f, &error))
        qFatal("%s", qPrintable(error));
    return t;
}

// Gives a Report the master BillCode, `lines` detail rows named by their 1-based index with an
// amount of 1.5, and two variables. Variables are cleared first, so a Report filled again keeps
// only SumRow (10) and CompanyName. SumRow is what the "[SumRow]" padding expression reads.
static void fill(Report &r, int lines)
{
    QVariantMap head;
    head[QStringLiteral("BillCode")] = QStringLiteral("No.1");
    r.setMaster(head);
    DataTable detail({QStringLiteral("商品名称"), QStringLiteral("金额")});
    for (int i = 0; i < lines; ++i)
        detail.addRow(QVariantList{QStringLiteral("货%1").arg(i + 1), 1.5});
    r.setDetail(detail);
    r.clearVariables();
    r.addVariable(QStringLiteral("SumRow"), 10, QStringLiteral("用户变量"));
    r.addVariable(QStringLiteral("CompanyName"), QStringLiteral("宏达"), QStringLiteral("公司信息"));
}

// Collects pointers to the prepared items named `name`, from every page when `page` is negative or
// only from that page. The order is page order, then item order within a page. The cases rely on
// that order when they match the i-th item to row number i + 1.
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

void TestLayout::pagination_data()
{
    // The padding mode travels through the table as an int and is cast back to PaddingMode in
    // pagination().
    QTest::addColumn<int>("padding");
    QTest::addColumn<QString>("padRows");
    QTest::addColumn<int>("rowsPerPage");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("rowsOnPages");
    // Six rows fit; the summary (6 mm) needs a fresh page after a full one.
    QTest::newRow("no padding, one page")
        << int(PaddingMode::None) << "" << 0 << 3 << 1 << 3 << QList<int>{3};
    // Six rows use 30 of the 33 mm, and the 6 mm summary does not fit in the 3 mm left. It opens
    // page 2, which holds no rows and so no column header.
    QTest::newRow("no padding, summary moves on")
        << int(PaddingMode::None) << "" << 0 << 6 << 2 << 6 << QList<int>{6, 0};
    // Thirteen rows split as 6 + 6 + 1. The summary fits below the single row on page 3 (5 + 6 ≤
    // 33).
    QTest::newRow("no padding, break between rows")
        << int(PaddingMode::None) << "" << 0 << 13 << 3 << 13 << QList<int>{6, 6, 1};
    // With no data there is still one page, holding the headers, summary and footer.
    QTest::newRow("no lines, no padding")
        << int(PaddingMode::None) << "" << 0 << 0 << 1 << 0 << QList<int>{0};
    // fill() sets SumRow to 10, so 3 real rows get 7 blank ones. The rows split 6 + 4, and the
    // summary fits under the four (20 + 6 = 26 ≤ 33).
    QTest::newRow("fill to SumRow") << int(PaddingMode::Fill) << "[SumRow]" << 0 << 3 << 2 << 10
                                    << QList<int>{6, 4};
    // The fill target of 4 is below the 5 real lines, so no row is dropped and none is added.
    QTest::newRow("fill never cuts lines")
        << int(PaddingMode::Fill) << "4" << 0 << 5 << 1 << 5 << QList<int>{5};
    QTest::newRow("no lines padded") << int(PaddingMode::Fill) << "4" << 0 << 0 << 1 << 4 << QList<int>{4};
    // Seven lines are rounded up to the next multiple of 5, which is 10. With rowsPerPage 5 they
    // split 5 + 5, and the summary fits (25 + 6 = 31).
    QTest::newRow("multiple of five")
        << int(PaddingMode::Multiple) << "5" << 5 << 7 << 2 << 10 << QList<int>{5, 5};
    QTest::newRow("exact multiple adds nothing")
        << int(PaddingMode::Multiple) << "5" << 5 << 5 << 1 << 5 << QList<int>{5};
    // Zero lines still produce one full multiple of 5 blank rows.
    QTest::newRow("multiple with no lines")
        << int(PaddingMode::Multiple) << "5" << 5 << 0 << 1 << 5 << QList<int>{5};
    // rowsPerPage 4 caps each page below the six rows that would fit, so nine rows split 4 + 4 +
    // 1.
    QTest::newRow("rows per page below room")
        << int(PaddingMode::None) << "" << 4 << 9 << 3 << 9 << QList<int>{4, 4, 1};
}

void TestLayout::pagination()
{
    QFETCH(int, padding);
    QFETCH(QString, padRows);
    QFETCH(int, rowsPerPage);
    QFETCH(int, lines);
    QFETCH(int, pages);
    QFETCH(int, rows);
    QFETCH(QList<int>, rowsOnPages);

    Report r;
    // The cast undoes the int encoding used in pagination_data.
    r.setTemplate(form(PaddingMode(padding), padRows, rowsPerPage));
    fill(r, lines);
    QString error;
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedReport &p = r.prepared();
    QCOMPARE(p.pageCount(), pages);
    QCOMPARE(items(p, QStringLiteral("no")).size(), rows);
    for (int i = 0; i < pages; ++i) {
        QCOMPARE(items(p, QStringLiteral("no"), i).size(), rowsOnPages.at(i));
        // Page header and footer on every page; column header where the detail runs.
        QCOMPARE(items(p, QStringLiteral("title"), i).size(), 1);
        QCOMPARE(items(p, QStringLiteral("page"), i).at(0)->text,
                 QStringLiteral("第%1页共%2页").arg(i + 1).arg(pages));
        // The column header prints only on pages that carry detail rows. A page holding only the
        // moved summary has none.
        QCOMPARE(items(p, QStringLiteral("hdr"), i).size(), rowsOnPages.at(i) > 0 ? 1 : 0);
    }
    // Rows are numbered through, padding rows included, and padding rows are blank.
    const auto numbers = items(p, QStringLiteral("no"));
    // The three lists line up index by index because each row adds one item of each name in the
    // same order.
    const auto names = items(p, QStringLiteral("name"));
    const auto money = items(p, QStringLiteral("money"));
    for (int i = 0; i < rows; ++i) {
        QCOMPARE(numbers.at(i)->text, QString::number(i + 1));
        // Padding rows are flagged, so the row with index i counts as padding exactly when i
        // reaches the real line count.
        QCOMPARE(numbers.at(i)->padding, i >= lines);
        QCOMPARE(names.at(i)->text, i < lines ? QStringLiteral("货%1").arg(i + 1) : QString());
        QCOMPARE(money.at(i)->text, i < lines ? QStringLiteral("1.50") : QString());
    }
    const auto sum = items(p, QStringLiteral("sum"));
    QCOMPARE(sum.size(), 1);
    // Padding rows add nothing to the total. The expectation is built from the real line count
    // only, at 15000 units per line to match each 1.5 amount, and printed with 2 decimals like the
    // 0.00 format.
    QCOMPARE(sum.at(0)->text, QStringLiteral("合计 %1").arg(Money::fromUnits(15000 * lines).toString(2)));
    QVERIFY(items(p, QStringLiteral("sum"), pages - 1).size() == 1);
}

void TestLayout::positions()
{
    Report r;
    r.setTemplate(form(PaddingMode::None, QString(), 0));
    fill(r, 8);
    QString error;
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedReport &p = r.prepared();
    // Eight rows put six on page 1 and two on page 2, with the summary on page 2.
    QCOMPARE(p.pageCount(), 2);
    QCOMPARE(p.pages.at(0).size, QSizeF(100, 60));
    for (int page = 0; page < 2; ++page) {
        // The title is at the top-left margin (5, 5). The column header follows at 5 + 8 = 13, and
        // the rows start at 13 + 5 = 18.
        QCOMPARE(items(p, QStringLiteral("title"), page).at(0)->rect, QRectF(5, 5, 90, 8));
        QCOMPARE(items(p, QStringLiteral("hdr"), page).at(0)->rect, QRectF(5, 13, 90, 5));
        // The page footer sits on the bottom margin whatever the content.
        QCOMPARE(items(p, QStringLiteral("page"), page).at(0)->rect, QRectF(5, 51, 90, 4));
        const auto rows = items(p, QStringLiteral("money"), page);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i)->rect, QRectF(65, 18 + 5 * i, 30, 5));
    }
    const auto summary = items(p, QStringLiteral("sum"));
    // The only summary item is on page 2, below its two rows: 18 + 2 × 5 = 28.
    QCOMPARE(summary.at(0)->rect.top(), 18 + 2 * 5.0);
    // Text lines sit inside their boxes; right-aligned text ends at the right padding.
    const PreparedItem *money = items(p, QStringLiteral("money")).at(0);
    // The first amount item holds one line, and its baseline falls strictly between the box's top
    // and bottom.
    QCOMPARE(money->lines.size(), 1);
    QCOMPARE(money->lines.at(0).text, QStringLiteral("1.50"));
    QVERIFY(money->lines.at(0).baseline.y() > money->rect.top());
    QVERIFY(money->lines.at(0).baseline.y() < money->rect.bottom());
}

void TestLayout::conditionsAndChildBands()
{
    // The child band and the summary condition are added after form() compiled the template, so
    // the template is compiled again before use.
    ReportTemplate t = form(PaddingMode::None, QString(), 0);
    Band *d = t.band(BandType::Detail);
    Band child;
    child.height = 3;
    child.condition = QStringLiteral("[Line#] mod 2 = 0");
    child.objects = {text(QStringLiteral("even"), 0, 90, 3, QStringLiteral("偶数行 [Line#]"))};
    d->children.append(child);
    t.band(BandType::Summary)->condition = QStringLiteral("COUNT() > 3");
    FunctionRegistry f;
    QString error;
    QVERIFY2(t.compile(f, &error), qPrintable(error));

    Report r;
    r.setTemplate(t);
    fill(r, 4);
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const auto even = items(r.prepared(), QStringLiteral("even"));
    // Of four rows, only rows 2 and 4 meet the even condition, so two child items print.
    QCOMPARE(even.size(), 2);
    QCOMPARE(even.at(0)->text, QStringLiteral("偶数行 2"));
    // The child follows its row and pushes the next row down.
    const auto money = items(r.prepared(), QStringLiteral("money"));
    // The child starts at the bottom of row 2, and row 3 starts at the child's bottom, 3 mm lower
    // than it would without the child.
    QCOMPARE(even.at(0)->rect.top(), money.at(1)->rect.bottom());
    QCOMPARE(money.at(2)->rect.top(), even.at(0)->rect.bottom());
    QCOMPARE(items(r.prepared(), QStringLiteral("sum")).size(), 1);

    // The same Report is filled again with 3 rows. COUNT() > 3 is then false, so the summary band
    // is left out.
    fill(r, 3);
    QVERIFY2(r.prepare(&error), qPrintable(error));
    QCOMPARE(items(r.prepared(), QStringLiteral("sum")).size(), 0);
}

void TestLayout::unknownNamesAtPrepare_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Only the first message carries the report-name prefix. The others are matched as substrings,
    // which tolerates whatever prefix the error gets.
    QTest::newRow("unknown detail field") << "[从表.\"不存在\"]"
                                          << "报表“form”：对象“probe”：未知字段：从表.\"不存在\"";
    QTest::newRow("unknown master field") << "[主表.\"Nope\"]"
                                          << "对象“probe”：未知字段：主表.\"Nope\"";
    QTest::newRow("unknown variable") << "[mvEndDate]"
                                      << "对象“probe”：未知变量：mvEndDate";
}

void TestLayout::unknownNamesAtPrepare()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    ReportTemplate t = form(PaddingMode::None, QString(), 0);
    // The global qualifier is needed because the fetched QString named `text` hides the helper
    // function of the same name.
    t.band(BandType::Summary)->objects.append(::text(QStringLiteral("probe"), 0, 10, 5, text));
    FunctionRegistry f;
    QString error;
    // Compiling accepts the unknown names. The failure only appears at prepare(), once the data
    // columns and variables are known.
    QVERIFY2(t.compile(f, &error), qPrintable(error));
    Report r;
    r.setTemplate(t);
    fill(r, 2);
    QVERIFY(!r.prepare(&error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // A failed prepare leaves no pages behind.
    QCOMPARE(r.prepared().pageCount(), 0);
}

void TestLayout::variablesReplaceTemplateOnes()
{
    ReportTemplate t = form(PaddingMode::Fill, QStringLiteral("[SumRow]"), 0);
    // The template declares its own SumRow, evaluated from the expression "3", and a string
    // variable Own.
    t.variables = {ReportVariable{QStringLiteral("SumRow"), QStringLiteral("用户变量"), QStringLiteral("3")},
                   ReportVariable{QStringLiteral("Own"), QStringLiteral("用户变量"), QStringLiteral("'x'")}};
    Report r;
    r.setTemplate(t);
    QVariantMap head;
    head[QStringLiteral("BillCode")] = QStringLiteral("No.1");
    r.setMaster(head);
    r.setDetail(DataTable({QStringLiteral("商品名称"), QStringLiteral("金额")}));
    r.addVariable(QStringLiteral("CompanyName"), QStringLiteral("宏达"), QStringLiteral("公司信息"));
    QString error;
    // Before clearing, the template's own variables count.
    QVERIFY2(r.prepare(&error), qPrintable(error));
    // There are no detail lines, so the Fill padding to the template's SumRow of 3 gives three
    // blank rows. variables() then lists SumRow, Own and the added CompanyName.
    QCOMPARE(items(r.prepared(), QStringLiteral("no")).size(), 3);
    QCOMPARE(r.variables().size(), 3);

    r.clearVariables();
    // The name is given in lower case, yet "[SumRow]" now pads to 2 rows, so the variable lookup
    // ignores case.
    r.addVariable(QStringLiteral("sumrow"), 2, QStringLiteral("用户变量"));
    r.addVariable(QStringLiteral("CompanyName"), QStringLiteral("宏达"), QStringLiteral("公司信息"));
    QVERIFY2(r.prepare(&error), qPrintable(error));
    QCOMPARE(items(r.prepared(), QStringLiteral("no")).size(), 2);
    const auto vars = r.variables();
    QCOMPARE(vars.size(), 2);
    // The first entry is the first variable added after clearing, which was the user variable.
    QCOMPARE(vars.at(0).category, QStringLiteral("用户变量"));
    // clearVariables also removed the variables from the template held by the Report.
    QVERIFY(r.reportTemplate().variables.isEmpty());
}

void TestLayout::wordWrapBreaksLines()
{
    ReportTemplate t = form(PaddingMode::None, QString(), 0);
    // Fourteen characters without spaces must wrap inside a 20 mm cell. The copies test a 5 mm
    // height that holds one line, and a copy with no wrapping.
    ReportObject o =
        text(QStringLiteral("wrapped"), 0, 20, 14, QStringLiteral("一二三四五六七八九十甲乙丙丁"));
    o.wordWrap = true;
    ReportObject clipped = o;
    clipped.name = QStringLiteral("clipped");
    clipped.geometry.setHeight(5);
    ReportObject single = o;
    single.name = QStringLiteral("single");
    single.wordWrap = false;
    t.band(BandType::Summary)->objects = {o, clipped, single};
    FunctionRegistry f;
    QString error;
    QVERIFY(t.compile(f, &error));
    Report r;
    r.setTemplate(t);
    fill(r, 1);
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedItem *w = items(r.prepared(), QStringLiteral("wrapped")).at(0);
    QVERIFY2(w->lines.size() >= 2, qPrintable(QString::number(w->lines.size())));
    QString joined;
    for (const PreparedTextLine &l : w->lines) {
        joined += l.text;
        QVERIFY(l.baseline.x() >= w->rect.left());
    }
    // The joined lines give back the whole text, so wrapping splits the text without dropping
    // characters.
    QCOMPARE(joined, o.text);
    QCOMPARE(items(r.prepared(), QStringLiteral("clipped")).at(0)->lines.size(), 1);
    QCOMPARE(items(r.prepared(), QStringLiteral("single")).at(0)->lines.size(), 1);
}

void TestLayout::barcodeBars()
{
    MVSALE_REQUIRE(Barcode::available(), "built without libzint");
    ReportTemplate t = form(PaddingMode::None, QString(), 0);
    // The barcode value is built from the master field plus a suffix, so it expands to "No.1-01"
    // as the next checks show.
    ReportObject code = text(QStringLiteral("code"), 10, 40, 5, QStringLiteral("[主表.\"BillCode\"]-01"));
    code.type = ObjectType::Barcode;
    t.band(BandType::Summary)->objects = {code};
    FunctionRegistry f;
    QString error;
    QVERIFY(t.compile(f, &error));
    Report r;
    r.setTemplate(t);
    fill(r, 1);
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedItem *item = items(r.prepared(), QStringLiteral("code")).at(0);
    QCOMPARE(item->kind, PreparedItem::Kind::Barcode);
    QCOMPARE(item->text, QStringLiteral("No.1-01"));
    QVERIFY(item->bars.size() > 10);
    // Each bar lies inside the item box, with 0.01 mm of slack on every side for rounding.
    for (const QRectF &bar : item->bars)
        QVERIFY(item->rect.adjusted(-0.01, -0.01, 0.01, 0.01).contains(bar));
    // An empty value draws nothing rather than failing the report.
    QVERIFY(Barcode::bars(QStringLiteral("ean13"), QStringLiteral("not digits"), item->rect).isEmpty());
}

void TestLayout::detailWithoutColumns()
{
    // A note without lines handed over as an empty list: nothing tells the
    // column names, and the form still prints with padded rows.
    Report r;
    // fill(r, 0) sets the master and variables. setDetail with an empty map list then replaces the
    // table, so no column names are known.
    r.setTemplate(form(PaddingMode::Fill, QStringLiteral("3"), 0));
    fill(r, 0);
    r.setDetail(QList<QVariantMap>{});
    QString error;
    QVERIFY2(r.prepare(&error), qPrintable(error));
    QCOMPARE(items(r.prepared(), QStringLiteral("no")).size(), 3);
    // With no real rows, the sum prints as 0.00 and the three Fill rows are blank.
    QCOMPARE(items(r.prepared(), QStringLiteral("sum")).at(0)->text, QStringLiteral("合计 0.00"));
    // With columns known, a wrong name is still an error.
    r.setDetail(DataTable({QStringLiteral("别的")}));
    // This table knows only the column 别的, so the product-name field in the detail row is
    // reported.
    QVERIFY(!r.prepare(&error));
    QVERIFY2(error.contains(QStringLiteral("未知字段：从表.\"商品名称\"")), qPrintable(error));
}

void TestLayout::paddingIsCapped()
{
    Report r;
    // The expression asks for 10 × 100000 = 1,000,000 rows. prepare() still succeeds and stops at
    // 10000 numbered rows.
    r.setTemplate(form(PaddingMode::Fill, QStringLiteral("[SumRow * 100000]"), 0));
    fill(r, 2);
    QString error;
    QVERIFY2(r.prepare(&error), qPrintable(error));
    QCOMPARE(items(r.prepared(), QStringLiteral("no")).size(), 10000);
}

// A detail row of 7 mm whose name cell (50 mm wide, 5 mm high) grows, with
// a remark and a rule below it, a stretched number cell and a stretched
// vertical rule, and an amount cell that neither grows nor stretches.
static ReportTemplate growingForm(bool bandCanGrow)
{
    // Builds the detail row described above the builder, on top of form(). The band is 7 mm high:
    // a 5 mm line of cells, a 2 mm remark at y 5, and a horizontal rule at y 7. The vertical rule
    // at x 60 runs from 0 to 7. bandCanGrow decides whether the band may get taller than 7 mm.
    ReportTemplate t = form(PaddingMode::None, QString(), 0);
    Band *d = t.band(BandType::Detail);
    d->height = 7;
    d->canGrow = bandCanGrow;
    ReportObject no = text(QStringLiteral("no"), 0, 10, 5, QStringLiteral("[Line#]"));
    no.stretch = true;
    ReportObject name = text(QStringLiteral("name"), 10, 50, 5, QStringLiteral("[从表.\"商品名称\"]"));
    name.wordWrap = true;
    name.canGrow = true;
    ReportObject money = text(QStringLiteral("money"), 60, 30, 5, QStringLiteral("[从表.\"金额\"]"));
    ReportObject remark = text(QStringLiteral("remark"), 10, 50, 2, QStringLiteral("备"));
    remark.geometry.moveTop(5);
    ReportObject rule;
    rule.type = ObjectType::Line;
    rule.name = QStringLiteral("rule");
    rule.geometry = QRectF(0, 7, 90, 0);
    ReportObject vrule = rule;
    vrule.name = QStringLiteral("vrule");
    vrule.geometry = QRectF(60, 0, 0, 7);
    vrule.stretch = true;
    d->objects = {no, name, money, remark, rule, vrule};
    FunctionRegistry f;
    QString error;
    if (!t.compile(f, &error))
        qFatal("%s", qPrintable(error));
    return t;
}

// 商品名称 of the rows: "-" short, "L" long enough for three lines of the
// 50 mm cell (40 characters of about 3.2 mm), "X" far longer than a page.
static void fillNames(Report &r, const QString &pattern)
{
    // fill(r, 0) provides the master and variables. Its empty detail table is then replaced, with
    // one row per pattern character and an amount of 2.
    fill(r, 0);
    DataTable detail({QStringLiteral("商品名称"), QStringLiteral("金额")});
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        const QString name = c == QLatin1Char('L')   ? QString(40, QChar(0x94a2))
                             : c == QLatin1Char('X') ? QString(600, QChar(0x94a2))
                                                     : QStringLiteral("货%1").arg(i + 1);
        detail.addRow(QVariantList{name, 2});
    }
    r.setDetail(detail);
}

void TestLayout::growingRows()
{
    TextMeasurer measurer;
    FontStyle font;
    font.size = 9;
    // The growth is measured with the same measurer and font as the cells. With three lines, extra
    // is how much the name cell outgrows its 5 mm design, and the checks below add it to each
    // moved position.
    const double lh = measurer.lineHeight(font);
    const int lines = measurer.lineCount(QString(40, QChar(0x94a2)), font, 50, true);
    QCOMPARE(lines, 3);
    const double extra = lines * lh - 5;
    QVERIFY(extra > 5);

    Report r;
    r.setTemplate(growingForm(true));
    fillNames(r, QStringLiteral("-L-"));
    QString error;
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedReport &p = r.prepared();
    const auto name = items(p, QStringLiteral("name"));
    // All three rows fit on page 1: 7 + (7 + extra) + 7 mm.
    QCOMPARE(items(p, QStringLiteral("name"), 0).size(), 3);
    const auto no = items(p, QStringLiteral("no"));
    const auto money = items(p, QStringLiteral("money"));
    const auto remark = items(p, QStringLiteral("remark"));
    const auto rule = items(p, QStringLiteral("rule"));
    const auto vrule = items(p, QStringLiteral("vrule"));
    // The first row starts at 18 mm, below the 8 mm page header and the 5 mm column header.
    const double top = 18;
    // A short row keeps the design.
    QCOMPARE(name.at(0)->rect, QRectF(15, top, 50, 5));
    QCOMPARE(no.at(0)->rect.height(), 5.0);
    QCOMPARE(remark.at(0)->rect.top(), top + 5);
    QCOMPARE(vrule.at(0)->line, QLineF(65, top, 65, top + 7));
    // The long row: the name gets all its lines, what lies below moves down
    // by the same amount, stretched objects reach the grown bottom.
    const double row2 = top + 7;
    QCOMPARE(name.at(1)->rect.top(), row2);
    QVERIFY(qAbs(name.at(1)->rect.height() - lines * lh) < 1e-9);
    QCOMPARE(name.at(1)->lines.size(), lines);
    QString joined;
    for (const PreparedTextLine &l : name.at(1)->lines) {
        joined += l.text;
        QVERIFY(l.baseline.y() < name.at(1)->rect.bottom());
    }
    QCOMPARE(joined, QString(40, QChar(0x94a2)));
    // The remark keeps its 5 mm offset from the row top plus the growth, so it starts at 25 + 5 +
    // extra.
    QVERIFY(qAbs(remark.at(1)->rect.top() - (row2 + 5 + extra)) < 1e-9);
    QCOMPARE(remark.at(1)->rect.height(), 2.0);
    QVERIFY(qAbs(rule.at(1)->line.y1() - (row2 + 7 + extra)) < 1e-9);
    QVERIFY(qAbs(no.at(1)->rect.height() - (5 + extra)) < 1e-9);
    QVERIFY(qAbs(vrule.at(1)->line.y2() - (row2 + 7 + extra)) < 1e-9);
    // The amount cell neither grows nor stretches, so it keeps its design box.
    QCOMPARE(money.at(1)->rect, QRectF(65, row2, 30, 5));
    // The band grew by the same amount: the next row and the summary follow.
    QVERIFY(qAbs(name.at(2)->rect.top() - (row2 + 7 + extra)) < 1e-9);
    QCOMPARE(name.at(2)->rect.height(), 5.0);
    // The summary no longer fits below the grown rows.
    QCOMPARE(p.pageCount(), 2);
    QCOMPARE(items(p, QStringLiteral("sum"), 1).size(), 1);

    // The PDF draws every line the layout broke the name into.
    if (TestRequire::hasProgram("pdftotext")) {
        // The name is drawn with a character used nowhere else on the pages, so pdftotext must
        // report all 40 copies. The wait is capped at 30 s.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("grown.pdf"));
        QVERIFY2(r.exportPdf(pdf, &error), qPrintable(error));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        QCOMPARE(out.count(QChar(0x94a2)), 40);
    }

    // A band that cannot grow keeps its rows and cuts the text: a
    // pre-printed form must not move.
    Report fixed;
    // The name object itself still allows growth here. Only the band's setting is false, and that
    // keeps the name at 5 mm and one line.
    fixed.setTemplate(growingForm(false));
    fillNames(fixed, QStringLiteral("-L-"));
    QVERIFY2(fixed.prepare(&error), qPrintable(error));
    const auto cut = items(fixed.prepared(), QStringLiteral("name"));
    QCOMPARE(cut.at(1)->rect, QRectF(15, row2, 50, 5));
    QCOMPARE(cut.at(1)->lines.size(), 1);
    QCOMPARE(cut.at(2)->rect.top(), row2 + 7);
}

void TestLayout::growthPagination_data()
{
    QTest::addColumn<bool>("canGrow");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QList<int>>("rowsOnPages");
    // 33 mm of room for rows of 7 mm; a long row takes about 16 mm.
    QTest::newRow("fixed rows") << false << "-L----" << QList<int>{4, 2};
    // Grown rows take 7 + 16 + 7 = 30 mm, so a fourth 7 mm row moves on. Page 2 holds 21 mm of
    // rows plus the summary.
    QTest::newRow("a grown row leaves room for fewer") << true << "-L----" << QList<int>{3, 3};
    // Three rows take 21 mm, and the long row would need about 16 more, so it starts page 2 whole.
    QTest::newRow("a grown row that does not fit moves whole") << true << "---L" << QList<int>{3, 1};
    // The giant row cannot fit anywhere. It gets page 2 to itself, cut to that page, and the last
    // row and the summary go to page 3.
    QTest::newRow("taller than a page is cut to one page") << true << "-X-" << QList<int>{1, 1, 1};
}

void TestLayout::growthPagination()
{
    QFETCH(bool, canGrow);
    QFETCH(QString, names);
    QFETCH(QList<int>, rowsOnPages);
    Report r;
    r.setTemplate(growingForm(canGrow));
    fillNames(r, names);
    QString error;
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedReport &p = r.prepared();
    // The summary follows the last row on the last page.
    QCOMPARE(p.pageCount(), rowsOnPages.size());
    for (int page = 0; page < p.pageCount(); ++page) {
        const auto rows = items(p, QStringLiteral("name"), page);
        QCOMPARE(rows.size(), rowsOnPages.at(page));
        // Every page repeats the column header above its rows, and nothing
        // reaches into the page footer (60 − 5 − 4 = 51 mm).
        QCOMPARE(items(p, QStringLiteral("hdr"), page).size(), 1);
        QCOMPARE(rows.at(0)->rect.top(), 18.0);
        for (const PreparedItem &item : p.pages.at(page).items)
            if (item.objectName != QLatin1String("page"))
                QVERIFY2(item.rect.bottom() <= 51 + 1e-6,
                         qPrintable(QStringLiteral("%1 on page %2 ends at %3")
                                        .arg(item.objectName)
                                        .arg(page + 1)
                                        .arg(item.rect.bottom())));
    }
    QCOMPARE(items(p, QStringLiteral("sum"), p.pageCount() - 1).size(), 1);
    if (names.contains(QLatin1Char('X'))) {
        // The giant row fills the page's whole room and its name is cut
        // there; the remark keeps its place at the row's bottom.
        const PreparedItem *giant = items(p, QStringLiteral("name"), 1).at(0);
        // The giant row fills 18 + 33 = 51 mm. The 2 mm remark keeps the bottom of the row, so the
        // name stops at 49 and the remark starts there.
        QVERIFY(qAbs(giant->rect.bottom() - 49) < 1e-6);
        QVERIFY(qAbs(items(p, QStringLiteral("remark"), 1).at(0)->rect.top() - 49) < 1e-6);
        QVERIFY(giant->lines.size() > 3);
        QVERIFY(giant->lines.last().baseline.y() <= 49);
    }
}

// Groups over the form without its summary: a header "h<客户>" and a footer
// "f<客户>" of 5 mm each around rows of 5 mm; 33 mm of room hold six bands.
static ReportTemplate groupedForm(bool repeat, bool newPage)
{
    // Builds form() without its summary, plus a group header keyed on the customer field and a
    // group footer. The header shows the key, a count and a sum; the footer shows the key and
    // sum/max/count. repeat and newPage go straight to the header band. The template is compiled
    // again because the bands changed.
    ReportTemplate t = form(PaddingMode::None, QString(), 0);
    t.bands.removeIf([](const Band &b) { return b.type == BandType::Summary; });
    Band gh;
    gh.type = BandType::GroupHeader;
    gh.height = 5;
    gh.groupBy = QStringLiteral("[从表.\"客户\"]");
    gh.repeatOnNewPage = repeat;
    gh.startNewPage = newPage;
    gh.objects = {
        text(QStringLiteral("gh"), 0, 40, 5, QStringLiteral("h[从表.\"客户\"]")),
        text(QStringLiteral("ghCount"), 40, 50, 5, QStringLiteral("[COUNT()]笔 [SUM(从表.\"金额\")]"))};
    Band gf;
    gf.type = BandType::GroupFooter;
    gf.height = 5;
    gf.objects = {text(QStringLiteral("gf"), 0, 40, 5, QStringLiteral("f[从表.\"客户\"]")),
                  text(QStringLiteral("gfSum"), 40, 50, 5,
                       QStringLiteral("[SUM(从表.\"金额\")]/[MAX(从表.\"金额\")]/[COUNT()]"))};
    t.bands.append(gh);
    t.bands.append(gf);
    FunctionRegistry f;
    QString error;
    if (!t.compile(f, &error))
        qFatal("%s", qPrintable(error));
    return t;
}

// One row per letter of keys: 客户 is the letter, 金额 the row number.
static void fillGroups(Report &r, const QString &keys)
{
    // The row number doubles as the amount, so the group sums in the expectations can be worked
    // out from row positions.
    fill(r, 0);
    DataTable detail({QStringLiteral("客户"), QStringLiteral("商品名称"), QStringLiteral("金额")});
    for (int i = 0; i < keys.size(); ++i)
        detail.addRow(QVariantList{QString(keys.at(i)), QStringLiteral("货%1").arg(i + 1), i + 1});
    r.setDetail(detail);
}

// The group bands and rows of each page from top to bottom: "hA", "r", "fA".
static QStringList groupTokens(const PreparedReport &p)
{
    // Makes one string per page. It takes the group header, group footer and name items, sorts
    // them by top, and writes "r" for a row and the item's own text for a header or footer.
    // stable_sort keeps items with equal tops in page order. A "<gap>" token marks an item that
    // does not start at the previous item's bottom. A page with none of these items gives an empty
    // string.
    QStringList pages;
    for (const PreparedPage &page : p.pages) {
        QList<const PreparedItem *> found;
        for (const PreparedItem &item : page.items)
            if (item.objectName == QLatin1String("gh") || item.objectName == QLatin1String("gf") ||
                item.objectName == QLatin1String("name"))
                found.append(&item);
        std::stable_sort(found.begin(), found.end(), [](const PreparedItem *a, const PreparedItem *b) {
            return a->rect.top() < b->rect.top();
        });
        QStringList tokens;
        double y = -1;
        for (const PreparedItem *item : found) {
            // Bands follow each other without gaps or overlaps.
            if (y >= 0 && qAbs(item->rect.top() - y) > 1e-9)
                tokens << QStringLiteral("<gap>");
            y = item->rect.bottom();
            tokens << (item->objectName == QLatin1String("name") ? QStringLiteral("r") : item->text);
        }
        pages << tokens.join(QLatin1Char(' '));
    }
    return pages;
}

void TestLayout::groups_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("newPage");
    QTest::addColumn<QStringList>("pages");
    // Two groups of three bands each take 30 of the 33 mm.
    QTest::newRow("one page") << "AB" << false << false << QStringList{"hA r fA hB r fB"};
    QTest::newRow("one group") << "AAA" << false << false << QStringList{"hA r r r fA"};
    QTest::newRow("key met again starts a new group")
        << "ABA" << false << false << QStringList{"hA r fA hB r fB", "hA r fA"};
    QTest::newRow("footer moves to the next page")
        << "AAAAA" << false << false << QStringList{"hA r r r r r", "fA"};
    QTest::newRow("header repeated after the break")
        << "AAAAAAA" << true << false << QStringList{"hA r r r r r", "hA r r fA"};
    // After "hA r r r fA" 8 mm remain: the header fits, its first row does not.
    QTest::newRow("header stays with its first row")
        << "AAAB" << false << false << QStringList{"hA r r r fA", "hB r fB"};
    // Each group starts a page, even when the previous page has room.
    QTest::newRow("each group on a new page")
        << "AABC" << false << true << QStringList{"hA r r fA", "hB r fB", "hC r fC"};
}

void TestLayout::groups()
{
    QFETCH(QString, keys);
    QFETCH(bool, repeat);
    QFETCH(bool, newPage);
    QFETCH(QStringList, pages);
    Report r;
    r.setTemplate(groupedForm(repeat, newPage));
    fillGroups(r, keys);
    QString error;
    QVERIFY2(r.prepare(&error), qPrintable(error));
    QCOMPARE(groupTokens(r.prepared()), pages);
    for (int i = 0; i < r.prepared().pageCount(); ++i) {
        QCOMPARE(items(r.prepared(), QStringLiteral("hdr"), i).size(), 1);
        QCOMPARE(items(r.prepared(), QStringLiteral("page"), i).at(0)->text,
                 QStringLiteral("第%1页共%2页").arg(i + 1).arg(pages.size()));
    }
}

void TestLayout::groupSums()
{
    Report r;
    ReportTemplate t = groupedForm(false, false);
    // The summary band is copied out of a fresh form(), so the grouped template gets back a
    // summary over all rows.
    t.bands.append(*form(PaddingMode::None, QString(), 0).band(BandType::Summary));
    r.setTemplate(t);
    fillGroups(r, QStringLiteral("AABCCC"));
    QString error;
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedReport &p = r.prepared();
    auto texts = [&](const QString &name) {
        QStringList out;
        for (const PreparedItem *item : items(p, name))
            out << item->text;
        return out;
    };
    // Aggregates in group bands run over the group's rows (金额 = row number);
    // the summary still sums every row.
    QCOMPARE(texts(QStringLiteral("ghCount")), QStringList({"2笔 3", "1笔 3", "3笔 15"}));
    QCOMPARE(texts(QStringLiteral("gfSum")), QStringList({"3/2/2", "3/3/1", "15/6/3"}));
    // The summary sums every row: 1 + … + 6 = 21.
    QCOMPARE(texts(QStringLiteral("sum")), QStringList{"合计 21.00"});
    // Rows keep their numbering through the groups.
    QCOMPARE(texts(QStringLiteral("no")), QStringList({"1", "2", "3", "4", "5", "6"}));

    // Without a detail band the groups still print: one line per customer.
    t = groupedForm(false, false);
    // The Report keeps the detail data set by fillGroups, so the same six rows now produce only
    // the group headers and footers.
    t.bands.removeIf([](const Band &b) { return b.type == BandType::Detail; });
    r.setTemplate(t);
    QVERIFY2(r.prepare(&error), qPrintable(error));
    QCOMPARE(groupTokens(r.prepared()), QStringList{"hA fA hB fB hC fC"});
    QCOMPARE(texts(QStringLiteral("gfSum")), QStringList({"3/2/2", "3/3/1", "15/6/3"}));

    // No rows: no groups, and an unknown key field is named.
    fillGroups(r, QString());
    // With no rows, the single page has no group bands, so its token string is empty.
    QVERIFY2(r.prepare(&error), qPrintable(error));
    QCOMPARE(groupTokens(r.prepared()), QStringList{QString()});
    // This table has no customer column, so the group condition of the header band names the
    // missing field.
    r.setDetail(DataTable({QStringLiteral("商品名称"), QStringLiteral("金额")}));
    QVERIFY(!r.prepare(&error));
    QVERIFY2(error.contains(QStringLiteral("报表带“groupHeader”的分组条件：未知字段：从表.\"客户\"")),
             qPrintable(error));
}

void TestLayout::headersStayWithTheirRows_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<double>("masterHeight");
    QTest::addColumn<int>("headersOnFirstPage");
    // Below the page header (13 mm) and a master band the page ends at 51 mm.
    // Column header, group header and first row take 5 mm each.
    QTest::newRow("room for header and row") << false << 28.0 << 1;
    QTest::newRow("room for the header alone") << false << 29.0 << 0;
    // With groups, three 5 mm bands need 15 mm: 13 + 23 + 15 = 51 fits, while 24 would give 52.
    QTest::newRow("grouped, room for all three") << true << 23.0 << 1;
    QTest::newRow("grouped, room for both headers only") << true << 24.0 << 0;
}

void TestLayout::headersStayWithTheirRows()
{
    QFETCH(bool, grouped);
    QFETCH(double, masterHeight);
    QFETCH(int, headersOnFirstPage);
    // The master band is appended, and the template is compiled again for its new object.
    ReportTemplate t = grouped ? groupedForm(false, false) : form(PaddingMode::None, QString(), 0);
    Band master;
    master.type = BandType::Master;
    master.height = masterHeight;
    master.objects = {text(QStringLiteral("head"), 0, 90, 5, QStringLiteral("[主表.\"BillCode\"]"))};
    t.bands.append(master);
    FunctionRegistry f;
    QString error;
    QVERIFY2(t.compile(f, &error), qPrintable(error));
    Report r;
    r.setTemplate(t);
    // The key column also feeds the ungrouped form, which simply ignores it.
    fillGroups(r, QStringLiteral("AA"));
    QVERIFY2(r.prepare(&error), qPrintable(error));
    const PreparedReport &p = r.prepared();
    QCOMPARE(items(p, QStringLiteral("head"), 0).size(), 1);
    QCOMPARE(items(p, QStringLiteral("name"), 0).size(), headersOnFirstPage);
    QCOMPARE(items(p, QStringLiteral("hdr"), 0).size(), headersOnFirstPage);
    QCOMPARE(items(p, QStringLiteral("gh"), 0).size(), grouped ? headersOnFirstPage : 0);
    // Page 2 holds the second row under a repeated column header; no header
    // is ever printed without a row below it.
    QCOMPARE(p.pageCount(), 2);
    QCOMPARE(items(p, QStringLiteral("hdr"), 1).size(), 1);
    const PreparedItem *firstRow = items(p, QStringLiteral("name")).at(0);
    // The first row lands on page 1 when the headers fit on page 1, and on page 2 otherwise. A
    // group header in between puts the row 5 mm below the column header.
    const int page = 1 - headersOnFirstPage;
    QCOMPARE(firstRow->rect.top(),
             items(p, QStringLiteral("hdr"), page).at(0)->rect.bottom() + (grouped ? 5 : 0));
}

void TestLayout::groupAndGrowthTemplateRoundTrips()
{
    ReportTemplate t = groupedForm(true, false);
    const ReportTemplate growing = growingForm(true);
    *t.band(BandType::Detail) = *growing.band(BandType::Detail);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grouped.json"));
    QString error;
    // The template is saved as JSON in a temporary folder that is removed when the test ends.
    QVERIFY2(t.save(file, &error), qPrintable(error));

    Report direct;
    direct.setTemplate(t);
    Report loaded;
    QVERIFY2(loaded.loadFromFile(file, &error), qPrintable(error));
    for (Report *r : {&direct, &loaded}) {
        // fillGroups sets the master and variables. Its table is then replaced with rows whose
        // fourth name is long enough to wrap to three lines.
        fillGroups(*r, QStringLiteral("AABBBBC"));
        DataTable detail({QStringLiteral("客户"), QStringLiteral("商品名称"), QStringLiteral("金额")});
        for (int i = 0; i < 7; ++i)
            detail.addRow(QVariantList{QString(QStringLiteral("AABBBBC").at(i)),
                                       i == 3 ? QString(40, QChar(0x94a2)) : QStringLiteral("货"), i + 1});
        r->setDetail(detail);
        QVERIFY2(r->prepare(&error), qPrintable(error));
    }
    const PreparedReport &a = direct.prepared();
    const PreparedReport &b = loaded.prepared();
    QCOMPARE(b.pageCount(), a.pageCount());
    // More than one page makes the comparison cover page breaks and a repeated group header.
    QVERIFY(a.pageCount() > 1);
    for (int page = 0; page < a.pageCount(); ++page) {
        QCOMPARE(b.pages.at(page).items.size(), a.pages.at(page).items.size());
        for (int i = 0; i < a.pages.at(page).items.size(); ++i) {
            const PreparedItem &x = a.pages.at(page).items.at(i);
            const PreparedItem &y = b.pages.at(page).items.at(i);
            QCOMPARE(y.objectName, x.objectName);
            QCOMPARE(y.rect, x.rect);
            QCOMPARE(y.text, x.text);
            QCOMPARE(y.lines.size(), x.lines.size());
        }
    }
    // The long row (the fourth) grew and group B, broken over two pages,
    // repeats its header.
    const QStringList tokens = groupTokens(a).replaceInStrings(QStringLiteral("<gap> "), QString());
    // Each 7 mm row has a 5 mm name item, so groupTokens sees a 2 mm gap after every row, and the
    // gap markers are stripped before comparing. Group B gets its header at 29 mm on page 1 but no
    // room for a 7 mm row, so it moves. The long row ends page 2, and page 3 repeats hB.
    QCOMPARE(tokens, QStringList({"hA r r fA", "hB r r", "hB r r fB", "hC r fC"}));
    // The fourth row's name grew beyond 10 mm from its 5 mm design.
    QVERIFY(items(a, QStringLiteral("name")).at(3)->rect.height() > 10);
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"

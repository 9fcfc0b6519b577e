#include "barcode.h"
#include "report.h"

#include <QtTest>

// Layout rules on a small hand-made form: a 100 × 60 mm page, margins 5 mm,
// a page header of 8, a column header of 5, 5 mm detail rows, a summary of 6
// and a page footer of 4 mm. Room for detail: 60 − 5 − 5 − 4 − 8 − 5 = 33 mm,
// so six rows fit on a page.
class TestLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
};

static ReportObject text(const QString &name, double x, double w, double h, const QString &t)
{
    ReportObject o;
    o.name = name;
    o.geometry = QRectF(x, 0, w, h);
    o.text = t;
    o.font.size = 9;
    return o;
}

static ReportTemplate form(PaddingMode padding, const QString &padRows, int rowsPerPage)
{
    ReportTemplate t;
    t.name = QStringLiteral("form");
    t.page = PageSetup{100, 60, 5, 5, 5, 5};
    Band ph;
    ph.type = BandType::PageHeader;
    ph.height = 8;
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
    d.objects = {text(QStringLiteral("no"), 0, 10, 5, QStringLiteral("[Line#]")),
                 text(QStringLiteral("name"), 10, 50, 5, QStringLiteral("[从表.\"商品名称\"]")),
                 text(QStringLiteral("money"), 60, 30, 5, QStringLiteral("[从表.\"金额\"]"))};
    d.objects[2].format = QStringLiteral("0.00");
    Band s;
    s.type = BandType::Summary;
    s.height = 6;
    s.objects = {text(QStringLiteral("sum"), 0, 90, 6, QStringLiteral("合计 [SUM(从表.\"金额\")]"))};
    s.objects[0].format = QStringLiteral("0.00");
    Band pf;
    pf.type = BandType::PageFooter;
    pf.height = 4;
    pf.objects = {text(QStringLiteral("page"), 0, 90, 4, QStringLiteral("第[Page#]页共[TotalPages#]页"))};
    t.bands = {ph, ch, d, s, pf};
    FunctionRegistry f;
    QString error;
    if (!t.compile(f, &error))
        qFatal("%s", qPrintable(error));
    return t;
}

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
    QTest::newRow("no padding, summary moves on")
        << int(PaddingMode::None) << "" << 0 << 6 << 2 << 6 << QList<int>{6, 0};
    QTest::newRow("no padding, break between rows")
        << int(PaddingMode::None) << "" << 0 << 13 << 3 << 13 << QList<int>{6, 6, 1};
    QTest::newRow("no lines, no padding")
        << int(PaddingMode::None) << "" << 0 << 0 << 1 << 0 << QList<int>{0};
    QTest::newRow("fill to SumRow") << int(PaddingMode::Fill) << "[SumRow]" << 0 << 3 << 2 << 10
                                    << QList<int>{6, 4};
    QTest::newRow("fill never cuts lines")
        << int(PaddingMode::Fill) << "4" << 0 << 5 << 1 << 5 << QList<int>{5};
    QTest::newRow("no lines padded") << int(PaddingMode::Fill) << "4" << 0 << 0 << 1 << 4 << QList<int>{4};
    QTest::newRow("multiple of five")
        << int(PaddingMode::Multiple) << "5" << 5 << 7 << 2 << 10 << QList<int>{5, 5};
    QTest::newRow("exact multiple adds nothing")
        << int(PaddingMode::Multiple) << "5" << 5 << 5 << 1 << 5 << QList<int>{5};
    QTest::newRow("multiple with no lines")
        << int(PaddingMode::Multiple) << "5" << 5 << 0 << 1 << 5 << QList<int>{5};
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
        QCOMPARE(items(p, QStringLiteral("hdr"), i).size(), rowsOnPages.at(i) > 0 ? 1 : 0);
    }
    // Rows are numbered through, padding rows included, and padding rows are blank.
    const auto numbers = items(p, QStringLiteral("no"));
    const auto names = items(p, QStringLiteral("name"));
    const auto money = items(p, QStringLiteral("money"));
    for (int i = 0; i < rows; ++i) {
        QCOMPARE(numbers.at(i)->text, QString::number(i + 1));
        QCOMPARE(numbers.at(i)->padding, i >= lines);
        QCOMPARE(names.at(i)->text, i < lines ? QStringLiteral("货%1").arg(i + 1) : QString());
        QCOMPARE(money.at(i)->text, i < lines ? QStringLiteral("1.50") : QString());
    }
    const auto sum = items(p, QStringLiteral("sum"));
    QCOMPARE(sum.size(), 1);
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
    QCOMPARE(p.pageCount(), 2);
    QCOMPARE(p.pages.at(0).size, QSizeF(100, 60));
    for (int page = 0; page < 2; ++page) {
        QCOMPARE(items(p, QStringLiteral("title"), page).at(0)->rect, QRectF(5, 5, 90, 8));
        QCOMPARE(items(p, QStringLiteral("hdr"), page).at(0)->rect, QRectF(5, 13, 90, 5));
        // The page footer sits on the bottom margin whatever the content.
        QCOMPARE(items(p, QStringLiteral("page"), page).at(0)->rect, QRectF(5, 51, 90, 4));
        const auto rows = items(p, QStringLiteral("money"), page);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i)->rect, QRectF(65, 18 + 5 * i, 30, 5));
    }
    const auto summary = items(p, QStringLiteral("sum"));
    QCOMPARE(summary.at(0)->rect.top(), 18 + 2 * 5.0);
    // Text lines sit inside their boxes; right-aligned text ends at the right padding.
    const PreparedItem *money = items(p, QStringLiteral("money")).at(0);
    QCOMPARE(money->lines.size(), 1);
    QCOMPARE(money->lines.at(0).text, QStringLiteral("1.50"));
    QVERIFY(money->lines.at(0).baseline.y() > money->rect.top());
    QVERIFY(money->lines.at(0).baseline.y() < money->rect.bottom());
}

void TestLayout::conditionsAndChildBands()
{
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
    QCOMPARE(even.size(), 2);
    QCOMPARE(even.at(0)->text, QStringLiteral("偶数行 2"));
    // The child follows its row and pushes the next row down.
    const auto money = items(r.prepared(), QStringLiteral("money"));
    QCOMPARE(even.at(0)->rect.top(), money.at(1)->rect.bottom());
    QCOMPARE(money.at(2)->rect.top(), even.at(0)->rect.bottom());
    QCOMPARE(items(r.prepared(), QStringLiteral("sum")).size(), 1);

    fill(r, 3);
    QVERIFY2(r.prepare(&error), qPrintable(error));
    QCOMPARE(items(r.prepared(), QStringLiteral("sum")).size(), 0);
}

void TestLayout::unknownNamesAtPrepare_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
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
    t.band(BandType::Summary)->objects.append(::text(QStringLiteral("probe"), 0, 10, 5, text));
    FunctionRegistry f;
    QString error;
    QVERIFY2(t.compile(f, &error), qPrintable(error));
    Report r;
    r.setTemplate(t);
    fill(r, 2);
    QVERIFY(!r.prepare(&error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(r.prepared().pageCount(), 0);
}

void TestLayout::variablesReplaceTemplateOnes()
{
    ReportTemplate t = form(PaddingMode::Fill, QStringLiteral("[SumRow]"), 0);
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
    QCOMPARE(items(r.prepared(), QStringLiteral("no")).size(), 3);
    QCOMPARE(r.variables().size(), 3);

    r.clearVariables();
    r.addVariable(QStringLiteral("sumrow"), 2, QStringLiteral("用户变量"));
    r.addVariable(QStringLiteral("CompanyName"), QStringLiteral("宏达"), QStringLiteral("公司信息"));
    QVERIFY2(r.prepare(&error), qPrintable(error));
    QCOMPARE(items(r.prepared(), QStringLiteral("no")).size(), 2);
    const auto vars = r.variables();
    QCOMPARE(vars.size(), 2);
    QCOMPARE(vars.at(0).category, QStringLiteral("用户变量"));
    QVERIFY(r.reportTemplate().variables.isEmpty());
}

void TestLayout::wordWrapBreaksLines()
{
    ReportTemplate t = form(PaddingMode::None, QString(), 0);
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
    QCOMPARE(joined, o.text);
    QCOMPARE(items(r.prepared(), QStringLiteral("clipped")).at(0)->lines.size(), 1);
    QCOMPARE(items(r.prepared(), QStringLiteral("single")).at(0)->lines.size(), 1);
}

void TestLayout::barcodeBars()
{
    if (!Barcode::available())
        QSKIP("built without libzint");
    ReportTemplate t = form(PaddingMode::None, QString(), 0);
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
    r.setTemplate(form(PaddingMode::Fill, QStringLiteral("3"), 0));
    fill(r, 0);
    r.setDetail(QList<QVariantMap>{});
    QString error;
    QVERIFY2(r.prepare(&error), qPrintable(error));
    QCOMPARE(items(r.prepared(), QStringLiteral("no")).size(), 3);
    QCOMPARE(items(r.prepared(), QStringLiteral("sum")).at(0)->text, QStringLiteral("合计 0.00"));
    // With columns known, a wrong name is still an error.
    r.setDetail(DataTable({QStringLiteral("别的")}));
    QVERIFY(!r.prepare(&error));
    QVERIFY2(error.contains(QStringLiteral("未知字段：从表.\"商品名称\"")), qPrintable(error));
}

void TestLayout::paddingIsCapped()
{
    Report r;
    r.setTemplate(form(PaddingMode::Fill, QStringLiteral("[SumRow * 100000]"), 0));
    fill(r, 2);
    QString error;
    QVERIFY2(r.prepare(&error), qPrintable(error));
    QCOMPARE(items(r.prepared(), QStringLiteral("no")).size(), 10000);
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"

/*
 * Tests that a ReportTemplate keeps its contents through JSON. The round-trip tests build a
 * template in code, save it to a temporary file, load it back with a FunctionRegistry, and compare
 * the fields. They also check that loading compiles each expression: band conditions, group keys
 * and object text all come back compiled. The data-driven tests feed hand-written JSON through
 * fromJson. They check which schemaVersion toJson writes for the features used. They also check
 * that each malformed template fails with an error that names the band or object at fault. The
 * last test covers a file that is not JSON and a file that does not exist.
 */
#include "reporttemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

class TestTemplate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip();
    void groupsAndGrowthRoundTrip();
    void writtenVersion_data();
    void writtenVersion();
    void brokenTemplates_data();
    void brokenTemplates();
    void unreadableFile();
};

// An invalid document gives an empty QJsonObject here, not an error, so each test sees failures
// only through fromJson.
static QJsonObject parseJson(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Wraps the given object JSON in a complete schema-1 template: a 241 by 93.13 page with margins,
// and one detail band 6 high. %1 is the body of that band's objects array. The embedded newlines
// are only whitespace in the JSON.
static QString minimal(const QString &objects)
{
    return QStringLiteral("{\"schemaVersion\":1,\"name\":\"t\",\"page\":{\"width\":241,\"height\":93.13,\n   "
                          "     \"margins\":{\"left\":5,\"top\":4,\"right\":5,\"bottom\":3}},\n        "
                          "\"bands\":[{\"type\":\"detail\",\"height\":6,\"objects\":[%1]}]}")
        .arg(objects);
}

void TestTemplate::roundTrip()
{
    // load compiles the template's expressions against this registry, so each test that loads
    // needs one.
    FunctionRegistry functions;
    functions.addSmallToBig();
    ReportTemplate t;
    t.name = QStringLiteral("送货单(241×93三等分)");
    // Width and height come first, then the four margins. The fourth value, 4, is the top margin,
    // as the marginTop check below confirms.
    t.page = PageSetup{241, 93.13, 5, 4, 5, 3};
    Band detail;
    detail.type = BandType::Detail;
    detail.height = 6.5;
    detail.padding = PaddingMode::Multiple;
    detail.paddingRows = QStringLiteral("5");
    detail.rowsPerPage = 5;
    ReportObject text;
    text.name = QStringLiteral("txtMoney");
    text.geometry = QRectF(150, 0, 25.5, 6.5);
    text.text = QStringLiteral("[从表.\"金额\"]");
    text.font = FontStyle{QString(), 9, true, false, false};
    text.alignment = Qt::AlignRight | Qt::AlignVCenter;
    text.wordWrap = true;
    text.border.left = text.border.bottom = true;
    text.border.width = 0.3;
    text.fill = QColor(QStringLiteral("#eeeeee"));
    text.format = QStringLiteral("#,##0.00");
    detail.objects.append(text);
    ReportObject line;
    line.type = ObjectType::Line;
    line.geometry = QRectF(0, 6.5, 231, 0);
    line.lineWidth = 0.4;
    detail.objects.append(line);
    Band child;
    child.height = 4;
    // After loading, this child band's condition must come back compiled, not only as text.
    child.condition = QStringLiteral("[Line#] = 5");
    detail.children.append(child);
    t.bands.append(detail);
    Band footer;
    footer.type = BandType::PageFooter;
    footer.height = 5;
    t.bands.append(footer);
    t.variables.append(
        ReportVariable{QStringLiteral("SumRow"), QStringLiteral("用户变量"), QStringLiteral("10")});
    // Nine bytes with an explicit length, starting with a non-ASCII byte. The image must survive
    // saving byte for byte, not as text.
    t.backgroundImage = QByteArray("\x89PNG fake", 9);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.json"));
    QString error;
    QVERIFY2(t.save(file, &error), qPrintable(error));
    ReportTemplate back;
    QVERIFY2(back.load(file, functions, &error), qPrintable(error));
    QCOMPARE(back.name, t.name);
    QCOMPARE(back.page.width, 241.0);
    QCOMPARE(back.page.height, 93.13);
    QCOMPARE(back.page.marginTop, 4.0);
    QCOMPARE(back.bands.size(), 2);
    // band() finds a band by its type and gives null when there is none, so each lookup is
    // verified before use.
    const Band *d = back.band(BandType::Detail);
    QVERIFY(d);
    QCOMPARE(d->height, 6.5);
    QCOMPARE(d->padding, PaddingMode::Multiple);
    QCOMPARE(d->paddingRows, QStringLiteral("5"));
    QCOMPARE(d->rowsPerPage, 5);
    QCOMPARE(d->children.size(), 1);
    QCOMPARE(d->children.at(0).condition, child.condition);
    // Loading compiles nested child bands as well as top-level ones.
    QVERIFY(d->children.at(0).compiledCondition.isValid());
    QCOMPARE(d->objects.size(), 2);
    const ReportObject &o = d->objects.at(0);
    QCOMPARE(o.name, text.name);
    QCOMPARE(o.geometry, text.geometry);
    QCOMPARE(o.text, text.text);
    QCOMPARE(o.font, text.font);
    QCOMPARE(o.alignment, text.alignment);
    QVERIFY(o.wordWrap);
    // Only left and bottom were set. The other two sides must read back as unset and must not take
    // a default of true.
    QVERIFY(o.border.left && o.border.bottom && !o.border.top && !o.border.right);
    QCOMPARE(o.border.width, 0.3);
    QCOMPARE(o.fill, text.fill);
    QCOMPARE(o.format, text.format);
    // The text is one bracketed expression and nothing else, so it compiles to exactly one
    // segment.
    QCOMPARE(o.compiled.segments().size(), 1);
    QCOMPARE(d->objects.at(1).type, ObjectType::Line);
    QCOMPARE(d->objects.at(1).lineWidth, 0.4);
    QCOMPARE(back.variables.size(), 1);
    QCOMPARE(back.variables.at(0).category, QStringLiteral("用户变量"));
    QCOMPARE(back.backgroundImage, t.backgroundImage);
}

// Covers group keys, the band flags repeatOnNewPage and startNewPage, and the split between
// canGrow and stretch. A flag set on one level must not leak to another. The header never grows,
// the line stretches but does not grow, and only the footer's child band grows.
void TestTemplate::groupsAndGrowthRoundTrip()
{
    FunctionRegistry functions;
    ReportTemplate t;
    t.name = QStringLiteral("客户送货汇总");
    Band header;
    header.type = BandType::GroupHeader;
    header.height = 6;
    header.groupBy = QStringLiteral("[从表.\"客户\"]");
    header.repeatOnNewPage = true;
    header.startNewPage = true;
    Band detail;
    detail.type = BandType::Detail;
    detail.height = 5;
    detail.canGrow = true;
    ReportObject name;
    name.name = QStringLiteral("txtName");
    name.geometry = QRectF(0, 0, 30, 5);
    name.text = QStringLiteral("[从表.\"商品名称\"]");
    name.wordWrap = true;
    name.canGrow = true;
    name.stretch = true;
    ReportObject rule;
    rule.type = ObjectType::Line;
    rule.geometry = QRectF(30, 0, 0, 5);
    rule.stretch = true;
    detail.objects = {name, rule};
    Band footer;
    footer.type = BandType::GroupFooter;
    footer.height = 6;
    Band more;
    more.canGrow = true;
    footer.children.append(more);
    // The header band comes first. The broken-key check below edits bands[0] because of this
    // order.
    t.bands = {header, detail, footer};

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("g.json"));
    QString error;
    QVERIFY2(t.save(file, &error), qPrintable(error));
    ReportTemplate back;
    QVERIFY2(back.load(file, functions, &error), qPrintable(error));
    const Band *h = back.band(BandType::GroupHeader);
    QVERIFY(h);
    QCOMPARE(h->groupBy, header.groupBy);
    QVERIFY(h->compiledGroupBy.isValid());
    QVERIFY(h->repeatOnNewPage);
    QVERIFY(h->startNewPage);
    QVERIFY(!h->canGrow);
    const Band *d = back.band(BandType::Detail);
    QVERIFY(d->canGrow);
    QVERIFY(d->objects.at(0).canGrow && d->objects.at(0).stretch && d->objects.at(0).wordWrap);
    QVERIFY(!d->objects.at(1).canGrow && d->objects.at(1).stretch);
    const Band *f = back.band(BandType::GroupFooter);
    QVERIFY(f);
    QVERIFY(!f->canGrow);
    QCOMPARE(f->children.size(), 1);
    QVERIFY(f->children.at(0).canGrow);
    // Reloading and writing again must give identical JSON, so no field is lost, added or renamed
    // on the way.
    QCOMPARE(back.toJson(), t.toJson());

    // A key that does not parse names the band.
    QJsonObject json = t.toJson();
    QJsonArray bands = json.value(QLatin1String("bands")).toArray();
    QJsonObject first = bands.at(0).toObject();
    // A group key with a trailing operator must fail to compile when read.
    first[QLatin1String("groupBy")] = QStringLiteral("从表.\"客户\" +");
    bands[0] = first;
    json[QLatin1String("bands")] = bands;
    QVERIFY(!back.fromJson(json, functions, &error));
    QVERIFY2(error.contains(QStringLiteral("报表带“groupHeader”的分组条件")), qPrintable(error));
}

// The written schemaVersion depends on which features are used. A text object that grows, a line
// that stretches, a child band that grows, or a group footer band each raise it to 2.
void TestTemplate::writtenVersion_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("version");
    // What an older copy of the program can read stays at version 1.
    QTest::newRow("plain template") << minimal(QStringLiteral("{\"type\":\"text\",\"wrap\":true}")) << 1;
    QTest::newRow("growing text") << minimal(QStringLiteral("{\"type\":\"text\",\"canGrow\":true}")) << 2;
    QTest::newRow("stretched line") << minimal(QStringLiteral("{\"type\":\"line\",\"stretch\":true}")) << 2;
    // Input JSON that says version 2 still comes out as 2 when a feature of version 2 is present.
    QTest::newRow("growing child band")
        << QStringLiteral("{\"schemaVersion\":2,\"bands\":[{\"type\":\"detail\",\"children\":[{\"canGrow\":"
                          "true}]}]}")
        << 2;
    QTest::newRow("group footer only")
        << QStringLiteral("{\"schemaVersion\":2,\"bands\":[{\"type\":\"groupFooter\",\"height\":5}]}") << 2;
}

void TestTemplate::writtenVersion()
{
    QFETCH(QString, json);
    QFETCH(int, version);
    FunctionRegistry functions;
    ReportTemplate t;
    QString error;
    QVERIFY2(t.fromJson(parseJson(json), functions, &error), qPrintable(error));
    // fromJson reads whatever version the input states. toJson then decides the version on its own
    // from the features in use.
    QCOMPARE(t.toJson().value(QLatin1String("schemaVersion")).toInt(), version);
    ReportTemplate again;
    // Whatever was written must read back and write out the same again.
    QVERIFY2(again.fromJson(t.toJson(), functions, &error), qPrintable(error));
    QCOMPARE(again.toJson(), t.toJson());
}

// Each message is a substring that the error must contain, so only its stable part is given.
void TestTemplate::brokenTemplates_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("message");
    // The closing bracket is inside the expression, and the expression lacks its own closing
    // parenthesis.
    QTest::newRow("broken expression names the object")
        << minimal(QStringLiteral(
               "{\"type\":\"text\",\"name\":\"txtTotal\",\"text\":\"合计 [SUM(从表.\\\"金额\\\"]\"}"))
        << QStringLiteral("对象“txtTotal”：表达式“SUM(从表.\"金额\"”有误");
    QTest::newRow("unknown function names the object")
        << minimal(QStringLiteral("{\"type\":\"text\",\"name\":\"txtBig\",\"text\":\"[BigMoney(1)]\"}"))
        << QStringLiteral("对象“txtBig”：未知函数：BigMoney");
    QTest::newRow("unmatched bracket")
        << minimal(QStringLiteral("{\"type\":\"text\",\"name\":\"txtA\",\"text\":\"[Line#\"}"))
        << QStringLiteral("对象“txtA”：“[Line#”中的 [ 没有对应的 ]");
    QTest::newRow("unknown object type") << minimal(QStringLiteral("{\"type\":\"chart\",\"name\":\"c1\"}"))
                                         << QStringLiteral("对象“c1”的类型“chart”无法识别");
    QTest::newRow("broken band condition")
        << QStringLiteral(
               "{\"schemaVersion\":1,\"bands\":[{\"type\":\"summary\",\"height\":5,\"condition\":\"1 >\"}]}")
        << QStringLiteral("报表带“summary”的打印条件");
    QTest::newRow("unknown band")
        << QStringLiteral("{\"schemaVersion\":1,\"bands\":[{\"type\":\"crossTab\",\"height\":5}]}")
        << QStringLiteral("报表带的类型“crossTab”无法识别");
    QTest::newRow("duplicate band")
        << QStringLiteral("{\"schemaVersion\":1,\"bands\":[{\"type\":\"detail\"},{\"type\":\"detail\"}]}")
        << QStringLiteral("报表带“detail”重复");
    // 99 is above the highest version this build reads, which the message gives as 2.
    QTest::newRow("newer schema") << QStringLiteral("{\"schemaVersion\":99}")
                                  << QStringLiteral("模板版本 99 比本程序支持的版本 2 新");
    QTest::newRow("no schema") << QStringLiteral("{\"name\":\"x\"}") << QStringLiteral("缺少模板版本号");
    // Left plus right margin is 60, wider than the 50-wide page.
    QTest::newRow("margins larger than paper")
        << QStringLiteral("{\"schemaVersion\":1,\"page\":{\"width\":50,\"height\":50,\"margins\":{\"left\":"
                          "30,\"right\":30}}}")
        << QStringLiteral("纸张大小或页边距不合理");
}

void TestTemplate::brokenTemplates()
{
    QFETCH(QString, json);
    QFETCH(QString, message);
    FunctionRegistry functions;
    // A function is registered, yet the unknown-function row still fails on BigMoney. Registering
    // this function does not make that name known.
    functions.addSmallToBig();
    ReportTemplate t;
    QString error;
    QVERIFY(!t.fromJson(parseJson(json), functions, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

// Parse failures and open failures give different messages. Both go into the same error string,
// which the second call overwrites.
void TestTemplate::unreadableFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bad.json"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Not valid JSON, so the file opens but fails to parse.
    f.write("{ not json");
    f.close();
    FunctionRegistry functions;
    ReportTemplate t;
    QString error;
    QVERIFY(!t.load(file, functions, &error));
    QVERIFY2(error.contains(QStringLiteral("格式有误")), qPrintable(error));
    QVERIFY(!t.load(dir.filePath(QStringLiteral("missing.json")), functions, &error));
    QVERIFY2(error.contains(QStringLiteral("无法打开报表模板")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestTemplate)
#include "tst_template.moc"

/*
 * Tests the report expression engine, text templates, display formats and the data-table wrapper
 * with QtTest. initTestCase builds one master row, three detail rows, three variables and a
 * function registry. scope() hands their addresses to bind, which resolves names; context() fixes
 * the current detail row, line, page numbers and clock that evaluate reads. Each data-driven case
 * parses, then binds, then evaluates, so a name error can surface at bind after a parse that
 * succeeded. Numeric values stored as text in the tables check that such text takes part in
 * arithmetic, aggregates and comparison.
 */
#include "datatable.h"
#include "displayformat.h"
#include "expression.h"

#include <QStandardItemModel>
#include <QtTest>

// Expressions and display formats against a small note: a header row whose
// amount comes back as text (as PostgreSQL hands over numeric columns) and
// three lines.
class TestExpression : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void evaluate_data();
    void evaluate();
    void errors_data();
    void errors();
    void textTemplate_data();
    void textTemplate();
    void paddingRowBlanksDetail();
    void formats_data();
    void formats();
    void dataTables();

private:
    // One row; ysmoney holds the text 1234.5000, so the cases that do arithmetic or comparison on
    // it check conversion of numeric text.
    DataTable m_master;
    // Three rows in which 单价 and 金额 mix numbers and numeric text; the expected sums and min/max in
    // evaluate_data are worked from these cells.
    DataTable m_detail;
    // Addressed by position: scope() maps sumrow to 0, companyname to 1 and mvbegindate to 2, so
    // reordering this list changes which value each name reads.
    QList<ReportValue> m_variables;
    FunctionRegistry m_functions;
    // Binding side: table pointers, the variable name-to-index map and the functions, which bind
    // uses to resolve names.
    ExpressionScope scope() const;
    // Evaluation side: the same tables plus the current row, line and page counters and a fixed
    // clock, so Date and [Time] give stable text.
    EvalContext context() const;
};

void TestExpression::initTestCase()
{
    // The column is spelled ysmoney, while the cases write YsMoney, which relies on field lookup
    // ignoring case.
    m_master = DataTable({QStringLiteral("BillCode"), QStringLiteral("ysmoney"), QStringLiteral("dDate"),
                          QStringLiteral("IsSH")});
    m_master.addRow(QVariantList{QStringLiteral("No.20261212-00001"), QStringLiteral("1234.5000"),
                                 QDate(2026, 12, 1), true});
    m_detail = DataTable(
        {QStringLiteral("商品名称"), QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额")});
    m_detail.addRow(QVariantList{QStringLiteral("螺丝"), 10, 1.5, 15.0});
    // The middle row stores 单价 and 金额 as text, so SUM, MIN and MAX must read it as numbers: MIN
    // over 1.5, 0.3333 and 0.1 gives 0.1.
    m_detail.addRow(
        QVariantList{QStringLiteral("螺母"), 3, QStringLiteral("0.3333"), QStringLiteral("1.0000")});
    m_detail.addRow(QVariantList{QStringLiteral("垫片"), 2, 0.1, 0.2});
    m_variables = {ReportValue::fromInt(10), ReportValue(QStringLiteral("宏达贸易")),
                   ReportValue(QDateTime(QDate(2026, 11, 1), QTime(0, 0)))};
    // Registers SmallToBig, which the SmallToBig cases and the user-function argument-count case
    // need at bind.
    m_functions.addSmallToBig();
}

ExpressionScope TestExpression::scope() const
{
    // Returned by value but holding pointers to the members, so it is only usable while the test
    // object exists.
    ExpressionScope s;
    s.master = &m_master;
    s.detail = &m_detail;
    // Keys are lower case while expressions write SumRow, companyname and mvBeginDate, so the
    // variable rows depend on lookup ignoring case.
    s.variables = {{QStringLiteral("sumrow"), 0},
                   {QStringLiteral("companyname"), 1},
                   {QStringLiteral("mvbegindate"), 2}};
    s.functions = &m_functions;
    return s;
}

EvalContext TestExpression::context() const
{
    EvalContext c;
    c.master = &m_master;
    c.detail = &m_detail;
    c.detailRow = 2;
    c.line = 3;
    c.page = 2;
    c.totalPages = 5;
    c.variables = &m_variables;
    c.functions = &m_functions;
    // A fixed now turns Date into 2026-12-12 and [Time] into 09:30:05.
    c.now = QDateTime(QDate(2026, 12, 12), QTime(9, 30, 5));
    return c;
}

void TestExpression::evaluate_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    QTest::newRow("precedence") << "1+2*3"
                                << "7";
    QTest::newRow("parentheses") << "(1+2)*3"
                                 << "9";
    QTest::newRow("brackets group like parentheses") << "[1+2]*3"
                                                     << "9";
    // Quotients print with at most four decimals and no trailing zeros: 10/4 gives 2.5, 10/3 gives
    // 3.3333, and -2/3 = -0.66666 rounds away from zero to -0.6667.
    QTest::newRow("division exact") << "10/4"
                                    << "2.5";
    QTest::newRow("division rounds to four decimals") << "10/3"
                                                      << "3.3333";
    QTest::newRow("division half away from zero") << "-2/3"
                                                  << "-0.6667";
    // Division by zero yields a value whose text is empty rather than an evaluation failure.
    QTest::newRow("division by zero is empty") << "1/0"
                                               << "";
    // & joins the texts of its operands: 7 div 2 is 3 and 7 mod 2 is 1, giving 3,1.
    QTest::newRow("div and mod") << "7 div 2 & ',' & 7 mod 2"
                                 << "3,1";
    QTest::newRow("unary minus on numeric text field") << "-主表.\"YsMoney\""
                                                       << "-1234.5";
    QTest::newRow("field name in any case") << "主表.\"billcode\""
                                            << "No.20261212-00001";
    QTest::newRow("field without quotes") << "主表.BillCode"
                                          << "No.20261212-00001";
    // 1234.5000 read as a number plus 0.5 is 1235; + on two non-numeric texts joins them instead,
    // as the next row shows.
    QTest::newRow("numeric text plus number adds") << "主表.\"YsMoney\" + 0.5"
                                                   << "1235";
    QTest::newRow("texts join") << "'a' + 'b'"
                                << "ab";
    QTest::newRow("double-quoted literal") << "\"x\" + 'y'"
                                           << "xy";
    QTest::newRow("quote doubling") << "'it''s'"
                                    << "it's";
    QTest::newRow("current detail row") << "从表.\"商品名称\" & 从表.\"数量\""
                                        << "垫片2";
    // Aggregates run over all detail rows regardless of detailRow: 15.0 + 1.0000 + 0.2 = 16.2.
    QTest::newRow("sum over every detail row") << "SUM(从表.\"金额\")"
                                               << "16.2";
    // Each product is taken per row before summing: 15 + 0.9999 + 0.2 = 16.1999, so 0.3333 is used
    // exactly as stored.
    QTest::newRow("sum of products") << "sum(从表.\"数量\" * 从表.\"单价\")"
                                     << "16.1999";
    QTest::newRow("count rows") << "COUNT()"
                                << "3";
    QTest::newRow("min and max") << "MIN(从表.\"单价\") & '-' & MAX(从表.\"单价\")"
                                 << "0.1-1.5";
    QTest::newRow("iif with line number") << "IIF([Line#] > 2, '多', '少')"
                                          << "多";
    // The condition 1 > 2 is false, so the result comes from the third argument.
    QTest::newRow("iif evaluates one branch") << "IIF(1 > 2, 1/0, 'ok')"
                                              << "ok";
    QTest::newRow("SmallToBig any case") << "smalltobig(主表.\"YsMoney\")"
                                         << "壹仟贰佰叁拾肆元伍角零分";
    // The test name calls this negative zero: -0.001 rounds to zero cents and the expected text
    // still carries the sign.
    QTest::newRow("SmallToBig negative zero") << "SmallToBig(-0.001)"
                                              << "负零元零角零分";
    // 9.99499 is rounded to cents a single time, giving 9.99; rounding first to 9.995 and then to
    // two places would give 10.00.
    QTest::newRow("SmallToBig of text rounds once") << "SmallToBig('9.99499')"
                                                    << "玖元玖角玖分";
    // A text input beyond the accepted range gives the out-of-range message instead of a figure.
    QTest::newRow("SmallToBig of text beyond Money") << "SmallToBig('1000000000000000')"
                                                     << "金额超出范围";
    // [SumRow] resolves through index 0 to 10, so 10 * 2 = 20.
    QTest::newRow("variable") << "[SumRow] * 2"
                              << "20";
    QTest::newRow("variable any case") << "companyname & '送货单'"
                                       << "宏达贸易送货单";
    QTest::newRow("page numbers") << "[Page#] & '/' & [TotalPages#]"
                                  << "2/5";
    // Comparisons print as True or False; 1 and 1.0 compare equal as numbers.
    QTest::newRow("equal numbers") << "1 = 1.0"
                                   << "True";
    QTest::newRow("text compare") << "'abc' <> 'abd'"
                                  << "True";
    // The text 1234.5000 compares as a number with 999.
    QTest::newRow("numeric text compares as number") << "主表.\"YsMoney\" > 999"
                                                     << "True";
    QTest::newRow("greater or equal") << "2 >= 3"
                                      << "False";
    QTest::newRow("boolean logic") << "not (1 > 2) and true or false"
                                   << "True";
    QTest::newRow("boolean field") << "IIF(主表.\"IsSH\", '已审核', '未审核')"
                                   << "已审核";
    QTest::newRow("system date") << "Date"
                                 << "2026-12-12";
    QTest::newRow("system time") << "[Time]"
                                 << "09:30:05";
    QTest::newRow("date field") << "主表.\"dDate\""
                                << "2026-12-01";
    // A date field compares with the date-time variable: 2026-12-01 is after 2026-11-01 00:00.
    QTest::newRow("date compare") << "主表.\"dDate\" > mvBeginDate"
                                  << "True";
    // Copy counts from 1: start 2 and length 3 of abcdef give bcd.
    QTest::newRow("copy") << "Copy('abcdef', 2, 3)"
                          << "bcd";
    // With two places 2.345 becomes 2.35; with none, -2.5 goes away from zero to -3.
    QTest::newRow("round") << "Round(2.345, 2) & ' ' & Round(-2.5)"
                           << "2.35 -3";
    QTest::newRow("format float") << "FormatFloat('#,##0.00', 1234567.891)"
                                  << "1,234,567.89";
    QTest::newRow("format date") << "FormatDateTime('yyyy年M月d日', 主表.\"dDate\")"
                                 << "2026年12月1日";
    QTest::newRow("trim and length") << "Length(Trim('  ab '))"
                                     << "2";
}

// Parse and bind must both succeed, and the error text from whichever failed becomes the failure
// message. The comparison is on toText(), so numbers are checked in their printed form.
void TestExpression::evaluate()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    QString error;
    const Expression e = Expression::parse(expression, &error);
    QVERIFY2(e.isValid(), qPrintable(error));
    QVERIFY2(e.bind(scope(), &error), qPrintable(error));
    QCOMPARE(e.evaluate(context()).toText(), expected);
}

void TestExpression::errors_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("message");
    QTest::newRow("incomplete") << "1 +"
                                << "表达式不完整";
    QTest::newRow("missing parenthesis") << "(1+2"
                                         << "缺少“)”";
    QTest::newRow("open quote") << "'abc"
                                << "引号没有结束";
    QTest::newRow("unknown character") << "1 $ 2"
                                       << "“$”无法识别";
    QTest::newRow("extra token") << "1 2"
                                 << "多出“2”";
    // IIF with two arguments is rejected; the evaluate rows call it with three.
    QTest::newRow("builtin argument count") << "IIF(1, 2)"
                                            << "参数个数不对";
    QTest::newRow("empty") << "  "
                           << "表达式为空";
    QTest::newRow("unknown field") << "从表.\"不存在\""
                                   << "未知字段：从表.\"不存在\"";
    QTest::newRow("unknown variable") << "NoSuchVar + 1"
                                      << "未知变量：NoSuchVar";
    QTest::newRow("unknown function") << "Foo(1)"
                                      << "未知函数：Foo";
    QTest::newRow("user function argument count") << "SmallToBig(1, 2)"
                                                  << "参数个数不对";
    // 500 nested parentheses exceed the allowed depth and are rejected with a nesting error.
    QTest::newRow("nesting too deep")
        << QString(500, QLatin1Char('(')) + QStringLiteral("1") + QString(500, QLatin1Char(')'))
        << "括号嵌套太深";
    QTest::newRow("unknown dataset") << "其他表.\"x\""
                                     << "未知数据集：其他表";
}

// parse takes no scope, so unknown fields, variables, functions and datasets can only be caught by
// bind; bind is tried only when parse succeeded. The message is checked with contains, so other
// text around it in the error is not pinned down.
void TestExpression::errors()
{
    QFETCH(QString, expression);
    QFETCH(QString, message);
    QString error;
    const Expression e = Expression::parse(expression, &error);
    if (e.isValid()) {
        QVERIFY(!e.bind(scope(), &error));
    }
    QVERIFY2(error.contains(message), qPrintable(error));
}

// Square brackets mark expression blocks inside literal text; a block may hold brackets of its
// own, and a ] inside quotes does not close it.
void TestExpression::textTemplate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("literal only") << "送货单"
                                  << ""
                                  << "送货单";
    QTest::newRow("literal and field") << "单号：[主表.\"BillCode\"]"
                                       << ""
                                       << "单号：No.20261212-00001";
    QTest::newRow("nested brackets") << "[IIF([Line#] > 0, 'y', 'n')]!"
                                     << ""
                                     << "y!";
    QTest::newRow("bracket inside quotes") << "[IIF(1=1, ']', 'x')]"
                                           << ""
                                           << "]";
    // The format goes to each block's value and not to the literal between them: 1234.5 and 2 both
    // get grouping and two decimals.
    QTest::newRow("format applies to each block") << "[1234.5] 与 [2]"
                                                  << "#,##0.00"
                                                  << "1,234.50 与 2.00";
    // The 16.2 detail total converted by SmallToBig inside a template block.
    QTest::newRow("amount in capitals") << "大写：[SmallToBig(SUM(从表.\"金额\"))]"
                                        << ""
                                        << "大写：壹拾陆元贰角零分";
}

// An empty format leaves each block in its plain printed form.
void TestExpression::textTemplate()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QString error;
    const TextTemplate t = TextTemplate::parse(text, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(t.bind(scope(), &error), qPrintable(error));
    QCOMPARE(t.evaluate(context(), format), expected);
}

// detailRow -1 means there is no current detail row. With the third argument true, the block
// reading detail fields prints nothing while [Line#] 7 formats under 0.00 as 7.00, giving 7.00.
// with the dot literal; with false the same block formats as 0, giving 7.0.
void TestExpression::paddingRowBlanksDetail()
{
    QString error;
    const TextTemplate t =
        TextTemplate::parse(QStringLiteral("[Line#].[从表.\"数量\" * 从表.\"单价\"]"), &error);
    QVERIFY(t.bind(scope(), &error));
    EvalContext c = context();
    c.detailRow = -1;
    c.line = 7;
    QCOMPARE(t.evaluate(c, QStringLiteral("0.00"), true), QStringLiteral("7.00."));
    QCOMPARE(t.evaluate(c, QStringLiteral("0"), false), QStringLiteral("7.0"));

    // A block whose expression lacks ) makes parse return no segments at all, not just the literal
    // part.
    const TextTemplate broken = TextTemplate::parse(QStringLiteral("合计 [SUM(从表.\"金额\"]"), &error);
    QVERIFY(broken.segments().isEmpty());
    QVERIFY2(error.contains(QStringLiteral("缺少“)”")), qPrintable(error));
    // Cleared so the next check cannot match text left from the previous parse.
    error.clear();
    // Here the expression is complete but the block has no closing ].
    TextTemplate::parse(QStringLiteral("合计 [SUM(从表.\"金额\")"), &error);
    QVERIFY2(error.contains(QStringLiteral("没有对应的 ]")), qPrintable(error));
}

void TestExpression::formats_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fixed decimals") << QVariant(1234.5) << "0.00"
                                    << "1234.50";
    QTest::newRow("thousands") << QVariant(1234.5) << "#,##0.00"
                               << "1,234.50";
    QTest::newRow("negative thousands") << QVariant(-1234567.5) << "#,##0.00"
                                        << "-1,234,567.50";
    QTest::newRow("small number no separator") << QVariant(123) << "#,##0"
                                               << "123";
    // Rounding goes half away from zero in both directions: 1234.5 gives 1235 and -0.5 gives -1.
    QTest::newRow("round half away") << QVariant(1234.5) << "0"
                                     << "1235";
    QTest::newRow("round negative half away") << QVariant(-0.5) << "0"
                                              << "-1";
    // Decimal places written # print only when non-zero digits need them, places written 0 are
    // filled: 1.256 under 0.0# gives 1.26, 1.2 gives 1.2.
    QTest::newRow("optional decimals kept") << QVariant(1.5) << "0.##"
                                            << "1.5";
    QTest::newRow("optional decimals dropped") << QVariant(2) << "0.##"
                                               << "2";
    QTest::newRow("mixed decimals") << QVariant(1.256) << "0.0#"
                                    << "1.26";
    QTest::newRow("mixed decimals minimum") << QVariant(1.2) << "0.0#"
                                            << "1.2";
    // A # before the point drops the leading zero: 0.5 under #.00 gives .50.
    QTest::newRow("no leading zero") << QVariant(0.5) << "#.00"
                                     << ".50";
    // Characters outside the digit pattern are kept as prefix and suffix.
    QTest::newRow("prefix and suffix") << QVariant(12) << "￥#,##0.00元"
                                       << "￥12.00元";
    QTest::newRow("numeric text") << QVariant(QStringLiteral("99.5")) << "0.00"
                                  << "99.50";
    // Text that is not a number passes through unchanged, while blank text prints empty.
    QTest::newRow("non-numeric text kept") << QVariant(QStringLiteral("abc")) << "0.00"
                                           << "abc";
    QTest::newRow("empty text stays empty") << QVariant(QStringLiteral(" ")) << "0.00"
                                            << "";
    QTest::newRow("null prints empty") << QVariant() << "0.00"
                                       << "";
    QTest::newRow("date") << QVariant(QDate(2026, 3, 5)) << "yyyy-MM-dd"
                          << "2026-03-05";
    QTest::newRow("chinese date") << QVariant(QDate(2026, 3, 5)) << "yyyy年M月d日"
                                  << "2026年3月5日";
    // A date pattern reads a date-time string and keeps only the parts the pattern names.
    QTest::newRow("date text") << QVariant(QStringLiteral("2026-03-05 10:11:12")) << "yyyy-MM-dd"
                               << "2026-03-05";
    // A number pattern applied to a date falls back to the date's default text.
    QTest::newRow("date ignores number pattern") << QVariant(QDate(2026, 3, 5)) << "0.00"
                                                 << "2026-03-05";
    // With an empty pattern, date-times print as yyyy-MM-dd HH:mm:ss and numbers without trailing
    // zeros.
    QTest::newRow("date time default") << QVariant(QDateTime(QDate(2026, 3, 5), QTime(8, 1, 2))) << ""
                                       << "2026-03-05 08:01:02";
    QTest::newRow("plain number") << QVariant(12.5) << ""
                                  << "12.5";
    QTest::newRow("plain whole number") << QVariant(3) << ""
                                        << "3";
}

// fromVariant converts the raw QVariant first, so the handling of QString, QDate and null input is
// part of what is tested.
void TestExpression::formats()
{
    QFETCH(QVariant, value);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(DisplayFormat::apply(ReportValue::fromVariant(value), pattern), expected);
}

void TestExpression::dataTables()
{
    // Rows as maps: the columns are the union of all keys, found in any case.
    QVariantMap a;
    a[QStringLiteral("BillCode")] = QStringLiteral("No.1");
    QVariantMap b;
    b[QStringLiteral("billcode")] = QStringLiteral("No.2");
    b[QStringLiteral("YsMoney")] = 5;
    // Columns keep the spelling first seen: BillCode comes from a rather than billcode from b, and
    // YsMoney is added from b.
    const DataTable t = DataTable::fromMaps({a, b});
    QCOMPARE(t.columns(), QStringList({QStringLiteral("BillCode"), QStringLiteral("YsMoney")}));
    QCOMPARE(t.rowCount(), 2);
    QCOMPARE(t.value(1, QStringLiteral("BILLCODE")).toString(), QStringLiteral("No.2"));
    // Row a has no YsMoney, so its cell reads as an invalid QVariant, as does row 5, which is past
    // the end.
    QVERIFY(!t.value(0, QStringLiteral("YsMoney")).isValid());
    QVERIFY(!t.value(5, 0).isValid());
    // An unknown column name gives -1.
    QCOMPARE(t.columnIndex(QStringLiteral("nope")), -1);

    // A query model as PostgreSQL fills it: lower-case column names.
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("billcode"), QStringLiteral("ysmoney")});
    for (int r = 0; r < 3; ++r) {
        model.setData(model.index(r, 0), QStringLiteral("No.%1").arg(r + 1));
        // Each cell is text such as 1.5000, matching how numeric columns arrive as text.
        model.setData(model.index(r, 1), QStringLiteral("%1.5000").arg(r));
    }
    const DataTable all = DataTable::fromModel(model);
    QCOMPARE(all.rowCount(), 3);
    QCOMPARE(all.value(2, QStringLiteral("BillCode")).toString(), QStringLiteral("No.3"));
    // fromModelRow copies a single model row into a one-row table: row 1 holds No.2 and 1.5000.
    const DataTable current = DataTable::fromModelRow(model, 1);
    QCOMPARE(current.rowCount(), 1);
    QCOMPARE(current.value(0, QStringLiteral("YsMoney")).toString(), QStringLiteral("1.5000"));
    // A row past the end yields no rows, yet the table still carries the model's two columns.
    QCOMPARE(DataTable::fromModelRow(model, 7).rowCount(), 0);
    QCOMPARE(DataTable::fromModelRow(model, 7).columnCount(), 2);
}

// Builds main around a QCoreApplication rather than a GUI application and runs each private slot
// in turn.
QTEST_GUILESS_MAIN(TestExpression)
#include "tst_expression.moc"

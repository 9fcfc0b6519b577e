/*
 * Holds the nine report pages as a table of definitions and turns a kind plus a filter into one
 * SQL statement with bound values. buildDefinitions fills the table once, and definitions,
 * definition and byCaption look it up. build assembles, per kind, the SELECT text, a Where clause
 * and a GROUP/ORDER tail. open then runs that statement on the kind's data set in the data module,
 * and setUpGrid and applyFormats shape a DBGrid from the same column list. The aliases build
 * writes into the SELECT must equal the field names in each definition's columns and sumFields, or
 * the grid and its footer totals find no data.
 */
#include "reportdefs.h"

#include "dataset.h"
#include "dbgrid.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"

namespace {

using F = ColumnFormat;

// Columns of the day, month and year pages. The grouping key comes first, under the alias build
// gives it, followed by five money sums. Field and title are the same text because the SQL aliases
// are the titles, e.g. SUM(a.BillMoney) AS 单据总金额 in PeriodSumList.
QList<ReportColumn> periodColumns(const QString &keyField, ColumnFormat keyFormat)
{
    return {{keyField, keyField, keyFormat},
            {QStringLiteral("单据总金额"), QStringLiteral("单据总金额"), F::Money},
            {QStringLiteral("优惠总金额"), QStringLiteral("优惠总金额"), F::Money},
            {QStringLiteral("应收总金额"), QStringLiteral("应收总金额"), F::Money},
            {QStringLiteral("已收总金额"), QStringLiteral("已收总金额"), F::Money},
            {QStringLiteral("运费总金额"), QStringLiteral("运费总金额"), F::Money}};
}

// Footer totals of the three period pages. Each entry must equal an alias in PeriodSumList and a
// field in periodColumns.
const QStringList PeriodSums = {QStringLiteral("单据总金额"), QStringLiteral("优惠总金额"),
                                QStringLiteral("应收总金额"), QStringLiteral("已收总金额"),
                                QStringLiteral("运费总金额")};

// Shared by the customer, handler and goods summary pages, whose SELECT in build names these two
// sums SpQty and SpMoney.
const ReportColumn Qty{QStringLiteral("SpQty"), QStringLiteral("销售总数量"), F::Count};
const ReportColumn Amount{QStringLiteral("SpMoney"), QStringLiteral("销售总金额"), F::Money};

// Each entry gives, in ReportDef's field order: the kind, the menu item and page class names (the
// same menu item names reportmenu.cpp registers), the caption that is also the command line's
// KIND, and the refresh error prefix. It then gives the printed bill type, the data module member,
// the columns and the footer sums. Entries that leave out readOnDemand keep it false.
QList<ReportDef> buildDefinitions()
{
    QList<ReportDef> d;
    d << ReportDef{ReportKind::DaySale,
                   QStringLiteral("mmDaySaleReport"),
                   QStringLiteral("TfrmDaySale"),
                   QStringLiteral("日销售报表"),
                   QStringLiteral("生成日销售报表错误："),
                   btDayReport,
                   &Tdm::dsQryDaySale,
                   periodColumns(QStringLiteral("日期"), F::Date),
                   PeriodSums};
    d << ReportDef{ReportKind::MonthSale,
                   QStringLiteral("mmMonthSaleReport"),
                   QStringLiteral("TfrmMonthSale"),
                   QStringLiteral("月度销售报表"),
                   QStringLiteral("生成月销售报表错误,请重试："),
                   btMonthReport,
                   &Tdm::dsQryMonthSale,
                   periodColumns(QStringLiteral("月份"), F::Text),
                   PeriodSums};
    d << ReportDef{ReportKind::YearSale,
                   QStringLiteral("mmYearSaleReport"),
                   QStringLiteral("TfrmYearSale"),
                   QStringLiteral("年终销售报表"),
                   QStringLiteral("生成年终销售报表错误："),
                   btYearReport,
                   &Tdm::dsQryYearSale,
                   periodColumns(QStringLiteral("年份"), F::Text),
                   PeriodSums};
    // Key columns given without a format take ColumnFormat::Text and stay visible, by the
    // ReportColumn defaults.
    d << ReportDef{ReportKind::KhSum,
                   QStringLiteral("mmkhsum"),
                   QStringLiteral("TfrmKhSum"),
                   QStringLiteral("按客户统计报表"),
                   QStringLiteral("按客户统计报表出错："),
                   btKhSum,
                   &Tdm::dsQryKHDetail,
                   {{QStringLiteral("UnitCode"), QStringLiteral("客户编码")},
                    {QStringLiteral("TheUnit"), QStringLiteral("客户名称")},
                    Qty,
                    Amount},
                   {QStringLiteral("SpQty"), QStringLiteral("SpMoney")}};
    d << ReportDef{ReportKind::EmpSum,
                   QStringLiteral("mmempsum"),
                   QStringLiteral("TfrmEmpSum"),
                   QStringLiteral("按经手人统计报表"),
                   QStringLiteral("按经手人统计报表出错："),
                   btEmpSum,
                   &Tdm::dsQryEmpSum,
                   {{QStringLiteral("SXMan"), QStringLiteral("经手人")}, Qty, Amount},
                   {QStringLiteral("SpQty"), QStringLiteral("SpMoney")}};
    d << ReportDef{ReportKind::SpSum,
                   QStringLiteral("mmspsum"),
                   QStringLiteral("TfrmSpSum"),
                   QStringLiteral("按货品统计报表"),
                   QStringLiteral("按货品统计报表出错："),
                   btSpSum,
                   &Tdm::dsSpQtySum,
                   {{QStringLiteral("SpCode"), QStringLiteral("货品编码")},
                    {QStringLiteral("SpName"), QStringLiteral("货品名称")},
                    {QStringLiteral("SpKg"), QStringLiteral("规格型号")},
                    {QStringLiteral("SpDW"), QStringLiteral("单位")},
                    Qty,
                    Amount},
                   {QStringLiteral("SpQty"), QStringLiteral("SpMoney")}};
    // Titles and fields differ here. build computes BillMoney as SUM(YsMoney), the receivable of
    // each note, and NoGetMoney as SUM(YsMoney-GetedMoney).
    d << ReportDef{ReportKind::YsSum,
                   QStringLiteral("mmYsSum"),
                   QStringLiteral("TfrmYsSum"),
                   QStringLiteral("应收客户账款总帐"),
                   QStringLiteral("统计应收客户账款总帐发生错误："),
                   btYsSum,
                   &Tdm::dsQryYsSum,
                   {{QStringLiteral("UnitCode"), QStringLiteral("往来单位编码")},
                    {QStringLiteral("TheUnit"), QStringLiteral("往来单位名称")},
                    {QStringLiteral("BillMoney"), QStringLiteral("应收款总金额"), F::Money},
                    {QStringLiteral("GetedMoney"), QStringLiteral("已收款总金额"), F::Money},
                    {QStringLiteral("NoGetMoney"), QStringLiteral("本期应收余额"), F::Money}},
                   {QStringLiteral("BillMoney"), QStringLiteral("GetedMoney"), QStringLiteral("NoGetMoney")}};
    // Lists the columns build selects for this kind in the same order, BillQty aside. Columns with
    // an empty title are also hidden, and the trailing true makes the grid read rows on demand.
    d << ReportDef{ReportKind::NotGet,
                   QStringLiteral("mmYs"),
                   QStringLiteral("TfrmYsGetCount"),
                   QStringLiteral("应收客户账款对账单"),
                   QStringLiteral("统计应收账款对账单时发生错误："),
                   btNotGet,
                   &Tdm::dsQryCountNotGet,
                   {{QStringLiteral("BillCode"), QStringLiteral("单据编号")},
                    {QStringLiteral("dDate"), QStringLiteral("送货日期"), F::Date},
                    {QStringLiteral("SXMan"), QStringLiteral("经手人")},
                    {QStringLiteral("UnitCode"), QStringLiteral("客户编码")},
                    {QStringLiteral("TheUnit"), QStringLiteral("客户名称")},
                    {QStringLiteral("UnitAddr"), QStringLiteral("客户地址"), F::Text, false},
                    {QStringLiteral("UnitPhone"), QStringLiteral("联系电话"), F::Text, false},
                    {QStringLiteral("UnitMan"), QStringLiteral("联系人"), F::Text, false},
                    {QStringLiteral("DBillCode"), QStringLiteral("订单号")},
                    {QStringLiteral("BillMoney"), QStringLiteral("单据金额"), F::Money},
                    {QStringLiteral("YhMoney"), QStringLiteral("优惠金额"), F::Money},
                    {QStringLiteral("YsMoney"), QStringLiteral("本单应收金额"), F::Money},
                    {QStringLiteral("GetedMoney"), QStringLiteral("已收金额"), F::Money},
                    {QStringLiteral("SxNote"), QStringLiteral("摘要说明")},
                    {QStringLiteral("IsOver"), QStringLiteral("结算状态"), F::Bool},
                    {QStringLiteral("IsSH"), QStringLiteral("审核状态"), F::Bool},
                    {QStringLiteral("IsPrint"), QString(), F::Bool, false},
                    {QStringLiteral("OperMan"), QString(), F::Text, false},
                    {QStringLiteral("InputDate"), QString(), F::Date, false},
                    {QStringLiteral("LastDate"), QString(), F::Date, false},
                    {QStringLiteral("IsFp"), QString(), F::Bool, false},
                    {QStringLiteral("FpCode"), QString(), F::Text, false},
                    {QStringLiteral("SHMan"), QString(), F::Text, false},
                    {QStringLiteral("WlUnit"), QString(), F::Text, false},
                    {QStringLiteral("WLMan"), QString(), F::Text, false},
                    {QStringLiteral("WLPhone"), QString(), F::Text, false},
                    {QStringLiteral("WLBillCode"), QString(), F::Text, false},
                    {QStringLiteral("WLMoney"), QStringLiteral("运费"), F::Money},
                    {QStringLiteral("NoGet"), QStringLiteral("应收余额"), F::Money},
                    {QStringLiteral("MoneyType"), QStringLiteral("结算方式")},
                    {QStringLiteral("ShType"), QStringLiteral("提货方式")}},
                   {QStringLiteral("BillMoney"), QStringLiteral("YhMoney"), QStringLiteral("YsMoney"),
                    QStringLiteral("GetedMoney"), QStringLiteral("NoGet")},
                   true};
    // One row per goods line of each note, so this page also reads its rows on demand.
    d << ReportDef{ReportKind::SXCHDetail,
                   QStringLiteral("mmSXCHDetail"),
                   QStringLiteral("TfrmSXCHDetail"),
                   QStringLiteral("送货单明细报表"),
                   QStringLiteral("生成送货单明细报表出错："),
                   btSXDetail,
                   &Tdm::dsQrySXCHDetail,
                   {{QStringLiteral("BillCode"), QStringLiteral("单据编号")},
                    {QStringLiteral("dDate"), QStringLiteral("送货日期"), F::Date},
                    {QStringLiteral("UnitCode"), QStringLiteral("客户编码")},
                    {QStringLiteral("TheUnit"), QStringLiteral("客户名称")},
                    {QStringLiteral("SXMan"), QStringLiteral("经手人")},
                    {QStringLiteral("DBillCode"), QStringLiteral("订单号")},
                    {QStringLiteral("ISSH"), QStringLiteral("审核状态"), F::Bool},
                    {QStringLiteral("SpCode"), QStringLiteral("货品编码")},
                    {QStringLiteral("SpName"), QStringLiteral("货品名称")},
                    {QStringLiteral("SpKg"), QStringLiteral("规格型号")},
                    {QStringLiteral("SpDw"), QStringLiteral("单位")},
                    {QStringLiteral("SpQty"), QStringLiteral("数量"), F::Count},
                    {QStringLiteral("SpPrice"), QStringLiteral("单价"), F::Price},
                    {QStringLiteral("SpMoney"), QStringLiteral("金额"), F::Money},
                    {QStringLiteral("SpNote"), QStringLiteral("备注")},
                    {QStringLiteral("MoneyType"), QStringLiteral("结算方式")},
                    {QStringLiteral("SHtYPE"), QStringLiteral("提货方式")},
                    {QStringLiteral("sxnote"), QStringLiteral("摘要说明")}},
                   {QStringLiteral("SpQty"), QStringLiteral("SpPrice"), QStringLiteral("SpMoney")},
                   true};
    return d;
}

// Builds " WHERE ... AND ..." with its bound values.
class Where {
public:
    // A condition with no bound value, such as a join or a literal built from the dialect.
    void add(const QString &condition) { m_terms << condition; }
    // Terms are joined in the order they are added. A second add with the same param name replaces
    // the earlier value in the map, since QVariantMap::insert overwrites.
    void add(const QString &condition, const QString &param, const QVariant &value)
    {
        m_terms << condition;
        m_params.insert(param, value);
    }
    // :dEnd is inserted on its own because the condition text names both placeholders while add
    // binds only one. Both values come from SqlDialect, which turns the two QDates into the bound
    // form.
    void addPeriod(const QString &column, const ReportFilter &f)
    {
        // Whole days: from the first day's start to the last day's end.
        add(column + QStringLiteral(" BETWEEN :dBegin AND :dEnd"), QStringLiteral(":dBegin"),
            SqlDialect::dayStartParam(f.from));
        m_params.insert(QStringLiteral(":dEnd"), SqlDialect::dayEndParam(f.to));
    }
    // A blank or spaces-only value adds no term, so an empty box filters nothing. The bound value
    // is the trimmed text, e.g. "  K00001 " binds as "K00001" and is compared with = exactly.
    void addText(const QString &column, const QString &param, const QString &value)
    {
        const QString v = value.trimmed();
        if (!v.isEmpty())
            add(column + QStringLiteral(" = ") + param, param, v);
    }
    // ConfirmFilter::All adds no term. The other two write the dialect's boolean literal into the
    // text instead of binding a value.
    void addState(const QString &column, ConfirmFilter state, const SqlDialect &dialect)
    {
        if (state == ConfirmFilter::Confirmed)
            add(column + QStringLiteral(" = ") + dialect.boolLiteral(true));
        else if (state == ConfirmFilter::Unconfirmed)
            add(column + QStringLiteral(" = ") + dialect.boolLiteral(false));
    }
    // Every case in build calls addPeriod, so there is always at least one term after WHERE.
    QString sql() const { return QStringLiteral(" WHERE ") + m_terms.join(QStringLiteral(" AND ")); }
    const QVariantMap &params() const { return m_params; }

private:
    QStringList m_terms;
    QVariantMap m_params;
};

// Shared tail of the three period SELECTs: five sums over the note table SXCH, aliased a, named
// exactly as periodColumns and PeriodSums expect.
const QString PeriodSumList = QStringLiteral(
    ", SUM(a.BillMoney) AS 单据总金额, SUM(a.YhMoney) AS 优惠总金额, SUM(a.YsMoney) AS 应收总金额,"
    " SUM(a.GetedMoney) AS 已收总金额, SUM(a.WLMoney) AS 运费总金额 FROM SXCH a");

} // namespace

// Example: " K00001)张三 " is trimmed, cut before ")" to "K00001" and trimmed again. "K00001" typed
// without ")" comes back whole. ")张三" gives an empty code, which then filters nothing.
QString ReportFilter::customerCodeOf(const QString &boxText)
{
    const QString text = boxText.trimmed();
    const qsizetype close = text.indexOf(QLatin1Char(')'));
    return (close < 0 ? text : text.left(close)).trimmed();
}

// Built on the first call and kept for the program's life, so references and pointers handed out
// by definition and byCaption stay valid. C++ runs a function-local static's initialisation only
// once, even with concurrent first callers.
const QList<ReportDef> &Reports::definitions()
{
    static const QList<ReportDef> defs = buildDefinitions();
    return defs;
}

// Linear search over the nine entries. Each ReportKind value has an entry in buildDefinitions, so
// the loop returns for every kind the enum now holds.
const ReportDef &Reports::definition(ReportKind kind)
{
    for (const ReportDef &d : definitions())
        if (d.kind == kind)
            return d;
    Q_UNREACHABLE();
}

// Only the argument is trimmed, so " 日销售报表 " finds its page. The comparison itself is exact.
const ReportDef *Reports::byCaption(const QString &caption)
{
    for (const ReportDef &d : definitions())
        if (d.caption == caption.trimmed())
            return &d;
    return nullptr;
}

// Each case sets select, the WHERE terms and tail, and the result is select, then w.sql(), then
// tail. Texts from the filter always go in as named parameters; only fixed fragments and dialect
// literals are written into the SQL text.
ReportSql Reports::build(ReportKind kind, const ReportFilter &f, const SqlDialect &dialect)
{
    Where w;
    QString select, tail;
    switch (kind) {
    case ReportKind::DaySale:
    case ReportKind::MonthSale:
    // The key expression string is reused in SELECT, GROUP BY and ORDER BY, so the database groups
    // and sorts on the identical expression. MonthSale and YearSale take theirs from the dialect.
    case ReportKind::YearSale: {
        // The day, not the stored moment: notes of one day with different
        // times of day make one row.
        QString key = QStringLiteral("date(a.dDate)");
        QString name = QStringLiteral("日期");
        if (kind == ReportKind::MonthSale) {
            key = dialect.monthKey(QStringLiteral("a.dDate"));
            name = QStringLiteral("月份");
        } else if (kind == ReportKind::YearSale) {
            key = dialect.yearKey(QStringLiteral("a.dDate"));
            name = QStringLiteral("年份");
        }
        // The alias equals the key column's field in periodColumns: 日期, 月份 or 年份.
        select = QStringLiteral("SELECT ") + key + QStringLiteral(" AS ") + name + PeriodSumList;
        w.addPeriod(QStringLiteral("a.dDate"), f);
        // Period pages filter by customer, handler and state. The filter's goods texts and classId
        // are not read here.
        w.addText(QStringLiteral("a.UnitCode"), QStringLiteral(":sUnitCode"), f.customerCode);
        w.addText(QStringLiteral("a.SXMan"), QStringLiteral(":sSXMan"), f.handler);
        w.addState(QStringLiteral("a.IsSH"), f.state, dialect);
        tail = QStringLiteral(" GROUP BY ") + key + QStringLiteral(" ORDER BY ") + key;
        break;
    }
    // These sums run over goods lines (SXCH_2 b) joined to their note by BillCode. Quantity and
    // money therefore come from the lines, and a note's header money is not used.
    case ReportKind::KhSum:
    case ReportKind::EmpSum:
    case ReportKind::SpSum: {
        QString keys;
        QString selected;
        if (kind == ReportKind::KhSum) {
            keys = QStringLiteral("a.UnitCode, a.TheUnit");
        } else if (kind == ReportKind::EmpSum) {
            // Grouped by an expression, not the bare column: SQLite would
            // otherwise walk every note in handler order through the handler
            // index to spare itself a sort of a few names, instead of reading
            // the period's notes through the date index.
            keys = QStringLiteral("a.SXMan || ''");
            selected = QStringLiteral("a.SXMan || '' AS SXMan");
        } else {
            keys = QStringLiteral("b.SpCode, b.SpName, b.SpKg, b.SpDW");
        }
        // Only EmpSum selects something other than its grouping keys. Its alias keeps the SXMan
        // field name that the grid column expects.
        if (selected.isEmpty())
            selected = keys;
        select = QStringLiteral("SELECT ") + selected +
                 QStringLiteral(", SUM(b.SpQty) AS SpQty, SUM(b.SpMoney) AS SpMoney FROM SXCH a, SXCH_2 b");
        // The join is an ordinary WHERE term, added before the filters. Without it every note
        // would pair with every line of the table.
        w.add(QStringLiteral("a.BillCode = b.BillCode"));
        w.addPeriod(QStringLiteral("a.dDate"), f);
        // Each page filters on its own key only: a customer on KhSum, a handler on EmpSum, the
        // three goods texts on SpSum. The period and the state apply to all three.
        if (kind == ReportKind::KhSum)
            w.addText(QStringLiteral("a.UnitCode"), QStringLiteral(":sUnitCode"), f.customerCode);
        if (kind == ReportKind::EmpSum)
            w.addText(QStringLiteral("a.SXMan"), QStringLiteral(":sSXMan"), f.handler);
        if (kind == ReportKind::SpSum) {
            w.addText(QStringLiteral("b.SpCode"), QStringLiteral(":sSpCode"), f.goodsCode);
            w.addText(QStringLiteral("b.SpName"), QStringLiteral(":sSpName"), f.goodsName);
            w.addText(QStringLiteral("b.SpKg"), QStringLiteral(":sSpKg"), f.goodsKg);
        }
        w.addState(QStringLiteral("a.IsSH"), f.state, dialect);
        tail = QStringLiteral(" GROUP BY ") + keys + QStringLiteral(" ORDER BY ") + keys;
        break;
    }
    case ReportKind::YsSum:
        select = QStringLiteral(
            "SELECT UnitCode, TheUnit, SUM(YsMoney) AS BillMoney, SUM(GetedMoney) AS GetedMoney,"
            " SUM(YsMoney-GetedMoney) AS NoGetMoney FROM SXCH");
        // Receivables ignore the filter's customer, handler and state: only confirmed notes whose
        // YsMoney differs from GetedMoney count. Example: a confirmed note with YsMoney 500 and
        // GetedMoney 200 adds 500, 200 and 300 to its customer's three sums, while a note with
        // both at 500 adds nothing.
        w.add(QStringLiteral("IsSH = ") + dialect.boolLiteral(true));
        w.add(QStringLiteral("YsMoney <> GetedMoney"));
        w.addPeriod(QStringLiteral("dDate"), f);
        tail = QStringLiteral(" GROUP BY UnitCode, TheUnit ORDER BY UnitCode, TheUnit");
        break;
    case ReportKind::NotGet:
        // Every column of the note, in the order the grid shows them: the
        // grid then has no sections to move on each refresh.
        select = QStringLiteral("SELECT BillCode, dDate, SXMan, UnitCode, TheUnit, UnitAddr, UnitPhone, "
                                "UnitMan, DBillCode, BillMoney,"
                                " YhMoney, YsMoney, GetedMoney, SxNote, IsOver, IsSH, IsPrint, OperMan, "
                                "InputDate, LastDate, IsFp,"
                                " FpCode, SHMan, WlUnit, WLMan, WLPhone, WLBillCode, WLMoney, "
                                "(YsMoney-GetedMoney) AS NoGet, MoneyType,"
                                " ShType, BillQty FROM SXCH");
        // Customer and handler filters apply here, but the state does not. Like YsSum, this page
        // always keeps to confirmed notes with money still open.
        w.addPeriod(QStringLiteral("dDate"), f);
        w.addText(QStringLiteral("UnitCode"), QStringLiteral(":sUnitCode"), f.customerCode);
        w.addText(QStringLiteral("SXMan"), QStringLiteral(":sSXMan"), f.handler);
        w.add(QStringLiteral("IsSH = ") + dialect.boolLiteral(true));
        w.add(QStringLiteral("YsMoney <> GetedMoney"));
        // Sorted by date, then bill code, so notes of one day keep the same order across
        // refreshes.
        tail = QStringLiteral(" ORDER BY dDate, BillCode");
        break;
    case ReportKind::SXCHDetail:
        // In the order the grid shows them (no header sections to move).
        select =
            QStringLiteral("SELECT a.BillCode, a.dDate, a.UnitCode, a.TheUnit, a.SXMan, a.DBillCode, a.IsSH,"
                           " b.SpCode, b.SpName, b.SpKg, b.SpDW, b.SpQty, b.SpPrice, b.SpMoney, b.SpNote,"
                           " a.MoneyType, a.ShType, a.SxNote, c.SpClass FROM SXCH a, SXCH_2 b, ZlSpInfo c");
        // Joins three tables in WHERE: the note, its lines and the goods table ZlSpInfo, which
        // supplies SpClass for the category filter. As an inner join, a line whose SpCode has no
        // ZlSpInfo row is left out.
        w.add(QStringLiteral("a.BillCode = b.BillCode"));
        w.add(QStringLiteral("b.SpCode = c.SpCode"));
        w.addPeriod(QStringLiteral("a.dDate"), f);
        w.addText(QStringLiteral("a.UnitCode"), QStringLiteral(":sUnitCode"), f.customerCode);
        w.addText(QStringLiteral("a.SXMan"), QStringLiteral(":sSXMan"), f.handler);
        w.addText(QStringLiteral("b.SpCode"), QStringLiteral(":sSpCode"), f.goodsCode);
        w.addText(QStringLiteral("b.SpName"), QStringLiteral(":sSpName"), f.goodsName);
        w.addText(QStringLiteral("b.SpKg"), QStringLiteral(":sSpKg"), f.goodsKg);
        // classId -1, the default, or any other negative value means any category. 0 and above is
        // bound as :iClass.
        if (f.classId >= 0)
            w.add(QStringLiteral("c.SpClass = :iClass"), QStringLiteral(":iClass"), f.classId);
        w.addState(QStringLiteral("a.IsSH"), f.state, dialect);
        // Within one note, lines follow b.SH.
        tail = QStringLiteral(" ORDER BY a.dDate, a.BillCode, b.SH");
        break;
    }
    return ReportSql{select + w.sql() + tail, w.params()};
}

// Reads the kind's DataSet member of the global data module through the definition's
// pointer-to-member. Returns nullptr when dm is null, which open reports as no connection.
DataSet *Reports::dataSetOf(ReportKind kind)
{
    return dm ? dm->*(definition(kind).dataSet) : nullptr;
}

// Without a data set it fails with the connection message before building any SQL. Otherwise the
// set is closed before setSql, so the new text and values take effect on the next open. Each entry
// of q.params is bound by its key, which includes the leading ":".
bool Reports::open(ReportKind kind, const ReportFilter &filter, QString *error)
{
    DataSet *ds = dataSetOf(kind);
    if (!ds) {
        if (error)
            *error = QStringLiteral("没有连接到账套。");
        return false;
    }
    const ReportSql q = build(kind, filter, dm->dialect());
    ds->close();
    ds->setSql(q.sql);
    for (auto it = q.params.cbegin(); it != q.params.cend(); ++it)
        ds->bindValue(it.key(), it.value());
    // The data set's own error text is passed up unchanged.
    if (!ds->open()) {
        if (error)
            *error = ds->lastError();
        return false;
    }
    return true;
}

// Money, Count and Price all become Number columns and differ only by the display pattern
// applyFormats gives them. Grid column order and visibility follow the definition's list.
void Reports::setUpGrid(DBGrid *grid, ReportKind kind)
{
    const ReportDef &def = definition(kind);
    QList<DBGrid::Column> columns;
    for (const ReportColumn &c : def.columns) {
        DBGrid::Column col(c.field, c.title);
        col.visible = c.visible;
        switch (c.format) {
        case ColumnFormat::Text:
            col.kind = DBGrid::Kind::Text;
            break;
        case ColumnFormat::Date:
            col.kind = DBGrid::Kind::Date;
            break;
        case ColumnFormat::Bool:
            col.kind = DBGrid::Kind::Bool;
            break;
        case ColumnFormat::Money:
        case ColumnFormat::Count:
        case ColumnFormat::Price:
            col.kind = DBGrid::Kind::Number;
            break;
        }
        columns << col;
    }
    grid->setColumns(columns);
    // readOnDemand is true only for NotGet and SXCHDetail.
    grid->setFetchOnDemand(def.readOnDemand);
    grid->setSumFields(def.sumFields);
    grid->bindDataSet(dataSetOf(kind));
    // Formats are applied here once, and again by ReportPages::refresh after each query.
    applyFormats(grid, kind);
}

void Reports::applyFormats(DBGrid *grid, ReportKind kind)
{
    // The footer's "合计" goes under the first column the rows have, so the
    // totals are set up once the set is open.
    grid->setSumFields(definition(kind).sumFields);
    // Text, Date and Bool columns get no display pattern. The patterns are read from SysVar on
    // each call, so changed money, quantity or price settings show at the next refresh.
    for (const ReportColumn &c : definition(kind).columns) {
        if (c.format == ColumnFormat::Money)
            grid->setDisplayFormat(c.field, SysVar.MoneySet);
        else if (c.format == ColumnFormat::Count)
            grid->setDisplayFormat(c.field, SysVar.CountSet);
        else if (c.format == ColumnFormat::Price)
            grid->setDisplayFormat(c.field, SysVar.PriceSet);
    }
}

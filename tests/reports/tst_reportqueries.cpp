// The figures of the nine reports, checked against sums this test computes
// itself: the raw rows of SXCH, SXCH_2 and ZlSpInfo are read with plain
// SELECTs and added up here in Money, so a wrong join, filter, date bound or
// grouping in a report's SQL shows as a difference to the cent.

#include "dataset.h"
#include "dbgrid.h"
#include "demodata.h"
#include "money.h"
#include "reportdefs.h"
#include "sqldialect.h"
#include "tdm.h"
#include "testhome.h"
#include "transaction.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <memory>

// Checks every report against an independent computation on two databases: a small hand-made
// fixture whose rows sit on the edges of dates, confirm states, names and quoting, and a seeded
// demonstration set. initTestCase fills both homes, and use() connects one at a time and reloads
// Raw from it through readRaw. compareAll opens each of the nine reports, turns its data set into
// text rows through fieldsOf and cellText, takes the grid's footer sums, and compares both with
// what expected() builds from Raw through Groups. The remaining slots state single edge cases
// outright and check the query plan and parameter binding. The metatype declarations let the three
// filter types serve as QTest data columns.
Q_DECLARE_METATYPE(ReportFilter)
Q_DECLARE_METATYPE(ReportKind)
Q_DECLARE_METATYPE(ConfirmFilter)

namespace {

// ---------------------------------------------------------------------------
// The raw data, as stored.

struct Note {
    QString code;
    QDateTime date;
    QString unitCode, unit, man;
    // Read from IsSH; stateMatches and the YsSum and NotGet computations test it.
    bool sh = false;
    // The five stored amounts of a note. ys - geted is the balance that the YsSum and NotGet sums
    // carry, and a note whose ys equals geted is left out of both.
    Money bill, yh, ys, geted, wl;
};

struct Line {
    QString code;
    // Read from SXCH_2.SH as an integer; the fixture gives 1 and 2 to the lines of one note. No
    // computed report uses it.
    int sh = 0;
    QString spCode, spName, spKg, spDw;
    // Quantity and price are held as Money too, so quantities such as 0.5 or 2.5 sum exactly.
    Money qty, price, amount;
};

struct Raw {
    QList<Note> notes;
    // A repeated BillCode keeps the position of the last row read, because QHash::insert replaces.
    QHash<QString, int> noteAt; // by BillCode
    QList<Line> lines;
    // A goods code missing here, like the fixture's G9, makes expected() drop that line from the
    // detail report only.
    QHash<QString, int> classOf; // goods code → SpClass
};

// Replaces *raw with the whole content of the three tables on the connected home, unfiltered, so
// every report can be recomputed from it. On a failing query it stores the driver's message in
// *error and returns false, leaving *raw holding only what was read before the failure.
bool readRaw(Raw *raw, QString *error)
{
    *raw = Raw();
    // Each result is walked once from front to back, so forward-only is enough. The same query
    // object serves all three SELECTs.
    QSqlQuery q(dm->ADOCon());
    q.setForwardOnly(true);
    if (!q.exec("SELECT BillCode, dDate, UnitCode, TheUnit, SXMan, IsSH, BillMoney, YhMoney, YsMoney, "
                "GetedMoney, "
                "WLMoney FROM SXCH")) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        Note n;
        n.code = q.value(0).toString();
        // Dates go through SqlDialect, so the same conversion applies whatever form the driver
        // returns the column in.
        n.date = SqlDialect::toDateTime(q.value(1));
        n.unitCode = q.value(2).toString();
        n.unit = q.value(3).toString();
        n.man = q.value(4).toString();
        n.sh = q.value(5).toBool();
        // Amounts are read as Money, never as double, so the sums below agree to the cent.
        n.bill = Money::fromVariant(q.value(6));
        n.yh = Money::fromVariant(q.value(7));
        n.ys = Money::fromVariant(q.value(8));
        n.geted = Money::fromVariant(q.value(9));
        n.wl = Money::fromVariant(q.value(10));
        // The index is taken before appending, so it is the position of the note about to be
        // added.
        raw->noteAt.insert(n.code, int(raw->notes.size()));
        raw->notes << n;
    }
    if (!q.exec("SELECT BillCode, SH, SpCode, SpName, SpKg, SpDW, SpQty, SpPrice, SpMoney FROM SXCH_2")) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        Line l;
        l.code = q.value(0).toString();
        l.sh = q.value(1).toInt();
        l.spCode = q.value(2).toString();
        l.spName = q.value(3).toString();
        l.spKg = q.value(4).toString();
        l.spDw = q.value(5).toString();
        l.qty = Money::fromVariant(q.value(6));
        l.price = Money::fromVariant(q.value(7));
        l.amount = Money::fromVariant(q.value(8));
        raw->lines << l;
    }
    if (!q.exec("SELECT SpCode, SpClass FROM ZlSpInfo")) {
        *error = q.lastError().text();
        return false;
    }
    // Maps each goods code to its category; a code listed twice keeps the last category read.
    while (q.next())
        raw->classOf.insert(q.value(0).toString(), q.value(1).toInt());
    return true;
}

// ---------------------------------------------------------------------------
// A report's result as text rows, the same way for the report's data set and
// for the sums computed here.

enum class Type { Text, Day, DateTime, Amount, Flag, Number };

// One compared column. name is looked up in the report's data set, and type selects how cellText
// writes the value, so both sides format alike.
struct Field {
    const char *name;
    Type type;
};

// Lists the compared columns of a report, with key columns first and sum columns last. This
// matches the row layout that Groups::result and expected() produce. An unknown kind yields an
// empty list.
QList<Field> fieldsOf(ReportKind kind)
{
    // The five period sums shared by the day, month and year reports. They are in the same order
    // as the values expected() passes to Groups::add.
    const QList<Field> periodSums = {{"单据总金额", Type::Amount},
                                     {"优惠总金额", Type::Amount},
                                     {"应收总金额", Type::Amount},
                                     {"已收总金额", Type::Amount},
                                     {"运费总金额", Type::Amount}};
    switch (kind) {
    case ReportKind::DaySale:
        return QList<Field>{{"日期", Type::Day}} + periodSums;
    case ReportKind::MonthSale:
        return QList<Field>{{"月份", Type::Text}} + periodSums;
    case ReportKind::YearSale:
        return QList<Field>{{"年份", Type::Text}} + periodSums;
    case ReportKind::KhSum:
        return {{"UnitCode", Type::Text},
                {"TheUnit", Type::Text},
                {"SpQty", Type::Amount},
                {"SpMoney", Type::Amount}};
    case ReportKind::EmpSum:
        return {{"SXMan", Type::Text}, {"SpQty", Type::Amount}, {"SpMoney", Type::Amount}};
    case ReportKind::SpSum:
        return {{"SpCode", Type::Text}, {"SpName", Type::Text},  {"SpKg", Type::Text},
                {"SpDW", Type::Text},   {"SpQty", Type::Amount}, {"SpMoney", Type::Amount}};
    case ReportKind::YsSum:
        return {{"UnitCode", Type::Text},
                {"TheUnit", Type::Text},
                {"BillMoney", Type::Amount},
                {"GetedMoney", Type::Amount},
                {"NoGetMoney", Type::Amount}};
    case ReportKind::NotGet:
        return {{"BillCode", Type::Text},     {"dDate", Type::DateTime}, {"UnitCode", Type::Text},
                {"TheUnit", Type::Text},      {"SXMan", Type::Text},     {"IsSH", Type::Flag},
                {"BillMoney", Type::Amount},  {"YhMoney", Type::Amount}, {"YsMoney", Type::Amount},
                {"GetedMoney", Type::Amount}, {"WLMoney", Type::Amount}, {"NoGet", Type::Amount}};
    // The order here matches the QStringList that expected() builds for each detail row, with the
    // category last.
    case ReportKind::SXCHDetail:
        return {{"BillCode", Type::Text},  {"dDate", Type::DateTime}, {"UnitCode", Type::Text},
                {"TheUnit", Type::Text},   {"SXMan", Type::Text},     {"ISSH", Type::Flag},
                {"SpCode", Type::Text},    {"SpName", Type::Text},    {"SpKg", Type::Text},
                {"SpDw", Type::Text},      {"SpQty", Type::Amount},   {"SpPrice", Type::Amount},
                {"SpMoney", Type::Amount}, {"SpClass", Type::Number}};
    }
    return {};
}

// Turns a value into text so the data set and the computed rows compare as strings. Dates keep
// whole seconds, amounts go through Money, and flags become 1 or 0. For example, a stored 93.4 and
// a computed 93.40 both come out as 93.4000, the text endDayCounts expects.
QString cellText(const QVariant &v, Type type)
{
    switch (type) {
    case Type::Text:
        return v.toString();
    case Type::Day:
        // Day keys keep only the date, so a note at 18:30 and one at midnight on the same day give
        // the same key.
        return SqlDialect::toDateTime(v).date().toString("yyyy-MM-dd");
    case Type::DateTime:
        return SqlDialect::toDateTime(v).toString("yyyy-MM-dd HH:mm:ss");
    case Type::Amount:
        return Money::fromVariant(v).toSqlText();
    case Type::Flag:
        return v.toBool() ? "1" : "0";
    case Type::Number:
        return QString::number(v.toInt());
    }
    return QString();
}

using Rows = QList<QStringList>;

// totals are compared with the grid's footer sums, so they need one Money for each entry of the
// report's sumFields, in that order.
struct Result {
    Rows rows;
    QList<Money> totals; // one per sum field of the report, in its order
};

// The rows of an opened report data set.
Rows rowsOf(DataSet *ds, ReportKind kind)
{
    // Rows come in the data set's order; compareAll sorts them before comparing.
    const QList<Field> fields = fieldsOf(kind);
    Rows rows;
    const int count = ds->recordCount();
    for (int r = 0; r < count; ++r) {
        QStringList row;
        for (const Field &f : fields) {
            // A field missing from the data set ends the whole test run through qFatal, not just
            // the current test function.
            if (ds->fieldIndex(f.name) < 0)
                qFatal("report %d has no field %s", int(kind), f.name);
            row << cellText(ds->value(r, f.name), f.type);
        }
        rows << row;
    }
    return rows;
}

// ---------------------------------------------------------------------------
// The same reports, computed from the raw rows.

bool inPeriod(const Note &n, const ReportFilter &f)
{
    // Only dates are compared, so both ends include the whole day. A note at 2026-01-31 18:30 is
    // inside a period ending 2026-01-31, and one at 2026-02-01 00:00 is not.
    const QDate d = n.date.date();
    return d >= f.from && d <= f.to;
}

bool matches(const QString &wanted, const QString &stored)
{
    // A blank filter matches everything. Otherwise the trimmed filter must equal the stored text
    // exactly, with no pattern matching: K'1% matches K'1% but not K'1X, and " K001 " matches
    // K001. The stored side is not trimmed.
    return wanted.trimmed().isEmpty() || stored == wanted.trimmed();
}

bool stateMatches(const Note &n, ConfirmFilter state)
{
    // All passes every note. Any other state passes notes whose flag equals whether the state is
    // Confirmed, so Unconfirmed keeps only notes with sh false.
    return state == ConfirmFilter::All || (state == ConfirmFilter::Confirmed) == n.sh;
}

QString amount(const Money &m)
{
    return m.toSqlText();
}

// Groups keyed by text lists, with running Money sums.
class Groups {
public:
    // sums is the number of Money columns each group carries. Every values list given to add must
    // have at least that many entries.
    explicit Groups(int sums) : m_sums(sums) {}
    void add(const QStringList &key, const QList<Money> &values)
    {
        // operator[] creates an empty list for a new key, which is then sized to m_sums
        // default-constructed Money values before the first addition.
        QList<Money> &s = m_groups[key];
        if (s.isEmpty())
            s = QList<Money>(m_sums);
        for (int i = 0; i < m_sums; ++i)
            s[i] += values.at(i);
    }
    // Rows come out in QMap order of their key lists. Totals add every group's sums column by
    // column, so each total equals the sum of its column over the rows.
    Result result() const
    {
        Result out;
        out.totals = QList<Money>(m_sums);
        for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
            QStringList row = it.key();
            for (int i = 0; i < m_sums; ++i) {
                row << amount(it.value().at(i));
                out.totals[i] += it.value().at(i);
            }
            out.rows << row;
        }
        return out;
    }

private:
    int m_sums;
    // Keyed by the whole text list, so one code under two names stays two groups. The fixture's
    // K001 appears under its old and its changed name this way.
    QMap<QStringList, QList<Money>> m_groups;
};

// Recomputes a report from the raw rows, applying the filters that report applies. Period reports
// group notes by the formatted date. The customer, handler and goods summaries group lines by
// their note's customer or handler, or by the goods, summing qty and amount. YsSum groups balances
// of confirmed open notes per customer. NotGet and SXCHDetail list their rows one by one.
Result expected(ReportKind kind, const ReportFilter &f, const Raw &raw)
{
    const QString customer = f.customerCode;
    switch (kind) {
    case ReportKind::DaySale:
    case ReportKind::MonthSale:
    case ReportKind::YearSale: {
        // With the yyyy-MM key, January 2025 and January 2026 stay two rows.
        const QString keyFormat = kind == ReportKind::DaySale     ? "yyyy-MM-dd"
                                  : kind == ReportKind::MonthSale ? "yyyy-MM"
                                                                  : "yyyy";
        Groups g(5);
        for (const Note &n : raw.notes)
            if (inPeriod(n, f) && matches(customer, n.unitCode) && matches(f.handler, n.man) &&
                stateMatches(n, f.state))
                g.add({n.date.date().toString(keyFormat)}, {n.bill, n.yh, n.ys, n.geted, n.wl});
        return g.result();
    }
    case ReportKind::KhSum:
    case ReportKind::EmpSum:
    case ReportKind::SpSum: {
        Groups g(2);
        for (const Line &l : raw.lines) {
            const auto at = raw.noteAt.constFind(l.code);
            // A line whose BillCode has no note is not counted.
            if (at == raw.noteAt.cend())
                continue;
            const Note &n = raw.notes.at(at.value());
            // All three summaries apply the period and the confirm state to every line, but each
            // applies only its own other filters. The customer filter affects only KhSum, the
            // handler only EmpSum, and goods code, name and spec only SpSum.
            if (!inPeriod(n, f) || !stateMatches(n, f.state))
                continue;
            if (kind == ReportKind::KhSum && matches(customer, n.unitCode))
                g.add({n.unitCode, n.unit}, {l.qty, l.amount});
            else if (kind == ReportKind::EmpSum && matches(f.handler, n.man))
                g.add({n.man}, {l.qty, l.amount});
            else if (kind == ReportKind::SpSum && matches(f.goodsCode, l.spCode) &&
                     matches(f.goodsName, l.spName) && matches(f.goodsKg, l.spKg))
                g.add({l.spCode, l.spName, l.spKg, l.spDw}, {l.qty, l.amount});
        }
        return g.result();
    }
    case ReportKind::YsSum: {
        // Only confirmed notes whose ys differs from geted count, and the customer, handler and
        // state filters are not applied. The fixture's overpaid note gives 80.00 - 90.00 = -10 for
        // its customer.
        Groups g(3);
        for (const Note &n : raw.notes)
            if (n.sh && n.ys != n.geted && inPeriod(n, f))
                g.add({n.unitCode, n.unit}, {n.ys, n.geted, n.ys - n.geted});
        return g.result();
    }
    case ReportKind::NotGet: {
        Result out;
        // Five totals: bill, yh, ys, geted and the balance. wl is shown as a column but not
        // summed.
        out.totals = QList<Money>(5);
        for (const Note &n : raw.notes) {
            // Unconfirmed and fully settled notes are skipped here whatever f.state holds, and
            // f.state itself is not consulted.
            if (!n.sh || n.ys == n.geted || !inPeriod(n, f) || !matches(customer, n.unitCode) ||
                !matches(f.handler, n.man))
                continue;
            // IsSH is written as 1 because only confirmed notes reach this point.
            out.rows << QStringList{n.code,         n.date.toString("yyyy-MM-dd HH:mm:ss"),
                                    n.unitCode,     n.unit,
                                    n.man,          "1",
                                    amount(n.bill), amount(n.yh),
                                    amount(n.ys),   amount(n.geted),
                                    amount(n.wl),   amount(n.ys - n.geted)};
            const Money values[] = {n.bill, n.yh, n.ys, n.geted, n.ys - n.geted};
            for (int i = 0; i < 5; ++i)
                out.totals[i] += values[i];
        }
        return out;
    }
    case ReportKind::SXCHDetail: {
        Result out;
        out.totals = QList<Money>(3);
        for (const Line &l : raw.lines) {
            const auto at = raw.noteAt.constFind(l.code);
            const auto cls = raw.classOf.constFind(l.spCode);
            if (at == raw.noteAt.cend() || cls == raw.classOf.cend())
                continue; // no note, or goods no longer on file
            const Note &n = raw.notes.at(at.value());
            // A classId below zero means no category filter; otherwise the goods must be filed
            // directly under that id. Unlike the summaries, this report applies every filter
            // together.
            if (!inPeriod(n, f) || !matches(customer, n.unitCode) || !matches(f.handler, n.man) ||
                !matches(f.goodsCode, l.spCode) || !matches(f.goodsName, l.spName) ||
                !matches(f.goodsKg, l.spKg) || (f.classId >= 0 && cls.value() != f.classId) ||
                !stateMatches(n, f.state))
                continue;
            out.rows << QStringList{n.code,
                                    n.date.toString("yyyy-MM-dd HH:mm:ss"),
                                    n.unitCode,
                                    n.unit,
                                    n.man,
                                    n.sh ? "1" : "0",
                                    l.spCode,
                                    l.spName,
                                    l.spKg,
                                    l.spDw,
                                    amount(l.qty),
                                    amount(l.price),
                                    amount(l.amount),
                                    QString::number(cls.value())};
            // The totals are qty, price and amount, so the price column is summed as well.
            out.totals[0] += l.qty;
            out.totals[1] += l.price;
            out.totals[2] += l.amount;
        }
        return out;
    }
    }
    return {};
}

// The nine kinds, in the order compareAll checks them and periodUsesDateIndex_data adds its rows.
const QList<ReportKind> AllKinds = {ReportKind::DaySale, ReportKind::MonthSale, ReportKind::YearSale,
                                    ReportKind::KhSum,   ReportKind::EmpSum,    ReportKind::SpSum,
                                    ReportKind::YsSum,   ReportKind::NotGet,    ReportKind::SXCHDetail};

// The caption labels failure messages and data row names.
QString kindName(ReportKind kind)
{
    return Reports::definition(kind).caption;
}

// ---------------------------------------------------------------------------
// The hand-made fixture.

struct FixtureNote {
    const char *code;
    const char *date;
    const char *unitCode, *unit, *man;
    bool sh;
    // Amounts are decimal text, parsed into Money by insertFixture.
    const char *bill, *yh, *ys, *geted, *wl;
};

// Amounts have cents so that a sum through double or a lost line shows.
const FixtureNote FixtureNotes[] = {
    // Before the first day, by one second.
    {"No.20241231-00001", "2024-12-31 23:59:59", "K001", "甲公司", "张三", true, "11.11", "0", "11.11", "0",
     "0"},
    // January 2025: settled, and open.
    {"No.20250110-00001", "2025-01-10 00:00:00", "K001", "甲公司", "张三", true, "100.55", "0.55", "100.00",
     "100.00", "5.10"},
    {"No.20250131-00001", "2025-01-31 00:00:00", "K002", "乙商店", "李四", true, "200.01", "0", "200.01",
     "50.00", "0"},
    // January 2026: overpaid; on the last day at midnight and in the evening;
    // unconfirmed; under a changed customer name.
    {"No.20260105-00001", "2026-01-05 00:00:00", "K001", "甲公司", "李四", true, "80.25", "0.25", "80.00",
     "90.00", "0"},
    {"No.20260131-00001", "2026-01-31 00:00:00", "K003", "丙超市", "李四", true, "33.33", "0", "33.33", "0",
     "2.02"},
    {"No.20260131-00002", "2026-01-31 18:30:00", "K002", "乙商店", "张三", true, "60.07", "0", "60.07", "0",
     "0"},
    {"No.20260120-00001", "2026-01-20 00:00:00", "K002", "乙商店", "张三", false, "300.30", "0", "300.30",
     "0", "7.70"},
    {"No.20260121-00001", "2026-01-21 00:00:00", "K001", "甲公司（新）", "张三", true, "44.44", "0", "44.44",
     "4.00", "0"},
    // A code and a handler with a quote and a per cent sign, and a code that a
    // pasted LIKE pattern would also match.
    {"No.20260115-00001", "2026-01-15 00:00:00", "K'1%", "引号客户", "王'五%", true, "25.50", "0", "25.50",
     "0", "0"},
    {"No.20260116-00001", "2026-01-16 00:00:00", "K'1X", "相似客户", "王'五%X", true, "12.12", "0", "12.12",
     "0", "0"},
    // A note without lines (freight only).
    {"No.20260117-00001", "2026-01-17 00:00:00", "K004", "无货客户", "赵六", true, "0", "0", "8.80", "0",
     "8.80"},
    // The first moment after the last day.
    {"No.20260201-00001", "2026-02-01 00:00:00", "K002", "乙商店", "张三", true, "99.99", "0", "99.99", "0",
     "0"},
};

struct FixtureLine {
    const char *code;
    // Written to SXCH_2.SH; the lines of one note carry 1 and 2.
    int sh;
    const char *spCode, *spName, *spKg, *spDw;
    const char *qty, *price, *amount;
};

// G1 and G3 are filed under category 10, G2 under 20; G9 was deleted.
const FixtureLine FixtureLines[] = {
    {"No.20241231-00001", 1, "G1", "螺丝刀", "PH2", "把", "1", "11.11", "11.11"},
    {"No.20250110-00001", 1, "G1", "螺丝刀", "PH2", "把", "2", "25.25", "50.50"},
    {"No.20250110-00001", 2, "G2", "洗洁精", "1.1kg", "瓶", "5", "10.01", "50.05"},
    {"No.20250131-00001", 1, "G3", "螺丝刀", "PH1", "把", "3", "66.67", "200.01"},
    {"No.20260105-00001", 1, "G1", "螺丝刀", "PH2", "把", "1", "30.25", "30.25"},
    {"No.20260105-00001", 2, "G9", "旧货品", "", "个", "10", "5.00", "50.00"},
    {"No.20260131-00001", 1, "G2", "洗洁精", "1.1kg", "瓶", "3", "11.11", "33.33"},
    {"No.20260131-00002", 1, "G1", "螺丝刀(旧名)", "PH2", "把", "1", "60.07", "60.07"},
    {"No.20260120-00001", 1, "G2", "洗洁精", "1.1kg", "瓶", "30", "10.01", "300.30"},
    {"No.20260121-00001", 1, "G3", "螺丝刀", "PH1", "把", "0.5", "88.88", "44.44"},
    {"No.20260115-00001", 1, "G2", "洗洁精", "1.1kg", "瓶", "2.5", "10.20", "25.50"},
    {"No.20260116-00001", 1, "G1", "螺丝刀", "PH2", "把", "1", "12.12", "12.12"},
    {"No.20260201-00001", 1, "G1", "螺丝刀", "PH2", "把", "9", "11.11", "99.99"},
};

// Writes three goods, twelve notes and thirteen lines inside one transaction, and commits only
// when every insert has succeeded. The first failing insert stores the driver's message and
// returns false before commit.
bool insertFixture(QString *error)
{
    Transaction tx(dm->ADOCon());
    if (!tx.begin(error))
        return false;
    QSqlQuery q(dm->ADOCon());
    // Executes the currently prepared statement with the values bound so far, and copies the error
    // text on failure.
    auto run = [&] {
        if (q.exec())
            return true;
        *error = q.lastError().text();
        return false;
    };
    q.prepare("INSERT INTO ZlSpInfo (SpCode, SpName, SpKg, SpDw, SpClass) VALUES (:c, :n, :k, :d, :cls)");
    // G9 has no row here, which is what removes its line from the detail report while SpSum still
    // lists it.
    const struct {
        const char *code, *name, *kg, *dw;
        int cls;
    } goods[] = {{"G1", "螺丝刀", "PH2", "把", 10},
                 {"G2", "洗洁精", "1.1kg", "瓶", 20},
                 {"G3", "螺丝刀", "PH1", "把", 10}};
    for (const auto &g : goods) {
        q.bindValue(":c", QString::fromUtf8(g.code));
        q.bindValue(":n", QString::fromUtf8(g.name));
        q.bindValue(":k", QString::fromUtf8(g.kg));
        q.bindValue(":d", QString::fromUtf8(g.dw));
        q.bindValue(":cls", g.cls);
        if (!run())
            return false;
    }
    q.prepare(
        "INSERT INTO SXCH (BillCode, dDate, UnitCode, TheUnit, SXMan, IsSH, BillMoney, YhMoney, YsMoney, "
        "GetedMoney, WLMoney) VALUES (:code, :d, :uc, :unit, :man, :sh, :bill, :yh, :ys, :geted, :wl)");
    for (const FixtureNote &n : FixtureNotes) {
        q.bindValue(":code", QString::fromUtf8(n.code));
        // The date is bound as the fixture's text, with seconds, so the one-second edges keep
        // their exact times.
        q.bindValue(":d", QString::fromUtf8(n.date));
        q.bindValue(":uc", QString::fromUtf8(n.unitCode));
        q.bindValue(":unit", QString::fromUtf8(n.unit));
        q.bindValue(":man", QString::fromUtf8(n.man));
        q.bindValue(":sh", n.sh);
        // Each amount is parsed into Money and bound as its SQL text, so the stored value is the
        // exact decimal and never passes through a double.
        q.bindValue(":bill", Money::parse(QString::fromUtf8(n.bill)).toSqlText());
        q.bindValue(":yh", Money::parse(QString::fromUtf8(n.yh)).toSqlText());
        q.bindValue(":ys", Money::parse(QString::fromUtf8(n.ys)).toSqlText());
        q.bindValue(":geted", Money::parse(QString::fromUtf8(n.geted)).toSqlText());
        q.bindValue(":wl", Money::parse(QString::fromUtf8(n.wl)).toSqlText());
        if (!run())
            return false;
    }
    q.prepare("INSERT INTO SXCH_2 (BillCode, SH, SpCode, SpName, SpKg, SpDW, SpQty, SpPrice, SpMoney) "
              "VALUES (:code, :sh, :sp, :name, :kg, :dw, :qty, :price, :amount)");
    for (const FixtureLine &l : FixtureLines) {
        q.bindValue(":code", QString::fromUtf8(l.code));
        q.bindValue(":sh", l.sh);
        q.bindValue(":sp", QString::fromUtf8(l.spCode));
        q.bindValue(":name", QString::fromUtf8(l.spName));
        q.bindValue(":kg", QString::fromUtf8(l.spKg));
        q.bindValue(":dw", QString::fromUtf8(l.spDw));
        q.bindValue(":qty", Money::parse(QString::fromUtf8(l.qty)).toSqlText());
        q.bindValue(":price", Money::parse(QString::fromUtf8(l.price)).toSqlText());
        q.bindValue(":amount", Money::parse(QString::fromUtf8(l.amount)).toSqlText());
        if (!run())
            return false;
    }
    // Nothing written above is committed unless every insert succeeded.
    return tx.commit(error);
}

ReportFilter period(const QDate &from, const QDate &to)
{
    // Only the dates are set; the other filter fields keep ReportFilter's defaults.
    ReportFilter f;
    f.from = from;
    f.to = to;
    return f;
}

// The whole fixture range: 2025-01-01 to 2026-01-31.
ReportFilter fixtureRange()
{
    // This range excludes the 2024-12-31 23:59:59 note and the 2026-02-01 00:00 note, which sit
    // just outside it.
    return period(QDate(2025, 1, 1), QDate(2026, 1, 31));
}

} // namespace

// Each test slot calls use() first, so the data it sees does not depend on which slot ran before
// it.
class TestReportQueries : public QObject {
    Q_OBJECT

private:
    // Two separate databases: m_fixture holds the hand-made rows and m_demo the seeded ones.
    std::unique_ptr<TestHome> m_fixture;
    std::unique_ptr<TestHome> m_demo;
    // The home whose connection is open, or null; m_raw was read from it.
    TestHome *m_connected = nullptr;
    Raw m_raw; // of the home connected
    // Filled by DemoData::seed. demoReports_data checks the note count in m_raw against it, and
    // the whole-sample periods use its first and last day.
    DemoData::Summary m_demoSummary;

    // Switches the open connection to home and rereads Raw from it. A call for the home already
    // connected returns at once, so every test can call it first.
    bool use(TestHome *home)
    {
        if (m_connected == home)
            return true;
        // Both homes name their connection alike: one at a time.
        if (m_connected)
            m_connected->disconnect();
        // Cleared before connecting, so a failed connect or read leaves no home marked as
        // connected and the next call tries again.
        m_connected = nullptr;
        if (!home->connect())
            return false;
        QString error;
        if (!readRaw(&m_raw, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        m_connected = home;
        return true;
    }

    // For each kind, sets up a grid, opens the report with f, reads its rows and footer sums, and
    // compares them with expected(). A failing QVERIFY2 returns from compareAll at once, so later
    // kinds are not checked for that data row.
    void compareAll(const ReportFilter &f)
    {
        for (ReportKind kind : AllKinds) {
            // As the page does it: the grid bound first, then the refresh.
            DBGrid grid;
            // The grid is set up before the report opens, so the footer sums read below are
            // computed by the grid over the opened data set.
            Reports::setUpGrid(&grid, kind);
            QString error;
            QVERIFY2(Reports::open(kind, f, &error), qPrintable(kindName(kind) + ": " + error));
            Result got;
            got.rows = rowsOf(Reports::dataSetOf(kind), kind);
            // Footer sums are read in sumFields order, the same order in which expected() fills
            // its totals.
            for (const QString &field : Reports::definition(kind).sumFields)
                got.totals << grid.footerSum(grid.columnIndex(field));
            Result want = expected(kind, f, m_raw);
            // Row order is the database's (its collation); the figures are
            // what must agree.
            std::sort(got.rows.begin(), got.rows.end());
            std::sort(want.rows.begin(), want.rows.end());
            const QByteArray what = kindName(kind).toUtf8();
            QVERIFY2(got.rows.size() == want.rows.size(), qPrintable(QString("%1: %2 rows, expected %3")
                                                                         .arg(kindName(kind))
                                                                         .arg(got.rows.size())
                                                                         .arg(want.rows.size())));
            for (int r = 0; r < want.rows.size(); ++r)
                QVERIFY2(got.rows.at(r) == want.rows.at(r),
                         qPrintable(QString("%1: row\n  %2\nexpected\n  %3")
                                        .arg(kindName(kind), got.rows.at(r).join(" | "),
                                             want.rows.at(r).join(" | "))));
            // Only a size mismatch uses the bare caption as its message.
            QVERIFY2(got.totals.size() == want.totals.size(), what.constData());
            for (int i = 0; i < want.totals.size(); ++i)
                QVERIFY2(got.totals.at(i) == want.totals.at(i),
                         qPrintable(QString("%1: footer %2 is %3, expected %4")
                                        .arg(kindName(kind), Reports::definition(kind).sumFields.at(i),
                                             got.totals.at(i).toSqlText(), want.totals.at(i).toSqlText())));
        }
    }

    // The key column of a period report, in the order the report gives.
    QStringList keysOf(ReportKind kind, const ReportFilter &f)
    {
        // The keys are left unsorted, so callers can check the order the report gives. A failed
        // open returns a one-item list holding the error text, which then shows in the failed
        // comparison.
        QString error;
        if (!Reports::open(kind, f, &error))
            return {error};
        const Field key = fieldsOf(kind).first();
        DataSet *ds = Reports::dataSetOf(kind);
        QStringList keys;
        for (int r = 0; r < ds->recordCount(); ++r)
            keys << cellText(ds->value(r, key.name), key.type);
        return keys;
    }

    // One column of a report's rows, as text, sorted.
    QStringList columnOf(ReportKind kind, const ReportFilter &f, const char *field)
    {
        // Values use plain toString rather than cellText and are sorted, so callers compare text
        // columns regardless of row order. A failed open returns the error text as the only item.
        QString error;
        if (!Reports::open(kind, f, &error))
            return {error};
        DataSet *ds = Reports::dataSetOf(kind);
        QStringList values;
        for (int r = 0; r < ds->recordCount(); ++r)
            values << ds->value(r, field).toString();
        values.sort();
        return values;
    }

private Q_SLOTS:
    void initTestCase()
    {
        MVSALE_REQUIRE_BACKEND();
        // Each home is filled while connected and then disconnected, because both homes use the
        // same connection name (see use()).
        m_fixture = std::make_unique<TestHome>();
        QVERIFY2(m_fixture->isValid(), qPrintable(m_fixture->error()));
        QVERIFY(m_fixture->connect());
        QString error;
        QVERIFY2(insertFixture(&error), qPrintable(error));
        m_fixture->disconnect();

        m_demo = std::make_unique<TestHome>();
        QVERIFY2(m_demo->isValid(), qPrintable(m_demo->error()));
        QVERIFY(m_demo->connect());
        // Seeds the demo home and records the summary that demoReports_data checks m_raw against.
        QVERIFY2(DemoData::seed(*dm, 400, &error, &m_demoSummary), qPrintable(error));
        m_demo->disconnect();
    }

    void cleanupTestCase()
    {
        // Cleared first, so no pointer to a destroyed home remains.
        m_connected = nullptr;
        m_demo.reset();
        m_fixture.reset();
    }

    void customerCodeOf_data()
    {
        // The code is the text before the first ')', trimmed, or the whole text trimmed when there
        // is no bracket. A bracket at the start gives an empty code.
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QString>("code");
        QTest::newRow("from the lookup") << "K00001)张三"
                                         << "K00001";
        QTest::newRow("typed by hand, taken whole") << "K00001"
                                                    << "K00001";
        QTest::newRow("blanks around") << "  K00001 ) 张三 "
                                       << "K00001";
        QTest::newRow("typed with blanks") << " K00002 "
                                           << "K00002";
        QTest::newRow("quote and per cent") << "K'1%)引号客户"
                                            << "K'1%";
        QTest::newRow("first bracket counts") << "A)B)C"
                                              << "A";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("bracket only") << ")张三"
                                      << "";
    }
    void customerCodeOf()
    {
        QFETCH(QString, boxText);
        QFETCH(QString, code);
        QCOMPARE(ReportFilter::customerCodeOf(boxText), code);
    }

    // Every report on the fixture under every filter matches the sums
    // computed here.
    void fixtureReports_data()
    {
        // Each row is one filter over the fixture. The rows reuse f, so it is reset to the whole
        // range wherever a row must not carry earlier settings. The spec row keeps the goods name
        // set for the row before it.
        QTest::addColumn<ReportFilter>("filter");
        const ReportFilter all = fixtureRange();
        QTest::newRow("whole range") << all;
        // Takes in the two notes one second before and at the first moment after the fixture
        // range.
        QTest::newRow("wider than the data") << period(QDate(2024, 1, 1), QDate(2026, 12, 31));
        QTest::newRow("the last day alone") << period(QDate(2026, 1, 31), QDate(2026, 1, 31));
        QTest::newRow("the first day alone") << period(QDate(2025, 1, 10), QDate(2025, 1, 10));
        // No fixture note falls in June 2025, so every report must come back empty.
        QTest::newRow("no notes") << period(QDate(2025, 6, 1), QDate(2025, 6, 30));
        ReportFilter f = all;
        f.customerCode = "K002";
        QTest::newRow("customer") << f;
        // There is no bracket in the text, so the whole code is kept, quote and per cent sign
        // included. The similar code K'1X must stay out.
        f.customerCode = ReportFilter::customerCodeOf("K'1%");
        QTest::newRow("customer with quote and per cent") << f;
        // The blanks are trimmed by matches(), so this must select exactly what K001 selects.
        f.customerCode = " K001 ";
        QTest::newRow("customer with blanks") << f;
        f = all;
        f.handler = "张三";
        QTest::newRow("handler") << f;
        f.handler = "王'五%";
        QTest::newRow("handler with quote and per cent") << f;
        f = all;
        f.state = ConfirmFilter::Confirmed;
        QTest::newRow("confirmed") << f;
        f.state = ConfirmFilter::Unconfirmed;
        QTest::newRow("unconfirmed") << f;
        f = all;
        f.goodsCode = "G1";
        QTest::newRow("goods code") << f;
        f = all;
        f.goodsName = "螺丝刀";
        QTest::newRow("goods name as on the lines") << f;
        f.goodsKg = "PH1";
        QTest::newRow("goods name and spec") << f;
        f = all;
        f.classId = 10;
        QTest::newRow("category") << f;
        f.classId = 99;
        // No goods are filed under 99. The detail report is therefore empty, while reports that
        // ignore the category are not.
        QTest::newRow("category without goods") << f;
        f = all;
        f.customerCode = "K002";
        f.handler = "张三";
        f.state = ConfirmFilter::Confirmed;
        f.goodsCode = "G1";
        QTest::newRow("everything at once") << f;
    }
    void fixtureReports()
    {
        QFETCH(ReportFilter, filter);
        QVERIFY(use(m_fixture.get()));
        compareAll(filter);
    }

    // The same on demonstration data, with filters taken from its rows.
    void demoReports_data()
    {
        // Derives the filters from the demo data so each row selects something. It takes the
        // busiest month, then within it the most frequent customer, handler and goods code.
        QTest::addColumn<ReportFilter>("filter");
        // Connecting is needed here because the data rows are built from the demo home's m_raw.
        QVERIFY(use(m_demo.get()));
        QVERIFY(m_raw.notes.size() == m_demoSummary.notes);
        // The busiest month, its busiest customer, handler and goods.
        QMap<QDate, int> perMonth;
        for (const Note &n : std::as_const(m_raw.notes))
            ++perMonth[QDate(n.date.date().year(), n.date.date().month(), 1)];
        QDate month;
        // Comparing with a strict > over ascending dates keeps the earliest of equally busy
        // months.
        for (auto it = perMonth.cbegin(); it != perMonth.cend(); ++it)
            if (!month.isValid() || it.value() > perMonth.value(month))
                month = it.key();
        // From the first to the last day of that month.
        const ReportFilter inMonth = period(month, month.addMonths(1).addDays(-1));
        QMap<QString, int> customers, handlers, goods;
        for (const Note &n : std::as_const(m_raw.notes)) {
            if (inPeriod(n, inMonth)) {
                ++customers[n.unitCode];
                ++handlers[n.man];
            }
        }
        for (const Line &l : std::as_const(m_raw.lines))
            if (m_raw.noteAt.contains(l.code) &&
                inPeriod(m_raw.notes.at(m_raw.noteAt.value(l.code)), inMonth))
                ++goods[l.spCode];
        // Returns the key with the highest count, and the smallest key on ties. An empty map gives
        // an empty string, which the QVERIFY below rejects.
        auto most = [](const QMap<QString, int> &counts) {
            QString best;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (best.isEmpty() || it.value() > counts.value(best))
                    best = it.key();
            return best;
        };
        const QString customer = most(customers);
        const QString handler = most(handlers);
        QMap<QString, int> handlersOfCustomer;
        for (const Note &n : std::as_const(m_raw.notes))
            if (inPeriod(n, inMonth) && n.unitCode == customer)
                ++handlersOfCustomer[n.man];
        // The handler for the combined row comes from the chosen customer's own notes, so customer
        // and handler together still find rows.
        const QString customersHandler = most(handlersOfCustomer);
        const QString goodsCode = most(goods);
        QVERIFY(!customer.isEmpty() && !handler.isEmpty() && !goodsCode.isEmpty());
        // The last line of the chosen goods supplies the name and spec used as filters.
        Line sample;
        for (const Line &l : std::as_const(m_raw.lines))
            if (l.spCode == goodsCode)
                sample = l;

        const ReportFilter inYear = period(QDate(month.year(), 1, 1), QDate(month.year(), 12, 31));
        QTest::newRow("busiest month") << inMonth;
        QTest::newRow("its year") << inYear;
        QTest::newRow("every day of the sample") << period(m_demoSummary.firstDay, m_demoSummary.lastDay);
        ReportFilter f = inMonth;
        f.state = ConfirmFilter::Confirmed;
        QTest::newRow("month, confirmed") << f;
        f = period(m_demoSummary.firstDay, m_demoSummary.lastDay);
        f.state = ConfirmFilter::Unconfirmed;
        QTest::newRow("whole sample, unconfirmed") << f;
        f = inYear;
        f.customerCode = customer;
        QTest::newRow("year, customer") << f;
        f.handler = customersHandler;
        f.state = ConfirmFilter::Confirmed;
        QTest::newRow("year, customer, handler, confirmed") << f;
        f = inMonth;
        f.handler = handler;
        QTest::newRow("month, handler") << f;
        f = inYear;
        f.goodsCode = goodsCode;
        QTest::newRow("year, goods code") << f;
        f = inYear;
        f.goodsName = sample.spName;
        QTest::newRow("year, goods name") << f;
        f.goodsKg = sample.spKg;
        QTest::newRow("year, goods name and spec") << f;
        f = inYear;
        // The category the chosen goods are filed under, read from ZlSpInfo.
        f.classId = m_raw.classOf.value(goodsCode);
        QTest::newRow("year, category") << f;
    }
    void demoReports()
    {
        QFETCH(ReportFilter, filter);
        QVERIFY(use(m_demo.get()));
        // The detail report applies every filter: it must find something, or
        // the comparison would prove little.
        QVERIFY(!expected(ReportKind::SXCHDetail, filter, m_raw).rows.isEmpty());
        compareAll(filter);
    }

    // The edge cases, stated outright on the fixture.
    void periodKeys()
    {
        QVERIFY(use(m_fixture.get()));
        // The whole range leaves out the 2024 and February notes, so two months and two years
        // remain.
        const ReportFilter all = fixtureRange();
        // The same month of two years stays two rows.
        QCOMPARE(keysOf(ReportKind::MonthSale, all), QStringList({"2025-01", "2026-01"}));
        QCOMPARE(keysOf(ReportKind::YearSale, all), QStringList({"2025", "2026"}));
        // The last day: the midnight note and the evening one, one day row.
        const ReportFilter lastDay = period(QDate(2026, 1, 31), QDate(2026, 1, 31));
        // On the last day the two notes give 33.33 + 60.07 = 93.40 for the first sum and 2.02 + 0
        // = 2.02 for freight. keysOf leaves the DaySale data set open, and the two reads below
        // rely on that.
        QCOMPARE(keysOf(ReportKind::DaySale, lastDay), QStringList({"2026-01-31"}));
        QCOMPARE(Money::fromVariant(Reports::dataSetOf(ReportKind::DaySale)->value(0, "单据总金额")),
                 Money::parse("93.40"));
        QCOMPARE(Money::fromVariant(Reports::dataSetOf(ReportKind::DaySale)->value(0, "运费总金额")),
                 Money::parse("2.02"));
    }

    // A note dated on the end day counts in every report, at any time of day.
    void endDayCounts_data()
    {
        // For the first sum field, expected is the day's total as Money text. For any other field
        // it is a space-separated list of the distinct values the last day must show.
        QTest::addColumn<ReportKind>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        const QString evening = "No.20260131-00002";
        // 33.33 from the midnight note plus 60.07 from the evening one, written the way toSqlText
        // writes it.
        QTest::newRow("daily") << ReportKind::DaySale << "单据总金额"
                               << "93.4000";
        QTest::newRow("monthly") << ReportKind::MonthSale << "单据总金额"
                                 << "93.4000";
        QTest::newRow("yearly") << ReportKind::YearSale << "单据总金额"
                                << "93.4000";
        QTest::newRow("by customer") << ReportKind::KhSum << "UnitCode"
                                     << "K002 K003";
        QTest::newRow("by handler") << ReportKind::EmpSum << "SXMan"
                                    << "张三 李四";
        QTest::newRow("by goods") << ReportKind::SpSum << "SpName"
                                  << "洗洁精 螺丝刀(旧名)";
        QTest::newRow("ledger") << ReportKind::YsSum << "UnitCode"
                                << "K002 K003";
        QTest::newRow("statement") << ReportKind::NotGet << "BillCode"
                                   << "No.20260131-00001 " + evening;
        QTest::newRow("detail") << ReportKind::SXCHDetail << "BillCode"
                                << "No.20260131-00001 " + evening;
    }
    void endDayCounts()
    {
        QFETCH(ReportKind, kind);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QVERIFY(use(m_fixture.get()));
        const ReportFilter f = period(QDate(2026, 1, 1), QDate(2026, 1, 31));
        const ReportFilter lastDay = period(QDate(2026, 1, 31), QDate(2026, 1, 31));
        // Sum rows read the first record of the report opened on the last day alone. The other
        // rows compare the distinct values of one column.
        if (field == "单据总金额") {
            QString error;
            QVERIFY2(Reports::open(kind, lastDay, &error), qPrintable(error));
            QCOMPARE(Money::fromVariant(Reports::dataSetOf(kind)->value(0, field)).toSqlText(), expected);
            return;
        }
        QStringList values = columnOf(kind, lastDay, field.toUtf8().constData());
        // A value can repeat over several rows, such as a BillCode over the lines of its note, so
        // duplicates are dropped before comparing.
        values.removeDuplicates();
        QStringList want = expected.split(' ');
        want.sort();
        QCOMPARE(values, want);
        // Over the month, the evening note is there too.
        if (kind == ReportKind::NotGet || kind == ReportKind::SXCHDetail)
            QVERIFY(columnOf(kind, f, "BillCode").contains("No.20260131-00002"));
    }

    void receivables()
    {
        QVERIFY(use(m_fixture.get()));
        const ReportFilter all = fixtureRange();
        // Fully paid (20250110) and unconfirmed (20260120) notes are absent;
        // the overpaid one (20260105) is listed with its negative balance.
        QCOMPARE(columnOf(ReportKind::NotGet, all, "BillCode"),
                 QStringList({"No.20250131-00001", "No.20260105-00001", "No.20260115-00001",
                              "No.20260116-00001", "No.20260117-00001", "No.20260121-00001",
                              "No.20260131-00001", "No.20260131-00002"}));
        DataSet *ds = Reports::dataSetOf(ReportKind::NotGet);
        // locate moves the data set onto that note, and value() without a row reads at that
        // position: 80.00 - 90.00 = -10.
        QVERIFY(ds->locate("BillCode", "No.20260105-00001"));
        QCOMPARE(Money::fromVariant(ds->value("NoGet")), Money::parse("-10"));

        QString error;
        QVERIFY2(Reports::open(ReportKind::YsSum, all, &error), qPrintable(error));
        ds = Reports::dataSetOf(ReportKind::YsSum);
        QMap<QString, Money> balance;
        for (int r = 0; r < ds->recordCount(); ++r)
            balance[ds->value(r, "UnitCode").toString() + "/" + ds->value(r, "TheUnit").toString()] =
                Money::fromVariant(ds->value(r, "NoGetMoney"));
        QCOMPARE(balance.value("K001/甲公司"), Money::parse("-10"));
        QCOMPARE(balance.value("K001/甲公司（新）"), Money::parse("40.44"));
        QCOMPARE(balance.value("K002/乙商店"), Money::parse("210.08")); // 150.01 + 60.07, not the draft
        QCOMPARE(balance.value("K004/无货客户"), Money::parse("8.80")); // freight only
        // Seven customer and name pairs have an open balance: K001 under both names, K002, K003,
        // K'1%, K'1X and K004.
        QCOMPARE(balance.size(), 7);
    }

    void linesAndGoods()
    {
        QVERIFY(use(m_fixture.get()));
        ReportFilter f = fixtureRange();
        // The note without lines is in the period reports only.
        QVERIFY(!columnOf(ReportKind::KhSum, f, "UnitCode").contains("K004"));
        QVERIFY(!columnOf(ReportKind::EmpSum, f, "SXMan").contains("赵六"));
        QVERIFY(!columnOf(ReportKind::SXCHDetail, f, "UnitCode").contains("K004"));
        QCOMPARE(keysOf(ReportKind::DaySale, period(QDate(2026, 1, 17), QDate(2026, 1, 17))),
                 QStringList({"2026-01-17"}));
        // A line of deleted goods leaves the detail report but not the goods
        // summary, which reads the lines alone.
        QVERIFY(!columnOf(ReportKind::SXCHDetail, f, "SpCode").contains("G9"));
        QVERIFY(columnOf(ReportKind::SpSum, f, "SpCode").contains("G9"));
        // The category matches goods filed directly under it.
        f.classId = 10;
        QStringList codes = columnOf(ReportKind::SXCHDetail, f, "SpCode");
        codes.removeDuplicates();
        // G9 has no category and G2 is filed under 20, so only G1 and G3 remain.
        QCOMPARE(codes, QStringList({"G1", "G3"}));
        // Names compare with the text on the lines: the renamed line is apart.
        f = fixtureRange();
        f.goodsName = "螺丝刀";
        codes = columnOf(ReportKind::SXCHDetail, f, "BillCode");
        QVERIFY(!codes.contains("No.20260131-00002"));
        // Five lines in the range carry exactly that name, on the notes 20250110, 20250131,
        // 20260105, 20260116 and 20260121. The lines of 2024-12-31 and 2026-02-01 fall outside the
        // period.
        QCOMPARE(codes.size(), 5);
    }

    // On the embedded edition a period is read through the date index. Without
    // statistics the planner's choice does not depend on the amount of data,
    // so the plan here is the plan of a large account set, where walking every
    // note in handler order, or every line, takes several times longer.
    void periodUsesDateIndex_data()
    {
        // One row per report for the whole state and one for the confirmed state, so the plan is
        // checked with and without the state condition.
        QTest::addColumn<ReportKind>("kind");
        QTest::addColumn<ConfirmFilter>("state");
        if (TestBackend::isPostgres())
            QSKIP("the server plans by its own statistics");
        for (ReportKind kind : AllKinds) {
            QTest::newRow(qPrintable(kindName(kind) + "/全部")) << kind << ConfirmFilter::All;
            QTest::newRow(qPrintable(kindName(kind) + "/已审核")) << kind << ConfirmFilter::Confirmed;
        }
    }
    void periodUsesDateIndex()
    {
        QFETCH(ReportKind, kind);
        QFETCH(ConfirmFilter, state);
        QVERIFY(use(m_fixture.get()));
        ReportFilter f = fixtureRange();
        f.state = state;
        // The SQL is built exactly as the report would run it, then prefixed with EXPLAIN QUERY
        // PLAN and given the same bound parameters.
        const ReportSql sql = Reports::build(kind, f, dm->dialect());
        QSqlQuery q(dm->ADOCon());
        QVERIFY2(q.prepare("EXPLAIN QUERY PLAN " + sql.sql), qPrintable(q.lastError().text()));
        for (auto it = sql.params.cbegin(); it != sql.params.cend(); ++it)
            q.bindValue(it.key(), it.value());
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QStringList plan;
        while (q.next())
            plan << q.value(3).toString();
        QVERIFY2(!plan.isEmpty(), "no plan");
        // The first step reads the notes of the period by date.
        QVERIFY2(plan.first().contains("USING INDEX ix_SXCH_dDate (dDate>? AND dDate<?)"),
                 qPrintable(plan.join("; ")));
    }

    void boundValues()
    {
        QVERIFY(use(m_fixture.get()));
        ReportFilter f = fixtureRange();
        // A code with a quote and a per cent sign must select only its own note, not the note of
        // K'1X.
        f.customerCode = "K'1%";
        for (ReportKind kind : {ReportKind::NotGet, ReportKind::SXCHDetail})
            QCOMPARE(columnOf(kind, f, "BillCode"), QStringList({"No.20260115-00001"}));
        QCOMPARE(columnOf(ReportKind::KhSum, f, "TheUnit"), QStringList({"引号客户"}));
        QCOMPARE(keysOf(ReportKind::DaySale, f), QStringList({"2026-01-15"}));
        f = fixtureRange();
        f.handler = "王'五%";
        QCOMPARE(columnOf(ReportKind::EmpSum, f, "SXMan"), QStringList({"王'五%"}));
        QCOMPARE(columnOf(ReportKind::NotGet, f, "BillCode"), QStringList({"No.20260115-00001"}));
        // No typed value ever reaches the SQL text; each one is bound.
        ReportFilter g = fixtureRange();
        g.customerCode = "K'1%";
        g.handler = "王'五%";
        g.goodsCode = "G'1%";
        g.goodsName = "名'%";
        g.goodsKg = "规'%";
        // The SQL text of every kind is searched for each typed value.
        for (ReportKind kind : AllKinds) {
            const ReportSql sql = Reports::build(kind, g, dm->dialect());
            for (const QString &typed : {g.customerCode, g.handler, g.goodsCode, g.goodsName, g.goodsKg})
                QVERIFY2(!sql.sql.contains(typed), qPrintable(sql.sql));
        }
        // The detail report takes all five text filters, so all five must be among its bound
        // parameters.
        const ReportSql detail = Reports::build(ReportKind::SXCHDetail, g, dm->dialect());
        QStringList bound;
        for (const QVariant &v : detail.params)
            bound << v.toString();
        for (const QString &typed : {g.customerCode, g.handler, g.goodsCode, g.goodsName, g.goodsKg})
            QVERIFY2(bound.contains(typed), qPrintable(typed));
    }
};

// QTEST_MAIN supplies main(), which runs initTestCase, the test slots in declaration order, and
// then cleanupTestCase.
QTEST_MAIN(TestReportQueries)
#include "tst_reportqueries.moc"

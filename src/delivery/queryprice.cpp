/*
 * Lists the unit prices of one goods item on one customer's notes within a period, in the data
 * module's shared dsQryQueryPrice set, and lets the operator take one price as text.
 * OpenPriceHistory loads the current month directly. The form instead uses sWhere and whereParams
 * from setGoodsAndCustomer and, on each query, rebuilds the SQL from the part of the set's current
 * statement that SqlBeforeWhere returns. Both paths go through loadHistory, which binds the fixed
 * parameters and then the period. Taking a price stores it in FstrPrice and closes both the set
 * and the form.
 */
#include "queryprice.h"

#include "clock.h"
#include "dataset.h"
#include "dbgrid.h"
#include "formats.h"
#include "money.h"
#include "prompter.h"
#include "sqldialect.h"
#include "tdm.h"
#include "textutil.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString PriceField = QStringLiteral("单价");
// Appended after the fixed WHERE condition; loadHistory binds :dt1 and :dt2.
const QString PeriodCondition = QStringLiteral(" and a.dDate BETWEEN :dt1 and :dt2");

// Closes the price set and runs `sql` for the lines dated from `from`
// through `to`, whole days.
bool loadHistory(const QString &sql, const QVariantMap &params, const QDate &from, const QDate &to)
{
    DataSet *ds = dm->dsQryQueryPrice;
    // The set is closed before the new statement and its values are bound, so the old result is
    // gone even if open fails.
    ds->close();
    ds->setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        ds->bindValue(it.key(), it.value());
    // The bounds run from the start of the first day to the end of the last, so lines entered at
    // any time on the last day still count.
    ds->bindValue(QStringLiteral(":dt1"), SqlDialect::dayStartParam(from));
    ds->bindValue(QStringLiteral(":dt2"), SqlDialect::dayEndParam(to));
    return ds->open();
}

QVariantMap historyParams(const QString &spCode, const QString &cusCode)
{
    return {{QStringLiteral(":sSpCode"), spCode}, {QStringLiteral(":sCusCode"), cusCode}};
}

QDate monthStart(const QDate &day)
{
    // Day 17 of a month gives day 1 of that same month.
    return QDate(day.year(), day.month(), 1);
}

// Plain decimal text: 12.50 gives "12.5", 3.00 gives "3".
QString shortestDecimal(const QVariant &value)
{
    // Four decimals, with trailing zeros cut only when a dot is present: "12.5000" gives "12.5"
    // and "3.0000" gives "3". The dot check keeps a dotless "100" from losing its zeros.
    QString text = Money::fromVariant(value).toString(4);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}
} // namespace

QString PriceHistoryWhere()
{
    return QStringLiteral(" WHERE a.BillCode=b.BillCode and b.SpCode=:sSpCode and a.UnitCode=:sCusCode");
}

bool OpenPriceHistory(const QString &spCode, const QString &cusCode, QString *error)
{
    const QString sql = QStringLiteral("SELECT a.BillCode as 单据编号, a.dDate as 业务日期, a.SXMan as 经手人,"
                                       "b.SpPrice as 单价 from SXCH a, SXCH_2 b") +
                        PriceHistoryWhere() + PeriodCondition;
    const QDate today = Clock::today();
    // The period is the whole current month, from day 1 through MonthLastDay.
    if (loadHistory(sql, historyParams(spCode, cusCode), monthStart(today), MonthLastDay(today)))
        return true;
    if (error)
        *error = dm->dsQryQueryPrice->lastError();
    return false;
}

TfrmQueryPrice::TfrmQueryPrice(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmQueryPrice"));
    setWindowTitle(QStringLiteral("近期价格比较"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    const QDate today = Clock::today();
    auto dateEdit = [this](const char *name, const QDate &date) {
        auto *e = new QDateEdit(date, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDisplayFormat(Formats::DateFormat);
        e->setCalendarPopup(true);
        return e;
    };
    // The default period is the current month, the same one OpenPriceHistory loads.
    dt1 = dateEdit("dt1", monthStart(today));
    dt2 = dateEdit("dt2", MonthLastDay(today));
    btnQuery = new QPushButton(QStringLiteral("查询"), this);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    btnQuery->setAutoDefault(false);
    btnSelect = new QPushButton(QStringLiteral("选择价格"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setAutoDefault(false);

    DBGridEh1 = new DBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGrid::Column date(QStringLiteral("业务日期"), QStringLiteral("业务日期"));
    date.kind = DBGrid::Kind::Date;
    DBGrid::Column price(PriceField, PriceField);
    price.kind = DBGrid::Kind::Number;
    DBGridEh1->setColumns({{QStringLiteral("单据编号"), QStringLiteral("单据编号"), 150},
                           date,
                           {QStringLiteral("经手人"), QStringLiteral("经手人")},
                           price});
    DBGridEh1->bindDataSet(dm->dsQryQueryPrice);

    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("从"), this));
    top->addWidget(dt1);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(dt2);
    top->addWidget(btnQuery);
    top->addWidget(btnSelect);
    top->addStretch(1);
    outer->addLayout(top);
    outer->addWidget(DBGridEh1, 1);
    resize(480, 300);

    connect(btnQuery, &QPushButton::clicked, this, &TfrmQueryPrice::btnQueryClick);
    connect(btnSelect, &QPushButton::clicked, this, &TfrmQueryPrice::btnSelectClick);
    // A double-click on a row takes its price, as the button does.
    connect(DBGridEh1, &DBGrid::rowDoubleClicked, this, &TfrmQueryPrice::btnSelectClick);
}

TfrmQueryPrice::~TfrmQueryPrice()
{
    // The price set belongs to the data module; the caller closes it.
    DBGridEh1->bindDataSet(nullptr);
}

void TfrmQueryPrice::setGoodsAndCustomer(const QString &spCode, const QString &cusCode)
{
    sWhere = PriceHistoryWhere();
    whereParams = historyParams(spCode, cusCode);
}

void TfrmQueryPrice::btnQueryClick()
{
    DataSet *ds = dm->dsQryQueryPrice;
    // Keeps the SELECT part of whatever statement the set holds and replaces its condition, so the
    // set must already carry the price-history columns.
    const QString sql = SqlBeforeWhere(ds->sql()) + sWhere + PeriodCondition;
    if (!loadHistory(sql, whereParams, dt1->date(), dt2->date()))
        ShowError(ds->lastError(), QStringLiteral("错误提示"));
}

void TfrmQueryPrice::btnSelectClick()
{
    DataSet *ds = dm->dsQryQueryPrice;
    // Nothing is taken from a closed or empty set, or when no row is current.
    if (!ds->isOpen() || ds->isEmpty() || ds->currentRow() < 0) {
        ShowInfo(QStringLiteral("没有数据可选择。"), QStringLiteral("友情提示"));
        return;
    }
    // The price is read before the set is closed, because the row is gone afterwards.
    FstrPrice = shortestDecimal(ds->value(PriceField));
    ds->close();
    close();
}

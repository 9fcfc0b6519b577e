#include "businessoverview.h"

#include "schema.h"
#include "sqldialect.h"
#include "tdm.h"

#include <QSqlQuery>

namespace {

// Amounts as whole ten-thousandths: the embedded edition stores them as
// doubles, whose sum would drift in the last places.
QString unitsOf(const QString &expression)
{
    return QStringLiteral("SUM(CAST(ROUND((%1) * %2) AS BIGINT))").arg(expression).arg(Money::Scale);
}

QDate firstMonth(const QDate &today)
{
    return QDate(today.year(), today.month(), 1).addMonths(-11);
}

} // namespace

BusinessOverview::Query BusinessOverview::monthsQuery(const SqlDialect &dialect, const QDate &today)
{
    // Grouped by day, not by month: the days come in the order of the index
    // on dDate, IsSH and YsMoney, which the query reads alone, while a month
    // key would have every note sorted again. Notes carry whole days, so a
    // year is at most 366 rows, added up into months by months().
    return {QStringLiteral("SELECT dDate, COUNT(*), %1 FROM SXCH WHERE IsSH = %2"
                           " AND dDate >= :dFrom AND dDate <= :dTo GROUP BY dDate")
                .arg(unitsOf(QStringLiteral("YsMoney")), dialect.boolLiteral(true)),
            {{QStringLiteral(":dFrom"), SqlDialect::dayStartParam(firstMonth(today))},
             {QStringLiteral(":dTo"), SqlDialect::dayEndParam(today)}}};
}

bool BusinessOverview::months(Tdm &data, const QDate &today, QList<Month> *out, QString *error)
{
    out->clear();
    const QDate first = firstMonth(today);
    const QDate last(today.year(), today.month(), 1);
    const Query query = monthsQuery(data.dialect(), today);
    QSqlQuery q(data.ADOCon());
    q.setForwardOnly(true);
    if (!data.exec(q, query.sql, query.params, error))
        return false;
    QList<qint64> units;
    for (QDate m = first; m <= last; m = m.addMonths(1)) {
        out->append(Month{m, Money(), 0});
        units.append(0);
    }
    while (q.next()) {
        const QDate day = SqlDialect::toDateTime(q.value(0)).date();
        const int at = day.isValid() ? (day.year() - first.year()) * 12 + day.month() - first.month() : -1;
        if (at < 0 || at >= out->size())
            continue;
        (*out)[at].notes += q.value(1).toInt();
        units[at] += q.value(2).toLongLong();
    }
    for (int i = 0; i < out->size(); ++i)
        (*out)[i].amount = Money::fromUnits(units.at(i));
    return true;
}

BusinessOverview::Query BusinessOverview::ageBandsQuery(const QDate &today)
{
    const QDate d30 = today.addDays(-30), d60 = today.addDays(-60), d90 = today.addDays(-90);
    const QString band = QStringLiteral("CASE WHEN dDate >= :d30 THEN 0 WHEN dDate >= :d60 THEN 1"
                                        " WHEN dDate >= :d90 THEN 2 ELSE 3 END");
    // Grouped outside: the server would not see the band's expression in the
    // GROUP BY as the one selected, each carrying its own parameters.
    return {QStringLiteral("SELECT band, COUNT(*), %2, MIN(dDate), MAX(dDate) FROM"
                           " (SELECT %1 AS band, dDate, YsMoney, GetedMoney FROM SXCH WHERE %3) t"
                           " GROUP BY band")
                .arg(band, unitsOf(QStringLiteral("YsMoney - GetedMoney")), Schema::OpenNotesCondition),
            {{QStringLiteral(":d30"), SqlDialect::dayStartParam(d30)},
             {QStringLiteral(":d60"), SqlDialect::dayStartParam(d60)},
             {QStringLiteral(":d90"), SqlDialect::dayStartParam(d90)}}};
}

bool BusinessOverview::ageBands(Tdm &data, const QDate &today, QList<AgeBand> *out, QString *error)
{
    out->clear();
    // A note dated 30 days ago is 30 days old: the first band reaches back to
    // today - 30, the second to today - 60 and the third to today - 90. A
    // note dated ahead of today is owed all the same and counts as new.
    const QDate d30 = today.addDays(-30), d60 = today.addDays(-60), d90 = today.addDays(-90);
    *out = {AgeBand{QStringLiteral("0-30天"), d30, today, Money(), 0},
            AgeBand{QStringLiteral("31-60天"), d60, d30.addDays(-1), Money(), 0},
            AgeBand{QStringLiteral("61-90天"), d90, d60.addDays(-1), Money(), 0},
            AgeBand{QStringLiteral("90天以上"), d90.addDays(-1), d90.addDays(-1), Money(), 0}};
    const Query query = ageBandsQuery(today);
    QSqlQuery q(data.ADOCon());
    q.setForwardOnly(true);
    if (!data.exec(q, query.sql, query.params, error))
        return false;
    while (q.next()) {
        const int at = q.value(0).toInt();
        if (at < 0 || at >= out->size())
            continue;
        AgeBand &b = (*out)[at];
        b.notes = q.value(1).toInt();
        b.owed = Money::fromUnits(q.value(2).toLongLong());
        if (at == 0)
            b.to = qMax(b.to, SqlDialect::toDateTime(q.value(4)).date());
        if (at == out->size() - 1)
            b.from = SqlDialect::toDateTime(q.value(3)).date();
    }
    return true;
}

BusinessOverview::Query BusinessOverview::topDebtorsQuery(int limit)
{
    // By code alone: a customer whose name was written differently on older
    // notes is still one customer; the name shown is the latest in sort order.
    // The open notes' own index holds every column read here, in customer
    // order, so the groups come one after the other without a sort.
    const QString owed = unitsOf(QStringLiteral("YsMoney - GetedMoney"));
    return {QStringLiteral("SELECT UnitCode, MAX(TheUnit), COUNT(*), %1 AS owed,"
                           " MIN(dDate), MAX(dDate) FROM SXCH WHERE %2 GROUP BY UnitCode"
                           " HAVING %1 > 0 ORDER BY owed DESC, UnitCode LIMIT :iLimit")
                .arg(owed, Schema::OpenNotesCondition),
            {{QStringLiteral(":iLimit"), qMax(0, limit)}}};
}

bool BusinessOverview::topDebtors(Tdm &data, int limit, QList<Debtor> *out, QString *error)
{
    out->clear();
    const Query query = topDebtorsQuery(limit);
    QSqlQuery q(data.ADOCon());
    q.setForwardOnly(true);
    if (!data.exec(q, query.sql, query.params, error))
        return false;
    while (q.next())
        out->append(Debtor{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                           Money::fromUnits(q.value(3).toLongLong()), q.value(2).toInt(),
                           SqlDialect::toDateTime(q.value(4)).date(),
                           SqlDialect::toDateTime(q.value(5)).date()});
    return true;
}

#include "businessoverview.h"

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

QString openNotesCondition(const SqlDialect &dialect)
{
    return QStringLiteral("IsSH = ") + dialect.boolLiteral(true) +
           QStringLiteral(" AND YsMoney <> GetedMoney");
}

} // namespace

bool BusinessOverview::months(Tdm &data, const QDate &today, QList<Month> *out, QString *error)
{
    out->clear();
    const QDate last(today.year(), today.month(), 1);
    const QDate first = last.addMonths(-11);
    const QString key = data.dialect().monthKey(QStringLiteral("dDate"));
    const QString sql = QStringLiteral("SELECT %1 AS m, COUNT(*), %2 FROM SXCH WHERE IsSH = %3"
                                       " AND dDate >= :dFrom AND dDate <= :dTo GROUP BY %1")
                            .arg(key, unitsOf(QStringLiteral("YsMoney")), data.dialect().boolLiteral(true));
    QSqlQuery q(data.ADOCon());
    q.setForwardOnly(true);
    if (!data.exec(q, sql,
                   {{QStringLiteral(":dFrom"), SqlDialect::dayStartParam(first)},
                    {QStringLiteral(":dTo"), SqlDialect::dayEndParam(today)}},
                   error))
        return false;
    for (QDate m = first; m <= last; m = m.addMonths(1))
        out->append(Month{m, Money(), 0});
    while (q.next()) {
        const QDate m =
            QDate::fromString(q.value(0).toString() + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        const int at = m.isValid() ? (m.year() - first.year()) * 12 + m.month() - first.month() : -1;
        if (at < 0 || at >= out->size())
            continue;
        (*out)[at].notes = q.value(1).toInt();
        (*out)[at].amount = Money::fromUnits(q.value(2).toLongLong());
    }
    return true;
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
    const QString band = QStringLiteral("CASE WHEN dDate >= :d30 THEN 0 WHEN dDate >= :d60 THEN 1"
                                        " WHEN dDate >= :d90 THEN 2 ELSE 3 END");
    // Grouped outside: the server would not see the band's expression in the
    // GROUP BY as the one selected, each carrying its own parameters.
    const QString sql =
        QStringLiteral("SELECT band, COUNT(*), %2, MIN(dDate), MAX(dDate) FROM"
                       " (SELECT %1 AS band, dDate, YsMoney, GetedMoney FROM SXCH WHERE %3) t"
                       " GROUP BY band")
            .arg(band, unitsOf(QStringLiteral("YsMoney - GetedMoney")), openNotesCondition(data.dialect()));
    QSqlQuery q(data.ADOCon());
    q.setForwardOnly(true);
    if (!data.exec(q, sql,
                   {{QStringLiteral(":d30"), SqlDialect::dayStartParam(d30)},
                    {QStringLiteral(":d60"), SqlDialect::dayStartParam(d60)},
                    {QStringLiteral(":d90"), SqlDialect::dayStartParam(d90)}},
                   error))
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

bool BusinessOverview::topDebtors(Tdm &data, int limit, QList<Debtor> *out, QString *error)
{
    out->clear();
    // By code alone: a customer whose name was written differently on older
    // notes is still one customer; the name shown is the latest in sort order.
    // Grouped by an expression, not the bare column: SQLite would otherwise
    // walk the notes in customer order through an index, a random read per
    // note, instead of reading the table once.
    const QString owed = unitsOf(QStringLiteral("YsMoney - GetedMoney"));
    const QString sql =
        QStringLiteral("SELECT UnitCode || '' AS UnitCode, MAX(TheUnit), COUNT(*), %1 AS owed,"
                       " MIN(dDate), MAX(dDate) FROM SXCH WHERE %2 GROUP BY UnitCode || ''"
                       " HAVING %1 > 0 ORDER BY owed DESC, UnitCode LIMIT :iLimit")
            .arg(owed, openNotesCondition(data.dialect()));
    QSqlQuery q(data.ADOCon());
    q.setForwardOnly(true);
    if (!data.exec(q, sql, {{QStringLiteral(":iLimit"), qMax(0, limit)}}, error))
        return false;
    while (q.next())
        out->append(Debtor{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                           Money::fromUnits(q.value(3).toLongLong()), q.value(2).toInt(),
                           SqlDialect::toDateTime(q.value(4)).date(),
                           SqlDialect::toDateTime(q.value(5)).date()});
    return true;
}

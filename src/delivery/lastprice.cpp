#include "lastprice.h"

#include "dberror.h"
#include "sqldialect.h"
#include "tdm.h"

#include <QSqlQuery>

namespace LastPrices {

QString sql(const SqlDialect &dialect)
{
    // CROSS JOIN: SQLite keeps the tables in the order written (notes first),
    // the server plans it as any inner join.
    return dialect.limit(
        QStringLiteral("SELECT b.SpPrice, a.dDate, a.BillCode FROM SXCH a CROSS JOIN SXCH_2 b"
                       " WHERE a.UnitCode=:sCusCode AND a.IsSH=") +
            dialect.boolLiteral(true) +
            QStringLiteral(" AND a.BillCode<>:sSelf AND b.BillCode=a.BillCode"
                           " AND lower(b.SpCode)=lower(:sSpCode)"
                           " ORDER BY a.dDate DESC, a.BillCode DESC, b.SH DESC"),
        1);
}

std::optional<LastPrice> find(const Tdm &dm, const QString &cusCode, const QString &spCode,
                              const QString &exceptBillCode, QString *error)
{
    const QString customer = cusCode.trimmed();
    const QString goods = spCode.trimmed();
    if (customer.isEmpty() || goods.isEmpty())
        return std::nullopt;
    QSqlQuery q(dm.ADOCon());
    q.setForwardOnly(true);
    if (!q.prepare(sql(dm.dialect()))) {
        if (error)
            *error = DbError::text(q);
        return std::nullopt;
    }
    q.bindValue(QStringLiteral(":sCusCode"), customer);
    q.bindValue(QStringLiteral(":sSpCode"), goods);
    // A note not yet stored has no number: compared with an empty text, as
    // a null one would bind as NULL and let no note through.
    const QString self = exceptBillCode.trimmed();
    q.bindValue(QStringLiteral(":sSelf"), self.isNull() ? QStringLiteral("") : self);
    if (!q.exec()) {
        if (error)
            *error = DbError::text(q);
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    LastPrice last;
    last.price = Money::fromVariant(q.value(0));
    last.date = SqlDialect::toDateTime(q.value(1)).date();
    last.billCode = q.value(2).toString().trimmed();
    return last;
}

QString hintText(const LastPrice &last, const QString &pricePattern)
{
    return QStringLiteral("上次价格：%1（%2，%3）")
        .arg(last.price.format(pricePattern), last.date.toString(QStringLiteral("yyyy-MM-dd")),
             last.billCode);
}

} // namespace LastPrices

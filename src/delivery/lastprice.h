#pragma once

#include "money.h"

#include <QDate>
#include <QString>

#include <optional>

class SqlDialect;
class Tdm;

// The price a customer last paid for a goods item: the line of that goods
// on the customer's latest confirmed note (by date, then note number, then
// line number).
struct LastPrice {
    Money price;
    QDate date;
    QString billCode;
};

namespace LastPrices {

// The statement behind find(), with the parameters :sCusCode, :sSpCode and
// :sSelf. It walks the customer's notes newest first through the index on
// (UnitCode, dDate) and reaches each note's lines through (BillCode, SH):
// the goods code is compared as codes are (whatever its letter case), which
// also keeps a planner without statistics from starting at the goods code's
// index and reading every line of a much-sold goods item.
QString sql(const SqlDialect &dialect);

// One query. `exceptBillCode` is the note being written, which never counts
// (empty for a note not yet stored). No customer or no goods code: none,
// without asking the database. A database error: none, its text in *error.
std::optional<LastPrice> find(const Tdm &dm, const QString &cusCode, const QString &spCode,
                              const QString &exceptBillCode, QString *error = nullptr);

// "上次价格：12.50（2026-11-03，No.20261103-00002）", the price in the pattern.
QString hintText(const LastPrice &last, const QString &pricePattern);

} // namespace LastPrices

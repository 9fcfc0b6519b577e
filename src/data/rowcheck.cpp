/*
 * Tells whether a stored row still holds what the interface showed. check confirms the key column
 * is known and present in the seen record, reads the stored row by key through read, and compares
 * them with sameRow. sameRow matches fields by name and compares each pair with sameValue, which
 * counts null and blank as one empty value. It then compares by the column's schema type, or by
 * the types the driver returned, and falls back to trimmed text.
 */
#include "rowcheck.h"

#include "dberror.h"
#include "money.h"
#include "schema.h"
#include "sqldialect.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

#include <memory>
#include <optional>

namespace {

// How two values of one column are compared.
enum class Kind { Text, Number, Boolean, DateTime };

bool isNumberType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isDateType(int typeId)
{
    return typeId == QMetaType::QDateTime || typeId == QMetaType::QDate;
}

// The schema's column type decides when the column is known; otherwise any Bool makes it Boolean,
// any date Date/time, and Number only when both values are numeric (an Int beside a QString is
// compared as Text).
Kind kindOf(const QString &table, const QString &column, const QVariant &a, const QVariant &b)
{
    if (const TableDef *t = Schema::findTable(table)) {
        if (const ColumnDef *c = t->column(column)) {
            switch (c->type) {
            case ColType::Text:
            case ColType::Code:
                return Kind::Text;
            case ColType::Money:
            case ColType::Integer:
            case ColType::AutoNumber:
                return Kind::Number;
            case ColType::DateTime:
                return Kind::DateTime;
            case ColType::YesNo:
                return Kind::Boolean;
            }
        }
    }
    // A column the schema does not describe: judge by what the drivers
    // handed back.
    const int ta = a.typeId();
    const int tb = b.typeId();
    if (ta == QMetaType::Bool || tb == QMetaType::Bool)
        return Kind::Boolean;
    if (isDateType(ta) || isDateType(tb))
        return Kind::DateTime;
    if (isNumberType(ta) && isNumberType(tb))
        return Kind::Number;
    return Kind::Text;
}

QString plainText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Numeric variants convert directly; other values are parsed from their trimmed text, and nullopt
// when that fails.
std::optional<Money> number(const QVariant &v)
{
    if (isNumberType(v.typeId()))
        return Money::fromVariant(v);
    bool ok = false;
    const Money m = Money::parse(plainText(v), &ok);
    return ok ? std::optional<Money>(m) : std::nullopt;
}

// A number reads as true unless zero; text accepts true/t/1 and false/f/0 in any case, anything
// else is nullopt.
std::optional<bool> boolean(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumberType(v.typeId()))
        return !Money::fromVariant(v).isZero();
    const QString s = plainText(v).toLower();
    if (s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("f") || s == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// The table and key column are written into the statement text, not bound, so they are checked
// against the schema first.
bool namesKnown(const QString &table, const QString &keyColumn, QString *error)
{
    if (Schema::isKnownColumn(table, keyColumn))
        return true;
    if (error)
        *error = QStringLiteral("未知的字段：") + keyColumn;
    return false;
}

QString keyNotShown()
{
    return QStringLiteral("无法核对该记录：没有它在界面上的内容。请刷新后再操作。");
}

} // namespace

namespace RowCheck {

bool sameValue(const QString &table, const QString &column, const QVariant &a, const QVariant &b)
{
    const QString ta = plainText(a);
    const QString tb = plainText(b);
    // Null and blank text match each other and nothing else: "" against null is the same, ""
    // against "0" differs.
    if (ta.isEmpty() || tb.isEmpty())
        return ta.isEmpty() == tb.isEmpty();
    switch (kindOf(table, column, a, b)) {
    case Kind::Text:
        break;
    case Kind::Number: {
        const std::optional<Money> na = number(a);
        const std::optional<Money> nb = number(b);
        // When either side does not parse, fall through to the text comparison below.
        if (na && nb)
            return *na == *nb;
        break;
    }
    case Kind::Boolean: {
        const std::optional<bool> ba = boolean(a);
        const std::optional<bool> bb = boolean(b);
        if (ba && bb)
            return *ba == *bb;
        break;
    }
    case Kind::DateTime: {
        const QDateTime da = SqlDialect::toDateTime(a);
        const QDateTime db = SqlDialect::toDateTime(b);
        if (da.isValid() && db.isValid())
            return da == db;
        break;
    }
    }
    // A value that does not read as its column's type is compared as the
    // text it holds.
    return ta == tb;
}

// Only fields present in both records are compared; a seen field the stored row lacks, or a stored
// column not shown, does not make them differ.
bool sameRow(const QString &table, const QSqlRecord &seen, const QSqlRecord &stored)
{
    for (int i = 0; i < seen.count(); ++i) {
        const QString name = seen.fieldName(i);
        const int j = stored.indexOf(name); // without regard to case
        if (j >= 0 && !sameValue(table, name, seen.value(i), stored.value(j)))
            return false;
    }
    return true;
}

bool read(const QSqlDatabase &db, const QString &table, const QString &keyColumn, const QVariant &key,
          QSqlRecord *row, bool *found, QString *error)
{
    *found = false;
    if (!namesKnown(table, keyColumn, error))
        return false;
    const std::unique_ptr<SqlDialect> dialect = SqlDialect::forDatabase(db);
    QSqlQuery q(db);
    // Only the key value is bound; the dialect's forUpdate rewrites the select for its backend.
    q.prepare(dialect->forUpdate(QStringLiteral("SELECT * FROM %1 WHERE %2=:key").arg(table, keyColumn)));
    q.bindValue(QStringLiteral(":key"), key);
    if (!q.exec()) {
        if (error)
            *error = DbError::text(q.lastError());
        return false;
    }
    // Only the first matching row is taken, so the key column is expected to be unique.
    if (q.next()) {
        *found = true;
        if (row)
            *row = q.record();
    }
    return true;
}

Result check(const QSqlDatabase &db, const QString &table, const QString &keyColumn, const QVariant &key,
             const QSqlRecord &seen, QString *error, QSqlRecord *stored)
{
    if (!namesKnown(table, keyColumn, error))
        return Result::Failed;
    // Without its key the seen record could match any row, or none.
    if (seen.indexOf(keyColumn) < 0) {
        if (error)
            *error = keyNotShown();
        return Result::Failed;
    }
    QSqlRecord row;
    bool found = false;
    if (!read(db, table, keyColumn, key, &row, &found, error))
        return Result::Failed;
    // The stored row is handed back only when one was found.
    if (!found)
        return Result::Missing;
    if (stored)
        *stored = row;
    return sameRow(table, seen, row) ? Result::Same : Result::Changed;
}

} // namespace RowCheck

/*
 * Describes the named lists, each one table with one name column, and runs their queries. kind
 * maps a list number to its NamedListKind. selectSql, add, rename and remove splice that kind's
 * table and column into SQL, and the last three bind names by position through run.
 */
#include "namedlists.h"

#include "dberror.h"
#include "tdm.h"

#include <QList>
#include <QSqlError>
#include <QSqlQuery>

namespace NamedLists {

const NamedListKind *kind(int type)
{
    // Built once on first call. kind returns pointers into this list, so they stay valid for the
    // rest of the program.
    static const QList<NamedListKind> kinds{
        {1, QStringLiteral("商品颜色管理"), QStringLiteral("ZlSpColor"), QStringLiteral("SpColor"),
         QStringLiteral("新增商品颜色"), QStringLiteral("输入新的商品颜色")},
        {2, QStringLiteral("商品品牌管理"), QStringLiteral("ZlSpPinPai"), QStringLiteral("SpPinPai"),
         QStringLiteral("新增商品品牌"), QStringLiteral("输入新的商品品牌")},
        {3, QStringLiteral("商品规格管理"), QStringLiteral("ZlKg"), QStringLiteral("SpKg"),
         QStringLiteral("新增商品规格"), QStringLiteral("输入新的商品规格")},
        {4, QStringLiteral("出入库类型管理"), QStringLiteral("ZlInOutType"), QStringLiteral("ClassName"),
         QStringLiteral("新增出入库类型"), QStringLiteral("输入新的出入库类型")},
        {5, QStringLiteral("计量单位管理"), QStringLiteral("ZlDW"), QStringLiteral("DWName"),
         QStringLiteral("计量单位"), QStringLiteral("输入新的计量单位")},
        {6, QStringLiteral("结算方式管理"), QStringLiteral("ZlMoneyType"), QStringLiteral("MoneyType"),
         QStringLiteral("新增结算方式"), QStringLiteral("输入新的结算方式")},
        {7, QStringLiteral("提货方式管理"), QStringLiteral("ZlShType"), QStringLiteral("ShType"),
         QStringLiteral("新增提货方式"), QStringLiteral("输入新的提货方式")},
    };
    // Linear search over the seven entries by number.
    for (const NamedListKind &k : kinds)
        if (k.type == type)
            return &k;
    return nullptr;
}

QString selectSql(const NamedListKind &kind)
{
    return QStringLiteral("SELECT %1 AS %2 FROM %3").arg(kind.column, NameField, kind.table);
}

namespace {
// Values bind to the ? marks by position, in the order given. On failure the query's error text
// goes to *error when one is given.
bool run(const QString &sql, const QVariantList &values, QString *error)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (q.exec())
        return true;
    if (error)
        *error = DbError::text(q);
    return false;
}
} // namespace

bool add(const NamedListKind &kind, const QString &name, QString *error)
{
    return run(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(kind.table, kind.column), {name}, error);
}

bool rename(const NamedListKind &kind, const QString &oldName, const QString &newName, QString *error)
{
    // newName binds to the SET mark and oldName to the WHERE mark, so every row holding oldName is
    // renamed.
    return run(QStringLiteral("UPDATE %1 SET %2=? WHERE %2=?").arg(kind.table, kind.column),
               {newName, oldName}, error);
}

bool remove(const NamedListKind &kind, const QString &name, QString *error)
{
    return run(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(kind.table, kind.column), {name}, error);
}

} // namespace NamedLists

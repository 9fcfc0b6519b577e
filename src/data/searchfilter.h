#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>

class SqlDialect;

// A WHERE clause with its bound values. List windows rebuild a data set's SQL
// as the text before its WHERE plus such a filter; every value typed by the
// operator travels as a parameter.
struct SqlFilter {
    QString where; // " WHERE ..." or empty
    QVariantMap params;

    bool isEmpty() const { return where.trimmed().isEmpty(); }
};

// Documents by confirmation and settlement state.
enum TBillState { bsComfir, bsCancel, bsAll, bsOver, bsNotOver };

// The document list's current filter: a period, an optional field search and
// the state.
struct TSearchObj {
    QString FBeginDate; // "yyyy-MM-dd"
    QString FEndDate;
    QString FFieldName;
    QString FFieldValue;
    bool FLike = false; // true: contains; false: exact
    TBillState FBs = bsAll;

    // The current month of the given day, no field, every state.
    static TSearchObj initial(const QDate &today);
};

// One searchable column: the database column and the caption shown.
struct TFieldObj {
    QString FEnName;
    QString FChName;
};

namespace SearchFilter {

// The period a year item ("今年", "去年", "前年", "上一年", "下一年") or a
// month item ("1月份" … "12月份", "全年", "上半年", "下半年") selects: year
// items count from today (this, last, the year before) or from the year of
// the current period's first day (previous, next); month items keep the year
// of the current period. False for any other text.
bool periodFor(const QString &item, const QDate &currentBegin, const QDate &today, QDate *begin, QDate *end);

// The master-data search: empty value → no filter; a caption containing
// "日期" → the whole given day (false with *invalidDate when the value is not
// a date); otherwise contains or, when exact, equals. The column name must
// come from the window's own field list.
bool masterDataFilter(const SqlDialect &dialect, const TFieldObj &field, const QString &value, bool exact,
                      SqlFilter *filter, bool *invalidDate);

// The filter text when nothing is filtered.
inline const QString NoFilter = QStringLiteral(" WHERE 1=1");

} // namespace SearchFilter

#pragma once

#include "reportwindow.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DBGrid;
class DataSet;
class SqlDialect;
class Tdm;

// The nine report pages as data: what each one selects, how its columns look
// and add up, and where it prints. The pages, the command line and the
// benchmark all build a report from here, so they show the same rows.
enum class ReportKind { DaySale, MonthSale, YearSale, KhSum, EmpSum, SpSum, YsSum, NotGet, SXCHDetail };

// Which notes count by their confirmation.
enum class ConfirmFilter { All, Unconfirmed, Confirmed };

// The panel of a report page as values. Empty texts filter nothing.
struct ReportFilter {
    QDate from, to;
    QString customerCode;
    QString handler;
    QString goodsCode;
    QString goodsName;
    QString goodsKg;
    int classId = -1; // goods category (MainID); -1: any
    ConfirmFilter state = ConfirmFilter::All;

    // The customer code of a customer box: the text before its first ")"
    // ("K00001)张三"), or the whole text when it has none (a code typed by
    // hand).
    static QString customerCodeOf(const QString &boxText);
};

// The SQL text of a report with its bound values.
struct ReportSql {
    QString sql;
    QVariantMap params;
};

// How a column's values are shown.
enum class ColumnFormat { Text, Date, Money, Count, Price, Bool };

struct ReportColumn {
    QString field;
    QString title;
    ColumnFormat format = ColumnFormat::Text;
    bool visible = true;
};

struct ReportDef {
    ReportKind kind;
    QString menuItem;    // "mmDaySaleReport"
    QString pageClass;   // "TfrmDaySale"
    QString caption;     // the page's caption, also the command line's KIND
    QString errorPrefix; // before the database's text when a refresh fails
    TBillType billType;  // what the report output window prints
    DataSet *Tdm::*dataSet;
    QList<ReportColumn> columns;
    QStringList sumFields; // footer totals
    // Long lists read their rows as the grid shows them.
    bool readOnDemand = false;
};

namespace Reports {

const QList<ReportDef> &definitions();
const ReportDef &definition(ReportKind kind);
// nullptr when no report has that caption.
const ReportDef *byCaption(const QString &caption);

// The statement of a report for a filter; every value the operator typed or
// picked is a bound value.
ReportSql build(ReportKind kind, const ReportFilter &filter, const SqlDialect &dialect);

// The report's data set in the data module.
DataSet *dataSetOf(ReportKind kind);

// Runs the report on its data set (closed, given the text, opened). False
// with *error when the database refuses it.
bool open(ReportKind kind, const ReportFilter &filter, QString *error);

// Gives a grid the report's columns and footer totals and binds it to the
// report's data set.
void setUpGrid(DBGrid *grid, ReportKind kind);
// The footer totals and the display formats from the current money,
// quantity and price patterns; after every refresh, since the rows' columns
// and the settings may have changed.
void applyFormats(DBGrid *grid, ReportKind kind);

} // namespace Reports

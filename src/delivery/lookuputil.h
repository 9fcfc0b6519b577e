#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

class DataSet;
class QAbstractItemView;
class QLineEdit;
class QObject;
class QWidget;

// What the three lookup dialogs share.
namespace Lookup {

// The search boxes show their hint as grey text in the box itself; entering
// the box clears it and writes black.
void showPlaceholder(QLineEdit *edit, const QString &placeholder);
void enterSearchBox(QLineEdit *edit);
// The keyword of a search box, trimmed; empty when the box holds nothing
// but its hint.
QString keywordOf(const QLineEdit *edit, const QString &placeholder);

// Tab and Shift+Tab leave a lookup's grid instead of walking its cells:
// Tab to the control after it, Shift+Tab back to the search box. A cell walk
// wraps from the first row to the last one, and Enter would then pick a row
// the operator never chose.
void leaveGridByTab(QAbstractItemView *grid, QWidget *searchBox);

// Whether one of the columns contains the keyword (SqlDialect's
// containsAnyTest), its values bound to parameters named from ":sKey"
// (added to *params). Columns are the program's own names.
QString keywordCondition(const QStringList &columns, const QString &keyword, QVariantMap *params);

// Closes the set, gives it its text before WHERE followed by `where`, binds
// the values and opens it. False with the set's error.
bool reload(DataSet *dataSet, const QString &where, const QVariantMap &params);

// The private list of a lookup dialog, on the shared connection; a
// connection that is not open is reported ("连接数据源失败，请重试。").
DataSet *privateDataSet(const QString &sql, QObject *parent);

// A shared master-data set that an add dialog appends to: opened empty when
// it is closed, and closed again at the end of the scope.
class SharedSetGuard {
public:
    explicit SharedSetGuard(DataSet *dataSet);
    ~SharedSetGuard();
    SharedSetGuard(const SharedSetGuard &) = delete;
    SharedSetGuard &operator=(const SharedSetGuard &) = delete;

private:
    DataSet *m_dataSet;
    bool m_openedHere = false;
};

} // namespace Lookup

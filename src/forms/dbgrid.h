#pragma once

#include "dataset.h"
#include "money.h"

#include <QAbstractItemModel>

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class DBGridFooter;
class DBGridProxy;
class DBGridView;
class QHeaderView;
class QMenu;
class QTableView;

// The read-only list grid of every list, lookup and report window: a table
// over any item model (normally the model of a data-module DataSet) whose
// columns are configured by field name, sorted on a title click (in memory, or
// by the database for a long list read on demand), with one footer row for
// totals and a text in place of an empty list.
class DBGrid : public QWidget {
    Q_OBJECT
public:
    // How a column's values are shown, sorted and exported. Auto decides from
    // the field type the model reports and, for text, from the values.
    enum class Kind { Auto, Text, Number, Date, Bool };
    enum class FooterType { None, StaticText, Sum };

    static constexpr int DefaultColumnWidth = 100;

    struct Column {
        Column() = default;
        Column(const QString &field, const QString &title, int columnWidth = DefaultColumnWidth)
            : fieldName(field), caption(title), width(columnWidth)
        {
        }

        QString fieldName;
        QString caption; // empty: the field name
        int width = DefaultColumnWidth;
        bool visible = true;
        // Numbers: a pattern such as "0.00" (Money::format); dates: a
        // QDateTime pattern. Empty: numbers with the decimals they need,
        // dates as "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss".
        QString displayFormat;
        Kind kind = Kind::Auto;
        FooterType footer = FooterType::None;
        QString footerText; // for StaticText

        QString title() const { return caption.isEmpty() ? fieldName : caption; }
    };

    static constexpr int RowHeight = 20;
    static const QString EmptyDataText;     // "暂无数据显示"
    static const QString FooterLabel;       // "合计"
    static const QColor DocumentRowColor;   // alternate rows of document lists
    static const QColor MasterDataRowColor; // alternate rows of master-data lists and reports

    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    // The grid does not own the model. Field names are the model's record
    // names (DataSetModel, QSqlQueryModel) or its horizontal header texts, matched without
    // regard to case.
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_source; }
    // Shows the data set's rows and keeps its current row and the grid's
    // selection in step both ways.
    void bindDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }
    // The data set is open, or (without one) the model has columns.
    bool isDataOpen() const;

    // Long lists: rows are read from the database as the view reaches them
    // instead of all at once, and the footer's sums come from one aggregate
    // query of the bound data set over its whole condition (without a bound
    // set they stay zero). A title click has the bound set read its rows
    // again in that order, the database sorting them; going to the last row
    // and the export read the remaining rows first. rowCount() counts the rows read
    // so far.
    void setFetchOnDemand(bool on);
    bool fetchesOnDemand() const { return m_onDemand; }
    // Reads every remaining row of the model.
    void fetchAllRows();
    // Reads the next batch of rows; false when there was none.
    bool fetchMoreRows();

    // Fixes the grid's columns, in this order; model fields not listed are not
    // shown. Without it every field of the model is a column, titled by name.
    void setColumns(const QList<Column> &columns);
    bool hasFixedColumns() const { return !m_autoColumns; }
    // The grid's columns in display order, with their present widths.
    const QList<Column> &columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    // -1 when no column shows the field.
    int columnIndex(const QString &fieldName) const;
    // The model column of a grid column; -1 when the model lacks the field.
    int sourceColumn(int column) const;
    void setColumnVisible(int column, bool visible);
    void setColumnWidth(int column, int width);
    void setColumnCaption(int column, const QString &caption);
    void moveColumn(int from, int to);
    // Replaces order, widths and visibility in one step (layout restore).
    void setColumnLayout(const QList<Column> &columns);
    // Sets the display format of the column showing fieldName.
    void setDisplayFormat(const QString &fieldName, const QString &format);
    // The kind a column has now (Auto resolved against the model).
    Kind columnKind(int column) const;
    // A value as a column of that kind and display format shows it.
    static QString formatValue(const QVariant &value, Kind kind, const QString &format);

    // Footer: one row under the data. Sums are exact (Money) over all rows:
    // of a bound data set by one aggregate query (DataSet::sums), of any
    // other model added up here.
    void setFooterVisible(bool visible);
    bool isFooterVisible() const;
    void setColumnFooter(int column, FooterType type, const QString &text = QString());
    void clearFooters();
    // Sums of the named fields, with "合计" under the first shown column.
    void setSumFields(const QStringList &fieldNames);
    // The first column shown (-1 when none is).
    int firstShownColumn() const;
    // The total of a Sum column (zero for any other).
    Money footerSum(int column) const;
    // The footer text as shown: the label, the formatted sum or empty.
    QString footerText(int column) const;

    // Sorting as a title click does it: the first click on a column sorts text
    // descending and numbers and dates ascending, each further click reverses.
    void clickTitle(int column);
    void sortByColumn(int column, Qt::SortOrder order);
    // -1 when unsorted.
    int sortColumn() const;
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Rows whose field value is false (not null) are drawn in red.
    void setFalseRowsRed(const QString &fieldName) { m_redField = fieldName; }

    // The window's popup menu, shown on a right click over the rows.
    void setPopupMenu(QMenu *menu);

    void setAlternateRowColor(const QColor &color);
    void setFontSize(int pointSize);

    int rowCount() const; // rows shown
    // Model row of a shown row, and back; -1 when there is none.
    int sourceRow(int row) const;
    int rowOfSourceRow(int sourceRow) const;
    int currentSourceRow() const;
    void setCurrentSourceRow(int sourceRow);
    // Row navigation in the order shown (a sorted list moves as it is seen,
    // not in the order the query returned). False when there is no row to go
    // to; the bound data set follows.
    bool gotoFirst();
    bool gotoPrior();
    bool gotoNext();
    bool gotoLast();
    // The display text of a shown cell.
    QString cellText(int row, int column) const;
    // The model value behind a shown cell.
    QVariant cellValue(int row, int column) const;

    bool isShowingEmptyText() const;

    QTableView *view() const;
    QHeaderView *header() const;

Q_SIGNALS:
    void currentSourceRowChanged(int sourceRow);
    void rowDoubleClicked(int sourceRow);
    void columnsChanged();

private:
    friend class DBGridProxy;
    friend class DBGridFooter;

    DBGridView *m_view = nullptr;
    DBGridProxy *m_proxy = nullptr;
    DBGridFooter *m_footer = nullptr;
    QPointer<QAbstractItemModel> m_source;
    QPointer<DataSet> m_dataSet;
    QList<QMetaObject::Connection> m_modelConnections;
    QList<QMetaObject::Connection> m_dataSetConnections;

    QList<Column> m_columns;
    bool m_autoColumns = true;
    // Per model column: the grid column showing it, or -1.
    QList<int> m_columnOfSource;
    QList<Kind> m_kindOfSource;
    QList<Money> m_sums; // per grid column
    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QPointer<QMenu> m_popup;
    QString m_redField;
    int m_redSource = -1;
    int m_applying = 0;
    bool m_syncing = false;
    bool m_onDemand = false;
    // Sums from the data set, by lower-case field name, read when the
    // footer first needs them after the rows or the columns changed.
    mutable QHash<QString, Money> m_setSums;

    QStringList sourceFieldNames() const;
    Kind detectKind(int sourceColumn) const;
    void onModelReset();
    void rebuildColumnMap();
    void applyColumnsToView();
    void recomputeSums();
    void onSectionMoved(int logical, int oldVisual, int newVisual);
    void onSectionResized(int logical, int oldSize, int newSize);
    void onCurrentChanged(const QModelIndex &current);
    void onDataSetRow(int row);
    void fetchAll();
    void loadSetSums() const;
    // Footer totals come from one aggregate query of the bound data set.
    bool sumsFromDataSet() const;
    // A title click has the bound data set read its rows in that order.
    bool sortedByDataSet() const;
};

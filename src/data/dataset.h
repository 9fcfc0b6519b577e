#pragma once

#include "money.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <vector>

class QSqlQuery;

struct sqlite3_stmt;
class PgListCursor;
struct pg_result;

// The rows of a DataSet, read forward-only in batches as a view asks for
// them and kept compactly row after row (numbers as numbers, text as UTF-8), so
// a value is converted once when read and a display value only when a cell
// is shown. Values posted by the program are shown in place of what the
// query read until the set is opened again.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Rows read by one fetchMore().
    static constexpr int BatchRows = 255;

    explicit DataSetModel(QObject *parent = nullptr);
    ~DataSetModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;
    // Reads every remaining row, telling views of them in one step.
    void fetchRemaining();

    // Field names and types as the driver reports them; record(row) with
    // that row's values.
    QSqlRecord record() const { return m_record; }
    QSqlRecord record(int row) const;
    // Why reading stopped early (invalid when it did not).
    QSqlError lastError() const { return m_error; }
    QVariant value(int row, int column) const;

    void setLocalValue(int row, int column, const QVariant &value);
    void clearLocalValues() { m_local.clear(); }

    // Runs the prepared text with its values and reads the first batch;
    // false with lastError() when the database refuses it.
    bool start(const QSqlDatabase &db, const QString &sql, const QVariantMap &values);
    void clear();
    // Puts values (one per column) in place of a row, or after the last row
    // read when row is -1; a row read later whose `keyColumn` holds the same
    // value is then left out.
    void putRow(int row, const QVariantList &values, int keyColumn);

Q_SIGNALS:
    // Reading the rows failed after the first ones were shown.
    void readFailed(const QSqlError &error);

private:
    struct Store;
    std::unique_ptr<Store> m_store;
    QSqlRecord m_record;
    int m_rows = 0;
    sqlite3_stmt *m_stmt = nullptr;
    std::unique_ptr<PgListCursor> m_cursor;
    // How each column's text is read, and the type of its nulls.
    std::vector<std::pair<quint8, int>> m_cursorKinds;
    std::unique_ptr<QSqlQuery> m_query;
    bool m_atEnd = true;
    QSqlError m_error;
    QHash<qint64, QVariant> m_local; // row << 16 | column
    int m_skipColumn = -1;
    QSet<QString> m_skipKeys;

    bool startNative(void *handle, const QString &sql, const QVariantMap &values);
    bool readNative(int rows);
    bool readQuery(int rows);
    bool startCursor(QSql::NumericalPrecisionPolicy precision);
    bool readCursor(int rows);
    void storeCursorRows(pg_result *rows); // frees them
    void fetchRows(int rows);
    void finishReading();
    void makeColumns(int n);
    void dropColumns();
    // Into the row being written.
    void storeVariant(int column, const QVariant &value);
    bool skipLastRow();
};

// A named, shared query of the data module: an SQL text with its bound
// values, the rows it returned and a current row. List pages bind their grids
// to model(); dialogs read the current row and, after writing through the
// data module, reopen the set and locate the saved row.
class DataSet : public QObject {
    Q_OBJECT
public:
    DataSet(const QString &name, const QString &baseSql, QObject *parent = nullptr);
    ~DataSet() override;

    // Every open set on the connection of that name, the data module's and
    // the windows' own: after the connection was reopened they run again,
    // so none keeps a statement prepared on the session that is gone (the
    // driver would free it on the new session, where it does not exist).
    static QList<DataSet *> openSetsOn(const QString &connectionName);

    QString name() const { return objectName(); }
    // The SQL text the set is created with (empty for scratch sets).
    QString baseSql() const { return m_baseSql; }
    QString sql() const { return m_sql; }
    // Changing the text closes the set and drops earlier bound values and
    // kept rows.
    void setSql(const QString &sql);
    // Keeps the row whose `field` equals `value` in the set on every later
    // open, even when the text's condition leaves it out, until the text is
    // set again: a note saved from the register is listed at once whatever
    // the period shown. `field` must be a column name of the program's own.
    void keepListed(const QString &field, const QVariant &value);
    void bindValue(const QString &placeholder, const QVariant &value);

    void setDatabase(const QSqlDatabase &db) { m_db = db; }

    // Runs the text; false with lastError() when the database refuses it.
    // A connection the server dropped while the set was closed (a restart,
    // a network break) is brought back by its owner and the text runs once
    // more (ConnectionRecovery).
    bool open();
    // The text open() runs: the set's text with the kept rows added.
    QString effectiveSql() const;
    void close();
    bool isOpen() const { return m_open; }
    // Closes and opens again with the same text, keeping the current row:
    // when keyField names a column, the row that still holds the current
    // row's value there (the same position first, then the first such row),
    // otherwise the same position.
    bool reopen(const QString &keyField = QString());

    int recordCount() const; // fetches every row
    bool isEmpty() const;
    QSqlRecord record() const { return m_model.record(); } // field names
    int fieldIndex(const QString &field) const;            // case-insensitive; -1 when missing

    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    bool first();
    bool prior();
    bool next();
    bool last();
    bool isBof() const { return m_current <= 0; }
    bool isEof() const;

    QVariant value(const QString &field) const;
    QVariant value(int row, const QString &field) const;
    QString text(const QString &field) const { return value(field).toString().trimmed(); }
    bool locate(const QString &field, const QVariant &value);

    // Shows `value` in the row's field until the set is opened again, after
    // the program has written it to the database itself: columns the query
    // computes from it keep what they read.
    void setLocalValue(int row, const QString &field, const QVariant &value);

    // Lists the rows in the order of `field`, a column of the set's own
    // record (never a typed text), the database sorting them with the same
    // condition and bound values; an empty field lists them as the text
    // orders them. An open set is opened again, reading its first rows only.
    // The order stays for a new text that has the column.
    bool setSortOrder(const QString &field, Qt::SortOrder order);
    QString sortField() const { return m_sortField; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Reads the one row whose `keyField` holds `key` again through the set's
    // text and bound values (kept rows included) and shows it in place of the
    // listed row holding that key, or after the rows read when none does:
    // a window that has just written a row shows it without reading the
    // list again. False (with lastError()) when the query fails or the set
    // does not select the row.
    bool refreshRow(const QString &keyField, const QVariant &key);

    // Exact totals (four decimals) of the named columns over every row the
    // set's text selects, kept rows included, by one aggregate query with the
    // same bound values, without reading the rows; a short list read to the
    // end adds up its rows instead. Totals asked for again come from what the
    // last query said, moved by the rows written since through refreshRow()
    // and setLocalValue(), until the set is opened again. The columns must be names
    // of the program's own. Empty with lastError() when the database refuses
    // the query.
    QList<Money> sums(const QStringList &fields);

    DataSetModel *model() { return &m_model; }
    // Why the last open() or sums() failed, for the operator (Chinese, never
    // empty after a failure); the database's own error is in lastSqlError()
    // (and in the log).
    QString lastError() const { return m_error; }
    QSqlError lastSqlError() const { return m_sqlError; }

Q_SIGNALS:
    void currentRowChanged(int row);
    void opened();
    void closed();
    // Reading further rows failed: the set is closed (its rows are not shown
    // as if they were all there) and text says why, as lastError() does.
    void readFailed(const QString &text);

private:
    QString m_baseSql;
    QString m_sql;
    QVariantMap m_bindings;
    QString m_keptField;
    QVariantList m_keptValues;
    QSqlDatabase m_db;
    DataSetModel m_model;
    bool m_open = false;
    int m_current = -1;
    QString m_error;
    QSqlError m_sqlError;
    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QHash<int, Money> m_sumCache; // by column

    // The text a read runs: effectiveSql() in the chosen order.
    QString orderedSql() const;
    void onReadFailed(const QSqlError &error);
    // Moves the kept totals from the row's listed values to `values`.
    void adjustSums(int row, const QVariantList &values);

    // Reads rows from the database until `row` is among them or none are left.
    void fetchUpTo(int row);
    // Prepares sql and binds the set's values, the kept rows' included;
    // false with q.lastError().
    bool prepare(QSqlQuery &q, const QString &sql);
    // One run of open(); false with the database's error in *failure.
    bool run(QSqlError *failure);
    void fail(const QSqlError &failure, const QString &text = QString());
};

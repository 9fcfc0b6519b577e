#pragma once

#include "money.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QSqlQuery;

// The rows of a DataSet: the query's rows, with values posted by the program
// shown in place of what the query read until the set is opened again.
class DataSetModel : public QSqlQueryModel {
    Q_OBJECT
public:
    using QSqlQueryModel::QSqlQueryModel;
    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;
    void setLocalValue(int row, int column, const QVariant &value);
    void clearLocalValues() { m_local.clear(); }

private:
    QHash<qint64, QVariant> m_local; // row << 16 | column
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

    // Exact totals (four decimals) of the named columns over every row the
    // set's text selects, kept rows included, by one aggregate query with the
    // same bound values, without reading the rows. The columns must be names
    // of the program's own. Empty with lastError() when the database refuses
    // the query.
    QList<Money> sums(const QStringList &fields);

    QSqlQueryModel *model() { return &m_model; }
    // Why the last open() or sums() failed, for the operator (Chinese, never
    // empty after a failure); the database's own error is in lastSqlError()
    // (and in the log).
    QString lastError() const { return m_error; }
    QSqlError lastSqlError() const { return m_sqlError; }

Q_SIGNALS:
    void currentRowChanged(int row);
    void opened();
    void closed();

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

    // Reads rows from the database until `row` is among them or none are left.
    void fetchUpTo(int row);
    // Prepares sql and binds the set's values, the kept rows' included;
    // false with q.lastError().
    bool prepare(QSqlQuery &q, const QString &sql);
    // One run of open(); false with the database's error in *failure.
    bool run(QSqlError *failure);
    void fail(const QSqlError &failure, const QString &text = QString());
};

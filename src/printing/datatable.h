#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAbstractItemModel;

// Rows handed to the report engine: named columns and plain values. Column
// names are looked up without regard to case because PostgreSQL returns them
// in lower case while templates spell them as the schema does.
class DataTable {
public:
    DataTable() = default;
    explicit DataTable(const QStringList &columns);

    // Columns are the union of all keys, in the order first met.
    static DataTable fromMaps(const QList<QVariantMap> &rows);
    // Any item model, such as a QSqlQueryModel: column names from the
    // horizontal header, values from the edit role.
    static DataTable fromModel(const QAbstractItemModel &model);
    // One row of a model (the current row of a list).
    static DataTable fromModelRow(const QAbstractItemModel &model, int row);

    const QStringList &columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return int(m_rows.size()); }
    // -1 when there is no such column.
    int columnIndex(const QString &name) const;

    void addRow(const QVariantList &values);
    void addRow(const QVariantMap &values);
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &column) const;

private:
    QStringList m_columns;
    QHash<QString, int> m_index;
    QList<QVariantList> m_rows;
};

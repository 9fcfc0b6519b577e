/*
 * Holds report rows as named columns plus one value list per row, filled from maps, from a Qt item
 * model or row by row. The constructor builds a lower-case name-to-index hash that columnIndex and
 * the named value overload share, so lookups ignore case. Each stored row holds exactly one value
 * per column: short lists are padded and long ones cut. value gives an invalid QVariant for any
 * row or column out of range.
 */
#include "datatable.h"

#include <QAbstractItemModel>

DataTable::DataTable(const QStringList &columns) : m_columns(columns)
{
    // Names differing only in case share one key, and the later one wins: columns "ID", "id" map
    // "id" to 1.
    for (int i = 0; i < m_columns.size(); ++i)
        m_index.insert(m_columns.at(i).toLower(), i);
}

DataTable DataTable::fromMaps(const QList<QVariantMap> &rows)
{
    // Keys are deduplicated without regard to case, and the first spelling met gives the column
    // name. QVariantMap iterates its keys in sorted order, so within one map the columns come in
    // key order.
    QStringList columns;
    QHash<QString, int> seen;
    for (const QVariantMap &row : rows) {
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            const QString key = it.key().toLower();
            if (!seen.contains(key)) {
                seen.insert(key, int(columns.size()));
                columns.append(it.key());
            }
        }
    }
    // The columns must be complete before any row is added, because addRow(QVariantMap) sizes each
    // row to the current column count.
    DataTable t(columns);
    for (const QVariantMap &row : rows)
        t.addRow(row);
    return t;
}

static QStringList modelColumns(const QAbstractItemModel &model)
{
    QStringList columns;
    for (int c = 0; c < model.columnCount(); ++c)
        columns.append(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    return columns;
}

DataTable DataTable::fromModel(const QAbstractItemModel &model)
{
    // Header text comes from the display role, while cell values come from the edit role, so rows
    // hold raw model data rather than the model's display text.
    DataTable t(modelColumns(model));
    for (int r = 0; r < model.rowCount(); ++r) {
        QVariantList values;
        for (int c = 0; c < model.columnCount(); ++c)
            values.append(model.data(model.index(r, c), Qt::EditRole));
        t.m_rows.append(values);
    }
    return t;
}

DataTable DataTable::fromModelRow(const QAbstractItemModel &model, int row)
{
    DataTable t(modelColumns(model));
    // A row outside the model gives a table with the model's columns and no rows.
    if (row >= 0 && row < model.rowCount()) {
        QVariantList values;
        for (int c = 0; c < model.columnCount(); ++c)
            values.append(model.data(model.index(row, c), Qt::EditRole));
        t.m_rows.append(values);
    }
    return t;
}

int DataTable::columnIndex(const QString &name) const
{
    return m_index.value(name.toLower(), -1);
}

void DataTable::addRow(const QVariantList &values)
{
    QVariantList row = values;
    // Missing trailing values become null QVariants, and the resize below drops any extra ones:
    // three values into two columns keep the first two.
    while (row.size() < m_columns.size())
        row.append(QVariant());
    row.resize(m_columns.size());
    m_rows.append(row);
}

void DataTable::addRow(const QVariantMap &values)
{
    // Keys with no matching column are dropped, and columns absent from the map stay null. Two
    // keys differing only in case land in the same column, and the later one in key order wins.
    QVariantList row(m_columns.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int c = columnIndex(it.key());
        if (c >= 0)
            row[c] = it.value();
    }
    m_rows.append(row);
}

QVariant DataTable::value(int row, int column) const
{
    // Covers the -1 that columnIndex gives for an unknown name.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    return m_rows.at(row).at(column);
}

QVariant DataTable::value(int row, const QString &column) const
{
    return value(row, columnIndex(column));
}

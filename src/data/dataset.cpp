#include "dataset.h"

#include "dberror.h"
#include "transaction.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

QVariant DataSetModel::data(const QModelIndex &item, int role) const
{
    if (!m_local.isEmpty() && (role == Qt::DisplayRole || role == Qt::EditRole) && item.isValid()) {
        const auto it = m_local.constFind((qint64(item.row()) << 16) | item.column());
        if (it != m_local.cend())
            return it.value();
    }
    return QSqlQueryModel::data(item, role);
}

void DataSetModel::setLocalValue(int row, int column, const QVariant &value)
{
    m_local.insert((qint64(row) << 16) | column, value);
    const QModelIndex i = index(row, column);
    Q_EMIT dataChanged(i, i);
}

namespace {
QList<DataSet *> &allDataSets()
{
    static QList<DataSet *> sets;
    return sets;
}
} // namespace

DataSet::DataSet(const QString &name, const QString &baseSql, QObject *parent)
    : QObject(parent), m_baseSql(baseSql), m_sql(baseSql)
{
    setObjectName(name);
    allDataSets().append(this);
}

DataSet::~DataSet()
{
    allDataSets().removeOne(this);
}

QList<DataSet *> DataSet::openSetsOn(const QString &connectionName)
{
    QList<DataSet *> open;
    for (DataSet *ds : std::as_const(allDataSets()))
        if (ds->m_open && ds->m_db.connectionName() == connectionName)
            open << ds;
    return open;
}

void DataSet::setSql(const QString &sql)
{
    close();
    m_sql = sql;
    m_bindings.clear();
    m_keptField.clear();
    m_keptValues.clear();
}

void DataSet::keepListed(const QString &field, const QVariant &value)
{
    if (m_keptField.compare(field, Qt::CaseInsensitive) != 0) {
        m_keptField = field;
        m_keptValues.clear();
    }
    if (!m_keptValues.contains(value))
        m_keptValues.append(value);
}

QString DataSet::effectiveSql() const
{
    if (m_keptValues.isEmpty())
        return m_sql;
    static const QRegularExpression whereWord(QStringLiteral("\\bWHERE\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!whereWord.match(m_sql).hasMatch())
        return m_sql; // every row is listed anyway
    QStringList marks;
    for (int i = 0; i < m_keptValues.size(); ++i)
        marks << QStringLiteral(":kept_%1").arg(i);
    // AND binds tighter than OR, so "WHERE a AND b OR key IN (...)" keeps the
    // condition whole; an ORDER BY stays at the end.
    const QString extra = QStringLiteral(" OR %1 IN (%2)").arg(m_keptField, marks.join(QLatin1Char(',')));
    static const QRegularExpression orderBy(QStringLiteral("\\bORDER\\s+BY\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString sql = m_sql;
    qsizetype at = -1;
    for (auto it = orderBy.globalMatch(sql); it.hasNext();)
        at = it.next().capturedStart();
    if (at >= 0)
        sql.insert(at, extra + QLatin1Char(' '));
    else
        sql += extra;
    return sql;
}

void DataSet::bindValue(const QString &placeholder, const QVariant &value)
{
    m_bindings.insert(placeholder, value);
}

bool DataSet::prepare(QSqlQuery &q, const QString &sql)
{
    if (!q.prepare(sql))
        return false;
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it)
        q.bindValue(it.key(), it.value());
    if (effectiveSql() != m_sql) {
        for (int i = 0; i < m_keptValues.size(); ++i)
            q.bindValue(QStringLiteral(":kept_%1").arg(i), m_keptValues.at(i));
    }
    return true;
}

void DataSet::fail(const QSqlError &failure, const QString &text)
{
    m_sqlError = failure;
    m_error = text.isEmpty() ? DbError::text(failure) : text;
}

bool DataSet::run(QSqlError *failure)
{
    close();
    m_model.clearLocalValues();
    QSqlQuery q(m_db);
    if (!prepare(q, effectiveSql()) || !q.exec()) {
        *failure = q.lastError();
        return false;
    }
    m_model.setQuery(std::move(q));
    if (m_model.lastError().isValid()) {
        *failure = m_model.lastError();
        m_model.clear();
        return false;
    }
    m_open = true;
    m_current = m_model.rowCount() > 0 ? 0 : -1;
    Q_EMIT opened();
    Q_EMIT currentRowChanged(m_current);
    return true;
}

bool DataSet::open()
{
    m_error.clear();
    m_sqlError = QSqlError();
    QSqlError failure;
    if (run(&failure))
        return true;
    // A read writes nothing, so after a lost connection it simply runs again.
    QString message;
    switch (ConnectionRecovery::recover(m_db.connectionName(), failure, &message)) {
    case ConnectionRecovery::Outcome::Reconnected:
        if (run(&failure))
            return true;
        break;
    case ConnectionRecovery::Outcome::Unreachable:
        fail(failure, message);
        return false;
    case ConnectionRecovery::Outcome::NotLost:
        break;
    }
    fail(failure);
    return false;
}

QList<Money> DataSet::sums(const QStringList &fields)
{
    // Asked for while a grid paints its footer: a lost connection is left
    // for the next action to bring back, never reopened from here.
    m_error.clear();
    m_sqlError = QSqlError();
    if (fields.isEmpty())
        return {};
    // Added up as whole ten-thousandths: the embedded edition holds amounts
    // as doubles, whose sum would drift in the last places.
    QStringList terms;
    for (const QString &f : fields)
        terms << QStringLiteral("SUM(CAST(ROUND(t.%1 * %2) AS BIGINT))").arg(f).arg(Money::Scale);
    // The set's own text as a derived table: the same condition, the same
    // bound values; an ORDER BY in it costs nothing the totals would notice.
    const QString sql =
        QStringLiteral("SELECT %1 FROM (%2) t").arg(terms.join(QLatin1Char(',')), effectiveSql());
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!prepare(q, sql) || !q.exec() || !q.next()) {
        fail(q.lastError());
        return {};
    }
    QList<Money> out;
    for (int i = 0; i < fields.size(); ++i)
        out << Money::fromUnits(q.value(i).toLongLong());
    return out;
}

void DataSet::setLocalValue(int row, const QString &field, const QVariant &value)
{
    const int col = fieldIndex(field);
    if (!m_open || col < 0 || row < 0 || row >= m_model.rowCount())
        return;
    m_model.setLocalValue(row, col, value);
}

void DataSet::close()
{
    if (!m_open)
        return;
    m_model.clearLocalValues();
    m_model.clear();
    m_open = false;
    m_current = -1;
    Q_EMIT closed();
}

bool DataSet::reopen(const QString &keyField)
{
    const QVariant key = keyField.isEmpty() ? QVariant() : value(keyField);
    const int row = m_current;
    if (!open())
        return false;
    if (key.isValid() && !key.isNull()) {
        // A key that is not unique in the set (a note's number in a list of
        // its lines) still finds the very row when nothing moved.
        fetchUpTo(row);
        if (row >= 0 && value(row, keyField).toString().trimmed() == key.toString().trimmed()) {
            setCurrentRow(row);
            return true;
        }
        if (locate(keyField, key))
            return true;
    }
    if (row >= 0)
        setCurrentRow(row); // the last row when fewer are left
    return true;
}

int DataSet::recordCount() const
{
    // A model that never ran a query claims it can fetch more forever.
    if (!m_open)
        return 0;
    auto &model = const_cast<DataSetModel &>(m_model);
    while (model.canFetchMore())
        model.fetchMore();
    return model.rowCount();
}

bool DataSet::isEmpty() const
{
    return !m_open || m_model.rowCount() == 0;
}

int DataSet::fieldIndex(const QString &field) const
{
    return m_model.record().indexOf(field);
}

void DataSet::setCurrentRow(int row)
{
    if (!m_open)
        return;
    fetchUpTo(row);
    row = qBound(-1, row, m_model.rowCount() - 1);
    if (row != m_current) {
        m_current = row;
        Q_EMIT currentRowChanged(row);
    }
}

bool DataSet::first()
{
    if (isEmpty())
        return false;
    setCurrentRow(0);
    return true;
}

bool DataSet::prior()
{
    if (isEmpty() || m_current <= 0)
        return false;
    setCurrentRow(m_current - 1);
    return true;
}

bool DataSet::next()
{
    if (isEmpty() || isEof())
        return false;
    setCurrentRow(m_current + 1);
    return true;
}

bool DataSet::last()
{
    if (isEmpty())
        return false;
    setCurrentRow(recordCount() - 1);
    return true;
}

bool DataSet::isEof() const
{
    if (m_current < 0)
        return true;
    if (m_current < m_model.rowCount() - 1)
        return false; // no need to read the remaining rows
    return m_current >= recordCount() - 1;
}

QVariant DataSet::value(int row, const QString &field) const
{
    const int col = fieldIndex(field);
    if (!m_open || row < 0 || col < 0)
        return QVariant();
    return m_model.data(m_model.index(row, col));
}

QVariant DataSet::value(const QString &field) const
{
    return value(m_current, field);
}

bool DataSet::locate(const QString &field, const QVariant &v)
{
    const int col = fieldIndex(field);
    if (!m_open || col < 0)
        return false;
    const QString wanted = v.toString().trimmed();
    // Rows are read as far as the one looked for, not further.
    for (int r = 0;; ++r) {
        fetchUpTo(r);
        if (r >= m_model.rowCount())
            return false;
        if (m_model.data(m_model.index(r, col)).toString().trimmed() == wanted) {
            setCurrentRow(r);
            return true;
        }
    }
}

void DataSet::fetchUpTo(int row)
{
    if (!m_open)
        return;
    int rows = m_model.rowCount();
    while (row >= rows && m_model.canFetchMore()) {
        m_model.fetchMore();
        const int now = m_model.rowCount();
        if (now == rows)
            break;
        rows = now;
    }
}

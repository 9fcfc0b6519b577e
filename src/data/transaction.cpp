#include "transaction.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Open transactions per connection name.
QHash<QString, int> &runningTransactions()
{
    static QHash<QString, int> running;
    return running;
}
} // namespace

bool TransactionRunning(const QString &connectionName)
{
    return runningTransactions().value(connectionName) > 0;
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::begin(QString *error)
{
    m_active = m_db.transaction();
    if (m_active)
        ++runningTransactions()[m_db.connectionName()];
    if (!m_active && error)
        *error = m_db.lastError().text();
    return m_active;
}

bool Transaction::commit(QString *error)
{
    if (!m_active)
        return false;
    if (!m_db.commit()) {
        if (error)
            *error = m_db.lastError().text();
        rollback();
        return false;
    }
    m_active = false;
    --runningTransactions()[m_db.connectionName()];
    return true;
}

void Transaction::rollback()
{
    if (m_active) {
        m_db.rollback();
        m_active = false;
        --runningTransactions()[m_db.connectionName()];
    }
}

Savepoint::Savepoint(QSqlDatabase db, const QString &name) : m_db(std::move(db)), m_name(name)
{
    QSqlQuery q(m_db);
    m_active = q.exec(QStringLiteral("SAVEPOINT ") + m_name);
}

Savepoint::~Savepoint()
{
    rollback();
}

bool Savepoint::release()
{
    if (!m_active)
        return false;
    QSqlQuery q(m_db);
    m_active = false;
    return q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

void Savepoint::rollback()
{
    if (!m_active)
        return;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
    q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
    m_active = false;
}

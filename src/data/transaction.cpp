#include "transaction.h"

#include "dberror.h"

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

struct RecoveryEntry {
    const void *owner = nullptr;
    ConnectionRecovery::Handler handler;
};

QHash<QString, RecoveryEntry> &recoveryHandlers()
{
    static QHash<QString, RecoveryEntry> handlers;
    return handlers;
}
} // namespace

void ConnectionRecovery::install(const QString &connectionName, const void *owner, Handler handler)
{
    recoveryHandlers().insert(connectionName, {owner, std::move(handler)});
}

void ConnectionRecovery::uninstall(const QString &connectionName, const void *owner)
{
    const auto it = recoveryHandlers().constFind(connectionName);
    if (it != recoveryHandlers().cend() && it->owner == owner)
        recoveryHandlers().erase(it);
}

ConnectionRecovery::Outcome ConnectionRecovery::recover(const QString &connectionName, const QSqlError &error,
                                                        QString *message)
{
    const auto it = recoveryHandlers().constFind(connectionName);
    if (connectionName.isEmpty() || it == recoveryHandlers().cend() || !it->handler)
        return Outcome::NotLost;
    // A copy: the handler may reopen data sets whose failures ask again.
    const Handler handler = it->handler;
    return handler(error, message);
}

bool TransactionRunning(const QString &connectionName)
{
    return runningTransactions().value(connectionName) > 0;
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::start(QSqlError *failure)
{
    if (m_db.driverName() == QLatin1String("QSQLITE")) {
        // Every transaction here writes. Taking the write lock at the start
        // lets a second workstation wait on the busy time-out, where a read
        // lock upgraded later would be refused at once, and the rows read to
        // check what is about to change cannot change before the write.
        QSqlQuery q(m_db);
        if (q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return true;
        *failure = q.lastError();
        return false;
    }
    // Once a statement has met a lost connection the driver reports the
    // connection closed, and it refuses BEGIN without saying why.
    if (!m_db.isOpen()) {
        *failure = QSqlError(QStringLiteral("connection not open"), QString(), QSqlError::ConnectionError);
        return false;
    }
    if (m_db.transaction())
        return true;
    *failure = m_db.lastError();
    return false;
}

bool Transaction::begin(QString *error)
{
    const QString connection = m_db.connectionName();
    if (TransactionRunning(connection)) {
        // Inside a transaction already running on the connection (a step
        // called by a larger one): a savepoint, so that this commit does not
        // end the outer transaction and this rollback undoes this step only.
        m_savepoint = QStringLiteral("nested_%1").arg(runningTransactions().value(connection));
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SAVEPOINT ") + m_savepoint)) {
            if (error)
                *error = DbError::text(q.lastError());
            m_savepoint.clear();
            return false;
        }
        m_active = true;
        ++runningTransactions()[connection];
        return true;
    }
    QSqlError failure;
    bool started = start(&failure);
    if (!started) {
        // Nothing is written yet: a connection the server dropped (a restart,
        // a network break) is brought back and BEGIN runs once more.
        QString message;
        switch (ConnectionRecovery::recover(m_db.connectionName(), failure, &message)) {
        case ConnectionRecovery::Outcome::Reconnected:
            started = start(&failure);
            break;
        case ConnectionRecovery::Outcome::Unreachable:
            if (error)
                *error = message;
            return false;
        case ConnectionRecovery::Outcome::NotLost:
            break;
        }
    }
    if (!started) {
        if (error)
            *error = DbError::text(failure);
        return false;
    }
    m_active = true;
    ++runningTransactions()[m_db.connectionName()];
    return true;
}

bool Transaction::commit(QString *error)
{
    if (!m_active)
        return false;
    if (!m_savepoint.isEmpty()) {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint)) {
            if (error)
                *error = DbError::text(q.lastError());
            rollback();
            return false;
        }
        m_active = false;
        --runningTransactions()[m_db.connectionName()];
        return true;
    }
    if (!m_db.commit()) {
        if (error)
            *error = DbError::text(m_db.lastError());
        rollback();
        return false;
    }
    m_active = false;
    --runningTransactions()[m_db.connectionName()];
    return true;
}

void Transaction::rollback()
{
    if (m_active && !m_savepoint.isEmpty()) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
        q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
        m_active = false;
        --runningTransactions()[m_db.connectionName()];
        return;
    }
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

#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>

// A transaction on one connection that rolls back unless committed. Begun
// while another runs on the connection, it is a savepoint inside that one.
//
// begin() is where a save starts and has not written yet: when BEGIN fails
// because the server connection is gone, the connection's owner reconnects
// (ConnectionRecovery) and BEGIN runs once more. A failure after begin() is
// never repeated: the transaction is rolled back, the caller reports it, and
// the next action finds the connection lost and brings it back.
// Error texts are for the operator (Chinese, DbError::text).
class Transaction {
public:
    explicit Transaction(QSqlDatabase db) : m_db(std::move(db)) {}
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool begin(QString *error = nullptr);
    bool commit(QString *error = nullptr);
    void rollback();
    bool isActive() const { return m_active; }

private:
    QSqlDatabase m_db;
    bool m_active = false;
    // Set when begun inside another Transaction on the same connection.
    QString m_savepoint;

    bool start(QSqlError *failure);
};

// A savepoint inside a running transaction, so that one failed statement
// (a code another workstation stored first) can be retried without losing
// the rest of the transaction. Rolls back to the savepoint unless released.
class Savepoint {
public:
    Savepoint(QSqlDatabase db, const QString &name);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    bool isValid() const { return m_active; }
    bool release();
    void rollback();

private:
    QSqlDatabase m_db;
    QString m_name;
    bool m_active = false;
};

// True while a Transaction is open on the connection of that name: another
// step's save is running on the shared connection.
bool TransactionRunning(const QString &connectionName);

// Bringing a lost server connection back, for code that only holds a
// QSqlDatabase (Transaction, DataSet). The owner of a connection (the data
// module) installs a handler under the connection's name; a statement that
// failed on that connection, before anything was written, asks it whether
// the connection was lost and, if so, to reopen it, then runs once more.
// Connections without a handler (catalogue and set-up connections, which
// live for one step) are never reconnected.
namespace ConnectionRecovery {

enum class Outcome {
    NotLost,     // the statement's own failure; report it
    Reconnected, // the connection was lost and is open again; run the statement once more
    Unreachable, // the connection is lost and the server does not answer; *message says so
};
using Handler = std::function<Outcome(const QSqlError &error, QString *message)>;

// `owner` tells handlers of the same connection name apart, so that a data
// module going away removes only its own.
void install(const QString &connectionName, const void *owner, Handler handler);
void uninstall(const QString &connectionName, const void *owner);
// NotLost when no handler is installed for the connection.
Outcome recover(const QString &connectionName, const QSqlError &error, QString *message);

} // namespace ConnectionRecovery

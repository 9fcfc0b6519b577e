#pragma once

#include <QSqlDatabase>
#include <QString>

// A transaction on one connection that rolls back unless committed.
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

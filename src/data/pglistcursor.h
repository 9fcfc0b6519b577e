#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantMap>

#include <memory>

struct pg_result;

// A list of the network edition read through a server-side cursor, so the
// first rows show without the server sending, and the program storing, the
// rest of a long result.
//
// The cursors live on a second connection of their own beside the program's
// connection (one per program connection, opened at the first list): a
// cursor needs an open transaction, and the program's connection must stay
// free to begin, commit and roll back its own. That read-only transaction
// runs while any list is half read and ends when the last cursor closes.
// Each statement on it is fenced by a savepoint, so a list whose query fails
// leaves the others readable.
//
// Lists read inside a transaction of the program's connection see that
// transaction's own writes only there, so they are never read this way; nor
// when the second connection cannot be made (the caller then reads through
// the program's connection as before).
class PgListCursor {
public:
    ~PgListCursor();
    PgListCursor(const PgListCursor &) = delete;
    PgListCursor &operator=(const PgListCursor &) = delete;

    // Declares a cursor for `sql` (":name" placeholders, values by name) on
    // the list connection of `db`. Null with *usable false when lists of this
    // connection cannot be read through a cursor now; null with *usable true
    // and *error set when the server refuses the query.
    static std::unique_ptr<PgListCursor> declare(const QSqlDatabase &db, const QString &sql,
                                                 const QVariantMap &values, bool *usable, QSqlError *error);

    // The next `rows` rows (fewer at the end, none once past it); null with
    // *error when the server refuses or the connection is gone, after which
    // the cursor is closed. Free the result with PQclear.
    pg_result *fetch(int rows, QSqlError *error);
    bool atEnd() const { return m_atEnd; }

    // Closes the list connection of a program connection that is closing or
    // was reopened (its cursors then read nothing more).
    static void closeConnection(const QString &connectionName);
    // Its server process, for tests that drop it.
    static int backendPid(const QString &connectionName);

private:
    PgListCursor() = default;
    void release();

    QString m_connection;
    QByteArray m_name;
    quint64 m_generation = 0;
    bool m_open = false;
    bool m_atEnd = false;
};

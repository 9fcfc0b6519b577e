#pragma once

#include <QSqlError>
#include <QString>

class QSqlQuery;

// What the operator reads when the database refuses: a Chinese explanation
// of the server's or driver's error that says what happened and what to do,
// never its raw English text, which goes to the log instead.
//
// Both drivers are read: PostgreSQL errors by their SQLSTATE (the native
// code) or, for connection failures that carry none, by libpq's message;
// SQLite errors by their result code (extended codes included).
namespace DbError {

enum class Kind {
    Unknown,
    // The connection is gone or not open: the server closed it (restart,
    // administrator shutdown, network), or Qt refused the statement since
    // the connection is closed (it then reports no error at all).
    ConnectionLost,
    ServerUnreachable, // refused, timed out, no route
    HostNotFound,
    ServerStarting, // starting up, shutting down, in recovery
    AuthenticationFailed,
    DatabaseMissing,
    TooManyConnections,
    DriverMissing,
    DiskFull,
    OutOfMemory,
    IoError,
    Busy,     // lock time-out, database locked
    Conflict, // deadlock, serialization failure
    Canceled, // statement time-out, interrupted
    ReadOnly,
    CannotOpen,
    Damaged,
    NotADatabase,
    UniqueViolation,
    NotNullViolation,
    ForeignKeyViolation,
    CheckViolation,
    ValueTooLong,
    NumberOutOfRange,
    InvalidValue,
    MissingObject, // table, column or function
    SyntaxError,
    PermissionDenied,
    TransactionAborted,
};

Kind kind(const QSqlError &error);
// The same for a failed statement: one that failed without an error was
// refused on a closed connection.
Kind kind(const QSqlQuery &query);
// The operator's text for a kind; `code` is shown only for Unknown.
QString message(Kind kind, const QString &code = QString());

// A Chinese explanation for the operator; never empty, never raw English.
// The raw text, native code and driver go to AppLog, one line per call.
// An invalid error (no error reported) is read as a closed connection:
// that is the one way Qt fails a statement without saying why.
QString text(const QSqlError &error);
// The same for a failed statement, knowing its driver; also logs the
// statement's text (never its bound values).
QString text(const QSqlQuery &query);

// True when the error means the connection to the server is gone (server
// closed the connection, no connection, administrator shutdown
// 57P01..57P03, class 08 SQLSTATEs, connection refused, server not found);
// the statement did not run. Refusals of the server that a new connection
// would meet again (password, missing database) are not.
bool isConnectionLost(const QSqlError &error);
bool isConnectionLost(const QSqlQuery &query);

// The server's or driver's own text, trimmed: for the SQL console, whose
// operator typed the statement, and for the log. Not for other messages.
QString serverText(const QSqlError &error);

} // namespace DbError

/*
 * Turns a Qt SQL error or failed query into a Kind and a Chinese message for the operator, logging
 * the raw details on the way. A backend is picked first: from the error's driver text and the
 * shape of its native code, or for a query from its driver's DBMS type. kindOf then reads the
 * native code through postgresKind or sqliteKind, and falls back to kindFromText on the joined
 * database and driver text when the code yields Unknown. explain writes one log line and maps the
 * kind through messageFor, which shows a native code only for Unknown and only after shownCode
 * accepts it. Among the public functions, only text() writes to the log.
 */
#include "dberror.h"

#include "applog.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <initializer_list>

namespace DbError {

namespace {

// The backend decides which native-code table applies. Unknown leaves only the message text to
// read, and it selects the non-SQLite wording in messageFor.
enum class Backend { Unknown, Postgres, Sqlite };

// True only for a non-empty run of digits, so an empty native code never counts as a SQLite
// number.
bool isNumber(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

// A QSqlError does not name its driver. QPSQL prefixes its own texts and
// its native codes are five-character SQLSTATEs; SQLite's (extended) result
// codes are numbers below 10000.
Backend backendOf(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    // Either test is enough on its own: a code such as "23505" has five characters and is taken as
    // PostgreSQL even when the driver text lacks the prefix.
    if (e.driverText().startsWith(QLatin1String("QPSQL")) || code.size() == 5)
        return Backend::Postgres;
    // A SQLite code such as "2067" is all digits and at most four long; anything else, including
    // an empty code, stays Unknown.
    if (isNumber(code) && code.size() <= 4)
        return Backend::Sqlite;
    return Backend::Unknown;
}

// Used only for the driver field of the log line; an unknown backend logs as "-".
QString driverName(Backend b)
{
    switch (b) {
    case Backend::Postgres:
        return QStringLiteral("QPSQL");
    case Backend::Sqlite:
        return QStringLiteral("QSQLITE");
    case Backend::Unknown:
        break;
    }
    return QStringLiteral("-");
}

// Consulted when the error itself gives no clue; a null driver or any other DBMS type yields
// Unknown.
Backend backendOf(const QSqlDriver *driver)
{
    if (!driver)
        return Backend::Unknown;
    switch (driver->dbmsType()) {
    case QSqlDriver::PostgreSQL:
        return Backend::Postgres;
    case QSqlDriver::SQLite:
        return Backend::Sqlite;
    default:
        return Backend::Unknown;
    }
}

// A case-insensitive substring test over the needles in order; an empty list gives false.
bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *n : needles)
        if (text.contains(QLatin1String(n), Qt::CaseInsensitive))
            return true;
    return false;
}

// Tries the specific codes first, then the two-character class, so a code missing from the table
// still gets a kind. For example, "08006" falls to class 08 and gives ConnectionLost.
Kind postgresKind(const QString &code, const QString &text)
{
    struct Exact {
        const char *code;
        Kind kind;
    };
    // Searched linearly; every code appears once, so the order of entries does not change the
    // result.
    static const Exact exact[] = {
        {"57P01", Kind::ConnectionLost},    // admin shutdown
        {"57P02", Kind::ConnectionLost},    // crash shutdown
        {"57P05", Kind::ConnectionLost},    // idle session time-out
        {"57P03", Kind::ServerStarting},    // cannot connect now
        {"57P04", Kind::DatabaseMissing},   // database dropped
        {"08001", Kind::ServerUnreachable}, // unable to establish
        {"08004", Kind::ServerUnreachable}, // server rejected the connection
        {"55P03", Kind::Busy},              // lock not available (lock_timeout)
        {"40P01", Kind::Conflict},          // deadlock
        {"40001", Kind::Conflict},          // serialization failure
        {"28P01", Kind::AuthenticationFailed},
        {"28000", Kind::AuthenticationFailed},
        {"3D000", Kind::DatabaseMissing},
        {"53100", Kind::DiskFull},
        {"53200", Kind::OutOfMemory},
        {"53300", Kind::TooManyConnections},
        {"23505", Kind::UniqueViolation},
        {"23502", Kind::NotNullViolation},
        {"23503", Kind::ForeignKeyViolation},
        {"23514", Kind::CheckViolation},
        {"22001", Kind::ValueTooLong},
        {"22003", Kind::NumberOutOfRange},
        {"25006", Kind::ReadOnly},
        {"25P02", Kind::TransactionAborted},
        {"42P01", Kind::MissingObject},
        {"42703", Kind::MissingObject},
        {"42704", Kind::MissingObject},
        {"42883", Kind::MissingObject},
        {"3F000", Kind::MissingObject},
        {"42601", Kind::SyntaxError},
        {"42501", Kind::PermissionDenied},
        {"XX001", Kind::Damaged},
        {"XX002", Kind::Damaged},
        {"58030", Kind::IoError},
    };
    // 57014 covers both time-outs, so the text decides: with "lock" anywhere in the database or
    // driver text it counts as Busy, otherwise as Canceled.
    if (code == QLatin1String("57014")) // canceled: by lock_timeout or statement_timeout
        return text.contains(QLatin1String("lock"), Qt::CaseInsensitive) ? Kind::Busy : Kind::Canceled;
    for (const Exact &e : exact)
        if (code == QLatin1String(e.code))
            return e.kind;
    // The class fallbacks run only after the exact table, so 57P03 stays ServerStarting while an
    // unlisted 57xxx code becomes Canceled. Classes not listed return Unknown, which sends kindOf
    // on to kindFromText.
    const QString cls = code.left(2);
    if (cls == QLatin1String("08"))
        return Kind::ConnectionLost;
    if (cls == QLatin1String("28"))
        return Kind::AuthenticationFailed;
    if (cls == QLatin1String("40"))
        return Kind::Conflict;
    if (cls == QLatin1String("22"))
        return Kind::InvalidValue;
    // Any other integrity-constraint code of class 23 is reported as a generic CheckViolation.
    if (cls == QLatin1String("23"))
        return Kind::CheckViolation;
    if (cls == QLatin1String("57"))
        return Kind::Canceled;
    if (cls == QLatin1String("58"))
        return Kind::IoError;
    return Kind::Unknown;
}

// Reads a SQLite result code: a few extended constraint codes first, then the primary code in the
// low eight bits, with the message text deciding where the code alone is too coarse.
Kind sqliteKind(int code, const QString &text)
{
    switch (code) { // extended codes of constraints
    case 2067:      // SQLITE_CONSTRAINT_UNIQUE
    case 1555:      // SQLITE_CONSTRAINT_PRIMARYKEY
        return Kind::UniqueViolation;
    case 1299: // SQLITE_CONSTRAINT_NOTNULL
        return Kind::NotNullViolation;
    case 787: // SQLITE_CONSTRAINT_FOREIGNKEY
        return Kind::ForeignKeyViolation;
    case 275: // SQLITE_CONSTRAINT_CHECK; the width of a text column is one
        return text.contains(QLatin1String("length("), Qt::CaseInsensitive) ? Kind::ValueTooLong
                                                                            : Kind::CheckViolation;
    default:
        break;
    }
    // Masking keeps the primary code of any other extended code; for example, 517 & 0xff is 5, so
    // it reads as Busy.
    switch (code & 0xff) {
    case 1: // SQLITE_ERROR: only the message tells
        if (containsAny(text, {"no such table", "no such column", "no such function", "has no column named"}))
            return Kind::MissingObject;
        if (containsAny(text, {"syntax error", "incomplete input", "unrecognized token"}))
            return Kind::SyntaxError;
        // An unmatched SQLITE_ERROR text returns Unknown here, and kindOf then tries kindFromText
        // on the same text.
        return Kind::Unknown;
    case 3:  // SQLITE_PERM
    case 23: // SQLITE_AUTH
        return Kind::PermissionDenied;
    case 4: // SQLITE_ABORT
        return Kind::Conflict;
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return Kind::Busy;
    case 7:
        return Kind::OutOfMemory;
    case 8:
        return Kind::ReadOnly;
    case 9: // SQLITE_INTERRUPT
        return Kind::Canceled;
    case 10:
        return Kind::IoError;
    case 11:
        return Kind::Damaged;
    case 13:
        return Kind::DiskFull;
    case 14:
        return Kind::CannotOpen;
    case 18: // SQLITE_TOOBIG
        return Kind::ValueTooLong;
    case 19: // SQLITE_CONSTRAINT without its extended code
        if (text.contains(QLatin1String("UNIQUE constraint"), Qt::CaseInsensitive))
            return Kind::UniqueViolation;
        if (text.contains(QLatin1String("NOT NULL constraint"), Qt::CaseInsensitive))
            return Kind::NotNullViolation;
        if (text.contains(QLatin1String("FOREIGN KEY constraint"), Qt::CaseInsensitive))
            return Kind::ForeignKeyViolation;
        // With no constraint named in the text, it is handled as a CHECK failure by recursing with
        // 275, which can still give ValueTooLong for a "length(" check.
        return sqliteKind(275, text);
    case 20: // SQLITE_MISMATCH
    case 25: // SQLITE_RANGE
        return Kind::InvalidValue;
    case 26:
        return Kind::NotADatabase;
    default:
        return Kind::Unknown;
    }
}

// Messages that come without a code: libpq's own (every failure to
// connect), Qt's, and SQLite's when a code was lost on the way.
Kind kindFromText(const QString &t)
{
    // Tests run top to bottom and the first hit wins, so a text matching several lists gets the
    // earliest kind.
    if (containsAny(t, {"Driver not loaded"}))
        return Kind::DriverMissing;
    // Before the generic "connection ... failed": libpq puts the server's
    // refusal behind it.
    if (containsAny(t, {"password authentication failed", "authentication failed", "no pg_hba.conf entry",
                        "no password supplied", "password is required"}) ||
        (t.contains(QLatin1String("role \"")) && t.contains(QLatin1String("does not exist"))))
        return Kind::AuthenticationFailed;
    // Both fragments must appear. These two tests, like the role test above, are case-sensitive,
    // unlike containsAny.
    if (t.contains(QLatin1String("database \"")) && t.contains(QLatin1String("does not exist")))
        return Kind::DatabaseMissing;
    if (containsAny(t, {"the database system is starting up", "the database system is shutting down",
                        "the database system is in recovery mode", "not yet accepting connections",
                        "the database system is not accepting connections"}))
        return Kind::ServerStarting;
    if (containsAny(t, {"too many clients", "remaining connection slots are reserved"}))
        return Kind::TooManyConnections;
    if (containsAny(t, {"could not translate host name", "Name or service not known",
                        "Temporary failure in name resolution", "nodename nor servname"}))
        return Kind::HostNotFound;
    if (containsAny(t, {"Connection refused", "timeout expired", "timed out", "No route to host",
                        "Network is unreachable", "Host is unreachable", "could not connect to server"}))
        return Kind::ServerUnreachable;
    if (containsAny(t, {"server closed the connection", "no connection to the server", "connection not open",
                        "terminating connection", "could not receive data", "could not send data",
                        "SSL connection has been closed", "Connection reset by peer", "Broken pipe",
                        "lost synchronization with server", "Database not open", "connection pointer is NULL",
                        "SSL SYSCALL error", "EOF detected"}))
        return Kind::ConnectionLost;
    // The SQLite phrases below are reached when a SQLite error had no usable code, or its code
    // gave Unknown.
    if (containsAny(t, {"UNIQUE constraint failed"}))
        return Kind::UniqueViolation;
    if (containsAny(t, {"database is locked", "database table is locked"}))
        return Kind::Busy;
    if (containsAny(t, {"database or disk is full", "No space left on device"}))
        return Kind::DiskFull;
    if (containsAny(t, {"readonly database", "read-only"}))
        return Kind::ReadOnly;
    if (containsAny(t, {"database disk image is malformed"}))
        return Kind::Damaged;
    if (containsAny(t, {"file is not a database"}))
        return Kind::NotADatabase;
    if (containsAny(t, {"unable to open database file"}))
        return Kind::CannotOpen;
    if (containsAny(t, {"out of memory"}))
        return Kind::OutOfMemory;
    return Kind::Unknown;
}

// Code first through the backend's table, then the text when that yields Unknown or the backend is
// not known.
Kind kindOf(const QSqlError &error, Backend backend)
{
    // An invalid error means the driver reported nothing; it is read as a closed connection,
    // matching kindOf for queries.
    if (!error.isValid())
        return Kind::ConnectionLost;
    const QString code = error.nativeErrorCode().trimmed();
    // Both texts are searched as one string, so a phrase is found whether it sits in the server's
    // part or the driver's part.
    const QString raw = error.databaseText() + QLatin1Char('\n') + error.driverText();
    Kind k = Kind::Unknown;
    // An empty code under PostgreSQL, or a non-numeric one under SQLite, skips the table and goes
    // straight to the text.
    if (backend == Backend::Postgres && !code.isEmpty())
        k = postgresKind(code, raw);
    else if (backend == Backend::Sqlite && isNumber(code))
        k = sqliteKind(code.toInt(), raw);
    return k != Kind::Unknown ? k : kindFromText(raw);
}

// Only ConnectionLost depends on the backend: SQLite gets wording about the closed file, every
// other backend the server wording. The code arrives already filtered by shownCode.
QString messageFor(Kind kind, Backend backend, const QString &code)
{
    switch (kind) {
    case Kind::ConnectionLost:
        if (backend == Backend::Sqlite)
            return QStringLiteral("账套文件已经关闭，刚才的操作未能完成。请重新启动程序后再试。");
        return QStringLiteral(
            "与数据库服务器的连接已中断（服务器可能已停止或重新启动，或网络断开），刚才的操作未能完成。"
            "请确认服务器正常运行、网络畅通后再试一次。");
    case Kind::ServerUnreachable:
        return QStringLiteral(
            "无法连接到数据库服务器：服务器没有响应或拒绝了连接。请确认服务器电脑已开机、数据库服务"
            "正在运行、网络畅通，并核对“服务器连接设置”中的服务器地址和端口。");
    case Kind::HostNotFound:
        return QStringLiteral(
            "找不到数据库服务器：服务器的名称或地址无法识别。请核对“服务器连接设置”中的服务器地址，"
            "并确认网络畅通。");
    case Kind::ServerStarting:
        return QStringLiteral("数据库服务器正在启动、关闭或恢复中，暂时不能连接。请稍等片刻后再试。");
    case Kind::AuthenticationFailed:
        return QStringLiteral(
            "数据库服务器拒绝登录：登录名或密码不正确，或服务器不允许本机连接。请核对“服务器连接设置”"
            "中的登录名和密码，或请管理员检查服务器的访问设置。");
    case Kind::DatabaseMissing:
        return QStringLiteral(
            "服务器上没有这个账套的数据库。请确认选择的账套正确，或请管理员在服务器上建立该账套。");
    case Kind::TooManyConnections:
        return QStringLiteral(
            "数据库服务器的连接数已满，暂时不能连接。请关闭不用的工作站程序后再试，或请管理员调高服务器"
            "允许的连接数。");
    case Kind::DriverMissing:
        return QStringLiteral("缺少数据库驱动程序，无法打开数据库。请重新安装本程序。");
    case Kind::DiskFull:
        return QStringLiteral(
            "磁盘空间已满，数据没有保存。请清理存放账套的磁盘（网络版为服务器的磁盘）后再试。");
    case Kind::OutOfMemory:
        return QStringLiteral("内存不足，操作未能完成。请关闭其他程序后再试。");
    case Kind::IoError:
        return QStringLiteral("读写磁盘时出错，操作未能完成。请检查存放账套的磁盘是否正常，然后再试。");
    case Kind::Busy:
        return QStringLiteral("数据正被其他工作站使用，等待超时，操作未能完成。请稍后再试。");
    case Kind::Conflict:
        return QStringLiteral("与其他工作站的操作发生冲突，本次操作已撤销，没有保存任何内容。请再试一次。");
    case Kind::Canceled:
        return QStringLiteral("操作用时过长或被中止，已经取消，没有完成。请稍后再试，或缩小查询的范围。");
    case Kind::ReadOnly:
        return QStringLiteral(
            "数据库是只读的，不能保存修改。请检查账套文件及其所在文件夹是否允许写入；网络版请管理员检查"
            "服务器。");
    case Kind::CannotOpen:
        return QStringLiteral(
            "无法打开账套文件：文件不存在，或所在文件夹不能访问、没有读写权限。请检查账套文件及其所在"
            "文件夹。");
    case Kind::Damaged:
        return QStringLiteral("账套文件已损坏，操作未能完成。请用“恢复旧的账套数据”从备份恢复账套。");
    case Kind::NotADatabase:
        return QStringLiteral(
            "这个文件不是本程序的账套文件，或已严重损坏。请选择正确的账套文件，或从备份恢复账套。");
    case Kind::UniqueViolation:
        return QStringLiteral(
            "要保存的编号或名称已经存在（可能是其他工作站刚刚保存的），没有保存。请换一个后再保存，"
            "或刷新后再试。");
    case Kind::NotNullViolation:
        return QStringLiteral("缺少必须填写的内容，没有保存。请填写完整后再试。");
    case Kind::ForeignKeyViolation:
        return QStringLiteral("这条资料与其他资料相关联，或关联的资料已不存在，操作未能完成。请刷新后再试。");
    case Kind::CheckViolation:
        return QStringLiteral("输入的内容不符合数据的规定，没有保存。请检查后再试。");
    case Kind::ValueTooLong:
        return QStringLiteral("输入的内容超过了允许的长度，没有保存。请缩短后再试。");
    case Kind::NumberOutOfRange:
        return QStringLiteral("数值超出了允许的范围，没有保存。请检查输入的数量、单价和金额。");
    case Kind::InvalidValue:
        return QStringLiteral("数据的格式不正确（例如日期或数字），操作未能完成。请检查输入的内容。");
    case Kind::MissingObject:
        return QStringLiteral("数据库中缺少所需的数据表或字段，操作未能完成。账套可能来自其他版本或已损坏。");
    case Kind::SyntaxError:
        return QStringLiteral("查询语句有语法错误，没有执行。请检查语句。");
    case Kind::PermissionDenied:
        return QStringLiteral(
            "没有执行此操作的权限（数据库用户或账套文件的权限不足）。请管理员检查权限设置。");
    case Kind::TransactionAborted:
        return QStringLiteral("前一步操作已失败，本次操作已全部撤销，没有保存任何内容。请再试一次。");
    case Kind::Unknown:
        break;
    }
    // Kinds without their own text end here; a code, when there is one, goes into the message so
    // the operator can report it.
    if (!code.isEmpty())
        return QStringLiteral(
                   "数据库操作失败（错误代码 %1），操作未能完成。详细情况已记入日志，请告知系统管理员。")
            .arg(code);
    return QStringLiteral(
        "数据库操作失败，原因未能识别，操作未能完成。详细情况已记入日志，请告知系统管理员。");
}

// A code shown to the operator only when it is one: a SQLSTATE or a number.
QString shownCode(const QString &code)
{
    // Accepts only digits and upper-case ASCII letters, five at most. "23505" and "57P01" pass,
    // while "abc" or "123456" give an empty string and so the code-less message; an empty code
    // comes back as it is.
    for (const QChar c : code)
        if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return QString();
    return code.size() <= 5 ? code : QString();
}

// The error's own traits win; the query's driver is asked only when the error is invalid or
// inconclusive.
Backend backendOf(const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    const Backend fromError = error.isValid() ? backendOf(error) : Backend::Unknown;
    return fromError != Backend::Unknown ? fromError : backendOf(query.driver());
}

Kind kindOf(const QSqlQuery &query, Backend backend)
{
    const QSqlError error = query.lastError();
    if (error.isValid())
        return kindOf(error, backend);
    // Qt refuses a statement on a closed connection without an error; with
    // the connection open, a failure without one has no known cause.
    const QSqlDriver *driver = query.driver();
    // A missing driver, a closed one or one with an open error all count as a lost connection.
    const bool open = driver && driver->isOpen() && !driver->isOpenError();
    return open ? Kind::Unknown : Kind::ConnectionLost;
}

// Exactly these four kinds count as a lost connection; AuthenticationFailed and DatabaseMissing do
// not.
bool lost(Kind k)
{
    switch (k) {
    case Kind::ConnectionLost:
    case Kind::ServerUnreachable:
    case Kind::HostNotFound:
    case Kind::ServerStarting:
        return true;
    default:
        return false;
    }
}

// Writes exactly one log line per call and returns the operator text. The caller computes the kind
// once, so the log note and the message agree.
QString explain(const QSqlError &error, Backend backend, Kind k, const QString &statement)
{
    // The line starts with the driver name and the untrimmed native code (each "-" when absent),
    // e.g. "QPSQL 23505 ", followed by the error text.
    QString line = driverName(backend) + QLatin1Char(' ') +
                   (error.nativeErrorCode().isEmpty() ? QStringLiteral("-") : error.nativeErrorCode()) +
                   QLatin1Char(' ');
    // An invalid error has no text of its own, so a note saying whether the connection was closed
    // takes its place.
    if (error.isValid())
        line += error.text().trimmed();
    else
        line += k == Kind::ConnectionLost ? QStringLiteral("（驱动没有报告错误：连接没有打开）")
                                          : QStringLiteral("（驱动没有报告错误）");
    // The statement is logged trimmed and cut to its first 500 characters; a blank statement adds
    // nothing.
    if (!statement.trimmed().isEmpty())
        line += QStringLiteral(" | 语句：") + statement.trimmed().left(500);
    AppLog::write(QStringLiteral("数据库"), line);
    // The shown code is trimmed before shownCode checks it, unlike the logged one.
    return messageFor(k, backend, shownCode(error.nativeErrorCode().trimmed()));
}

} // namespace

// The public entry points only pick the backend and delegate; kind() never logs.
Kind kind(const QSqlError &error)
{
    return kindOf(error, backendOf(error));
}

Kind kind(const QSqlQuery &query)
{
    return kindOf(query, backendOf(query));
}

// With no error to read, the backend is Unknown, so ConnectionLost gets the server wording rather
// than the SQLite one.
QString message(Kind kind, const QString &code)
{
    return messageFor(kind, Backend::Unknown, shownCode(code));
}

QString text(const QSqlError &error)
{
    const Backend backend = backendOf(error);
    // Logged with an empty statement, since a bare error carries none.
    return explain(error, backend, kindOf(error, backend), QString());
}

QString text(const QSqlQuery &query)
{
    const Backend backend = backendOf(query);
    // lastError() is passed even when invalid; explain then logs the note chosen by the query's
    // kind.
    return explain(query.lastError(), backend, kindOf(query, backend), query.lastQuery());
}

// Classifies again without logging, so calling it alongside text() computes the kind twice.
bool isConnectionLost(const QSqlError &error)
{
    return lost(kind(error));
}

bool isConnectionLost(const QSqlQuery &query)
{
    return lost(kind(query));
}

// Prefers the database's text and falls back to the driver's; when both are empty the result is
// empty.
QString serverText(const QSqlError &error)
{
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.driverText().trimmed() : db;
}

} // namespace DbError

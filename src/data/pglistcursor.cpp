#include "pglistcursor.h"

#include "applog.h"
#include "transaction.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSqlDriver>
#include <QTime>

#include <libpq-fe.h>

#include <vector>

namespace {

// One list connection of a program connection.
struct Reader {
    PGconn *conn = nullptr;
    // The program connection it was made for: when that one is reopened the
    // list connection is made again with it.
    PGconn *main = nullptr;
    // Cursors open in the running transaction (none: no transaction).
    int cursors = 0;
    // Counts list connections made for the program connection; a cursor of
    // an earlier one is gone with it.
    quint64 generation = 0;
    quint64 nextCursor = 0;
};

QHash<QString, Reader> &readers()
{
    static QHash<QString, Reader> open;
    return open;
}

PGconn *mainHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // The driver names the type by the struct behind libpq's typedef.
    if (!v.isValid() || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

QSqlError resultError(const char *what, const PGresult *r, PGconn *conn)
{
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char *message = r ? PQresultErrorMessage(r) : nullptr;
    if (!message || !*message)
        message = PQerrorMessage(conn);
    return QSqlError(QString::fromLatin1(what), QString::fromUtf8(message).trimmed(),
                     QSqlError::StatementError, QString::fromLatin1(state ? state : ""));
}

bool succeeded(const PGresult *r)
{
    const ExecStatusType s = PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// Runs one or more plain statements; true when every one succeeded. The rows
// of the one that returns rows go to *rows (when given), freed by the caller.
bool run(PGconn *conn, const QByteArray &text, PGresult **rows, QSqlError *error, const char *what)
{
    if (rows)
        *rows = nullptr;
    if (!PQsendQuery(conn, text.constData())) {
        if (error)
            *error = resultError(what, nullptr, conn);
        return false;
    }
    bool ok = true;
    while (PGresult *r = PQgetResult(conn)) {
        if (!succeeded(r)) {
            if (ok && error)
                *error = resultError(what, r, conn);
            ok = false;
        } else if (rows && PQresultStatus(r) == PGRES_TUPLES_OK && !*rows) {
            *rows = r;
            continue;
        }
        PQclear(r);
    }
    if (!ok && rows && *rows) {
        PQclear(*rows);
        *rows = nullptr;
    }
    return ok;
}

void dropReader(Reader &r)
{
    if (r.conn)
        PQfinish(r.conn);
    r.conn = nullptr;
    r.main = nullptr;
    r.cursors = 0;
    ++r.generation;
}

// The list connection of `db`, made when missing, gone bad or made for an
// earlier program connection; null when it cannot be made.
Reader *readerFor(const QSqlDatabase &db)
{
    PGconn *main = mainHandle(db);
    if (!main)
        return nullptr;
    Reader &r = readers()[db.connectionName()];
    if (r.conn && (r.main != main || PQstatus(r.conn) != CONNECTION_OK))
        dropReader(r);
    if (r.conn)
        return &r;

    // Made from what the program connection was opened with; its password
    // is passed as a value, never written anywhere.
    std::vector<QByteArray> keys, values;
    auto add = [&](const char *key, const QString &value) {
        keys.emplace_back(key);
        values.push_back(value.toUtf8());
    };
    add("host", db.hostName());
    if (db.port() > 0)
        add("port", QString::number(db.port()));
    add("dbname", db.databaseName());
    add("user", db.userName());
    add("password", db.password());
    const QStringList options = db.connectOptions().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &option : options) {
        const qsizetype eq = option.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        keys.push_back(option.left(eq).trimmed().toUtf8());
        values.push_back(option.mid(eq + 1).trimmed().toUtf8());
    }
    add("client_encoding", QStringLiteral("UTF8"));
    // Planned as the same query sent whole would be: most lists are read to
    // the end (reports, sorted lists), and a plan made for the first rows
    // only can take many times longer over all of them.
    add("options", QStringLiteral("-c DateStyle=ISO -c cursor_tuple_fraction=1"));
    add("application_name", QStringLiteral("mvsale lists"));
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn *conn = PQconnectdbParams(k.data(), v.data(), 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        AppLog::write(QStringLiteral("数据库"), QStringLiteral("列表连接未能建立，列表改由主连接读取：") +
                                                    QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        PQfinish(conn);
        return nullptr;
    }
    r.conn = conn;
    r.main = main;
    return &r;
}

QByteArray textOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? "true" : "false";
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QTime:
        return v.toTime().toString(Qt::ISODateWithMs).toLatin1();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    default:
        return v.toString().toUtf8();
    }
}

// ":name" placeholders as $1, $2 … (one number per name), outside quoted
// text, quoted names and comments; "::" is a cast.
QByteArray positional(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size() + 16);
    const qsizetype n = sql.size();
    // Names as the Qt drivers read them: ASCII letters, digits and '_'.
    auto isStart = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
    };
    auto isPart = [&isStart](QChar c) { return isStart(c) || (c.unicode() >= '0' && c.unicode() <= '9'); };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n && sql.at(j) != c)
                ++j;
            out += sql.mid(i, j + 1 - i); // a doubled quote is two quoted runs
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
            out += QLatin1String("::");
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isStart(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < n && isPart(sql.at(j)))
                ++j;
            const QString name = sql.mid(i, j - i);
            qsizetype at = names->indexOf(name);
            if (at < 0) {
                names->append(name);
                at = names->size() - 1;
            }
            out += QLatin1Char('$') + QString::number(at + 1);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out.toUtf8();
}

} // namespace

std::unique_ptr<PgListCursor> PgListCursor::declare(const QSqlDatabase &db, const QString &sql,
                                                    const QVariantMap &values, bool *usable, QSqlError *error)
{
    *usable = false;
    // Inside the program's own transaction only its connection sees what
    // that transaction wrote.
    PGconn *main = mainHandle(db);
    if (!main || PQtransactionStatus(main) != PQTRANS_IDLE || TransactionRunning(db.connectionName()))
        return nullptr;

    QStringList names;
    const QByteArray text = positional(sql, &names);
    std::vector<QByteArray> params;
    std::vector<const char *> paramValues;
    std::vector<int> lengths, formats;
    params.reserve(size_t(names.size()));
    for (const QString &name : std::as_const(names)) {
        const QVariant v = values.value(name);
        const bool binary = v.typeId() == QMetaType::QByteArray && !v.isNull();
        params.push_back(v.isNull() ? QByteArray() : binary ? v.toByteArray() : textOf(v));
        paramValues.push_back(v.isNull() ? nullptr : params.back().constData());
        lengths.push_back(int(params.back().size()));
        formats.push_back(binary ? 1 : 0);
    }

    // A list connection found broken (a server restart, a network break) is
    // dropped and this list read through the program's connection, whose
    // failure then brings it back the usual way; the next list makes a new
    // list connection.
    Reader *r = readerFor(db);
    if (!r)
        return nullptr;
    if (r->cursors == 0 && PQtransactionStatus(r->conn) != PQTRANS_IDLE)
        run(r->conn, "ROLLBACK", nullptr, nullptr, ""); // left behind by a failure
    const QByteArray begin =
        r->cursors == 0 ? "BEGIN READ ONLY; SAVEPOINT mv_declare" : "SAVEPOINT mv_declare";
    if (!run(r->conn, begin, nullptr, nullptr, "Unable to begin")) {
        if (PQstatus(r->conn) != CONNECTION_OK)
            dropReader(*r);
        return nullptr;
    }
    auto cursor = std::unique_ptr<PgListCursor>(new PgListCursor);
    cursor->m_connection = db.connectionName();
    cursor->m_generation = r->generation;
    cursor->m_name = "mv_list_" + QByteArray::number(++r->nextCursor);
    const QByteArray declareText = "DECLARE " + cursor->m_name + " NO SCROLL CURSOR FOR " + text;
    PGresult *res = PQexecParams(r->conn, declareText.constData(), int(paramValues.size()), nullptr,
                                 paramValues.data(), lengths.data(), formats.data(), 0);
    const bool declared = succeeded(res);
    if (!declared) {
        const bool lost = PQstatus(r->conn) != CONNECTION_OK;
        const QSqlError refused = resultError("Unable to create query", res, r->conn);
        PQclear(res);
        if (lost) {
            dropReader(*r);
            return nullptr;
        }
        run(r->conn, r->cursors == 0 ? "ROLLBACK" : "ROLLBACK TO SAVEPOINT mv_declare; RELEASE mv_declare",
            nullptr, nullptr, "");
        *usable = true;
        *error = refused;
        return nullptr;
    }
    PQclear(res);
    run(r->conn, "RELEASE mv_declare", nullptr, nullptr, "");
    ++r->cursors;
    cursor->m_open = true;
    *usable = true;
    return cursor;
}

PgListCursor::~PgListCursor()
{
    release();
}

void PgListCursor::release()
{
    if (!m_open)
        return;
    m_open = false;
    m_atEnd = true;
    auto it = readers().find(m_connection);
    if (it == readers().end() || it->generation != m_generation || !it->conn)
        return; // gone with its connection
    Reader &r = *it;
    --r.cursors;
    // The last one closed ends the transaction, so the server keeps no
    // snapshot and no lock for lists that are read to the end.
    if (r.cursors == 0) {
        if (!run(r.conn, "ROLLBACK", nullptr, nullptr, "") && PQstatus(r.conn) != CONNECTION_OK)
            dropReader(r);
        return;
    }
    // Fenced, so a cursor that failed cannot take the others with it.
    if (!run(r.conn, "SAVEPOINT mv_close; CLOSE " + m_name + "; RELEASE mv_close", nullptr, nullptr, "")) {
        if (PQstatus(r.conn) != CONNECTION_OK)
            dropReader(r);
        else
            run(r.conn, "ROLLBACK TO SAVEPOINT mv_close; RELEASE mv_close", nullptr, nullptr, "");
    }
}

pg_result *PgListCursor::fetch(int rows, QSqlError *error)
{
    if (!m_open)
        return nullptr;
    auto it = readers().find(m_connection);
    if (it == readers().end() || it->generation != m_generation || !it->conn) {
        m_open = false;
        m_atEnd = true;
        *error = QSqlError(QStringLiteral("Unable to fetch row"),
                           QStringLiteral("the list connection was closed"), QSqlError::ConnectionError);
        return nullptr;
    }
    Reader &r = *it;
    const QByteArray text = "SAVEPOINT mv_fetch; FETCH FORWARD " + QByteArray::number(rows) + " FROM " +
                            m_name + "; RELEASE mv_fetch";
    PGresult *res = nullptr;
    if (run(r.conn, text, &res, error, "Unable to fetch row") && res) {
        if (PQntuples(res) < rows)
            release();
        return res;
    }
    if (PQstatus(r.conn) != CONNECTION_OK) {
        m_open = false;
        m_atEnd = true;
        if (!error->isValid())
            *error = QSqlError(QStringLiteral("Unable to fetch row"), QStringLiteral("connection lost"),
                               QSqlError::ConnectionError);
        dropReader(r);
        return nullptr;
    }
    // The failed cursor cannot be read again; the others stay readable.
    run(r.conn, "ROLLBACK TO SAVEPOINT mv_fetch; RELEASE mv_fetch", nullptr, nullptr, "");
    release();
    return nullptr;
}

void PgListCursor::closeConnection(const QString &connectionName)
{
    auto it = readers().find(connectionName);
    if (it != readers().end())
        dropReader(*it);
}

int PgListCursor::backendPid(const QString &connectionName)
{
    const auto it = readers().constFind(connectionName);
    return it != readers().cend() && it->conn ? PQbackendPID(it->conn) : 0;
}

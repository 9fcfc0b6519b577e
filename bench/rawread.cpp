/*
 * Runs a benchmark's SQL straight through the database's C library and touches every value of
 * every row, so the time is the library's own work. `read` uses sqlite3 when the Qt connection's
 * driver hands out a `sqlite3*`. Otherwise it opens its own libpq connection, once per host, port
 * and database, from the Qt connection's settings. Named placeholders are bound by name in sqlite3
 * and rewritten to $n for libpq. A non-negative limit stops after that many rows: sqlite3 stops
 * stepping, and libpq fetches from a cursor inside a read-only transaction.
 */
#include "rawread.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Any driver whose handle is not a `sqlite3*`, such as PostgreSQL's, gives nullptr, which sends
// `read` to libpq.
sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The handle is shared with the Qt connection and is never closed here.
    return *static_cast<sqlite3 *const *>(v.constData());
}

// Date-times become "yyyy-MM-dd HH:mm:ss" with no zone or milliseconds. Bools become the words
// true and false; everything else goes through `toString`.
QByteArray textOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? "true" : "false";
    return v.toString().toUtf8();
}

// Where a read adds columns up: their indexes and the totals.
struct Sums {
    // Both stay null when nothing is summed. `readAllSummed` sets both, with one total per column.
    const QList<int> *columns = nullptr;
    QList<qint64> *totals = nullptr;
};

qint64 unitsOf(double value)
{
    // Counts whole ten-thousandths, with halves rounded away from zero: 1.23456 gives 12345.6 and
    // rounds to 12346; -0.00005 gives -0.5 and rounds to -1.
    return std::llround(value * 10000.0);
}

// Checks every index against the result's width before any row is read, so an index out of range
// fails with an error instead of reading a column that does not exist.
bool sumColumnsIn(const Sums &sums, int columns, QString *error)
{
    if (!sums.columns)
        return true;
    for (const int c : *sums.columns)
        if (c < 0 || c >= columns) {
            *error = QStringLiteral("no result column %1 to add up").arg(c);
            return false;
        }
    return true;
}

int sqliteRead(sqlite3 *h, const QString &sql, const QVariantMap &values, int limit, QString *error,
               const Sums &sums = {})
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(h));
        return -1;
    }
    // Parameters are numbered from 1, and each name includes its leading ':' so it matches keys
    // such as ":dBegin". A name with no value gives an invalid QVariant and is bound as NULL.
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
        const QVariant v = values.value(QString::fromUtf8(sqlite3_bind_parameter_name(stmt, i)));
        if (v.isNull()) {
            sqlite3_bind_null(stmt, i);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                   v.typeId() == QMetaType::Bool) {
            sqlite3_bind_int64(stmt, i, v.toLongLong());
        } else if (v.typeId() == QMetaType::Double) {
            sqlite3_bind_double(stmt, i, v.toDouble());
        } else {
            const QByteArray t = textOf(v);
            // SQLITE_TRANSIENT makes sqlite3 copy the text, since `t` is destroyed at the end of
            // this block.
            sqlite3_bind_text(stmt, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
    }
    int rows = 0;
    const int columns = sqlite3_column_count(stmt);
    if (!sumColumnsIn(sums, columns, error)) {
        sqlite3_finalize(stmt);
        return -1;
    }
    // Every value read feeds this volatile total, so the reads cannot be dropped as unused.
    volatile qint64 sink = 0;
    int rc;
    // With a limit, the row count is checked before stepping, so reading stops after `limit` rows
    // without asking for one more.
    while ((limit < 0 || rows < limit) && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                sink = sink + sqlite3_column_int64(stmt, c);
                break;
            case SQLITE_FLOAT:
                sink = sink + qint64(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_NULL:
                break;
            default:
                // Text and blob values add their byte count plus their first byte, which forces
                // their contents to be fetched.
                sink = sink + sqlite3_column_bytes(stmt, c) + *sqlite3_column_text(stmt, c);
                break;
            }
        }
        if (sums.columns)
            for (qsizetype i = 0; i < sums.columns->size(); ++i)
                (*sums.totals)[i] += unitsOf(sqlite3_column_double(stmt, sums.columns->at(i)));
        ++rows;
    }
    // Only a full read must end with SQLITE_DONE. A limited read normally stops while rows remain.
    if (limit < 0 && rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(h));
        rows = -1;
    }
    sqlite3_finalize(stmt);
    return rows;
}

// One libpq connection per database, kept for the run.
PGconn *pqConnection(const QSqlDatabase &db, QString *error)
{
    // The connections stay open until the process ends. The key leaves out the user, so one
    // connection serves every login to the same database.
    static QHash<QString, PGconn *> open;
    const QString key =
        db.hostName() + QLatin1Char(':') + QString::number(db.port()) + QLatin1Char('/') + db.databaseName();
    if (PGconn *c = open.value(key))
        return c;
    // Values quoted: an empty password must not take the next keyword.
    auto quoted = [](const QString &v) {
        QString q = v;
        // Backslashes are doubled first, so the backslash added before a quote is not doubled
        // again: o'k becomes 'o\'k'.
        q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + q + QLatin1Char('\'');
    };
    const QByteArray info = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                                .arg(quoted(db.hostName()))
                                .arg(db.port())
                                .arg(quoted(db.userName()), quoted(db.password()), quoted(db.databaseName()))
                                .toUtf8();
    PGconn *c = PQconnectdb(info.constData());
    // PQconnectdb returns an object even when it fails, so that object is freed here. Nothing is
    // cached, so the next call tries again.
    if (PQstatus(c) != CONNECTION_OK) {
        *error = QString::fromUtf8(PQerrorMessage(c));
        PQfinish(c);
        return nullptr;
    }
    open.insert(key, c);
    return c;
}

// ":name" placeholders as $1, $2 … with their values as text.
QByteArray positional(const QString &sql, const QVariantMap &values, std::vector<QByteArray> *params)
{
    // Matches ':' plus a name only when it is not preceded by another ':' or a word character, so
    // "::date" casts are left alone. "a=:b OR c=:b AND d=:e" becomes "a=$1 OR c=$1 AND d=$2" with
    // two values.
    static const QRegularExpression mark(QStringLiteral("(?<![:\\w]):([A-Za-z_][A-Za-z0-9_]*)"));
    QHash<QString, int> index;
    QString out;
    qsizetype at = 0;
    for (auto it = mark.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        const QString name = QLatin1Char(':') + m.captured(1);
        if (!index.contains(name)) {
            // A repeated name reuses its first number, so each value is sent once.
            index.insert(name, int(params->size()) + 1);
            params->push_back(textOf(values.value(name)));
        }
        out += sql.mid(at, m.capturedStart() - at) + QLatin1Char('$') + QString::number(index.value(name));
        at = m.capturedEnd();
    }
    out += sql.mid(at);
    return out.toUtf8();
}

// Accepts both a query result and a completed command, such as the cursor's DECLARE.
bool pqOk(PGresult *r, QString *error)
{
    const ExecStatusType s = PQresultStatus(r);
    if (s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK)
        return true;
    *error = QString::fromUtf8(PQresultErrorMessage(r));
    return false;
}

// PQgetvalue gives an empty string for NULL, so the first byte read is then '\0'.
int touchAll(PGresult *r, const Sums &sums)
{
    const int rows = PQntuples(r);
    const int columns = PQnfields(r);
    volatile qint64 sink = 0;
    for (int i = 0; i < rows; ++i) {
        for (int c = 0; c < columns; ++c)
            sink = sink + PQgetlength(r, i, c) + *PQgetvalue(r, i, c);
        // Numbers come as text: an empty text is NULL, which adds nothing.
        if (sums.columns)
            for (qsizetype k = 0; k < sums.columns->size(); ++k)
                (*sums.totals)[k] += unitsOf(std::strtod(PQgetvalue(r, i, sums.columns->at(k)), nullptr));
    }
    return rows;
}

int pqRead(PGconn *c, const QString &sql, const QVariantMap &values, int limit, QString *error,
           const Sums &sums = {})
{
    std::vector<QByteArray> params;
    // `raw` points into the byte arrays held by `params`, which live until the function returns.
    QByteArray text = positional(sql, values, &params);
    std::vector<const char *> raw;
    for (const QByteArray &p : params)
        raw.push_back(p.constData());
    if (limit >= 0) {
        // A cursor needs a transaction, opened read-only; the result of BEGIN is discarded.
        PQclear(PQexec(c, "BEGIN READ ONLY"));
        text = "DECLARE mv_raw NO SCROLL CURSOR FOR " + text;
    }
    PGresult *r =
        PQexecParams(c, text.constData(), int(raw.size()), nullptr, raw.data(), nullptr, nullptr, 0);
    int rows = -1;
    if (pqOk(r, error)) {
        if (limit < 0) {
            rows = sumColumnsIn(sums, PQnfields(r), error) ? touchAll(r, sums) : -1;
        } else {
            PQclear(r);
            // Fetches only the first `limit` rows from the declared cursor.
            r = PQexec(c, QByteArray("FETCH ").append(QByteArray::number(limit)).append(" FROM mv_raw"));
            if (pqOk(r, error))
                rows = touchAll(r, sums);
        }
    }
    PQclear(r);
    // The COMMIT ends the transaction, and with it the cursor, even after a failed fetch, so the
    // next limited read can declare it again.
    if (limit >= 0)
        PQclear(PQexec(c, "COMMIT"));
    return rows;
}

int read(const QSqlDatabase &db, const QString &sql, const QVariantMap &values, int limit, QString *error,
         const Sums &sums = {})
{
    if (sqlite3 *h = sqliteHandle(db))
        return sqliteRead(h, sql, values, limit, error, sums);
    PGconn *c = pqConnection(db, error);
    return c ? pqRead(c, sql, values, limit, error, sums) : -1;
}

} // namespace

// A limit of -1 reads every row.
int RawRead::readAll(const QSqlDatabase &db, const QString &sql, const QVariantMap &values, QString *error)
{
    return read(db, sql, values, -1, error);
}

int RawRead::readFirst(const QSqlDatabase &db, const QString &sql, const QVariantMap &values, int rows,
                       QString *error)
{
    return read(db, sql, values, rows, error);
}

int RawRead::readAllSummed(const QSqlDatabase &db, const QString &sql, const QVariantMap &values,
                           const QList<int> &sumColumns, QList<qint64> *sums, QString *error)
{
    *sums = QList<qint64>(sumColumns.size(), 0);
    // The totals were zeroed just before, one per column in `sumColumns`, and are added to row by
    // row.
    return read(db, sql, values, -1, error, Sums{&sumColumns, sums});
}

#include "dataset.h"

#include "applog.h"
#include "dberror.h"
#include "pglistcursor.h"
#include "transaction.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <bit>
#include <libpq-fe.h>
#include <limits>
#include <sqlite3.h>
#include <string>

namespace {

// DateText, TimeText and DateTimeText: the server's text of a date, time or
// timestamp, kept as text and made a value only when asked for (making a
// local date and time costs far more than reading the row).
enum Kind : quint8 { Null, Int, LongLong, ULongLong, Double, Bool, Text, Other, DateText, TimeText, DateTimeText };

// Text cells: offset into their block's text and length in one number.
constexpr int LengthBits = 24;
constexpr qint64 MaxLength = (qint64(1) << LengthBits) - 1;

// The field type the driver of the embedded edition gives a declared type.
QMetaType declaredType(const char *decl)
{
    const QByteArray t = QByteArray(decl).toLower();
    if (t == "integer" || t == "int")
        return QMetaType(QMetaType::Int);
    if (t == "double" || t == "float" || t == "real" || t.startsWith("numeric"))
        return QMetaType(QMetaType::Double);
    if (t == "blob")
        return QMetaType(QMetaType::QByteArray);
    if (t == "boolean" || t == "bool")
        return QMetaType(QMetaType::Bool);
    return QMetaType(QMetaType::QString);
}

// How a column of the network edition is read from its text, the way the
// Qt driver reads it (field type first, then the value's own type).
enum class PgKind : quint8 {
    Bool,
    Int,
    LongLong,
    Double,
    NumericText,
    NumericInt,
    NumericLongLong,
    Text,
    Date,
    Time,
    DateTime,
    Bytes
};

PgKind pgKind(Oid type, QSql::NumericalPrecisionPolicy precision, QMetaType *fieldType)
{
    auto as = [&](QMetaType::Type t, PgKind k) {
        *fieldType = QMetaType(t);
        return k;
    };
    switch (type) {
    case 16: // bool
        return as(QMetaType::Bool, PgKind::Bool);
    case 20: // int8
        return as(QMetaType::LongLong, PgKind::LongLong);
    case 21: // int2
    case 23: // int4
    case 24: // regproc
    case 26: // oid
    case 28: // xid
    case 29: // cid
        return as(QMetaType::Int, PgKind::Int);
    case 1700: // numeric
        return as(QMetaType::Double, precision == QSql::HighPrecision       ? PgKind::NumericText
                                     : precision == QSql::LowPrecisionInt32 ? PgKind::NumericInt
                                     : precision == QSql::LowPrecisionInt64 ? PgKind::NumericLongLong
                                                                            : PgKind::Double);
    case 700: // float4
    case 701: // float8
        return as(QMetaType::Double, PgKind::Double);
    case 702:  // abstime
    case 703:  // reltime
    case 1082: // date
        return as(QMetaType::QDate, PgKind::Date);
    case 1083: // time
    case 1266: // timetz
        return as(QMetaType::QTime, PgKind::Time);
    case 1114: // timestamp
    case 1184: // timestamptz
        return as(QMetaType::QDateTime, PgKind::DateTime);
    case 17: // bytea
        return as(QMetaType::QByteArray, PgKind::Bytes);
    default:
        return as(QMetaType::QString, PgKind::Text);
    }
}

QSqlError nativeError(sqlite3 *db, int code)
{
    return QSqlError(QStringLiteral("Unable to fetch row"), QString::fromUtf8(sqlite3_errmsg(db)),
                     QSqlError::StatementError, QString::number(code));
}

// Binds as the Qt driver of the embedded edition does, so a value matches
// the same rows whichever path runs the text.
int bindNative(sqlite3_stmt *stmt, int at, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(stmt, at);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob(stmt, at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, at, v.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, at, v.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, at, v.toLongLong());
    case QMetaType::QDateTime: {
        const QByteArray t = v.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
        return sqlite3_bind_text(stmt, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QTime: {
        const QByteArray t = v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8();
        return sqlite3_bind_text(stmt, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        return sqlite3_bind_text(stmt, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    }
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver() || !db.isOpen())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

} // namespace

// The cells of the rows read, row after row in blocks: reading a row writes
// one place after the other instead of one place per column, and a long list
// grows block by block without copying what it holds. Each block keeps the
// text of its own cells.
struct DataSetModel::Store {
    struct Cell {
        qint64 value; // the number, its bits, a text's place in the block or an index into other
        Kind kind;
    };
    static constexpr int BlockRows = 512;
    struct Block {
        std::unique_ptr<Cell[]> cells;
        size_t capacity = 0; // cells
        std::string text;    // UTF-8
    };
    std::vector<Block> blocks;
    std::vector<Block> spare;
    QList<QVariant> other;
    int columns = 0;

    // The row being written, by put() and its kin.
    Cell *row = nullptr;
    std::string *rowText = nullptr;
    size_t rowTextMark = 0;

    void reset(int n)
    {
        // The blocks are kept for the next read (a list searched again is
        // about as long), unless far more than a list usually needs.
        constexpr size_t KeptCells = 2 * 1024 * 1024;
        size_t kept = 0;
        for (const Block &b : spare)
            kept += b.capacity;
        for (Block &b : blocks) {
            if (kept + b.capacity > KeptCells)
                break;
            kept += b.capacity;
            b.text.clear();
            spare.push_back(std::move(b));
        }
        blocks.clear();
        other.clear();
        columns = n;
        row = nullptr;
        rowText = nullptr;
    }

    // Starts writing row r (a new one just after the last, or one in place).
    void startRow(int r)
    {
        const size_t b = size_t(r) / BlockRows;
        const size_t width = size_t(qMax(columns, 1));
        const size_t full = size_t(BlockRows) * width;
        while (blocks.size() <= b) {
            if (!spare.empty() && spare.back().capacity >= full) {
                blocks.push_back(std::move(spare.back()));
                spare.pop_back();
            } else {
                // The first block starts small: one row read again after a
                // save must not cost a block of hundreds.
                blocks.push_back(Block{});
                grow(blocks.back(), blocks.size() == 1 ? 8 * width : full, 0);
            }
        }
        Block &block = blocks[b];
        const size_t at = size_t(r % BlockRows) * width;
        if (block.capacity < at + width) // the rows before r are written
            grow(block, qMin(full, qMax(2 * block.capacity, at + width)), at);
        row = block.cells.get() + at;
        rowText = &block.text;
        rowTextMark = rowText->size();
    }
    static void grow(Block &block, size_t cells, size_t used)
    {
        auto bigger = std::make_unique_for_overwrite<Cell[]>(cells);
        std::copy_n(block.cells.get(), used, bigger.get());
        block.cells = std::move(bigger);
        block.capacity = cells;
    }
    // Forgets the text of the row just written (a row left out).
    void dropRowText() { rowText->resize(rowTextMark); }

    void put(int i, Kind k, qint64 v) { row[i] = {v, k}; }
    void putText(int i, const char *utf8, qint64 length, Kind kind = Text)
    {
        if (length > MaxLength) {
            putOther(i, QString::fromUtf8(utf8, length));
            return;
        }
        const qint64 at = qint64(rowText->size());
        rowText->append(utf8, size_t(length));
        put(i, kind, (at << LengthBits) | length);
    }
    void putOther(int i, const QVariant &v)
    {
        other << v;
        put(i, Other, other.size() - 1);
    }

    const Cell &cell(int r, int column) const
    {
        return blocks[size_t(r) / BlockRows].cells[size_t(r % BlockRows) * size_t(columns) + size_t(column)];
    }
    QVariant at(int r, int column) const
    {
        const Cell &c = cell(r, column);
        const qint64 v = c.value;
        const auto textOf = [&] { return blocks[size_t(r) / BlockRows].text.data() + (v >> LengthBits); };
        switch (c.kind) {
        case Null:
            return QVariant(QMetaType(int(v)));
        case Int:
            return QVariant(int(v));
        case LongLong:
            return QVariant(qlonglong(v));
        case ULongLong:
            return QVariant(qulonglong(v));
        case Double:
            return QVariant(std::bit_cast<double>(v));
        case Bool:
            return QVariant(v != 0);
        case Text:
            return QString::fromUtf8(textOf(), v & MaxLength);
        case Other:
            return other.at(int(v));
        case DateText:
        case TimeText:
        case DateTimeText: {
            // As the network edition's Qt driver reads them.
            const QString t = QString::fromLatin1(textOf(), v & MaxLength);
            if (c.kind == DateText)
                return QDate::fromString(t, Qt::ISODate);
            if (c.kind == TimeText)
                return QTime::fromString(t, Qt::ISODate);
            return QDateTime::fromString(t, Qt::ISODate).toLocalTime();
        }
        }
        return QVariant();
    }
};

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent), m_store(std::make_unique<Store>()) {}

DataSetModel::~DataSetModel()
{
    finishReading();
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_store->columns;
}

QVariant DataSetModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_store->columns)
        return QVariant();
    if (!m_local.isEmpty()) {
        const auto it = m_local.constFind((qint64(row) << 16) | column);
        if (it != m_local.cend())
            return it.value();
    }
    return m_store->at(row, column);
}

QVariant DataSetModel::data(const QModelIndex &item, int role) const
{
    if (!item.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return value(item.row(), item.column());
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_record.count())
        return m_record.fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

QSqlRecord DataSetModel::record(int row) const
{
    QSqlRecord r = m_record;
    for (int i = 0; i < r.count(); ++i)
        r.setValue(i, value(row, i));
    return r;
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void DataSetModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid())
        fetchRows(BatchRows);
}

void DataSetModel::fetchRemaining()
{
    fetchRows(std::numeric_limits<int>::max());
}

void DataSetModel::fetchRows(int rows)
{
    if (m_atEnd)
        return;
    const int before = m_rows;
    const bool ok = m_stmt ? readNative(rows) : m_cursor ? readCursor(rows) : readQuery(rows);
    const int read = m_rows - before;
    if (read > 0) {
        // The rows are stored already; the view learns of them in one step.
        m_rows = before;
        beginInsertRows(QModelIndex(), before, before + read - 1);
        m_rows = before + read;
        endInsertRows();
    }
    if (!ok)
        Q_EMIT readFailed(m_error);
}

void DataSetModel::setLocalValue(int row, int column, const QVariant &value)
{
    m_local.insert((qint64(row) << 16) | column, value);
    const QModelIndex i = index(row, column);
    Q_EMIT dataChanged(i, i);
}

void DataSetModel::finishReading()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_cursor.reset();
    m_query.reset();
    m_atEnd = true;
}

void DataSetModel::clear()
{
    beginResetModel();
    finishReading();
    dropColumns();
    m_record.clear();
    m_rows = 0;
    m_local.clear();
    m_error = QSqlError();
    m_skipColumn = -1;
    m_skipKeys.clear();
    endResetModel();
}

bool DataSetModel::start(const QSqlDatabase &db, const QString &sql, const QVariantMap &values)
{
    clear();
    bool ok;
    beginResetModel();
    if (sqlite3 *h = sqliteHandle(db)) {
        ok = startNative(h, sql, values);
    } else if (bool usable = false;
               (m_cursor = PgListCursor::declare(db, sql, values, &usable, &m_error)) || usable) {
        ok = m_cursor && startCursor(db.numericalPrecisionPolicy());
    } else {
        m_query = std::make_unique<QSqlQuery>(db);
        ok = m_query->prepare(sql);
        if (ok) {
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                m_query->bindValue(it.key(), it.value());
            ok = m_query->exec();
        }
        if (ok) {
            m_record = m_query->record();
            makeColumns(m_record.count());
            m_atEnd = false;
            ok = readQuery(BatchRows);
        } else {
            m_error = m_query->lastError();
        }
    }
    if (!ok) {
        finishReading();
        dropColumns();
        m_record.clear();
        m_rows = 0;
    }
    endResetModel();
    return ok;
}

void DataSetModel::dropColumns()
{
    m_store->reset(0);
}

void DataSetModel::makeColumns(int n)
{
    m_store->reset(n);
}

bool DataSetModel::startNative(void *handle, const QString &sql, const QVariantMap &values)
{
    auto *db = static_cast<sqlite3 *>(handle);
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK || !m_stmt) {
        m_error =
            QSqlError(QStringLiteral("Unable to execute statement"), QString::fromUtf8(sqlite3_errmsg(db)),
                      QSqlError::StatementError, QString::number(rc));
        return false;
    }
    const int params = sqlite3_bind_parameter_count(m_stmt);
    for (int i = 1; i <= params && rc == SQLITE_OK; ++i) {
        const char *name = sqlite3_bind_parameter_name(m_stmt, i);
        const auto it = name ? values.constFind(QString::fromUtf8(name)) : values.cend();
        if (it != values.cend())
            rc = bindNative(m_stmt, i, it.value());
    }
    if (rc != SQLITE_OK) {
        m_error = nativeError(db, rc);
        return false;
    }
    const int n = sqlite3_column_count(m_stmt);
    makeColumns(n);
    // Names and declared types are known before the first row; the
    // statement is gone once every row is read.
    QList<QByteArray> declared;
    for (int i = 0; i < n; ++i) {
        const char *decl = sqlite3_column_decltype(m_stmt, i);
        declared << QByteArray(decl ? decl : "");
        QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
        name.remove(QLatin1Char('"'));
        const char *table = sqlite3_column_table_name(m_stmt, i);
        m_record.append(QSqlField(name, QMetaType(), QString::fromUtf8(table ? table : "")));
    }
    m_atEnd = false;
    const bool ok = readNative(BatchRows);
    // Field types as the Qt driver reports them: the declared type, else
    // the type of the first row's value.
    for (int i = 0; i < n; ++i) {
        QMetaType type;
        if (!declared.at(i).isEmpty()) {
            type = declaredType(declared.at(i).constData());
        } else if (m_rows > 0) {
            const Store::Cell &c = m_store->cell(0, i);
            switch (c.kind) {
            case Int:
            case LongLong:
                type = QMetaType(QMetaType::Int);
                break;
            case Double:
                type = QMetaType(QMetaType::Double);
                break;
            case Text:
                type = QMetaType(QMetaType::QString);
                break;
            case Other:
                type = m_store->other.at(int(c.value)).metaType();
                break;
            default:
                break;
            }
        }
        QSqlField f = m_record.field(i);
        f.setMetaType(type);
        m_record.replace(i, f);
    }
    return ok;
}

bool DataSetModel::startCursor(QSql::NumericalPrecisionPolicy precision)
{
    QSqlError error;
    PGresult *first = m_cursor->fetch(BatchRows, &error);
    if (!first) {
        m_error = error;
        return false;
    }
    const int n = PQnfields(first);
    makeColumns(n);
    m_cursorKinds.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        QMetaType type;
        const PgKind kind = pgKind(PQftype(first, i), precision, &type);
        m_cursorKinds[size_t(i)] = {quint8(kind), type.id()};
        m_record.append(QSqlField(QString::fromUtf8(PQfname(first, i)), type));
    }
    m_atEnd = false;
    storeCursorRows(first);
    if (m_cursor->atEnd())
        finishReading();
    return true;
}

void DataSetModel::storeCursorRows(pg_result *r)
{
    Store &c = *m_store;
    const int n = c.columns;
    const int rows = PQntuples(r);
    for (int row = 0; row < rows; ++row) {
        c.startRow(m_rows);
        for (int i = 0; i < n; ++i) {
            const auto [k, nullType] = m_cursorKinds[size_t(i)];
            const auto kind = PgKind(k);
            if (PQgetisnull(r, row, i)) {
                c.put(i, Null, nullType);
                continue;
            }
            const char *v = PQgetvalue(r, row, i);
            switch (kind) {
            case PgKind::Bool:
                c.put(i, Bool, v[0] == 't' ? 1 : 0);
                break;
            case PgKind::Int:
                c.put(i, Int, atoi(v));
                break;
            case PgKind::LongLong:
                if (v[0] == '-')
                    c.put(i, LongLong, std::strtoll(v, nullptr, 10));
                else
                    c.put(i, ULongLong, qint64(std::strtoull(v, nullptr, 10)));
                break;
            case PgKind::Double:
            case PgKind::NumericInt:
            case PgKind::NumericLongLong: {
                bool ok = false;
                double d = QByteArray::fromRawData(v, PQgetlength(r, row, i)).toDouble(&ok);
                if (!ok) {
                    if (qstricmp(v, "NaN") == 0)
                        d = qQNaN();
                    else if (qstricmp(v, "Infinity") == 0)
                        d = qInf();
                    else if (qstricmp(v, "-Infinity") == 0)
                        d = -qInf();
                    else {
                        c.putOther(i, QVariant());
                        break;
                    }
                }
                if (kind == PgKind::NumericInt)
                    c.put(i, Int, int(d));
                else if (kind == PgKind::NumericLongLong)
                    c.put(i, LongLong, qint64(d));
                else
                    c.put(i, Double, std::bit_cast<qint64>(d));
                break;
            }
            case PgKind::NumericText:
            case PgKind::Text:
                c.putText(i, v, PQgetlength(r, row, i));
                break;
            case PgKind::Date:
                c.putText(i, v, PQgetlength(r, row, i), DateText);
                break;
            case PgKind::Time:
                c.putText(i, v, PQgetlength(r, row, i), TimeText);
                break;
            case PgKind::DateTime:
                c.putText(i, v, PQgetlength(r, row, i), DateTimeText);
                break;
            case PgKind::Bytes: {
                size_t length = 0;
                unsigned char *b = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &length);
                c.putOther(i, QByteArray(reinterpret_cast<const char *>(b), qsizetype(length)));
                PQfreemem(b);
                break;
            }
            }
        }
        if (!skipLastRow())
            ++m_rows;
    }
    PQclear(r);
}

bool DataSetModel::readCursor(int rows)
{
    // Long reads in steps, so one answer never holds the whole rest.
    constexpr int Step = 8192;
    for (int wanted = rows; wanted > 0 && m_cursor;) {
        QSqlError error;
        const int before = m_rows;
        PGresult *r = m_cursor->fetch(qMin(wanted, Step), &error);
        if (!r) {
            m_error = error;
            finishReading();
            return false;
        }
        storeCursorRows(r);
        wanted -= qMax(1, m_rows - before);
        if (m_cursor->atEnd())
            finishReading();
    }
    return true;
}

bool DataSetModel::skipLastRow()
{
    if (m_skipColumn < 0 || m_skipKeys.isEmpty())
        return false;
    // The row just written, not yet counted.
    if (!m_skipKeys.contains(m_store->at(m_rows, m_skipColumn).toString().trimmed()))
        return false;
    m_store->dropRowText();
    return true;
}

bool DataSetModel::readNative(int rows)
{
    Store &c = *m_store;
    const int n = c.columns;
    for (int read = 0; read < rows;) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE) {
            finishReading();
            return true;
        }
        if (rc != SQLITE_ROW) {
            m_error = nativeError(sqlite3_db_handle(m_stmt), rc);
            finishReading();
            return false;
        }
        c.startRow(m_rows);
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(m_stmt, i)) {
            case SQLITE_INTEGER:
                c.put(i, LongLong, sqlite3_column_int64(m_stmt, i));
                break;
            case SQLITE_FLOAT:
                c.put(i, Double, std::bit_cast<qint64>(sqlite3_column_double(m_stmt, i)));
                break;
            case SQLITE_NULL:
                c.put(i, Null, QMetaType::QString);
                break;
            case SQLITE_BLOB: {
                const auto *b = static_cast<const char *>(sqlite3_column_blob(m_stmt, i));
                c.putOther(i, QByteArray(b, sqlite3_column_bytes(m_stmt, i)));
                break;
            }
            default: {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
                c.putText(i, t, sqlite3_column_bytes(m_stmt, i));
                break;
            }
            }
        }
        if (!skipLastRow()) {
            ++m_rows;
            ++read;
        }
    }
    return true;
}

void DataSetModel::storeVariant(int column, const QVariant &v)
{
    Store &c = *m_store;
    const int i = column;
    if (!v.isValid() || v.isNull()) {
        c.put(i, Null, v.metaType().id());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
        c.put(i, Int, v.toInt());
        break;
    case QMetaType::LongLong:
        c.put(i, LongLong, v.toLongLong());
        break;
    case QMetaType::ULongLong:
        c.put(i, ULongLong, qint64(v.toULongLong()));
        break;
    case QMetaType::Double:
        c.put(i, Double, std::bit_cast<qint64>(v.toDouble()));
        break;
    case QMetaType::Bool:
        c.put(i, Bool, v.toBool() ? 1 : 0);
        break;
    case QMetaType::QString: {
        const QByteArray t = v.toString().toUtf8();
        c.putText(i, t.constData(), t.size());
        break;
    }
    default:
        c.putOther(i, v);
        break;
    }
}

bool DataSetModel::readQuery(int rows)
{
    const int n = m_store->columns;
    for (int read = 0; read < rows;) {
        if (!m_query->next()) {
            const QSqlError e = m_query->lastError();
            finishReading();
            if (e.isValid()) {
                m_error = e;
                return false;
            }
            return true;
        }
        m_store->startRow(m_rows);
        for (int i = 0; i < n; ++i)
            storeVariant(i, m_query->value(i));
        if (!skipLastRow()) {
            ++m_rows;
            ++read;
        }
    }
    return true;
}

void DataSetModel::putRow(int row, const QVariantList &values, int keyColumn)
{
    const int n = m_store->columns;
    if (values.size() != n)
        return;
    if (row >= 0 && row < m_rows) {
        // In place; the row's earlier text stays unused in its block until
        // the set is read again.
        m_store->startRow(row);
        for (int i = 0; i < n; ++i) {
            storeVariant(i, values.at(i));
            m_local.remove((qint64(row) << 16) | i);
        }
        Q_EMIT dataChanged(index(row, 0), index(row, n - 1));
        return;
    }
    if (keyColumn >= 0 && keyColumn < n && !m_atEnd) {
        m_skipColumn = keyColumn;
        m_skipKeys.insert(values.at(keyColumn).toString().trimmed());
    }
    beginInsertRows(QModelIndex(), m_rows, m_rows);
    m_store->startRow(m_rows);
    for (int i = 0; i < n; ++i)
        storeVariant(i, values.at(i));
    ++m_rows;
    endInsertRows();
    // A new row changes what the totals cover.
    Q_EMIT dataChanged(index(m_rows - 1, 0), index(m_rows - 1, n - 1));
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
    connect(&m_model, &DataSetModel::readFailed, this, &DataSet::onReadFailed);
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
    m_sumCache.clear();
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
    m_sumCache.clear();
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
    QVariantMap values = m_bindings;
    if (effectiveSql() != m_sql) {
        for (int i = 0; i < m_keptValues.size(); ++i)
            values.insert(QStringLiteral(":kept_%1").arg(i), m_keptValues.at(i));
    }
    m_sumCache.clear();
    bool ok = m_model.start(m_db, orderedSql(), values);
    if (!ok && !m_sortField.isEmpty()) {
        // A new text without the column the rows were sorted by: listed as
        // the text orders them.
        m_sortField.clear();
        ok = m_model.start(m_db, orderedSql(), values);
    }
    if (!ok) {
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

QString DataSet::orderedSql() const
{
    const QString sql = effectiveSql();
    if (m_sortField.isEmpty())
        return sql;
    // The set's own text as a derived table keeps its condition, its bound
    // values and its columns; its own ORDER BY gives way to the chosen one.
    QString column = m_sortField;
    if (m_db.driver())
        column = m_db.driver()->escapeIdentifier(column, QSqlDriver::FieldName);
    return QStringLiteral("SELECT * FROM (%1) mv_sorted ORDER BY %2 %3")
        .arg(sql, column, m_sortOrder == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC"));
}

bool DataSet::setSortOrder(const QString &field, Qt::SortOrder order)
{
    QString name;
    if (!field.isEmpty()) {
        // Only a name the database itself reported goes into the text.
        const int col = fieldIndex(field);
        if (col < 0)
            return false;
        name = record().fieldName(col);
    }
    m_sortField = name;
    m_sortOrder = order;
    return m_open ? open() : true;
}

void DataSet::onReadFailed(const QSqlError &error)
{
    fail(error);
    AppLog::write(QStringLiteral("数据库"), QStringLiteral("读取“%1”的行失败：").arg(name()) + error.text());
    close();
    Q_EMIT readFailed(m_error);
}

bool DataSet::refreshRow(const QString &keyField, const QVariant &key)
{
    m_error.clear();
    m_sqlError = QSqlError();
    const int col = fieldIndex(keyField);
    if (!m_open || col < 0) {
        fail(QSqlError(), QStringLiteral("列表没有打开。"));
        return false;
    }
    QString column = record().fieldName(col);
    if (m_db.driver())
        column = m_db.driver()->escapeIdentifier(column, QSqlDriver::FieldName);
    QVariantMap values = m_bindings;
    if (effectiveSql() != m_sql) {
        for (int i = 0; i < m_keptValues.size(); ++i)
            values.insert(QStringLiteral(":kept_%1").arg(i), m_keptValues.at(i));
    }
    values.insert(QStringLiteral(":mv_row_key"), key);
    DataSetModel one;
    const QString sql =
        QStringLiteral("SELECT * FROM (%1) mv_row WHERE %2 = :mv_row_key").arg(effectiveSql(), column);
    if (!one.start(m_db, sql, values)) {
        fail(one.lastError());
        return false;
    }
    if (one.rowCount() == 0 || one.columnCount() != m_model.columnCount()) {
        fail(QSqlError(), QStringLiteral("列表中没有这一行。"));
        return false;
    }
    QVariantList row;
    for (int i = 0; i < one.columnCount(); ++i)
        row << one.value(0, i);
    // The listed row holding the key: among the rows read, never reading on.
    const QString wanted = key.toString().trimmed();
    int at = -1;
    for (int r = 0; r < m_model.rowCount() && at < 0; ++r)
        if (m_model.value(r, col).toString().trimmed() == wanted)
            at = r;
    // The totals follow the row: by its change when it was listed; read
    // again when it was not (it may have been counted already, unseen).
    if (at >= 0)
        adjustSums(at, row);
    else
        m_sumCache.clear();
    m_model.putRow(at, row, col);
    if (at < 0) {
        if (m_current < 0)
            setCurrentRow(0);
    } else if (at == m_current) {
        Q_EMIT currentRowChanged(m_current); // the row's values changed
    }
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
    QList<int> columns;
    for (const QString &f : fields)
        columns << fieldIndex(f);
    const bool known = m_open && !columns.contains(-1);
    // A short list read to the end (a report's groups) adds up its own rows
    // rather than have the database do its grouping all over again.
    constexpr qint64 MostCellsAddedHere = 20000;
    if (known && !m_model.canFetchMore() &&
        qint64(m_model.rowCount()) * fields.size() <= MostCellsAddedHere) {
        QList<Money> out;
        for (int col : std::as_const(columns)) {
            Money total;
            for (int r = 0; r < m_model.rowCount(); ++r)
                total += Money::fromVariant(m_model.value(r, col));
            out << total;
        }
        return out;
    }
    // Totals already asked for since the set was opened, kept up to date by
    // the rows the program has written since (refreshRow, setLocalValue).
    if (known) {
        QList<Money> out;
        for (int col : std::as_const(columns)) {
            const auto it = m_sumCache.constFind(col);
            if (it == m_sumCache.cend())
                break;
            out << it.value();
        }
        if (out.size() == fields.size())
            return out;
    }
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
    for (int i = 0; i < fields.size(); ++i) {
        out << Money::fromUnits(q.value(i).toLongLong());
        if (known)
            m_sumCache.insert(columns.at(i), out.last());
    }
    return out;
}

void DataSet::adjustSums(int row, const QVariantList &values)
{
    for (auto it = m_sumCache.begin(); it != m_sumCache.end(); ++it) {
        const int col = it.key();
        if (col >= values.size())
            continue;
        it.value() += Money::fromVariant(values.at(col)) - Money::fromVariant(m_model.value(row, col));
    }
}

void DataSet::setLocalValue(int row, const QString &field, const QVariant &value)
{
    const int col = fieldIndex(field);
    if (!m_open || col < 0 || row < 0 || row >= m_model.rowCount())
        return;
    const auto cached = m_sumCache.find(col);
    if (cached != m_sumCache.end())
        cached.value() += Money::fromVariant(value) - Money::fromVariant(m_model.value(row, col));
    m_model.setLocalValue(row, col, value);
}

void DataSet::close()
{
    if (!m_open)
        return;
    m_model.clearLocalValues();
    m_model.clear();
    m_sumCache.clear();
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
    model.fetchRemaining();
    // A failed read closes the set.
    return m_open ? model.rowCount() : 0;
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
    return m_model.value(row, col);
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
        if (m_model.value(r, col).toString().trimmed() == wanted) {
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
    while (m_open && row >= rows && m_model.canFetchMore()) {
        m_model.fetchMore();
        const int now = m_model.rowCount();
        if (now == rows)
            break;
        rows = now;
    }
}

#include "accountsetfile.h"

#include "applog.h"
#include "clock.h"
#include "dberror.h"
#include "installation.h"
#include "schema.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace AccountSetFile {

namespace {

constexpr int BusyTimeoutMs = 30000;
const QString StampFormat = QStringLiteral("yyyy-MM-dd HH_mm_ss");
const QString SafetyPrefix = QStringLiteral("恢复前 ");

QString shown(const QString &file)
{
    return QDir::toNativeSeparators(file);
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// SQLite's own words go to the log; the operator reads what they mean.
QString sqliteError(int code, const QString &message)
{
    return DbError::text(
        QSqlError(QStringLiteral("SQLite"), message, QSqlError::StatementError, QString::number(code)));
}

QString sqliteError(sqlite3 *db)
{
    if (!db)
        return DbError::message(DbError::Kind::OutOfMemory);
    return sqliteError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

// A private SQLite connection, closed when it goes out of scope.
class Connection {
public:
    Connection() = default;
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Read-only. A file without a write-ahead log beside it is opened as
    // immutable, so that nothing (no -wal, no -shm) is created beside a file
    // that is only being looked at; with a log, another connection may be
    // writing, and SQLite must read the log.
    bool openReadOnly(const QString &file, QString *error)
    {
        const QString path = QFileInfo(file).absoluteFilePath();
        if (QFileInfo::exists(path + QStringLiteral("-wal")))
            return open(path.toUtf8(), SQLITE_OPEN_READONLY, error);
        QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        uri += "?immutable=1";
        return open(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, error);
    }
    // Read and write; the file must exist (an account set, or an empty file
    // reserved for a copy).
    bool openReadWrite(const QString &file, QString *error)
    {
        return open(QFileInfo(file).absoluteFilePath().toUtf8(), SQLITE_OPEN_READWRITE, error);
    }
    void close()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;

    bool open(const QByteArray &name, int flags, QString *error)
    {
        close();
        const int rc = sqlite3_open_v2(name.constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString why = sqliteError(m_db);
            close();
            return fail(error, why);
        }
        sqlite3_busy_timeout(m_db, BusyTimeoutMs);
        return true;
    }
};

// Runs one statement, keeping the text of its rows (the first column).
bool exec(sqlite3 *db, const QString &sql, QStringList *rows, QString *error,
          const QString &bound = QString())
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return fail(error, sqliteError(db));
    if (!bound.isNull()) {
        const QByteArray text = bound.toUtf8();
        sqlite3_bind_text(stmt, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (rows) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            *rows << QString::fromUtf8(text ? text : "");
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return fail(error, sqliteError(db));
    return true;
}

int pageSizeOf(sqlite3 *db)
{
    QStringList rows;
    if (!exec(db, QStringLiteral("PRAGMA page_size"), &rows, nullptr) || rows.isEmpty())
        return 0;
    return rows.constFirst().toInt();
}

// The SQLite handle under a Qt connection of the QSQLITE driver.
sqlite3 *handleOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// Copies every page of `from` into `to` in one transaction of `to`: when it
// fails, `to` is as it was.
bool copyDatabase(sqlite3 *from, sqlite3 *to, QString *error)
{
    sqlite3_backup *job = sqlite3_backup_init(to, "main", from, "main");
    if (!job)
        return fail(error, sqliteError(to));
    int rc;
    int waits = 0;
    do {
        rc = sqlite3_backup_step(job, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++waits > BusyTimeoutMs / 100)
                break;
            sqlite3_sleep(100);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    const int finished = sqlite3_backup_finish(job);
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        const int code = rc != SQLITE_DONE ? rc : finished;
        QString why = QString::fromUtf8(sqlite3_errstr(code));
        const QString detail = QString::fromUtf8(sqlite3_errmsg(to));
        if (!detail.isEmpty() && detail != why && detail != QLatin1String("not an error"))
            why += QStringLiteral(" (") + detail + QLatin1Char(')');
        return fail(error, sqliteError(code, why));
    }
    return true;
}

// Folds the write-ahead log into the file and empties it. Readers of other
// programs may hold it back; the log then simply stays current.
void checkpoint(sqlite3 *db)
{
    sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void removeWithSideFiles(const QString &file)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(file + QString::fromLatin1(suffix));
}

// A new, empty file with a unique name beside `file`, for a copy to be
// written into; empty with the reason when the folder cannot be written. It
// gets the permissions of any new file (the user's umask), since it becomes
// the backup itself.
QString reserveBeside(const QString &file, const QString &ending, QString *error)
{
    const QFileInfo info(file);
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.fileName() + QLatin1Char('.');
    int code = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            stem + QString::number(QRandomGenerator::global()->generate() % 1000000) + ending;
        const int fd =
            ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        code = errno;
        if (code != EEXIST)
            break;
    }
    fail(error, QStringLiteral("不能在文件夹“%1”中写入文件：%2")
                    .arg(shown(info.absolutePath()), QString::fromLocal8Bit(std::strerror(code))));
    return QString();
}

// Gives `from` the name `to` unless a file of that name exists.
bool renameNoReplace(const QString &from, const QString &to, QString *error)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    const QString exists = QStringLiteral("文件“%1”已存在，不会覆盖。").arg(shown(to));
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return fail(error, exists);
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return fail(error, QStringLiteral("不能把文件命名为“%1”：%2").arg(shown(to), systemError()));
#endif
    // File systems without that kind of rename: a hard link refuses an
    // existing name just as well.
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return true;
    }
    if (errno == EEXIST)
        return fail(error, exists);
    // Neither (a FAT stick): a check right before the rename.
    if (QFileInfo::exists(to))
        return fail(error, exists);
    if (std::rename(f.constData(), t.constData()) != 0)
        return fail(error, QStringLiteral("不能把文件命名为“%1”：%2").arg(shown(to), systemError()));
    return true;
}

quint32 bigEndian32(const QByteArray &b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

// The file's header against its size: SQLite reads missing pages of a cut
// file as empty ones, which its own check does not always notice.
bool headerFits(const QString &file, qint64 size, const QByteArray &header, QString *error)
{
    const QString damaged = QStringLiteral("文件“%1”不完整（可能在复制时被截断），已损坏。").arg(shown(file));
    quint32 pageSize = (quint32(quint8(header[16])) << 8) | quint32(quint8(header[17]));
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return fail(error, QStringLiteral("文件“%1”的文件头已损坏。").arg(shown(file)));
    // With a write-ahead log beside it, the file itself may lag behind.
    const QString wal = file + QStringLiteral("-wal");
    if (QFileInfo(wal).exists() && QFileInfo(wal).size() > 0)
        return true;
    if (size % pageSize != 0)
        return fail(error, damaged);
    // The page count in the header is valid when the change counter matches
    // the "valid for" number.
    const quint32 pages = bigEndian32(header, 28);
    if (pages != 0 && bigEndian32(header, 24) == bigEndian32(header, 92) && qint64(pages) * pageSize > size)
        return fail(error, damaged);
    return true;
}

bool checkSchema(sqlite3 *db, const QString &file, QString *error)
{
    for (const TableDef &table : Schema::accountSetTables()) {
        QStringList columns;
        QString why;
        if (!exec(db, QStringLiteral("SELECT name FROM pragma_table_info(?1)"), &columns, &why, table.name))
            return fail(error, QStringLiteral("文件“%1”已损坏：%2").arg(shown(file), why));
        if (columns.isEmpty())
            return fail(
                error,
                QStringLiteral("文件“%1”不是本软件的账套文件：缺少数据表 %2。").arg(shown(file), table.name));
        QSet<QString> have;
        for (const QString &c : std::as_const(columns))
            have.insert(c.toLower());
        // A column added later is added when the set is next opened.
        for (const ColumnDef &column : table.columns)
            if (!column.addedLater && !have.contains(column.name.toLower()))
                return fail(error, QStringLiteral("文件“%1”不是本软件的账套文件：数据表 %2 缺少字段 %3。")
                                       .arg(shown(file), table.name, column.name));
    }
    return true;
}

// The open single-user set's file, or empty with the reason.
QString openSetFile(Tdm &data, QString *error)
{
    if (data.dialect().backend() != SqlDialect::Backend::SQLite || !data.isConnected()) {
        fail(error, QStringLiteral("没有打开的单机版账套。"));
        return QString();
    }
    return QFileInfo(data.ADOCon().databaseName()).absoluteFilePath();
}

// Closes and opens the data module's connection, so that no statement of a
// list still reads from it, and returns its SQLite handle.
sqlite3 *freshHandle(Tdm &data, QString *error)
{
    data.closeConnection();
    QString why;
    if (!data.reopenConnection(&why)) {
        fail(error, QStringLiteral("不能重新连接账套：") + why);
        return nullptr;
    }
    sqlite3 *handle = handleOf(data.ADOCon());
    if (!handle)
        fail(error, QStringLiteral("账套的连接不是 SQLite 连接。"));
    return handle;
}

void keepConnected(Tdm &data)
{
    if (!data.isConnected())
        data.reopenConnection();
}

// Copies a file byte by byte to a new file `target` (never over an existing
// one; nothing left under that name on failure).
bool copyBytes(const QString &from, const QString &target, QString *error)
{
    const QString temp = reserveBeside(target, QStringLiteral(".part"), error);
    if (temp.isEmpty())
        return false;
    QFile in(from);
    QFile out(temp);
    bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    ok = ok && out.flush() && ::fsync(out.handle()) == 0;
    const QString why = in.error() != QFile::NoError ? in.errorString() : out.errorString();
    out.close();
    if (!ok) {
        QFile::remove(temp);
        return fail(error, QStringLiteral("不能写入文件“%1”：%2").arg(shown(target), why));
    }
    if (!renameNoReplace(temp, target, error)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

// The set's file as it lies, with its write-ahead log if one stays, while the
// data module's connection is closed (so that nothing writes meanwhile).
bool rawCopy(Tdm &data, const QString &setFile, const QString &target, QString *error)
{
    data.closeConnection();
    bool ok = copyBytes(setFile, target, error);
    const QString wal = setFile + QStringLiteral("-wal");
    if (ok && QFileInfo(wal).size() > 0 && !copyBytes(wal, target + QStringLiteral("-wal"), error)) {
        QFile::remove(target);
        ok = false;
    }
    data.reopenConnection();
    return ok;
}

const QRegularExpression &oldCopyPattern()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2} \\d{2}_\\d{2}_\\d{2})\\.db$"));
    return re;
}

} // namespace

bool check(const QString &file, QString *error)
{
    const QFileInfo info(file);
    if (!info.exists())
        return fail(error, QStringLiteral("文件“%1”不存在。").arg(shown(file)));
    if (!info.isFile())
        return fail(error, QStringLiteral("“%1”不是文件。").arg(shown(file)));
    if (info.size() == 0)
        return fail(error, QStringLiteral("文件“%1”是空文件，不是本软件的账套文件。").arg(shown(file)));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("不能读取文件“%1”：%2").arg(shown(file), f.errorString()));
    const QByteArray header = f.read(100);
    f.close();
    static const QByteArray magic("SQLite format 3", 16); // with its closing zero byte
    if (!header.startsWith(magic))
        return fail(
            error, QStringLiteral("文件“%1”不是 SQLite 数据库文件，不是本软件的账套文件。").arg(shown(file)));
    if (header.size() < 100)
        return fail(error, QStringLiteral("文件“%1”不完整（可能在复制时被截断），已损坏。").arg(shown(file)));
    if (!headerFits(file, info.size(), header, error))
        return false;

    Connection db;
    QString why;
    if (!db.openReadOnly(file, &why))
        return fail(error, QStringLiteral("不能打开文件“%1”：%2").arg(shown(file), why));
    QStringList rows;
    if (!exec(db.handle(), QStringLiteral("PRAGMA integrity_check"), &rows, &why))
        return fail(error, QStringLiteral("文件“%1”已损坏：%2").arg(shown(file), why));
    if (rows != QStringList{QStringLiteral("ok")}) {
        // SQLite's findings name pages and indexes: for whoever repairs the
        // file, not for the operator.
        AppLog::write(QStringLiteral("账套检查"),
                      QStringLiteral("%1：").arg(shown(file)) + rows.mid(0, 20).join(QLatin1Char('\n')));
        return fail(
            error,
            QStringLiteral("文件“%1”已损坏（完整性检查未通过，详细情况已记入日志）。").arg(shown(file)));
    }
    return checkSchema(db.handle(), file, error);
}

bool checkOpen(Tdm &data, QString *error)
{
    if (!data.isConnected())
        return fail(error, QStringLiteral("没有连接到账套。"));
    if (data.dialect().backend() == SqlDialect::Backend::SQLite)
        return check(data.ADOCon().databaseName(), error);

    const QString where = QStringLiteral("服务器上的账套“%1”").arg(data.ADOCon().databaseName());
    QSqlQuery q(data.ADOCon());
    q.prepare(QStringLiteral("SELECT column_name FROM information_schema.columns "
                             "WHERE table_schema = current_schema() AND lower(table_name) = lower(:t)"));
    for (const TableDef &table : Schema::accountSetTables()) {
        q.bindValue(QStringLiteral(":t"), table.name);
        if (!q.exec())
            return fail(error, QStringLiteral("读取%1的结构失败：%2").arg(where, DbError::text(q)));
        QSet<QString> have;
        while (q.next())
            have.insert(q.value(0).toString().toLower());
        q.finish();
        if (have.isEmpty())
            return fail(error, QStringLiteral("%1不是本软件的账套：缺少数据表 %2。").arg(where, table.name));
        for (const ColumnDef &column : table.columns)
            if (!column.addedLater && !have.contains(column.name.toLower()))
                return fail(error, QStringLiteral("%1不是本软件的账套：数据表 %2 缺少字段 %3。")
                                       .arg(where, table.name, column.name));
    }
    return true;
}

bool backup(Tdm &data, const QString &target, QString *error)
{
    const QString setFile = openSetFile(data, error);
    if (setFile.isEmpty())
        return false;
    const QFileInfo targetInfo(target);
    if (targetInfo.exists())
        return fail(error, QStringLiteral("文件“%1”已存在，不会覆盖。").arg(shown(target)));
    if (!targetInfo.absoluteDir().exists())
        return fail(error, QStringLiteral("文件夹“%1”不存在。").arg(shown(targetInfo.absolutePath())));

    const QString temp = reserveBeside(targetInfo.absoluteFilePath(), QStringLiteral(".part"), error);
    if (temp.isEmpty())
        return false;
    QString why;
    bool written = false;
    {
        // The source is a connection of its own: it reads what is committed,
        // whatever the data module's connection is doing.
        Connection from, to;
        if (!from.openReadWrite(setFile, &why) || !to.openReadWrite(temp, &why)) {
            why = QStringLiteral("写入备份文件失败：") + why;
        } else if (!copyDatabase(from.handle(), to.handle(), &why)) {
            why = QStringLiteral("写入备份文件失败：") + why;
        } else if (!exec(to.handle(), QStringLiteral("PRAGMA journal_mode=DELETE"), nullptr, &why)) {
            // A backup is one self-contained file, not one with a log.
            why = QStringLiteral("写入备份文件失败：") + why;
        } else {
            written = true;
        }
    }
    if (written && !check(temp, &why)) {
        why = QStringLiteral("备份文件校验未通过：") + why;
        written = false;
    }
    if (written && !renameNoReplace(temp, targetInfo.absoluteFilePath(), &why))
        written = false;
    if (!written) {
        removeWithSideFiles(temp);
        return fail(error, why);
    }
    return true;
}

bool backup(const QString &target, QString *error)
{
    if (!dm)
        return fail(error, QStringLiteral("没有打开的单机版账套。"));
    return backup(*dm, target, error);
}

QString safetyCopyName(const QString &setName, const QDateTime &when)
{
    return SafetyPrefix + setName + QLatin1Char(' ') + when.toString(StampFormat) + QStringLiteral(".db");
}

bool restore(Tdm &data, const QString &source, QString *error, RestoreStep *failedAt, QString *safetyCopy)
{
    const auto refuse = [&](RestoreStep step, const QString &why) {
        if (failedAt)
            *failedAt = step;
        keepConnected(data);
        return fail(error, why);
    };
    QString why;
    const QString setFile = openSetFile(data, &why);
    if (setFile.isEmpty())
        return refuse(RestoreStep::NotOpen, why);
    const QString setName = QFileInfo(setFile).completeBaseName();
    const QFileInfo sourceInfo(source);
    if (sourceInfo.exists() && sourceInfo.canonicalFilePath() == QFileInfo(setFile).canonicalFilePath())
        return refuse(RestoreStep::Source, QStringLiteral("不能用当前账套自己的文件来恢复它。"));
    if (!check(source, &why))
        return refuse(RestoreStep::Source, why);

    // The current content first, so that a restore from the wrong file can
    // be undone.
    const QString folder = SysVar.AppPath + QStringLiteral("Backup");
    if (!QDir().mkpath(folder))
        return refuse(
            RestoreStep::SafetyCopy,
            QStringLiteral("不能建立文件夹“%1”，没有保存恢复前的账套，恢复没有进行。").arg(shown(folder)));
    const QDateTime now = Clock::now();
    QString copy = QDir(folder).filePath(safetyCopyName(setName, now));
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = QDir(folder).filePath(SafetyPrefix + setName + QLatin1Char(' ') + now.toString(StampFormat) +
                                     QStringLiteral(" (%1).db").arg(n));
    if (!backup(data, copy, &why)) {
        // A damaged set gives no sound copy, and it is the set most in need
        // of a restore: its bytes are kept as they are instead.
        if (!rawCopy(data, setFile, copy, nullptr))
            return refuse(RestoreStep::SafetyCopy,
                          QStringLiteral("没有能保存恢复前的账套，恢复没有进行：") + why);
    }
    if (safetyCopy)
        *safetyCopy = copy;

    Connection from;
    if (!from.openReadOnly(source, &why))
        return refuse(RestoreStep::Source, QStringLiteral("不能打开文件“%1”：%2").arg(shown(source), why));

    sqlite3 *to = freshHandle(data, &why);
    if (!to)
        return refuse(RestoreStep::Replace, why);
    // A set with a write-ahead log keeps its page size; a file written with
    // another one is brought to the set's first, in a scratch copy.
    QString staging;
    Connection staged;
    const int pageSize = pageSizeOf(to);
    if (pageSize > 0 && pageSizeOf(from.handle()) != pageSize) {
        staging = reserveBeside(setFile, QStringLiteral(".restore"), &why);
        const bool ok =
            !staging.isEmpty() && staged.openReadWrite(staging, &why) &&
            copyDatabase(from.handle(), staged.handle(), &why) &&
            exec(staged.handle(), QStringLiteral("PRAGMA journal_mode=DELETE"), nullptr, &why) &&
            exec(staged.handle(), QStringLiteral("PRAGMA page_size=%1").arg(pageSize), nullptr, &why) &&
            exec(staged.handle(), QStringLiteral("VACUUM"), nullptr, &why);
        if (!ok) {
            staged.close();
            if (!staging.isEmpty())
                removeWithSideFiles(staging);
            return refuse(RestoreStep::Replace, QStringLiteral("恢复失败，账套没有改动：") + why);
        }
    }
    const bool copied = copyDatabase(staging.isEmpty() ? from.handle() : staged.handle(), to, &why);
    staged.close();
    if (!staging.isEmpty())
        removeWithSideFiles(staging);
    if (!copied)
        return refuse(RestoreStep::Replace, QStringLiteral("恢复失败，账套没有改动：") + why);
    checkpoint(to);
    keepConnected(data);
    return true;
}

bool restore(const QString &source, QString *error, RestoreStep *failedAt, QString *safetyCopy)
{
    if (!dm) {
        if (failedAt)
            *failedAt = RestoreStep::NotOpen;
        return fail(error, QStringLiteral("没有打开的单机版账套。"));
    }
    return restore(*dm, source, error, failedAt, safetyCopy);
}

bool compact(Tdm &data, const QString &file, QString *error)
{
    if (!QFileInfo::exists(file))
        return fail(error, QStringLiteral("文件“%1”不存在。").arg(shown(file)));
    if (data.dialect().backend() != SqlDialect::Backend::SQLite)
        return fail(error, QStringLiteral("只有单机版账套文件可以在本机压缩整理。"));
    const QString target = QFileInfo(file).absoluteFilePath();
    const bool onCurrent =
        data.isConnected() && QFileInfo(data.ADOCon().databaseName()).absoluteFilePath() == target;

    QString why;
    const QString copy = reserveBeside(target, QStringLiteral(".compact"), &why);
    if (copy.isEmpty())
        return fail(error, QStringLiteral("压缩整理失败：") + why);
    const auto failed = [&](const QString &text) {
        removeWithSideFiles(copy);
        if (onCurrent)
            keepConnected(data);
        return fail(error, text);
    };

    {
        Connection from;
        if (!from.openReadWrite(target, &why) ||
            !exec(from.handle(), QStringLiteral("VACUUM INTO ?1"), nullptr, &why, copy))
            return failed(QStringLiteral("压缩整理失败，账套没有改动：") + why);
    }
    if (!check(copy, &why))
        return failed(QStringLiteral("整理后的副本校验未通过，账套没有改动：") + why);

    Connection compacted, own;
    if (!compacted.openReadOnly(copy, &why))
        return failed(QStringLiteral("压缩整理失败，账套没有改动：") + why);
    sqlite3 *to = nullptr;
    if (onCurrent) {
        to = freshHandle(data, &why);
    } else if (own.openReadWrite(target, &why)) {
        to = own.handle();
    }
    if (!to)
        return failed(QStringLiteral("压缩整理失败，账套没有改动：") + why);
    if (!copyDatabase(compacted.handle(), to, &why))
        return failed(QStringLiteral("不能写入整理后的内容，账套没有改动：") + why);
    checkpoint(to);
    compacted.close();
    removeWithSideFiles(copy);
    if (onCurrent)
        keepConnected(data);
    return true;
}

QString automaticCopyName(const QString &setName, const QDateTime &when)
{
    return setName + QLatin1Char(' ') + when.toString(StampFormat) + QStringLiteral(".db");
}

QStringList automaticCopies(const QString &folder, const QString &setName)
{
    const QRegularExpression ours(QStringLiteral("^") + QRegularExpression::escape(setName) +
                                  QStringLiteral(" (\\d{4}-\\d{2}-\\d{2} \\d{2}_\\d{2}_\\d{2})\\.db$"));
    const bool readsOldNames = setName == Installation::DefaultSetName;
    struct Copy {
        QString name;
        QDateTime when;
    };
    QList<Copy> copies;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        // A restore's safety copy is never an automatic one, whatever the
        // set is called.
        if (name.startsWith(SafetyPrefix))
            continue;
        QRegularExpressionMatch m = ours.match(name);
        if (!m.hasMatch() && readsOldNames)
            m = oldCopyPattern().match(name);
        if (!m.hasMatch())
            continue;
        const QDateTime when = QDateTime::fromString(m.captured(1), StampFormat);
        if (when.isValid())
            copies.append({name, when});
    }
    std::sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) {
        return a.when != b.when ? a.when > b.when : a.name > b.name;
    });
    QStringList out;
    for (const Copy &c : std::as_const(copies))
        out << c.name;
    return out;
}

bool pruneAutomaticCopies(const QString &folder, const QString &setName, int keep, QString *error)
{
    if (keep < 1)
        return true;
    const QStringList copies = automaticCopies(folder, setName);
    bool ok = true;
    for (qsizetype i = keep; i < copies.size(); ++i) {
        const QString file = QDir(folder).filePath(copies.at(i));
        if (!QFile::remove(file) && ok) {
            ok = false;
            fail(error, QStringLiteral("不能删除旧的自动备份“%1”。").arg(shown(file)));
        }
    }
    return ok;
}

} // namespace AccountSetFile

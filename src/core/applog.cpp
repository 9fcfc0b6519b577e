/*
 * Appends time-stamped one-line entries to mvsale.log in a set folder and rotates numbered backups
 * by size. All settings live in one State built on first use. Every public function takes its
 * mutex, so write holds it across the size check, the rotation and the append, and two threads can
 * neither interleave lines nor rotate twice.
 */
#include "applog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace AppLog {

namespace {

constexpr qint64 DefaultMaxBytes = 1024 * 1024;
constexpr int DefaultKeptFiles = 3;

struct State {
    QMutex mutex;
    QString directory;
    qint64 maxBytes = DefaultMaxBytes;
    int keptFiles = DefaultKeptFiles;
};

State &state()
{
    static State s;
    return s;
}

// An empty directory gives an empty name, which write treats as logging switched off.
QString logFile(const QString &directory)
{
    return directory.isEmpty() ? QString() : QDir(directory).filePath(QStringLiteral("mvsale.log"));
}

QString numbered(const QString &file, int n)
{
    return file + QLatin1Char('.') + QString::number(n);
}

// With kept 3, .3 is removed, .2 becomes .3, .1 becomes .2, and the live file becomes .1. Removing
// first clears each target, because QFile::rename does not overwrite. With kept 0 the file is just
// deleted.
void rotate(const QString &file, int kept)
{
    if (kept <= 0) {
        QFile::remove(file);
        return;
    }
    QFile::remove(numbered(file, kept));
    for (int i = kept - 1; i >= 1; --i)
        QFile::rename(numbered(file, i), numbered(file, i + 1));
    QFile::rename(file, numbered(file, 1));
}

// Text of "a", "  b", an empty line and "c " gives "a | b | c": Windows and lone CR breaks become
// LF, each piece is trimmed and blank pieces are dropped.
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList parts = text.split(QLatin1Char('\n'));
    for (QString &p : parts)
        p = p.trimmed();
    parts.removeAll(QString());
    return parts.join(QLatin1String(" | "));
}

} // namespace

void setDirectory(const QString &dir)
{
    QMutexLocker lock(&state().mutex);
    state().directory = dir;
}

QString fileName()
{
    QMutexLocker lock(&state().mutex);
    return logFile(state().directory);
}

void setLimits(qint64 maxBytes, int keptFiles)
{
    QMutexLocker lock(&state().mutex);
    // A zero or negative size falls back to 1 MiB; a negative count becomes 0, so no old files are
    // kept.
    state().maxBytes = maxBytes > 0 ? maxBytes : DefaultMaxBytes;
    state().keptFiles = qMax(0, keptFiles);
}

qint64 maxBytes()
{
    QMutexLocker lock(&state().mutex);
    return state().maxBytes;
}

int keptFiles()
{
    QMutexLocker lock(&state().mutex);
    return state().keptFiles;
}

void write(const QString &category, const QString &text)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    const QString file = logFile(s.directory);
    if (file.isEmpty())
        return;
    // A log that cannot be written must never stop what is being logged.
    if (!QDir().mkpath(s.directory))
        return;
    // A missing file has size 0. The check runs before appending, so a file can pass maxBytes by
    // one line.
    if (QFileInfo(file).size() >= s.maxBytes)
        rotate(file, s.keptFiles);
    QFile f(file);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                         QStringLiteral(" [") + category + QStringLiteral("] ") + oneLine(text) +
                         QLatin1Char('\n');
    f.write(line.toUtf8());
}

} // namespace AppLog

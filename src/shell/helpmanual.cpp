/*
 * Copies the manual, compiled into the program's resources under ":/help", out to a folder on
 * disk, and hands addresses to the desktop. files() walks the resource tree and returns sorted
 * relative paths. install() copies each file that is not yet on disk by writing a ".part" file and
 * renaming it, and stops at the first failure with a message in error.
 */
#include "helpmanual.h"

#include "prompter.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

const QString Root = QStringLiteral(":/help");

} // namespace

QStringList HelpManual::files()
{
    QStringList out;
    QDirIterator it(Root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(Root.size() + 1);
    out.sort();
    return out;
}

bool HelpManual::install(const QString &helpDir, QString *error)
{
    const QDir dir(helpDir);
    for (const QString &name : files()) {
        const QString target = dir.filePath(name);
        if (QFileInfo::exists(target))
            continue;
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            if (error)
                *error = QStringLiteral("无法创建帮助文件夹“%1”").arg(QFileInfo(target).absolutePath());
            return false;
        }
        // Written beside and renamed, as the print templates: this runs on
        // every start, and a page cut short must not pass for a whole one.
        QFile source(Root + QLatin1Char('/') + name);
        QFile out(target + QStringLiteral(".part"));
        // An unreadable or empty resource counts as a failure, so an empty page is never laid down
        // under the real name.
        const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
        if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(bytes) != bytes.size() || !out.flush()) {
            if (error)
                *error = QStringLiteral("无法复制帮助文件“%1”：%2").arg(name, out.errorString());
            // The partial ".part" file is deleted so the next start writes it afresh.
            out.remove();
            return false;
        }
        out.close();
        if (!out.rename(target)) {
            out.remove();
            if (QFileInfo::exists(target)) // laid down meanwhile by another start
                continue;
            if (error)
                *error = QStringLiteral("无法复制帮助文件“%1”：%2").arg(name, out.errorString());
            return false;
        }
    }
    return true;
}

bool HelpManual::openExternal(const QUrl &url, const QString &missingText)
{
    if (QDesktopServices::openUrl(url))
        return true;
    // The message names what could not be opened: the local path for a file, the bare address for
    // a mailto link, and the whole address otherwise.
    const QString where = url.isLocalFile()                          ? url.toLocalFile()
                          : url.scheme() == QStringLiteral("mailto") ? url.path()
                                                                     : url.toString();
    ShowInfo(missingText.arg(where), QStringLiteral("友情提示"));
    return false;
}

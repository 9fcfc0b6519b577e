/*
 * Names the templates that ship as Qt resources and lays them down in the reports folder.
 * installShippedTemplates writes each working template only where none exists, so an operator's
 * redesign survives, then installCopies keeps a second set under the 默认 subfolder byte-for-byte
 * equal to the resources, replacing any copy that differs. shippedTemplateContent reads that copy
 * back for restoring, falling back to the resource itself. Every write goes to a .part file that
 * is renamed into place only after all its bytes are written and flushed.
 */
#include "shippedtemplates.h"

#include <QDir>
#include <QFile>

static void initResources()
{
    // Registers the shippedreports resource bundle; it runs before any ":/reports/" path is
    // opened.
    Q_INIT_RESOURCE(shippedreports);
}

QStringList shippedNoteTemplateNames()
{
    return {QStringLiteral("送货单(A4)"), QStringLiteral("送货单(241×93三等分)"),
            QStringLiteral("送货单(241×140二等分)")};
}

QStringList shippedReportTemplateNames()
{
    return {QStringLiteral("应收账款对单"), QStringLiteral("销售出货明细"), QStringLiteral("日销售报表"),
            QStringLiteral("月度销售报表"), QStringLiteral("年终销售报表"), QStringLiteral("应收总帐"),
            QStringLiteral("客户统计"),     QStringLiteral("经手人统计"),   QStringLiteral("货品统计")};
}

QStringList shippedDocumentTemplateNames()
{
    return {QStringLiteral("客户对账单")};
}

QString shippedTemplatePath(const QString &name)
{
    initResources();
    return QStringLiteral(":/reports/%1.json").arg(name);
}

QString shippedTemplateCopyDir(const QString &reportsDir)
{
    return QDir(reportsDir).filePath(QStringLiteral("默认"));
}

bool isShippedTemplate(const QString &name)
{
    // Exact, case-sensitive match against all three lists.
    return (shippedNoteTemplateNames() + shippedReportTemplateNames() + shippedDocumentTemplateNames())
        .contains(name);
}

QByteArray shippedTemplateContent(const QString &reportsDir, const QString &name)
{
    // Names outside the shipped lists give empty bytes without touching the disk. An empty or
    // unreadable copy falls through to the resource; empty bytes come back only when the resource
    // cannot be read either.
    if (!isShippedTemplate(name))
        return QByteArray();
    QFile copy(QDir(shippedTemplateCopyDir(reportsDir)).filePath(name + QStringLiteral(".json")));
    if (copy.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = copy.readAll();
        if (!bytes.isEmpty())
            return bytes;
    }
    QFile own(shippedTemplatePath(name));
    return own.open(QIODevice::ReadOnly) ? own.readAll() : QByteArray();
}

namespace {

// Writes bytes to target through a file beside it, so that a file cut short
// by a full disk never passes for the template.
bool writeWhole(const QString &target, const QByteArray &bytes, QString *why)
{
    QFile out(target + QStringLiteral(".part"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
        !out.flush()) {
        *why = out.errorString();
        // The partial file is deleted before failure is reported.
        out.remove();
        return false;
    }
    out.close();
    // QFile::rename does not replace an existing file, so the old target is removed first; between
    // these two steps the target is briefly absent.
    QFile::remove(target);
    if (!out.rename(target)) {
        *why = out.errorString();
        out.remove();
        return false;
    }
    return true;
}

// The untouched copies: written when missing or when this version ships
// another content. Nobody edits them, so replacing them loses nothing.
bool installCopies(const QString &reportsDir, QString *error)
{
    const QString dirPath = shippedTemplateCopyDir(reportsDir);
    if (!QDir().mkpath(dirPath)) {
        if (error)
            *error = QStringLiteral("无法创建报表文件夹“%1”").arg(dirPath);
        return false;
    }
    const QDir dir(dirPath);
    for (const QString &name :
         shippedNoteTemplateNames() + shippedReportTemplateNames() + shippedDocumentTemplateNames()) {
        QFile source(shippedTemplatePath(name));
        const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
        const QString target = dir.filePath(name + QStringLiteral(".json"));
        QFile existing(target);
        // Identical content is skipped, so a start with unchanged templates writes nothing; a
        // missing or unreadable copy compares as different and is rewritten.
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
            continue;
        // Releases the read handle before writeWhole removes and replaces the file.
        existing.close();
        QString why;
        // Empty resource bytes count as a failure, with an empty reason, rather than writing an
        // empty copy.
        if (bytes.isEmpty() || !writeWhole(target, bytes, &why)) {
            if (error)
                *error = QStringLiteral("无法复制报表模板“%1”：%2").arg(name, why);
            return false;
        }
    }
    return true;
}

} // namespace

bool installShippedTemplates(const QString &reportsDir, QString *error)
{
    initResources();
    if (!QDir().mkpath(reportsDir)) {
        if (error)
            *error = QStringLiteral("无法创建报表文件夹“%1”").arg(reportsDir);
        return false;
    }
    const QDir dir(reportsDir);
    for (const QString &name :
         shippedNoteTemplateNames() + shippedReportTemplateNames() + shippedDocumentTemplateNames()) {
        const QString target = dir.filePath(name + QStringLiteral(".json"));
        // Any existing file, edited or not, is kept; only missing templates are written.
        if (QFile::exists(target))
            continue;
        // Written beside and renamed: this runs on every start, and a file
        // cut short by a full disk must not pass for the template next time.
        QFile source(shippedTemplatePath(name));
        QFile out(target + QStringLiteral(".part"));
        const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
        if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(bytes) != bytes.size() || !out.flush()) {
            if (error)
                *error = QStringLiteral("无法复制报表模板“%1”：%2").arg(name, out.errorString());
            out.remove();
            return false;
        }
        out.close();
        // With no remove beforehand, rename fails whenever the target already exists, which is
        // what keeps an existing template from being overwritten.
        if (!out.rename(target)) {
            out.remove();
            if (QFile::exists(target)) // laid down meanwhile by another start
                continue;
            if (error)
                *error = QStringLiteral("无法复制报表模板“%1”：%2").arg(name, out.errorString());
            return false;
        }
    }
    // Reached only after every working template is in place; a failure above returns before the
    // copies are refreshed.
    return installCopies(reportsDir, error);
}

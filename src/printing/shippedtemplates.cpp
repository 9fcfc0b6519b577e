#include "shippedtemplates.h"

#include <QDir>
#include <QFile>

static void initResources()
{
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
        if (!out.rename(target)) {
            out.remove();
            if (QFile::exists(target)) // laid down meanwhile by another start
                continue;
            if (error)
                *error = QStringLiteral("无法复制报表模板“%1”：%2").arg(name, out.errorString());
            return false;
        }
    }
    return true;
}

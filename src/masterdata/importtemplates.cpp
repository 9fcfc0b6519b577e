/*
 * Writes the spreadsheet templates for the three imports with libxlsxwriter: each is one sheet
 * named "Sheet1" whose first row holds the kind's titles in bold, with every titled column 14 wide
 * and the first column formatted as text. WriteImportTemplates goes through the three kinds, skips
 * any template already present in the folder, and writes each missing one to a ".part" file that
 * is renamed into place only once it is complete.
 */
#include "importtemplates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

// Employees, and any value the switch does not name, fall through to the employee file name, so
// every kind gets a name.
QString ImportTemplateFileName(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Goods:
        return QStringLiteral("商品资料模板.xlsx");
    case ImportKind::Customers:
        return QStringLiteral("往来单位模板.xlsx");
    case ImportKind::Employees:
        break;
    }
    return QStringLiteral("职员模板.xlsx");
}

// The list order is the column order of the title row; employees and any unnamed value get the
// employee titles.
QStringList ImportTemplateTitles(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Goods:
        return {QStringLiteral("货品编码"), QStringLiteral("货品条码"), QStringLiteral("货品名称"),
                QStringLiteral("规格型号"), QStringLiteral("计量单位"), QStringLiteral("送货单价"),
                QStringLiteral("备注")};
    case ImportKind::Customers:
        return {QStringLiteral("客户编码"), QStringLiteral("客户名称"), QStringLiteral("联系人"),
                QStringLiteral("联系电话"), QStringLiteral("联系地址"), QStringLiteral("电子邮箱"),
                QStringLiteral("传真"),     QStringLiteral("网址"),     QStringLiteral("开户行"),
                QStringLiteral("税号"),     QStringLiteral("帐号"),     QStringLiteral("备注")};
    case ImportKind::Employees:
        break;
    }
    return {QStringLiteral("工号"),     QStringLiteral("姓名"),     QStringLiteral("联系电话"),
            QStringLiteral("联系地址"), QStringLiteral("入职日期"), QStringLiteral("备注")};
}

namespace {

// The path goes through QFile::encodeName so that a non-ASCII folder name reaches the C library in
// the local 8-bit encoding. Nothing reaches the disk until workbook_close, so its return code is
// the real test of the write.
bool writeTemplate(const QString &fileName, const QStringList &titles, QString *error)
{
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook *wb = workbook_new(path.constData());
    if (!wb) {
        *error = QStringLiteral("无法创建文件“%1”。").arg(fileName);
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *text = workbook_add_format(wb);
    format_set_num_format(text, "@");
    for (int c = 0; c < titles.size(); ++c) {
        // libxlsxwriter takes UTF-8 strings; the titles go into row 0.
        worksheet_write_string(ws, 0, lxw_col_t(c), titles.at(c).toUtf8().constData(), bold);
        // Width only; column 0 is set again after the loop, and that later call with the text
        // format replaces this one.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 14, nullptr);
    }
    // Codes typed as text keep their leading zeros.
    worksheet_set_column(ws, 0, 0, 14, text);
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        *error = QStringLiteral("无法创建文件“%1”：%2").arg(fileName, QString::fromUtf8(lxw_strerror(rc)));
        return false;
    }
    return true;
}

} // namespace

bool WriteImportTemplates(const QString &excelDir, QString *error)
{
    // A null error is pointed at a local string, so every failure below can write its reason
    // through the pointer.
    QString scratch;
    if (!error)
        error = &scratch;
    QDir dir(excelDir);
    // mkpath also creates any missing parent folders.
    if (!dir.exists() && !QDir().mkpath(excelDir)) {
        *error = QStringLiteral("无法创建文件夹“%1”。").arg(excelDir);
        return false;
    }
    for (ImportKind kind : {ImportKind::Goods, ImportKind::Customers, ImportKind::Employees}) {
        const QString target = dir.filePath(ImportTemplateFileName(kind));
        if (QFileInfo::exists(target))
            continue;
        // Written beside and renamed, so a file that appears meanwhile is
        // never replaced and no half-written template is left behind.
        const QString partial = target + QStringLiteral(".part");
        // A ".part" file left by an earlier write is removed first, so workbook_new starts from
        // nothing.
        QFile::remove(partial);
        if (!writeTemplate(partial, ImportTemplateTitles(kind), error)) {
            QFile::remove(partial);
            return false;
        }
        // QFile::rename never overwrites an existing file. When the rename fails because the
        // template has appeared meanwhile, that file is kept and the loop goes on; only a failure
        // with no target present is an error.
        if (!QFile::rename(partial, target)) {
            QFile::remove(partial);
            if (QFileInfo::exists(target))
                continue;
            *error = QStringLiteral("无法创建文件“%1”。").arg(target);
            return false;
        }
    }
    return true;
}

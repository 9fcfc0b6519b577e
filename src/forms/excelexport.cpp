#include "excelexport.h"

#include "dataset.h"
#include "dbgrid.h"
#include "prompter.h"
#include "tdm.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <xlsxwriter.h>

#include <memory>

namespace {

const QString WarningCaption = QStringLiteral("系统警告");

// Excel allows 31 characters and none of []:*?/\ in a sheet name.
QString safeSheetName(const QString &name)
{
    QString s = name.trimmed();
    for (QChar &c : s)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    while (s.startsWith(QLatin1Char('\'')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('\'')))
        s.chop(1);
    return s.left(31);
}

QDateTime toDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return dt;
}

bool isIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

struct WorkbookCloser {
    void operator()(lxw_workbook *wb) const
    {
        if (wb)
            workbook_close(wb);
    }
};

bool refuseEmpty(bool empty)
{
    if (empty)
        ShowWarning(QStringLiteral("没有数据可导出。"), WarningCaption);
    return empty;
}

bool runExport(DBGrid *grid, const QString &sheetName)
{
    const QString typed = prompter().saveFileName(ExcelExport::saveDialogCaption(), QString(),
                                                  QStringLiteral("Excel文件类型 (*.xlsx)"));
    if (typed.trimmed().isEmpty())
        return false;
    const QString fileName = ExcelExport::workbookFileName(typed);
    if (QFileInfo::exists(typed) || QFileInfo::exists(fileName)) {
        ShowWarning(QStringLiteral("文件已经存在，请输入其它的文件名。"), WarningCaption);
        return false;
    }
    if (!ExportGridToExcel(grid, sheetName, fileName)) {
        ShowError(QStringLiteral("导出文件失败，请您重新试一下次。"), QStringLiteral("错误提示"));
        return false;
    }
    if (AskYesNo(QStringLiteral("文件已经成功导出，是否现在打开该文件？"), QStringLiteral("系统询问")) &&
        ExcelExport::openFileHook)
        ExcelExport::openFileHook(fileName);
    return true;
}

} // namespace

std::function<void(const QString &)> ExcelExport::openFileHook = [](const QString &fileName) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
};

QString ExcelExport::workbookFileName(const QString &typedName)
{
    QString name = typedName.trimmed();
    if (name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return name;
    if (name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return name + QLatin1Char('x');
    return name + QStringLiteral(".xlsx");
}

QString ExcelExport::saveDialogCaption()
{
    return QStringLiteral("Movanta软件数据导出程序 ") + Tdm::MakerWebAddress;
}

bool ToExcel(DBGrid *grid, DataSet *dataSet, const QString &sheetName)
{
    if (refuseEmpty(!dataSet || !dataSet->isOpen() || dataSet->isEmpty() || !grid))
        return false;
    return runExport(grid, sheetName);
}

bool ToExcel(DBGrid *grid, QAbstractItemModel *model, const QString &sheetName)
{
    for (int rows = model ? model->rowCount() : 0; model && model->canFetchMore(QModelIndex());) {
        model->fetchMore(QModelIndex());
        if (model->rowCount() == rows)
            break;
        rows = model->rowCount();
    }
    if (refuseEmpty(!model || model->rowCount() == 0 || !grid))
        return false;
    return runExport(grid, sheetName);
}

bool ExportGridToExcel(DBGrid *grid, const QString &sheetName, const QString &fileName, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!grid)
        return fail(QStringLiteral("no grid"));

    const QByteArray path = QFile::encodeName(fileName);
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new(path.constData()));
    if (!wb)
        return fail(QStringLiteral("cannot create the workbook"));

    const QByteArray sheet = safeSheetName(sheetName).toUtf8();
    const bool validSheet =
        !sheet.isEmpty() && workbook_validate_sheet_name(wb.get(), sheet.constData()) == LXW_NO_ERROR;
    lxw_worksheet *ws = workbook_add_worksheet(wb.get(), validSheet ? sheet.constData() : nullptr);
    if (!ws)
        return fail(QStringLiteral("cannot add the worksheet"));

    lxw_format *titleFormat = workbook_add_format(wb.get());
    format_set_bold(titleFormat);
    lxw_format *dateFormat = workbook_add_format(wb.get());
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format *dateTimeFormat = workbook_add_format(wb.get());
    format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");

    struct Out {
        int column;
        DBGrid::Kind kind;
        lxw_format *format = nullptr;
    };
    QList<Out> outs;
    const QList<DBGrid::Column> &columns = grid->columns();
    for (int col = 0; col < columns.size(); ++col) {
        if (!columns[col].visible || grid->sourceColumn(col) < 0)
            continue;
        Out o{col, grid->columnKind(col)};
        const QString pattern = columns[col].displayFormat;
        if (!pattern.isEmpty() && (o.kind == DBGrid::Kind::Number || o.kind == DBGrid::Kind::Date)) {
            QString excel = pattern;
            if (o.kind == DBGrid::Kind::Number) {
                // "0." shows whole numbers
                if (excel.endsWith(QLatin1Char('.')))
                    excel.chop(1);
            } else {
                excel = excel.toLower();
            }
            o.format = workbook_add_format(wb.get());
            format_set_num_format(o.format, excel.toUtf8().constData());
        }
        outs << o;
    }

    lxw_error err = LXW_NO_ERROR;
    auto keep = [&err](lxw_error e) {
        if (err == LXW_NO_ERROR)
            err = e;
    };
    for (int i = 0; i < outs.size(); ++i) {
        const DBGrid::Column &c = columns[outs[i].column];
        keep(worksheet_write_string(ws, 0, lxw_col_t(i), c.title().toUtf8().constData(), titleFormat));
        keep(worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), qMax(4.0, c.width / 7.0), nullptr));
    }

    const int rows = grid->rowCount();
    for (int r = 0; r < rows; ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (int i = 0; i < outs.size(); ++i) {
            const Out &o = outs[i];
            const lxw_col_t col = lxw_col_t(i);
            const QVariant v = grid->cellValue(r, o.column);
            if (!v.isValid() || v.isNull())
                continue;
            switch (o.kind) {
            case DBGrid::Kind::Number: {
                const double number =
                    isIntegral(v) ? double(v.toLongLong()) : Money::fromVariant(v).toDouble();
                keep(worksheet_write_number(ws, row, col, number, o.format));
                continue;
            }
            case DBGrid::Kind::Date: {
                const QDateTime dt = toDateTime(v);
                if (dt.isValid() && dt.date().year() >= 1900) {
                    lxw_datetime x{dt.date().year(), dt.date().month(),  dt.date().day(),
                                   dt.time().hour(), dt.time().minute(), double(dt.time().second())};
                    lxw_format *f =
                        o.format ? o.format : (dt.time() == QTime(0, 0) ? dateFormat : dateTimeFormat);
                    keep(worksheet_write_datetime(ws, row, col, &x, f));
                    continue;
                }
                break;
            }
            case DBGrid::Kind::Bool:
                keep(worksheet_write_boolean(ws, row, col, v.toBool() ? 1 : 0, nullptr));
                continue;
            case DBGrid::Kind::Auto:
            case DBGrid::Kind::Text:
                break;
            }
            const QString text = grid->cellText(r, o.column).left(32767);
            if (!text.isEmpty())
                keep(worksheet_write_string(ws, row, col, text.toUtf8().constData(), nullptr));
        }
    }
    if (!outs.isEmpty())
        worksheet_freeze_panes(ws, 1, 0);

    const lxw_error closed = workbook_close(wb.release());
    if (err != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(err)));
    if (closed != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(closed)));
    return true;
}

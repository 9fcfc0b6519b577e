/*
 * Exports the rows a DBGrid shows to an .xlsx workbook through libxlsxwriter. ToExcel first
 * refuses an empty source. runExport then asks for a file name and refuses one that already
 * exists. It runs ExcelExport::write under a cancellable progress window, reports the outcome and
 * offers to open the file. write reads every row, writes into a hidden passing file beside the
 * target in constant-memory mode, and writes a bold title row and then each shown row in display
 * order, typed by column kind. The passing file is renamed to the chosen name only when every
 * write and the close succeeded; otherwise a scoped remover deletes it.
 */
#include "excelexport.h"

#include "dataset.h"
#include "dbgrid.h"
#include "process.h"
#include "prompter.h"
#include "tdm.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QUrl>

#include <xlsxwriter.h>

#include <cmath>
#include <memory>

namespace {

const QString WarningCaption = QStringLiteral("系统警告");

// Excel allows 31 characters and none of []:*?/\ in a sheet name.
QString safeSheetName(const QString &name)
{
    // Trims, replaces each forbidden character with an underscore, then cuts to 31 UTF-16 units,
    // so " Q1/Q2 " becomes "Q1_Q2"; a result left empty makes write fall back to the library's
    // default sheet name.
    QString s = name.trimmed();
    for (QChar &c : s)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    // Apostrophes at either end are dropped rather than replaced, so "'Sales'" becomes "Sales".
    while (s.startsWith(QLatin1Char('\'')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('\'')))
        s.chop(1);
    return s.left(31);
}

// Tries each shape in turn: a real date-time or date value, then "yyyy-MM-dd HH:mm:ss", then ISO
// with milliseconds, then a bare date at midnight; when all fail the result is invalid and the
// caller writes text instead.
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

// The date text the embedded edition stores, "yyyy-MM-dd" or
// "yyyy-MM-dd HH:mm:ss", read without QDateTime (whose parsing asks the
// system's time zone for every value). False for anything else, which takes
// the general way.
bool storedDateText(const QVariant &v, lxw_datetime *out)
{
    if (v.typeId() != QMetaType::QString)
        return false;
    const QString s = v.toString();
    const qsizetype n = s.size();
    if (n != 10 && n != 19)
        return false;
    // The length check above keeps every index used below (at most 18) inside the string.
    const auto *c = reinterpret_cast<const char16_t *>(s.utf16());
    auto digits = [c](int from, int count, int *value) {
        int x = 0;
        for (int i = from; i < from + count; ++i) {
            if (c[i] < u'0' || c[i] > u'9')
                return false;
            x = x * 10 + (c[i] - u'0');
        }
        *value = x;
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0;
    if (!digits(0, 4, &y) || c[4] != u'-' || !digits(5, 2, &mo) || c[7] != u'-' || !digits(8, 2, &d))
        return false;
    if (n == 19 && (c[10] != u' ' || !digits(11, 2, &h) || c[13] != u':' || !digits(14, 2, &mi) ||
                    c[16] != u':' || !digits(17, 2, &sec)))
        return false;
    // QDate::isValid rejects impossible dates such as month 13 or a thirty-first of a thirty-day
    // month; a leap second of 60 is refused too.
    if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || sec > 59)
        return false;
    *out = lxw_datetime{y, mo, d, h, mi, double(sec)};
    return true;
}

// What Money::fromVariant(v).toDouble() gives for a double, without its
// detour through decimal text (which settles the rounding of a value lying
// on a half ten-thousandth): the same rounding, half away from zero, taken
// directly where the value is not within a hair of such a half. False for
// the others, which take the detour.
bool moneyDouble(const QVariant &v, double *out)
{
    if (v.typeId() != QMetaType::Double)
        return false;
    const double value = v.toDouble();
    // Works in ten-thousandths: 1.23456 gives y = 12345.6, whole 12345, fraction 0.6, so units
    // 12346 and the result is 1.2346; the negative value gives -1.2346, since rounding is done on
    // the magnitude.
    const double y = std::fabs(value) * 10000.0;
    // The bound keeps units inside qint64 with fractions a double can still tell apart; NaN fails
    // the comparison and is sent to the detour.
    if (!(y < 1e12))
        return false; // also NaN and the infinities
    const double whole = std::floor(y);
    const double fraction = y - whole;
    // A fraction within 0.001 of one half is too close to call in binary, so Money's decimal path
    // settles it.
    if (std::fabs(fraction - 0.5) < 1e-3)
        return false;
    const double units = whole + (fraction > 0.5 ? 1 : 0);
    *out = double(qint64(value < 0 ? -units : units)) / 10000.0;
    return true;
}

// Integer types are written through toLongLong, exact up to 2^53 as a double, and skip the money
// rounding.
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

// Closes the workbook on any early return; the success path releases it and closes it itself so
// that the close error can be read.
struct WorkbookCloser {
    void operator()(lxw_workbook *wb) const
    {
        if (wb)
            workbook_close(wb);
    }
};

// Returns its argument so that a caller can warn and bail out in one test.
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
    // A blank name means the dialog was cancelled: no message.
    if (typed.trimmed().isEmpty())
        return false;
    const QString fileName = ExcelExport::workbookFileName(typed);
    // Both the typed name and its completed form are checked, so typing "list" is refused when
    // "list" or "list.xlsx" exists.
    if (QFileInfo::exists(typed) || QFileInfo::exists(fileName)) {
        ShowWarning(QStringLiteral("文件已经存在，请输入其它的文件名。"), WarningCaption);
        return false;
    }
    QString error;
    ExcelExport::Result result;
    {
        // The progress window lives only in this block, so it closes before any result message
        // appears.
        TaskProgress progress(QStringLiteral("frmExportProgress"), QStringLiteral("导出Excel文件"),
                              QStringLiteral("正在导出数据，请稍候……"), true, grid);
        result = ExcelExport::write(
            grid, sheetName, fileName,
            [&progress](qint64 done, qint64 total) { return progress.step(done, total); }, &error);
    }
    switch (result) {
    case ExcelExport::Result::Cancelled:
        return false;
    case ExcelExport::Result::Failed:
        ShowError(QStringLiteral("导出文件失败，请您重新试一下次。\n") + error, QStringLiteral("错误提示"));
        return false;
    case ExcelExport::Result::Written:
        break;
    }
    // openFileHook is a replaceable std::function; when it is empty the file is not opened even
    // after a yes.
    if (AskYesNo(QStringLiteral("文件已经成功导出，是否现在打开该文件？"), QStringLiteral("系统询问")) &&
        ExcelExport::openFileHook)
        ExcelExport::openFileHook(fileName);
    return true;
}

// UTF-8 of each cell's text into one buffer used again and again: no
// allocation per cell.
class Utf8Buffer {
public:
    const char *operator()(QStringView text)
    {
        // requiredSpace gives the worst-case byte count; the extra byte holds the terminator. The
        // buffer only grows, and the returned pointer is valid only until the next call, so each
        // is passed straight to one write.
        const qsizetype need = m_encoder.requiredSpace(text.size()) + 1;
        if (m_bytes.size() < need)
            m_bytes.resize(need);
        m_encoder.resetState(); // a lone surrogate at a cell's end stays in its cell
        char *end = m_encoder.appendToBuffer(m_bytes.data(), text);
        *end = 0;
        return m_bytes.constData();
    }

private:
    QStringEncoder m_encoder{QStringConverter::Utf8};
    QByteArray m_bytes;
};

// The passing name the workbook is written under, beside the chosen one and
// hidden; created empty here so that a folder that takes no file is known
// before any row is written.
QString createPassingFile(const QString &fileName, QString *error)
{
    const QFileInfo target(fileName);
    const QDir dir = target.absoluteDir();
    if (!dir.exists()) {
        *error = QStringLiteral("文件夹“%1”不存在。").arg(QDir::toNativeSeparators(dir.path()));
        return QString();
    }
    // NewOnly never opens a name that already exists, so the passing file can never be one the
    // user already had.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            dir.filePath(QStringLiteral(".%1.%2.part")
                             .arg(target.fileName())
                             .arg(QRandomGenerator::global()->generate() % 1000000, 6, 10, QLatin1Char('0')));
        QFile f(name);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        // A name already taken gets another random suffix; any other failure (no permission,
        // read-only medium) is reported at once. After 100 taken names the attempt gives up.
        if (f.exists())
            continue;
        *error = QStringLiteral("不能在文件夹“%1”中写入文件（%2）。")
                     .arg(QDir::toNativeSeparators(dir.path()), f.errorString());
        return QString();
    }
    *error = QStringLiteral("不能在文件夹“%1”中写入文件。").arg(QDir::toNativeSeparators(dir.path()));
    return QString();
}

// Groups the library's errors into disk trouble, memory shortage or anything else, each followed
// by the library's own text.
QString writeFailure(lxw_error e)
{
    switch (e) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("写入文件时出错，磁盘可能已满或不允许写入（%1）。")
            .arg(QString::fromUtf8(lxw_strerror(e)));
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("内存不足（%1）。").arg(QString::fromUtf8(lxw_strerror(e)));
    default:
        return QStringLiteral("写入工作簿时出错（%1）。").arg(QString::fromUtf8(lxw_strerror(e)));
    }
}

} // namespace

// By default the finished file opens in the desktop's associated application.
std::function<void(const QString &)> ExcelExport::openFileHook = [](const QString &fileName) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
};

// Examples: "a" becomes "a.xlsx", "a.XLS" becomes "a.XLSx", and "a.xlsx" is kept as it is (after
// trimming).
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
    // The data set only decides whether there is anything to export; the rows are still taken from
    // the grid.
    if (refuseEmpty(!dataSet || !dataSet->isOpen() || dataSet->isEmpty() || !grid))
        return false;
    return runExport(grid, sheetName);
}

bool ToExcel(DBGrid *grid, QAbstractItemModel *model, const QString &sheetName)
{
    // Fetches until the model has no more rows, or until a fetch adds none, which stops a model
    // that claims more rows forever.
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
    QString why;
    // Without a progress callback the export cannot be cancelled, so this returns true only for
    // Written.
    const ExcelExport::Result result = ExcelExport::write(grid, sheetName, fileName, {}, &why);
    if (error)
        *error = why;
    return result == ExcelExport::Result::Written;
}

ExcelExport::Result ExcelExport::write(DBGrid *grid, const QString &sheetName, const QString &fileName,
                                       const Progress &progress, QString *error)
{
    QString dummy;
    // error always points somewhere writable, so the code below never tests it.
    if (!error)
        error = &dummy;
    error->clear();
    if (!grid || !grid->model()) {
        *error = QStringLiteral("没有可导出的表格。");
        return Result::Failed;
    }
    // Every row, also those a long list has not read yet.
    grid->fetchAllRows();
    QAbstractItemModel *model = grid->model();

    // The passing file is created before any work, so an unwritable folder fails here, not after
    // all the rows.
    const QString passing = createPassingFile(fileName, error);
    if (passing.isEmpty())
        return Result::Failed;
    // Whatever happens before the end, the passing file goes.
    struct Remover {
        QString name;
        ~Remover()
        {
            if (!name.isEmpty())
                QFile::remove(name);
        }
    } remover{passing};

    // encodeName gives the local 8-bit file name the C library expects.
    const QByteArray path = QFile::encodeName(passing);
    // Rows go to the file as they are written, in order, instead of being
    // held in memory until the end.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // wb is declared after remover, so on an early return the workbook is closed first and the
    // remover then deletes what it wrote.
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new_opt(path.constData(), &options));
    if (!wb) {
        *error = QStringLiteral("内存不足，不能建立工作簿。");
        return Result::Failed;
    }

    const QByteArray sheet = safeSheetName(sheetName).toUtf8();
    // An empty or still invalid name (a reserved or duplicate one) passes nullptr, which takes the
    // library's default name.
    const bool validSheet =
        !sheet.isEmpty() && workbook_validate_sheet_name(wb.get(), sheet.constData()) == LXW_NO_ERROR;
    lxw_worksheet *ws = workbook_add_worksheet(wb.get(), validSheet ? sheet.constData() : nullptr);
    if (!ws) {
        *error = QStringLiteral("不能建立工作表。");
        return Result::Failed;
    }

    lxw_format *titleFormat = workbook_add_format(wb.get());
    format_set_bold(titleFormat);
    lxw_format *dateFormat = workbook_add_format(wb.get());
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format *dateTimeFormat = workbook_add_format(wb.get());
    format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");

    struct Out {
        int column;
        int source; // the model's column
        DBGrid::Kind kind;
        QString displayFormat;
        lxw_format *format = nullptr;
    };
    QList<Out> outs;
    const QList<DBGrid::Column> &columns = grid->columns();
    for (int col = 0; col < columns.size(); ++col) {
        const int source = grid->sourceColumn(col);
        if (!columns[col].visible || source < 0)
            continue;
        // Only shown columns whose field exists in the model are exported; their index in outs
        // becomes the Excel column, so hidden columns leave no gaps.
        Out o{col, source, grid->columnKind(col), columns[col].displayFormat};
        const QString pattern = columns[col].displayFormat;
        if (!pattern.isEmpty() && (o.kind == DBGrid::Kind::Number || o.kind == DBGrid::Kind::Date)) {
            QString excel = pattern;
            if (o.kind == DBGrid::Kind::Number) {
                // "0." shows whole numbers
                if (excel.endsWith(QLatin1Char('.')))
                    excel.chop(1);
            } else {
                // Excel format codes are case-insensitive and take "mm" after "hh" as minutes, so
                // "yyyy-MM-dd HH:mm" turns into "yyyy-mm-dd hh:mm".
                excel = excel.toLower();
            }
            o.format = workbook_add_format(wb.get());
            format_set_num_format(o.format, excel.toUtf8().constData());
        }
        outs << o;
    }

    lxw_error err = LXW_NO_ERROR;
    // Only the first error is kept and writing goes on; it is reported after the close.
    auto keep = [&err](lxw_error e) {
        if (err == LXW_NO_ERROR)
            err = e;
    };
    Utf8Buffer utf8;
    for (int i = 0; i < outs.size(); ++i) {
        const DBGrid::Column &c = columns[outs[i].column];
        keep(worksheet_write_string(ws, 0, lxw_col_t(i), utf8(c.title()), titleFormat));
        // Pixel widths become Excel character widths at about 7 pixels each, with at least 4: the
        // default 100 gives about 14.3.
        keep(worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), qMax(4.0, c.width / 7.0), nullptr));
    }
    // The title row stays in view while scrolling.
    if (!outs.isEmpty())
        worksheet_freeze_panes(ws, 1, 0);

    // Rows go first to the writer's temporary file, which it does not check:
    // a full disk there would leave a workbook cut short that still closes
    // without an error.
    auto tempFileFailed = [ws] {
        // ferror reports an earlier failed write, and fflush pushes out buffered rows so that a
        // write failing only now is caught as well.
        FILE *f = ws->optimize_tmpfile;
        return f && (ferror(f) || fflush(f) != 0);
    };
    const QString diskFull = QStringLiteral("写入临时文件时出错，磁盘可能已满。");

    const int rows = grid->rowCount();
    for (int r = 0; r < rows; ++r) {
        // Every 256 rows, including the first, progress can cancel and the temporary file is
        // checked; a cancel or failure returns, and the remover deletes the partial file.
        if ((r % 256) == 0) {
            if (progress && !progress(r, rows))
                return Result::Cancelled;
            if (tempFileFailed()) {
                *error = diskFull;
                return Result::Failed;
            }
        }
        // Rows go in the order shown, so a sorted grid exports as it is seen.
        const int sourceRow = grid->sourceRow(r);
        const lxw_row_t row = lxw_row_t(r + 1);
        for (int i = 0; i < outs.size(); ++i) {
            const Out &o = outs[i];
            const lxw_col_t col = lxw_col_t(i);
            const QVariant v = model->index(sourceRow, o.source).data(Qt::DisplayRole);
            // A null or missing value leaves the cell blank.
            if (!v.isValid() || v.isNull())
                continue;
            switch (o.kind) {
            case DBGrid::Kind::Number: {
                double number;
                if (isIntegral(v))
                    number = double(v.toLongLong());
                else if (!moneyDouble(v, &number))
                    number = Money::fromVariant(v).toDouble();
                keep(worksheet_write_number(ws, row, col, number, o.format));
                continue;
            }
            case DBGrid::Kind::Date: {
                lxw_datetime stored;
                if (storedDateText(v, &stored)) {
                    // Excel's date serials start at 1900, so an earlier year is written as text
                    // further down.
                    if (stored.year >= 1900) {
                        const bool midnight = stored.hour == 0 && stored.min == 0 && stored.sec == 0;
                        // The column's own format wins; otherwise a value at exactly midnight is
                        // shown as a date only.
                        lxw_format *f = o.format ? o.format : (midnight ? dateFormat : dateTimeFormat);
                        keep(worksheet_write_datetime(ws, row, col, &stored, f));
                        continue;
                    }
                    break;
                }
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
            // As the grid shows it.
            const QString text = v.typeId() == QMetaType::QString && o.kind != DBGrid::Kind::Date
                                     ? v.toString()
                                     : DBGrid::formatValue(v, o.kind, o.displayFormat);
            if (!text.isEmpty())
                keep(worksheet_write_string(ws, row, col, utf8(QStringView(text).left(32767)), nullptr));
        }
    }
    // A final progress call at 100 percent lets a cancel still stop the export before the file is
    // finished.
    if (progress && !progress(rows, rows))
        return Result::Cancelled;
    // All but the last row, which the writer keeps until it closes.
    if (tempFileFailed()) {
        *error = diskFull;
        return Result::Failed;
    }

    // release hands the workbook over here, so WorkbookCloser cannot close it a second time.
    const lxw_error closed = workbook_close(wb.release());
    if (err != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        *error = writeFailure(err != LXW_NO_ERROR ? err : closed);
        return Result::Failed;
    }
    // The finished workbook takes the chosen name, never over a file that
    // appeared there meanwhile.
    if (!QFile::rename(passing, fileName)) {
        *error = QFileInfo::exists(fileName)
                     ? QStringLiteral("文件“%1”已经存在。").arg(QDir::toNativeSeparators(fileName))
                     : QStringLiteral("不能以“%1”为名保存文件。").arg(QDir::toNativeSeparators(fileName));
        return Result::Failed;
    }
    // Once the rename has succeeded, clearing the name keeps the remover from deleting anything.
    remover.name.clear();
    return Result::Written;
}

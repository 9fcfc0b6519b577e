/*
 * Turns spreadsheet files into in-memory workbooks of named sheets, numbered rows and
 * column-indexed cells, and turns numbers into the dates, times or durations their format shows.
 * ReadWorkbook and its two siblings read the bytes under a size cap; ReadWorkbookData then picks
 * the xlsx or xls reader by the file's leading signature and refuses a workbook in which no sheet
 * has a row. A reader shares one Context, which keeps only the first refusal message and counts
 * text characters and cells against WorkbookLimits across the whole file. Each sheet is gathered
 * by a SheetBuilder, whose take() sorts and merges rows and cells that arrived out of order. The
 * lookups of WorkbookRow and WorkbookSheet binary-search, so they rely on that ascending order.
 */
#include "workbook.h"

#include "workbookreader.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace WorkbookLimits;

namespace WorkbookReading {

// A path whose QFileInfo file name is empty, such as one ending in a separator, is shown in full
// instead.
Context::Context(const QString &fileName) : m_name(QFileInfo(fileName).fileName())
{
    if (m_name.isEmpty())
        m_name = fileName;
}

// Only the first message is kept, so the earliest cause of failure is reported even when later
// checks fail too. It always returns false, so callers can write return context.refuse(...).
bool Context::refuse(const QString &text)
{
    if (m_error.isEmpty())
        m_error = text;
    return false;
}

bool Context::damaged()
{
    return refuse(QStringLiteral("EXCEL文件“%1”已损坏，无法读取。").arg(m_name));
}

bool Context::notWorkbook()
{
    return refuse(QStringLiteral("文件“%1”不是EXCEL工作簿。").arg(m_name));
}

bool Context::passwordProtected()
{
    return refuse(QStringLiteral("EXCEL文件设有密码保护，请先在EXCEL中取消密码后再导入。"));
}

bool Context::invalid(const QString &why)
{
    return refuse(QStringLiteral("文件“%1”不是有效的EXCEL文件：%2").arg(m_name, why));
}

bool Context::badReference(const QString &sheet, QStringView reference)
{
    // At most 20 characters of the reference are shown, with an ellipsis after longer ones; a
    // 25-character reference shows its first 20 and "…".
    QString shown = reference.left(20).toString();
    if (reference.size() > 20)
        shown += QStringLiteral("…");
    return invalid(
        QStringLiteral("工作表“%1”中的单元格位置“%2”无效或超出了EXCEL表格的范围（最多 %3 行、%4 列）。")
            .arg(sheet, shown)
            .arg(MaxRowNumber)
            .arg(MaxColumnNumber));
}

bool Context::tooManySheets()
{
    return refuse(QStringLiteral("文件“%1”的工作表超过 %2 个，无法导入。").arg(m_name).arg(MaxSheets));
}

bool Context::tooManySharedStrings()
{
    return refuse(
        QStringLiteral("文件“%1”中不同的文字超过 %2 条，无法一次导入。请把数据分成几个文件后再导入。")
            .arg(m_name)
            .arg(MaxSharedStrings));
}

bool Context::partTooLarge()
{
    // The byte limits are shown in whole MB, rounded down by integer division.
    return refuse(
        QStringLiteral("文件“%1”中的一部分数据解压后超过 %2 MB，无法导入。请把数据分成几个文件后再导入。")
            .arg(m_name)
            .arg(MaxPartBytes / (1024 * 1024)));
}

bool Context::packedTooTightly()
{
    return invalid(
        QStringLiteral("其中一部分数据解压后是压缩时的 %1 倍以上，是专为解压出大量数据而做的文件，不予读取。")
            .arg(MaxPackingRatio));
}

bool Context::unpackedTooLarge()
{
    return refuse(
        QStringLiteral("文件“%1”中的数据解压后共超过 %2 MB，无法导入。请把数据分成几个文件后再导入。")
            .arg(m_name)
            .arg(MaxUnpackedBytes / (1024 * 1024)));
}

bool Context::addText(qsizetype chars)
{
    // The count accumulates over the whole file, not per sheet. It is added before the check, so
    // once the total passes MaxTextChars every later call refuses as well.
    m_textChars += chars;
    if (m_textChars <= MaxTextChars)
        return true;
    return refuse(QStringLiteral("文件“%1”中的文字超过 %2 个字，无法一次导入。请把数据分成几个文件后再导入。")
                      .arg(m_name)
                      .arg(MaxTextChars));
}

bool Context::addCell()
{
    // Pre-increment: the MaxCells-th cell still passes and the next one refuses.
    if (++m_cells <= MaxCells)
        return true;
    return refuse(
        QStringLiteral("文件“%1”中有数据的单元格超过 %2 个，无法一次导入。请把数据分成几个文件后再导入。")
            .arg(m_name)
            .arg(MaxCells));
}

SheetBuilder::SheetBuilder(Context &context, const QString &name) : m_context(context)
{
    m_sheet.name = name;
}

// Empty cells (invalid, null or an empty string) return at once, before any limit is counted.
// Columns are 0-based, as ColumnName(MaxColumns - 1) names the last allowed one. A string's length
// joins the file's text count only when newText is true, so a caller can keep already counted text
// from being counted twice; the per-cell length check applies either way.
bool SheetBuilder::add(int rowNumber, int column, const QVariant &value, bool newText)
{
    if (CellIsNull(value))
        return true;
    if (column >= MaxColumns)
        return m_context.refuse(
            QStringLiteral(
                "文件“%1”的工作表“%2”在单元格 %3 有数据，超出了可导入的范围（最多 %4 列，即 A 到 %5 列）。"
                "请删除右边多余的列后再导入。")
                .arg(m_context.shownName(), m_sheet.name, CellReference(column, rowNumber))
                .arg(MaxColumns)
                .arg(ColumnName(MaxColumns - 1)));
    if (value.typeId() == QMetaType::QString) {
        const qsizetype length = value.toString().size();
        if (length > MaxCellText)
            return m_context.refuse(
                QStringLiteral("文件“%1”的工作表“%2”单元格 %3 的文字超过 %4 个字，不是有效的EXCEL文件。")
                    .arg(m_context.shownName(), m_sheet.name, CellReference(column, rowNumber))
                    .arg(MaxCellText));
        if (newText && !m_context.addText(length))
            return false;
    }
    if (!m_context.addCell())
        return false;

    QList<WorkbookRow> &rows = m_sheet.rows;
    // A cell opens a new row entry whenever its row number differs from the last entry's. A number
    // that reappears after another row therefore yields a second entry with the same number, which
    // take() merges; a smaller number marks the builder unordered.
    if (rows.isEmpty() || rows.last().number != rowNumber) {
        if (!rows.isEmpty() && rows.last().number > rowNumber)
            m_ordered = false;
        rows.append(WorkbookRow{rowNumber, {}});
    }
    QList<WorkbookCell> &cells = rows.last().cells;
    // An equal column also marks it unordered, since a repeated cell must be resolved in take().
    if (!cells.isEmpty() && cells.last().column >= column)
        m_ordered = false;
    cells.append(WorkbookCell{column, value});
    return true;
}

// Returns the sheet by moving it out of the builder. When nothing arrived out of order the sheet
// is returned as built, without sorting.
WorkbookSheet SheetBuilder::take()
{
    if (!m_ordered) {
        QList<WorkbookRow> &rows = m_sheet.rows;
        // Stable sorts keep arrival order among equal keys, which is what lets the later of two
        // duplicate cells win below. Example: cells (row 2, B=x), (row 1, A), (row 2, B=y) give
        // row 1 [A] and row 2 [B=y].
        std::stable_sort(rows.begin(), rows.end(),
                         [](const WorkbookRow &a, const WorkbookRow &b) { return a.number < b.number; });
        QList<WorkbookRow> merged;
        // Rows with the same number are concatenated in arrival order before their cells are
        // sorted.
        for (WorkbookRow &row : rows) {
            if (!merged.isEmpty() && merged.last().number == row.number)
                merged.last().cells += row.cells;
            else
                merged.append(std::move(row));
        }
        // A cell given twice keeps the value given last.
        for (WorkbookRow &row : merged) {
            std::stable_sort(
                row.cells.begin(), row.cells.end(),
                [](const WorkbookCell &a, const WorkbookCell &b) { return a.column < b.column; });
            QList<WorkbookCell> unique;
            for (WorkbookCell &cell : row.cells) {
                if (!unique.isEmpty() && unique.last().column == cell.column)
                    unique.last() = std::move(cell);
                else
                    unique.append(std::move(cell));
            }
            row.cells = std::move(unique);
        }
        rows = std::move(merged);
        m_ordered = true;
    }
    return std::move(m_sheet);
}

namespace {

// Workbooks made on old Macintosh versions count days from 1904-01-01.
constexpr double Days1900To1904 = 1462;

// The sections of a format code, split at the semicolons that are no text
// (positive; negative; zero; text).
QStringList formatSections(const QString &code)
{
    // Example: 0.00;[Red]-0.00;"zero; none" gives the three sections 0.00, [Red]-0.00 and "zero;
    // none". Quoted and bracketed parts are copied whole with their delimiters, and an unclosed
    // one runs to the end.
    QStringList sections;
    QString current;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']');
            const qsizetype end = code.indexOf(close, i + 1);
            const qsizetype stop = end < 0 ? code.size() : end + 1;
            current += code.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            current += code.mid(i, 2);
            ++i;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

// True when the bracket holds one of h, m or s repeated, in any case, such as h, mm or SS. Red,
// $-409 or h:m give false.
bool isElapsedBracket(QStringView inner)
{
    if (inner.isEmpty())
        return false;
    const QChar first = inner.at(0).toLower();
    if (first != QLatin1Char('h') && first != QLatin1Char('m') && first != QLatin1Char('s'))
        return false;
    for (const QChar c : inner)
        if (c.toLower() != first)
            return false;
    return true;
}

// A time of day from the fraction of a day, to the nearest second.
QTime timeOfDay(double fraction)
{
    // Fractions just under one day round up to 86400 seconds; 0.999995 gives 86400, which wraps to
    // midnight instead of passing an out-of-range count to addSecs.
    qint64 seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400)
        seconds -= 86400;
    return QTime(0, 0).addSecs(int(seconds));
}

// A number of days as a duration format shows it ("[h]:mm" of 1.5 is
// "36:00"); null when it is too large to count in seconds.
QString durationText(double value, const QString &code)
{
    const QStringList sections = formatSections(code);
    QString section = sections.value(0);
    bool minus = value < 0;
    // Without a non-empty second section a negative value is shown by the first section with a
    // leading minus.
    if (minus && sections.size() > 1 && !sections.at(1).isEmpty()) {
        section = sections.at(1); // it writes its own sign, if any
        minus = false;
    }

    enum class Part { Text, Hours, Minutes, Seconds, Fraction };
    struct Token {
        Part part = Part::Text;
        bool elapsed = false;
        int width = 0;
        QString text;
    };
    QList<Token> tokens;
    // Turns the section into tokens. Quoted text and backslash-escaped characters stay literal, an
    // underscore becomes one space in place of the following character, an asterisk drops itself
    // and its fill character, and @ is dropped. Every h, m or s run is a unit here, so m always
    // means minutes in a duration.
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        const QChar l = c.toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            tokens << Token{Part::Text, false, 0, section.mid(i + 1, stop - i - 1)};
            i = stop;
        } else if (c == QLatin1Char('\\')) {
            tokens << Token{Part::Text, false, 0, section.mid(i + 1, 1)};
            ++i;
        } else if (c == QLatin1Char('_')) {
            tokens << Token{Part::Text, false, 0, QStringLiteral(" ")};
            ++i;
        } else if (c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = section.indexOf(QLatin1Char(']'), i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            const QStringView inner = QStringView(section).mid(i + 1, stop - i - 1);
            if (isElapsedBracket(inner)) {
                const QChar u = inner.at(0).toLower();
                const Part part = u == QLatin1Char('h')   ? Part::Hours
                                  : u == QLatin1Char('m') ? Part::Minutes
                                                          : Part::Seconds;
                // Widths are capped at 2, so [hhh] pads like [hh]. Elapsed units are not wrapped
                // by the next larger unit.
                tokens << Token{part, true, int(std::min<qsizetype>(inner.size(), 2)), {}};
            } // else a colour, a locale or a condition: nothing shown
            i = stop;
        } else if (l == QLatin1Char('h') || l == QLatin1Char('m') || l == QLatin1Char('s')) {
            qsizetype run = 1;
            while (i + run < section.size() && section.at(i + run).toLower() == l)
                ++run;
            const Part part = l == QLatin1Char('h')   ? Part::Hours
                              : l == QLatin1Char('m') ? Part::Minutes
                                                      : Part::Seconds;
            tokens << Token{part, false, int(std::min<qsizetype>(run, 2)), {}};
            i += run - 1;
        } else if (c == QLatin1Char('.') && !tokens.isEmpty() && tokens.last().part == Part::Seconds &&
                   i + 1 < section.size() && section.at(i + 1) == QLatin1Char('0')) {
            qsizetype zeros = 0;
            while (i + 1 + zeros < section.size() && section.at(i + 1 + zeros) == QLatin1Char('0'))
                ++zeros;
            tokens << Token{Part::Text, false, 0, QStringLiteral(".")};
            tokens << Token{Part::Fraction, false, int(std::min<qsizetype>(zeros, 3)), {}};
            i += zeros;
        } else if (c != QLatin1Char('@')) {
            tokens << Token{Part::Text, false, 0, QString(c)};
        }
    }

    // Rounded to the smallest unit the format shows.
    int fractionDigits = 0;
    // The value is rounded to the smallest unit shown: an hour when only hours appear, a minute
    // with minutes, a second with seconds or any fraction digits. Example: [h]:mm of 1.5 days
    // gives scaled 1.5 × 86400 / 60 = 2160, total 129600 seconds, hours 36 and minutes 0, hence
    // "36:00".
    qint64 unit = 3600; // seconds
    for (const Token &t : std::as_const(tokens)) {
        if (t.part == Part::Fraction)
            fractionDigits = t.width;
        else if (t.part == Part::Seconds)
            unit = 1;
        else if (t.part == Part::Minutes)
            unit = std::min<qint64>(unit, 60);
    }
    qint64 scale = 1;
    for (int i = 0; i < fractionDigits; ++i)
        scale *= 10;
    if (fractionDigits > 0)
        unit = 1;
    const double scaled = std::fabs(value) * 86400.0 * double(scale) / double(unit);
    // The bound keeps llround and the multiplication by unit (at most 3600) inside qint64. The
    // null result makes formattedNumber fall back to the plain number.
    if (!(scaled < 1e15))
        return QString();
    // With two fraction digits, 1.25 seconds gives total 125, seconds 1 and fraction 25.
    const qint64 total = std::llround(scaled) * unit; // in 1/scale seconds
    const qint64 seconds = total / scale;

    QString text = minus ? QStringLiteral("-") : QString();
    for (const Token &t : std::as_const(tokens)) {
        qint64 n = 0;
        switch (t.part) {
        case Part::Text:
            text += t.text;
            continue;
        case Part::Hours:
            // Units that are not elapsed wrap like a clock: h:mm of 1.5 days shows 12:00, since
            // hours are taken modulo 24.
            n = t.elapsed ? seconds / 3600 : seconds / 3600 % 24;
            break;
        case Part::Minutes:
            n = t.elapsed ? seconds / 60 : seconds / 60 % 60;
            break;
        case Part::Seconds:
            n = t.elapsed ? seconds : seconds % 60;
            break;
        case Part::Fraction:
            n = total % scale;
            break;
        }
        // rightJustified pads with zeros but never truncates, so 36 elapsed hours under [h] stay
        // "36".
        text += QString::number(n).rightJustified(t.width, QLatin1Char('0'));
    }
    return text;
}

} // namespace

// Dates and times carry no code because formattedNumber needs none for them. The duration carries
// its code for durationText. Any id not listed gets the default NumberFormat, as numberFormat
// returns for a code with no day or time part.
NumberFormat builtinNumberFormat(int id)
{
    using Shows = NumberFormat::Shows;
    switch (id) {
    case 14: // m/d/yy, in each language's own order
    case 15:
    case 16:
    case 17:
    case 22: // with the time
    case 27: // yyyy"年"m"月" and the other Chinese dates
    case 28:
    case 29:
    case 30:
    case 31:
    case 36:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 57:
    case 58:
        return {Shows::Date, {}};
    case 18: // h:mm AM/PM
    case 19:
    case 20:
    case 21:
    case 32: // h"时"mm"分" and the other Chinese times
    case 33:
    case 34:
    case 35:
    case 45: // mm:ss
    case 47:
    case 55:
    case 56:
        return {Shows::Time, {}};
    case 46:
        return {Shows::Duration, QStringLiteral("[h]:mm:ss")};
    default:
        return {};
    }
}

NumberFormat numberFormat(const QString &code)
{
    using Shows = NumberFormat::Shows;
    // Only the first section decides. An elapsed bracket there makes the whole code a duration,
    // and the full code is kept so durationText can still pick the negative section.
    const QString section = formatSections(code).value(0);
    for (qsizetype open = section.indexOf(QLatin1Char('[')); open >= 0;
         open = section.indexOf(QLatin1Char('['), open + 1)) {
        const qsizetype close = section.indexOf(QLatin1Char(']'), open + 1);
        if (close > open && isElapsedBracket(QStringView(section).mid(open + 1, close - open - 1)))
            return {Shows::Duration, code};
    }
    // Letters in brackets (colours, locales), quotes, after a backslash, _
    // or *, and the words General and AM/PM say nothing of a day or a time.
    static const QRegularExpression ignored(
        QStringLiteral("\\[[^\\]]*\\]|\"[^\"]*\"|\\\\.|_.|\\*.|am/pm|a/p|general"),
        QRegularExpression::CaseInsensitiveOption);
    // Removing AM/PM first matters: its m would otherwise count as a month.
    QString letters = section;
    letters.remove(ignored);
    // Runs of the letters that matter: "yyyy-mm-dd hh:mm" is y m d h m.
    QList<QChar> runs;
    QChar previous;
    for (const QChar c : std::as_const(letters)) {
        const QChar l = c.toLower();
        const bool matters = l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d') ||
                             l == QLatin1Char('h') || l == QLatin1Char('s');
        if (matters && l != previous)
            runs << l;
        // Any other character ends a run, so h:h gives two runs, while hh gives one.
        previous = matters ? l : QChar();
    }
    bool day = false;
    bool time = false;
    // Examples: yyyy-mm-dd hh:mm gives runs y m d h m; the first m follows y and is a month, the
    // last follows h and is minutes, and the day wins, giving Date. mm:ss gives Time, and 0.00
    // gives no run and the default.
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const QChar r = runs.at(i);
        if (r == QLatin1Char('m')) {
            // Minutes after hours or before seconds; otherwise the month.
            const bool minutes = (i > 0 && runs.at(i - 1) == QLatin1Char('h')) ||
                                 (i + 1 < runs.size() && runs.at(i + 1) == QLatin1Char('s'));
            (minutes ? time : day) = true;
        } else if (r == QLatin1Char('h') || r == QLatin1Char('s')) {
            time = true;
        } else {
            day = true;
        }
    }
    if (day)
        return {Shows::Date, {}};
    if (time)
        return {Shows::Time, {}};
    return {};
}

QVariant formattedNumber(double value, const NumberFormat &format, bool date1904)
{
    using Shows = NumberFormat::Shows;
    // Durations become text. A negative date or time stays a number, as ExcelSerialToDateTime
    // would refuse it anyway.
    if (format.shows == Shows::Number || !std::isfinite(value))
        return numberCell(value);
    if (format.shows == Shows::Duration) {
        const QString text = durationText(value, format.code);
        return text.isNull() ? numberCell(value) : QVariant(text);
    }
    if (value < 0)
        return numberCell(value);
    // Day 0 of the 1900 calendar is no day; in a time format no day shows.
    if (value < 1 && (format.shows == Shows::Time || !date1904))
        return timeOfDay(value);
    // With the 1904 calendar the value is shifted by 1462 days into the 1900 count, so one
    // conversion serves both: a 1904 value of 0 becomes serial 1462, which is 1904-01-01.
    const double serial = date1904 ? value + Days1900To1904 : value;
    // QDate cannot hold this day, so it is returned as text. Example: serial 60.5 gives
    // "1900-02-29 12:00:00", and a fraction that rounds to a full day gives 1 March 1900.
    if (serial >= 60 && serial < 61) {
        // The 29 February 1900 Excel shows, which no calendar has.
        const qint64 seconds = std::llround((serial - 60) * 86400.0);
        if (seconds >= 86400)
            return QDate(1900, 3, 1);
        QString text = QStringLiteral("1900-02-29");
        if (seconds > 0)
            text += QLatin1Char(' ') + QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss"));
        return text;
    }
    const QDateTime dt = ExcelSerialToDateTime(serial);
    if (!dt.isValid())
        return numberCell(value);
    // An exact midnight becomes a QDate, so the cell shows no time part.
    if (dt.time() == QTime(0, 0))
        return dt.date();
    return dt;
}

QVariant numberCell(double value)
{
    // A NaN or infinity is stored as the text #NUM! rather than as a number.
    if (!std::isfinite(value))
        return errorText(0x24);
    return value;
}

QString errorText(int code)
{
    // A code not listed also shows #N/A.
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("#N/A");
    }
}

// Reads count little-endian UTF-16 code units, low byte first, from at least 2 × count bytes;
// bytes 41 00 give A. Surrogate pairs pass through as two units.
QString utf16Text(const char *bytes, qsizetype count)
{
    QString text(count, Qt::Uninitialized);
    QChar *out = text.data();
    const auto *p = reinterpret_cast<const uchar *>(bytes);
    for (qsizetype i = 0; i < count; ++i)
        out[i] = QChar(char16_t(p[2 * i] | p[2 * i + 1] << 8));
    return text;
}

} // namespace WorkbookReading

using namespace WorkbookReading;

QVariant WorkbookRow::value(int column) const
{
    // Needs cells in ascending column order, as take() and fromGrid leave them. An absent column
    // gives an invalid QVariant, which CellIsNull counts as empty.
    const auto it = std::lower_bound(cells.cbegin(), cells.cend(), column,
                                     [](const WorkbookCell &c, int col) { return c.column < col; });
    return it != cells.cend() && it->column == column ? it->value : QVariant();
}

int WorkbookSheet::columnCount() const
{
    // The last cell of each sorted row is its rightmost. Rows ending in columns 2 and 5 give 6; no
    // cells give 0.
    int width = 0;
    for (const WorkbookRow &row : rows)
        if (!row.cells.isEmpty())
            width = std::max(width, row.cells.last().column + 1);
    return width;
}

const WorkbookRow *WorkbookSheet::row(int number) const
{
    // Needs rows in ascending number order. The pointer stays valid only while rows is not
    // changed.
    const auto it = std::lower_bound(rows.cbegin(), rows.cend(), number,
                                     [](const WorkbookRow &r, int n) { return r.number < n; });
    return it != rows.cend() && it->number == number ? &*it : nullptr;
}

QVariant WorkbookSheet::cell(int rowNumber, int column) const
{
    const WorkbookRow *r = row(rowNumber);
    return r ? r->value(column) : QVariant();
}

WorkbookSheet WorkbookSheet::fromGrid(const QString &name, const QList<QVariantList> &grid)
{
    // Row numbers are the grid index plus one and columns stay 0-based. Empty cells are dropped
    // and rows left without cells are omitted, keeping the gaps: a grid of a, an empty string and
    // b gives rows 1 and 3.
    WorkbookSheet sheet;
    sheet.name = name;
    for (qsizetype r = 0; r < grid.size(); ++r) {
        WorkbookRow row{int(r) + 1, {}};
        for (qsizetype c = 0; c < grid.at(r).size(); ++c)
            if (!CellIsNull(grid.at(r).at(c)))
                row.cells.append(WorkbookCell{int(c), grid.at(r).at(c)});
        if (!row.cells.isEmpty())
            sheet.rows.append(row);
    }
    return sheet;
}

QStringList Workbook::sheetNames() const
{
    QStringList names;
    for (const WorkbookSheet &s : sheets)
        names << s.name;
    return names;
}

// The first sheet whose name matches exactly, case included, or null.
const WorkbookSheet *Workbook::sheet(const QString &name) const
{
    for (const WorkbookSheet &s : sheets)
        if (s.name == name)
            return &s;
    return nullptr;
}

QString ColumnName(int column)
{
    QString name;
    // Bijective base 26 from a 0-based column: 0 gives A, 25 Z, 26 AA, 701 ZZ and 702 AAA. A
    // negative column gives an empty name.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QString CellReference(int column, int rowNumber)
{
    // CellReference(2, 7) gives C7.
    return ColumnName(column) + QString::number(rowNumber);
}

QDateTime ExcelSerialToDateTime(double serial)
{
    // 2958466 is 10000-01-01, a day no cell shows.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return {};
    const double days = std::floor(serial);
    if (days == 60)
        return {};
    // The time is rounded to the nearest second, and rounding up to 86400 carries into the next
    // day. Example: 1.75 gives 1900-01-01 18:00:00.
    qint64 seconds = qint64(std::llround((serial - days) * 86400.0));
    // Serials 1 to 59 count from 1899-12-31, so 1 is 1900-01-01. From 61 on they count from
    // 1899-12-30, which absorbs the extra day, so 61 is 1900-03-01. Serial 60 was refused above,
    // and 0 gives 1899-12-30.
    const QDate start = days >= 1 && days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    QDate date = start.addDays(qint64(days));
    if (seconds >= 86400) {
        date = date.addDays(1);
        seconds -= 86400;
    }
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)));
}

bool CellIsNull(const QVariant &cell)
{
    // Only an invalid or null value or an empty string counts as empty; a string of spaces or a
    // numeric zero does not.
    if (!cell.isValid() || cell.isNull())
        return true;
    return cell.typeId() == QMetaType::QString && cell.toString().isEmpty();
}

QString CellText(const QVariant &cell)
{
    if (CellIsNull(cell))
        return QString();
    switch (cell.typeId()) {
    case QMetaType::Double: {
        const double d = cell.toDouble();
        // Whole numbers below 1e15 print without a decimal point, so 3.0 gives 3. Others print
        // with 15 significant digits, so 0.1 + 0.2 gives 0.3.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate:
        return cell.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = cell.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QTime:
        return cell.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool:
        return cell.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        return cell.toString();
    }
}

bool ReadWorkbookData(const QByteArray &data, const QString &fileName, Workbook *workbook, QString *error)
{
    // Results go into a local workbook and move to *workbook only on success, so the caller's
    // workbook is untouched on any failure. error may be null.
    Workbook wb;
    bool ok = false;
    // The zip signature that xlsx files start with, then the compound-file signature of xls files;
    // any other content is refused as no workbook.
    if (data.startsWith("PK\x03\x04")) {
        ok = ReadXlsxWorkbookData(data, fileName, &wb, error);
    } else if (data.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
        ok = ReadXlsWorkbookData(data, fileName, &wb, error);
    } else {
        Context context(fileName);
        context.notWorkbook();
        if (error)
            *error = context.error();
        return false;
    }
    if (!ok)
        return false;
    const bool hasData = std::any_of(wb.sheets.cbegin(), wb.sheets.cend(),
                                     [](const WorkbookSheet &s) { return !s.rows.isEmpty(); });
    if (!hasData) {
        if (error)
            *error = QStringLiteral("EXCEL文件中没有任何数据。");
        return false;
    }
    *workbook = std::move(wb);
    return true;
}

namespace {

// The bytes of a workbook file; false with the message when it cannot be
// read or is larger than any workbook an import takes.
bool readWorkbookFile(const QString &fileName, QByteArray *data, QString *error)
{
    QFile file(fileName);
    // isFile refuses directories and missing paths before open. The size is checked before
    // readAll, so an oversized file is never loaded.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取文件“%1”。").arg(fileName);
        return false;
    }
    if (file.size() > MaxFileBytes) {
        Context context(fileName);
        context.refuse(QStringLiteral("文件“%1”超过 %2 MB，无法导入。请把数据分成几个文件后再导入。")
                           .arg(context.shownName())
                           .arg(MaxFileBytes / (1024 * 1024)));
        if (error)
            *error = context.error();
        return false;
    }
    *data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("无法读取文件“%1”。").arg(fileName);
        return false;
    }
    return true;
}

} // namespace

bool ReadWorkbook(const QString &fileName, Workbook *workbook, QString *error)
{
    QByteArray data;
    // ReadXlsWorkbook and ReadXlsxWorkbook below call their readers directly, so
    // ReadWorkbookData's signature dispatch and its check for a workbook without data do not apply
    // to them.
    return readWorkbookFile(fileName, &data, error) && ReadWorkbookData(data, fileName, workbook, error);
}

bool ReadXlsWorkbook(const QString &fileName, Workbook *workbook, QString *error)
{
    QByteArray data;
    return readWorkbookFile(fileName, &data, error) && ReadXlsWorkbookData(data, fileName, workbook, error);
}

bool ReadXlsxWorkbook(const QString &fileName, Workbook *workbook, QString *error)
{
    QByteArray data;
    return readWorkbookFile(fileName, &data, error) && ReadXlsxWorkbookData(data, fileName, workbook, error);
}

/*
 * Writes a prepared report as an HTML page set or an XLSX sheet. HTML places each page as a
 * fixed-size box and every item, including each text line, as an absolutely positioned element in
 * millimetres, so breaks match the layout; images are embedded as PNG data URIs and the file is
 * replaced only when QSaveFile commits. XLSX turns text items into a grid: columns come from
 * distinct left edges across all pages, rows from distinct top edges per page, and pages are
 * stacked one after another.
 */
#include "reportexport.h"

#include "textengine.h"

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <map>

namespace ReportExport {

namespace {

QString mm(double v)
{
    // Two decimals, e.g. 3.1 becomes "3.10mm".
    return QString::number(v, 'f', 2) + QStringLiteral("mm");
}

QString cssColor(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

QString borderCss(const BorderStyle &b)
{
    // Every enabled side shares the same width and colour; with no sides set the result is empty.
    QString css;
    const QString side = QStringLiteral("%1 solid %2").arg(mm(b.width), cssColor(b.color));
    if (b.left)
        css += QStringLiteral("border-left:%1;").arg(side);
    if (b.top)
        css += QStringLiteral("border-top:%1;").arg(side);
    if (b.right)
        css += QStringLiteral("border-right:%1;").arg(side);
    if (b.bottom)
        css += QStringLiteral("border-bottom:%1;").arg(side);
    return css;
}

QString imageDataUri(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes in memory; the bytes go into the URI as base64.
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

bool writeHtml(const PreparedReport &report, const QString &fileName, const QString &title, QString *error)
{
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n")
                .arg(title.toHtmlEscaped());
    // Families are joined into a quoted list, e.g. two names give 'A','B' inside the %1 quotes.
    html +=
        QStringLiteral("<style>body{background:#888;margin:0;padding:8px;font-family:'%1',sans-serif}"
                       ".page{position:relative;background:#fff;margin:0 auto 8px auto;overflow:hidden}"
                       ".page div{position:absolute;box-sizing:border-box;white-space:pre;line-height:1.448}"
                       "</style></head><body>\n")
            .arg(ReportFonts::chineseFamilies().join(QStringLiteral("','")));
    for (const PreparedPage &page : report.pages) {
        html += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n")
                    .arg(mm(page.size.width()), mm(page.size.height()));
        for (const PreparedItem &item : page.items) {
            const QRectF &r = item.rect;
            const QString box =
                QStringLiteral("left:%1;top:%2;width:%3;height:%4;")
                    .arg(mm(r.left()), mm(r.top()), mm(qMax(0.0, r.width())), mm(qMax(0.0, r.height())));
            switch (item.kind) {
            case PreparedItem::Kind::Text: {
                QString style = box + borderCss(item.border);
                if (item.fill.isValid())
                    style += QStringLiteral("background:%1;").arg(cssColor(item.fill));
                // The box carrying border and fill comes first, so the text lines are drawn over
                // it.
                html += QStringLiteral("<div style=\"%1\"></div>\n").arg(style);
                for (const PreparedTextLine &line : item.lines) {
                    // Each line's top is its baseline minus the font size in millimetres times
                    // 1.16: 10 pt is 10·25.4/72 ≈ 3.53 mm, giving 4.09 mm above the baseline.
                    QString text = QStringLiteral("left:%1;top:%2;font-size:%3pt;color:%4;")
                                       .arg(mm(line.baseline.x()))
                                       .arg(mm(line.baseline.y() - item.font.size * 25.4 / 72.0 * 1.16))
                                       .arg(item.font.size)
                                       .arg(cssColor(item.color));
                    if (item.font.bold)
                        text += QStringLiteral("font-weight:bold;");
                    if (item.font.italic)
                        text += QStringLiteral("font-style:italic;");
                    if (item.font.underline)
                        text += QStringLiteral("text-decoration:underline;");
                    html +=
                        QStringLiteral("<div style=\"%1\">%2</div>\n").arg(text, line.text.toHtmlEscaped());
                }
                break;
            }
            case PreparedItem::Kind::Line: {
                const QLineF &l = item.line;
                const double len = l.length();
                // A zero-height div whose top border is the line, rotated about its start;
                // QLineF::angle counts counter-clockwise and CSS rotates clockwise, so a line
                // pointing down (270°) gets -270deg, i.e. a quarter turn clockwise.
                html += QStringLiteral("<div style=\"left:%1;top:%2;width:%3;height:0;border-top:%4 solid %5;"
                                       "transform-origin:0 0;transform:rotate(%6deg)\"></div>\n")
                            .arg(mm(l.x1()), mm(l.y1()), mm(len), mm(item.lineWidth), cssColor(item.color))
                            .arg(-l.angle());
                break;
            }
            case PreparedItem::Kind::Rect:
                // With border-box sizing the border is drawn inside the rectangle.
                html +=
                    QStringLiteral("<div style=\"%1border:%2 solid %3;%4\"></div>\n")
                        .arg(box, mm(item.lineWidth), cssColor(item.color),
                             item.fill.isValid() ? QStringLiteral("background:%1;").arg(cssColor(item.fill))
                                                 : QString());
                break;
            case PreparedItem::Kind::Image:
                // Null images produce no element; contain keeps the aspect ratio inside the box.
                if (!item.image.isNull())
                    html +=
                        QStringLiteral("<img style=\"position:absolute;%1object-fit:%2\" src=\"%3\">\n")
                            .arg(box, item.keepAspect ? QStringLiteral("contain") : QStringLiteral("fill"),
                                 imageDataUri(item.image));
                break;
            case PreparedItem::Kind::Barcode:
                // Each bar becomes a filled div in the item colour.
                for (const QRectF &bar : item.bars)
                    html += QStringLiteral(
                                "<div style=\"left:%1;top:%2;width:%3;height:%4;background:%5\"></div>\n")
                                .arg(mm(bar.left()), mm(bar.top()), mm(bar.width()), mm(bar.height()),
                                     cssColor(item.color));
                break;
            }
        }
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body></html>\n");

    QSaveFile f(fileName);
    // Any failed step leaves the existing file untouched and reports the QSaveFile error.
    if (!f.open(QIODevice::WriteOnly) || f.write(html.toUtf8()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("无法写入 HTML 文件“%1”：%2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

bool writeXlsx(const PreparedReport &report, const QString &fileName, const QString &title, QString *error)
{
    // Columns: distinct left edges (to half a millimetre) of every text.
    auto key = [](double v) { return qRound(v * 2); };
    // Keys are half millimetres: 10.2 mm gives 20 and 10.3 mm gives 21; for a repeated key the
    // first text's right edge is kept.
    std::map<int, double> lefts;
    for (const PreparedPage &page : report.pages)
        for (const PreparedItem &item : page.items)
            if (item.kind == PreparedItem::Kind::Text && !item.text.isEmpty())
                lefts.emplace(key(item.rect.left()), item.rect.right());
    QMap<int, int> columnOf;
    QList<double> widths;
    {
        int c = 0;
        for (auto it = lefts.begin(); it != lefts.end(); ++it, ++c) {
            columnOf.insert(it->first, c);
            auto next = std::next(it);
            // A column reaches the next column's left edge, the last one its own text's right
            // edge; e.g. keys 20 and 60 give the first column 30 − 10 = 20 mm.
            const double right = next == lefts.end() ? it->second : next->first / 2.0;
            // Widths below 2 mm are raised to 2.
            widths.append(qMax(2.0, right - it->first / 2.0));
        }
    }

    const QByteArray path = fileName.toLocal8Bit();
    lxw_workbook *workbook = workbook_new(path.constData());
    if (!workbook) {
        if (error)
            *error = QStringLiteral("无法创建表格文件“%1”").arg(fileName);
        return false;
    }
    const QByteArray sheetName =
        (title.isEmpty() ? QStringLiteral("报表") : title.left(31))
            .replace(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")), QStringLiteral("_"))
            .toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, sheetName.constData());
    lxw_format *bold = workbook_add_format(workbook);
    format_set_bold(bold);
    for (int c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths.at(c) / 2.2, nullptr);

    // Plain decimals only: "007", "1,234" or "1e5" stay text, so leading zeros and separators are
    // kept.
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    int rowBase = 0;
    for (const PreparedPage &page : report.pages) {
        std::map<int, int> rowOf;
        for (const PreparedItem &item : page.items)
            if (item.kind == PreparedItem::Kind::Text && !item.text.isEmpty())
                rowOf.emplace(key(item.rect.top()), 0);
        int r = 0;
        for (auto &entry : rowOf)
            entry.second = r++;
        for (const PreparedItem &item : page.items) {
            if (item.kind != PreparedItem::Kind::Text || item.text.isEmpty())
                continue;
            const lxw_row_t row = lxw_row_t(rowBase + rowOf[key(item.rect.top())]);
            // Every text's left key was collected above, so a column is always found.
            const lxw_col_t col = lxw_col_t(columnOf.value(key(item.rect.left())));
            lxw_format *format = item.font.bold ? bold : nullptr;
            const QString text = item.text.trimmed();
            // The test uses the trimmed text, but strings are written with their original spacing.
            if (number.match(text).hasMatch())
                worksheet_write_number(sheet, row, col, text.toDouble(), format);
            else
                worksheet_write_string(sheet, row, col, item.text.toUtf8().constData(), format);
        }
        // The next page starts right below this page's last row, with no gap.
        rowBase += r;
    }
    // The file is written here; any error from creating sheets or cells surfaces as this result.
    const lxw_error result = workbook_close(workbook);
    if (result != LXW_NO_ERROR) {
        if (error)
            *error = QStringLiteral("无法写入表格文件“%1”：%2")
                         .arg(fileName, QString::fromUtf8(lxw_strerror(result)));
        return false;
    }
    return true;
}

} // namespace ReportExport

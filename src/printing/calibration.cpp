/*
 * Builds a one-page calibration printout for a report template. Calibration::page gives the report
 * sample rows where it has none and prepares it. It then draws, on a fresh page of the template's
 * paper size, outlines of what the first prepared page holds, the margin frame, numbered
 * millimetre ticks on all four edges, four corner crosses and an instruction line. line and label
 * each make one PreparedItem in millimetres named calibration, and edgeMarks adds the ticks of one
 * edge.
 */
#include "calibration.h"

#include "report.h"
#include "reportsamples.h"

namespace {

const QColor MarkColour(0x20, 0x20, 0x20);
const QColor OutlineColour(0x1f, 0x5f, 0xd0);
const QColor MarginColour(0x90, 0x90, 0x90);

// The rect is the line's normalized bounding box, so a line drawn right to left still has a
// positive width; a vertical line has zero width.
PreparedItem line(const QPointF &from, const QPointF &to, double width, const QColor &colour)
{
    PreparedItem item;
    item.kind = PreparedItem::Kind::Line;
    item.line = QLineF(from, to);
    item.rect = QRectF(from, to).normalized();
    item.lineWidth = width;
    item.color = colour;
    item.objectName = QStringLiteral("calibration");
    return item;
}

// A one-line text whose top-left corner is at `at`; `size` in points.
PreparedItem label(const QString &text, const QPointF &at, double size, const QColor &colour,
                   Qt::Alignment alignment = Qt::AlignLeft)
{
    // The size is estimated rather than measured: each character counts as 0.6 of the font size
    // and the line height as 1.2 of it. For 5 pt (about 1.76 mm), the height is about 2.12 mm and
    // "10" is about 2.12 mm wide.
    constexpr double MmPerPoint = 25.4 / 72;
    const double height = size * MmPerPoint * 1.2;
    const double width = size * MmPerPoint * 0.6 * text.size();
    double left = at.x();
    if (alignment & Qt::AlignHCenter)
        left -= width / 2;
    else if (alignment & Qt::AlignRight)
        left -= width;
    PreparedItem item;
    item.kind = PreparedItem::Kind::Text;
    item.rect = QRectF(left, at.y(), width, height);
    item.text = text;
    item.font.size = size;
    item.alignment = alignment;
    item.color = colour;
    // The single line's baseline sits one font size below the top.
    item.lines = {PreparedTextLine{text, QPointF(left, at.y() + size * MmPerPoint)}};
    item.objectName = QStringLiteral("calibration");
    return item;
}

// Marks along one edge: every millimetre 1.5 mm long, every 5 mm 3 mm, every
// 10 mm 5 mm with its number. `along` runs from the page's top-left corner.
void edgeMarks(QList<PreparedItem> *items, const QSizeF &size, bool horizontal, bool farEdge)
{
    const double length = horizontal ? size.width() : size.height();
    // The loop starts at 1 and stops before the edge length, so no tick falls on a corner. A 210
    // mm edge gets ticks 1 to 209, numbered at 10, 20 … 200.
    for (int mm = 1; mm < length; ++mm) {
        const double tick = mm % 10 == 0 ? 5 : mm % 5 == 0 ? 3 : 1.5;
        const double width = mm % 10 == 0 ? 0.25 : 0.12;
        if (horizontal) {
            // On the far edge the tick runs inward from the paper edge and its number sits 3 mm
            // beyond the tick's inner end; on the near edge the number sits 0.3 mm past it.
            const double y = farEdge ? size.height() : 0;
            const double to = farEdge ? y - tick : tick;
            items->append(line(QPointF(mm, y), QPointF(mm, to), width, MarkColour));
            if (mm % 10 == 0)
                items->append(label(QString::number(mm), QPointF(mm, farEdge ? to - 3 : to + 0.3), 5,
                                    MarkColour, Qt::AlignHCenter));
        } else {
            const double x = farEdge ? size.width() : 0;
            const double to = farEdge ? x - tick : tick;
            items->append(line(QPointF(x, mm), QPointF(to, mm), width, MarkColour));
            if (mm % 10 == 0)
                items->append(label(QString::number(mm), QPointF(farEdge ? to - 0.5 : to + 0.5, mm - 1.0), 5,
                                    MarkColour, farEdge ? Qt::AlignRight : Qt::AlignLeft));
        }
    }
}

} // namespace

bool Calibration::page(Report &report, PreparedReport *out, QString *error)
{
    const ReportTemplate &tpl = report.reportTemplate();
    // Only missing data is filled: a master with no columns or no rows gets one sample row, a
    // detail without columns gets three, and data the caller gave is kept.
    if (report.master().columnCount() == 0 || report.master().rowCount() == 0)
        report.setMaster(ReportSamples::rowsFor(tpl, QStringLiteral("主表"), 1));
    if (report.detail().columnCount() == 0)
        report.setDetail(ReportSamples::rowsFor(tpl, QStringLiteral("从表"), 3));
    if (!report.prepare(error))
        return false;

    const QSizeF size(tpl.page.width, tpl.page.height);
    PreparedPage page;
    page.size = size;

    // Where the first page puts each object: its frame and its name.
    if (!report.prepared().pages.isEmpty()) {
        for (const PreparedItem &placed : report.prepared().pages.first().items) {
            if (placed.padding && placed.lineNo > 1)
                continue; // one empty row shows where the rows go
            if (placed.kind == PreparedItem::Kind::Line) {
                page.items << line(placed.line.p1(), placed.line.p2(), 0.15, OutlineColour);
                continue;
            }
            PreparedItem frame;
            frame.kind = PreparedItem::Kind::Rect;
            frame.rect = placed.rect;
            frame.lineWidth = 0.15;
            frame.color = OutlineColour;
            frame.objectName = placed.objectName;
            frame.band = placed.band;
            page.items << frame;
            // Names go only on objects at least 2 mm tall, where a 4 pt label (about 1.7 mm high)
            // fits.
            if (!placed.objectName.isEmpty() && placed.rect.height() >= 2)
                page.items << label(placed.objectName, placed.rect.topLeft() + QPointF(0.3, 0.2), 4,
                                    OutlineColour);
        }
    }

    // The margins the template keeps.
    const QRectF inner(tpl.page.marginLeft, tpl.page.marginTop,
                       size.width() - tpl.page.marginLeft - tpl.page.marginRight,
                       size.height() - tpl.page.marginTop - tpl.page.marginBottom);
    // Margins that meet or cross give an invalid rectangle, and then no margin frame is drawn.
    if (inner.isValid()) {
        page.items << line(inner.topLeft(), inner.topRight(), 0.1, MarginColour)
                   << line(inner.topRight(), inner.bottomRight(), 0.1, MarginColour)
                   << line(inner.bottomRight(), inner.bottomLeft(), 0.1, MarginColour)
                   << line(inner.bottomLeft(), inner.topLeft(), 0.1, MarginColour);
    }

    edgeMarks(&page.items, size, true, false);
    edgeMarks(&page.items, size, true, true);
    edgeMarks(&page.items, size, false, false);
    edgeMarks(&page.items, size, false, true);

    // A cross 10 mm in from each corner: measured on the printed sheet, its
    // distance from the paper's edges is the shift to correct.
    for (const QPointF &c : {QPointF(CrossInset, CrossInset), QPointF(size.width() - CrossInset, CrossInset),
                             QPointF(CrossInset, size.height() - CrossInset),
                             QPointF(size.width() - CrossInset, size.height() - CrossInset)}) {
        // Each arm reaches 4 mm either side of the centre, so a cross is 8 mm across.
        page.items << line(c - QPointF(4, 0), c + QPointF(4, 0), 0.2, MarkColour)
                   << line(c - QPointF(0, 4), c + QPointF(0, 4), 0.2, MarkColour);
    }
    page.items << label(
        QStringLiteral("校准页：%1（%2×%3 毫米）。十字距纸边各 %4 毫米，量出偏差后填入打印机偏移。")
            .arg(tpl.name)
            .arg(size.width(), 0, 'g', 6)
            .arg(size.height(), 0, 'g', 6)
            .arg(CrossInset, 0, 'g', 3),
        QPointF(CrossInset + 6, CrossInset + 1), 6, MarkColour);

    // Any pages already in out are replaced; the report's own prepared pages are only read for
    // positions.
    out->pages = {page};
    return true;
}

/*
 * Draws prepared pages with QPainter and writes them out as PDF or PNG files. paintPage works in a
 * space of U units per millimetre: it scales the painter once, and the u helpers multiply item
 * geometry in mm by U, so coordinates and fonts share one scale. Items are painted in the page's
 * list order, so later items cover earlier ones. paintAll drives a paged device page by page.
 * writePdf runs it into memory, post-processes the bytes with PdfUnicode and then saves them,
 * while renderPage and writePng rasterize each page onto a white image.
 */
#include "reportpainter.h"

#include "pdfunicode.h"
#include "textengine.h"

#include <QBuffer>
#include <QSaveFile>

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace ReportPainter {

namespace {

constexpr double U = ReportFonts::UnitsPerMm;

QPointF u(const QPointF &p)
{
    return p * U;
}

QRectF u(const QRectF &r)
{
    return QRectF(r.topLeft() * U, r.size() * U);
}

QPen penOf(const QColor &color, double widthMm)
{
    QPen pen(color);
    // Widths are clamped to at least 0.05 mm, so a zero or negative lineWidth still draws a
    // hairline.
    pen.setWidthF(qMax(0.05, widthMm) * U);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Lives for one paintPage call: fonts holds each distinct style built so far, and current points
// at the style last set on the painter.
struct FontCache {
    QList<std::pair<FontStyle, QFont>> fonts;
    const FontStyle *current = nullptr;
};

void paintText(QPainter &p, const PreparedItem &item, FontCache &cache)
{
    const QRectF r = u(item.rect);
    // The fill goes first so that text and borders are drawn over it.
    if (item.fill.isValid())
        p.fillRect(r, item.fill);
    if (!item.lines.isEmpty()) {
        const FontStyle &s = item.font;
        // The painter's font changes only when the style differs from the last one set; a style
        // not yet built is made once and appended.
        if (!cache.current || !(*cache.current == s)) {
            const QFont *font = nullptr;
            for (const auto &[style, f] : cache.fonts)
                if (style == s)
                    font = &f;
            if (!font) {
                cache.fonts.append({s, ReportFonts::font(s)});
                font = &cache.fonts.last().second;
            }
            p.setFont(*font);
            cache.current = &item.font;
        }
        p.setPen(item.color);
        for (const PreparedTextLine &line : item.lines)
            p.drawText(u(line.baseline), line.text);
    }
    const BorderStyle &b = item.border;
    // The border is drawn after the text, and each side is optional.
    if (b.any()) {
        p.setPen(penOf(b.color, b.width));
        if (b.left)
            p.drawLine(r.topLeft(), r.bottomLeft());
        if (b.top)
            p.drawLine(r.topLeft(), r.topRight());
        if (b.right)
            p.drawLine(r.topRight(), r.bottomRight());
        if (b.bottom)
            p.drawLine(r.bottomLeft(), r.bottomRight());
    }
}

} // namespace

void paintPage(QPainter &p, const PreparedPage &page, double pixelsPerMm, const QPointF &offsetMm)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Scaling by pixelsPerMm / U turns U units into pixelsPerMm pixels, so one mm of layout is
    // pixelsPerMm device pixels; at 96 dpi that is about 3.78.
    p.scale(pixelsPerMm / U, pixelsPerMm / U);
    // The translation comes after the scale, so the offset is in mm like the items.
    p.translate(u(offsetMm));
    FontCache fonts;
    for (const PreparedItem &item : page.items) {
        switch (item.kind) {
        case PreparedItem::Kind::Text:
            paintText(p, item, fonts);
            break;
        case PreparedItem::Kind::Line:
            p.setPen(penOf(item.color, item.lineWidth));
            p.drawLine(QLineF(u(item.line.p1()), u(item.line.p2())));
            break;
        case PreparedItem::Kind::Rect:
            p.setPen(penOf(item.color, item.lineWidth));
            p.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
            p.drawRect(u(item.rect));
            p.setBrush(Qt::NoBrush);
            break;
        case PreparedItem::Kind::Image: {
            if (item.image.isNull())
                break;
            QRectF target = u(item.rect);
            // The image is fitted inside the rect and centred. For example, a 200×100 image in a
            // 100×100 target becomes 100×50 and moves down 25.
            if (item.keepAspect) {
                QSizeF s = item.image.size();
                s.scale(target.size(), Qt::KeepAspectRatio);
                target = QRectF(target.topLeft() + QPointF((target.width() - s.width()) / 2,
                                                           (target.height() - s.height()) / 2),
                                s);
            }
            p.drawImage(target, item.image);
            break;
        }
        case PreparedItem::Kind::Barcode:
            // Bars are filled with no outline, so adjacent bars keep their exact widths.
            p.setPen(Qt::NoPen);
            p.setBrush(item.color);
            for (const QRectF &bar : item.bars)
                p.drawRect(u(bar));
            p.setBrush(Qt::NoBrush);
            break;
        }
    }
    p.restore();
}

void setupPagedDevice(QPagedPaintDevice &device, const QSizeF &pageSizeMm)
{
    // QPageSize is given portrait dimensions. A 297×210 page becomes 210×297 marked Landscape, and
    // zero margins keep layout mm equal to page mm.
    const bool landscape = pageSizeMm.width() > pageSizeMm.height();
    const QSizeF portrait = landscape ? pageSizeMm.transposed() : pageSizeMm;
    const QPageLayout layout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                             landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                             QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    device.setPageLayout(layout);
}

bool paintAll(QPagedPaintDevice &device, const PreparedReport &report, const QPointF &offsetMm,
              QString *error)
{
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("无法开始输出");
        return false;
    }
    const double pixelsPerMm = device.logicalDpiX() / 25.4;
    QSizeF current = report.pages.isEmpty() ? QSizeF() : report.pages.first().size;
    for (int i = 0; i < report.pages.size(); ++i) {
        const PreparedPage &page = report.pages.at(i);
        // The first page uses the layout set before begin(). A later page resets the layout only
        // when its size differs, and does so before newPage() so the new page takes it.
        if (i > 0) {
            if (page.size != current) {
                setupPagedDevice(device, page.size);
                current = page.size;
            }
            device.newPage();
        }
        paintPage(painter, page, pixelsPerMm, offsetMm);
    }
    painter.end();
    return true;
}

bool writePdf(const PreparedReport &report, const QString &fileName, QString *error, const QString &title)
{
    if (report.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("没有可输出的页面");
        return false;
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Drawing at 1200 dpi gives a fine grid; paintAll reads this back through logicalDpiX.
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("mvsale"));
        writer.setTitle(title.isEmpty() ? QFileInfo(fileName).completeBaseName() : title);
        setupPagedDevice(writer, report.pages.first().size);
        if (!paintAll(writer, report, {}, error))
            return false;
    }
    PdfUnicode::fixToUnicodeMaps(bytes, PdfUnicode::radicalMap(ReportFonts::font(FontStyle())));
    QSaveFile file(fileName);
    // QSaveFile replaces the target only on commit, so a failed write leaves any existing file as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入 PDF 文件“%1”：%2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

QImage renderPage(const PreparedPage &page, double dpi)
{
    const double pixelsPerMm = dpi / 25.4;
    // The page size is rounded up to whole pixels, and the dpi is stored as dots per metre so
    // viewers see the right scale.
    QImage image(qCeil(page.size.width() * pixelsPerMm), qCeil(page.size.height() * pixelsPerMm),
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(pixelsPerMm * 1000));
    image.setDotsPerMeterY(qRound(pixelsPerMm * 1000));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page, pixelsPerMm);
    painter.end();
    return image;
}

bool writePng(const PreparedReport &report, const QString &fileName, double dpi, QStringList *files,
              QString *error)
{
    const QFileInfo info(fileName);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    for (int i = 0; i < report.pages.size(); ++i) {
        // The first page keeps the given name and later ones get a numbered suffix, as out.png,
        // out_2.png, out_3.png. An empty report writes nothing and returns true.
        const QString name = i == 0 ? fileName : QStringLiteral("%1_%2.png").arg(base).arg(i + 1);
        if (!renderPage(report.pages.at(i), dpi).save(name, "PNG")) {
            if (error)
                *error = QStringLiteral("无法写入图片文件“%1”").arg(name);
            return false;
        }
        if (files)
            files->append(name);
    }
    return true;
}

} // namespace ReportPainter

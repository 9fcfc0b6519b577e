/*
 * Builds the report's fonts and measures, wraps and places text in millimetres. Each FontStyle is
 * turned into a QFont once and cached with its metrics; textWidth, lineHeight, lineCount and
 * layout all go through that cache. lineCount and layout share breakLines, so the height a growing
 * text is given and the lines then painted come from the same breaks.
 */
#include "textengine.h"

#include <QTextLayout>

namespace ReportFonts {

QStringList chineseFamilies()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")};
}

QFont font(const FontStyle &style)
{
    QFont f;
    QStringList families = chineseFamilies();
    if (!style.family.isEmpty()) {
        // Removing the chosen family from the fallback list first keeps it from appearing twice.
        families.removeAll(style.family);
        families.prepend(style.family);
    }
    f.setFamilies(families);
    // Points to hundredths of a millimetre.
    f.setPixelSize(qMax(1, qRound(style.size * 25.4 / 72.0 * UnitsPerMm)));
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setUnderline(style.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    // Plain cmap glyphs: shaping would pick alternate digit forms that have
    // no code point, and the PDF could not be searched for them.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

} // namespace ReportFonts

TextMeasurer::Entry &TextMeasurer::entry(const FontStyle &style)
{
    // A linear search using FontStyle's ==, so styles differing in any field get their own entry.
    for (const auto &[known, e] : m_cache)
        if (known == style)
            return *e;
    const QFont f = ReportFonts::font(style);
    // Entries live behind unique_ptr, so the references returned and the pointers in m_cache stay
    // valid when m_entries grows.
    m_entries.push_back(std::make_unique<Entry>(Entry{f, QFontMetricsF(f)}));
    m_cache.append({style, m_entries.back().get()});
    return *m_entries.back();
}

double TextMeasurer::textWidth(const QString &text, const FontStyle &style)
{
    return entry(style).metrics.horizontalAdvance(text) / ReportFonts::UnitsPerMm;
}

double TextMeasurer::lineHeight(const FontStyle &style)
{
    return entry(style).metrics.height() / ReportFonts::UnitsPerMm;
}

QList<TextMeasurer::Piece> TextMeasurer::breakLines(const QString &text, Entry &e, double available,
                                                    bool wordWrap)
{
    const double unit = ReportFonts::UnitsPerMm;
    QList<Piece> pieces;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (QString paragraph : paragraphs) {
        // Drops the carriage return of a CRLF line end, which would otherwise be measured and
        // painted.
        if (paragraph.endsWith(QLatin1Char('\r')))
            paragraph.chop(1);
        const double width = e.metrics.horizontalAdvance(paragraph) / unit;
        // Unwrapped, fitting and empty paragraphs stay a single piece; an empty paragraph still
        // counts as a line, so blank lines keep their height.
        if (!wordWrap || width <= available || paragraph.isEmpty()) {
            pieces.append(Piece{paragraph, width});
            continue;
        }
        QTextLayout layout(paragraph, e.font);
        QTextOption option;
        // Breaks at spaces where there are any and anywhere otherwise, so Chinese text without
        // spaces still wraps.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(available * unit);
            QString part = paragraph.mid(line.textStart(), line.textLength());
            // Trailing spaces are dropped so right and centre alignment use the visible width.
            while (part.endsWith(QLatin1Char(' ')))
                part.chop(1);
            pieces.append(Piece{part, e.metrics.horizontalAdvance(part) / unit});
        }
        layout.endLayout();
    }
    return pieces;
}

int TextMeasurer::lineCount(const QString &text, const FontStyle &style, double width, bool wordWrap)
{
    if (text.isEmpty())
        return 0;
    // Padding is taken off both sides: a 20 mm box leaves 19 mm for text.
    return int(breakLines(text, entry(style), qMax(0.0, width - 2 * PaddingX), wordWrap).size());
}

QList<PreparedTextLine> TextMeasurer::layout(const QString &text, const FontStyle &style, const QRectF &rect,
                                             Qt::Alignment alignment, bool wordWrap)
{
    QList<PreparedTextLine> out;
    if (text.isEmpty())
        return out;
    Entry &e = entry(style);
    const double unit = ReportFonts::UnitsPerMm;
    const double available = qMax(0.0, rect.width() - 2 * PaddingX);
    const double lineHeight = e.metrics.height() / unit;
    const double ascent = e.metrics.ascent() / unit;
    const QList<Piece> pieces = breakLines(text, e, available, wordWrap);

    int count = int(pieces.size());
    // Whole lines that fit, with 0.01 mm slack against rounding: a 10 mm box with 4.5 mm lines
    // holds 2; at least one line is always placed, even when it overflows the box.
    const int fitting = qMax(1, int((rect.height() + 0.01) / lineHeight));
    count = qMin(count, fitting);
    const double total = count * lineHeight;
    double top = rect.top();
    // Without AlignTop or AlignBottom the block is centred vertically, on the lines kept rather
    // than on all lines.
    if (alignment & Qt::AlignBottom)
        top = rect.bottom() - total;
    else if (!(alignment & Qt::AlignTop))
        top = rect.top() + (rect.height() - total) / 2;
    for (int i = 0; i < count; ++i) {
        const Piece &p = pieces.at(i);
        double x = rect.left() + PaddingX;
        // Centred lines ignore PaddingX; left and right alignment keep it from the frame.
        if (alignment & Qt::AlignRight)
            x = rect.right() - PaddingX - p.width;
        else if (alignment & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - p.width) / 2;
        // The point is the baseline, one ascent below the line's top.
        out.append(PreparedTextLine{p.text, QPointF(x, top + i * lineHeight + ascent)});
    }
    return out;
}

#pragma once

#include "preparedreport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>

// Fonts and text measurement of the report engine. Everything is measured and
// painted with fonts sized in hundredths of a millimetre and without hinting,
// so a line is broken at the same place whatever the device's resolution:
// screen preview, PDF and printer agree.
namespace ReportFonts {

constexpr double UnitsPerMm = 100.0;

// The Chinese families tried after the template's own choice; a plain Qt
// default could fall back to a Japanese face.
QStringList chineseFamilies();
QFont font(const FontStyle &style);

} // namespace ReportFonts

class TextMeasurer {
public:
    // Horizontal gap between a text and its frame, mm.
    static constexpr double PaddingX = 0.5;

    // Lines of text placed inside rect (mm on the page). Lines that would fall
    // below the rectangle are dropped, except the first.
    QList<PreparedTextLine> layout(const QString &text, const FontStyle &style, const QRectF &rect,
                                   Qt::Alignment alignment, bool wordWrap);
    // Lines the text needs in a box this wide (mm), none dropped; what a
    // growing text measures its height by.
    int lineCount(const QString &text, const FontStyle &style, double width, bool wordWrap);
    double textWidth(const QString &text, const FontStyle &style); // mm
    double lineHeight(const FontStyle &style);                     // mm

private:
    struct Entry {
        QFont font;
        QFontMetricsF metrics;
    };
    struct Piece {
        QString text;
        double width; // mm
    };
    Entry &entry(const FontStyle &style);
    QList<Piece> breakLines(const QString &text, Entry &e, double available, bool wordWrap);
    QList<std::pair<FontStyle, Entry *>> m_cache; // a template uses only a handful of fonts
    std::vector<std::unique_ptr<Entry>> m_entries;
};

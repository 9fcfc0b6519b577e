/*
 * Builds, per font, a table from CJK radical code points to the ideograph that the font draws with
 * the same glyph, then patches the destination codes in a finished PDF's ToUnicode streams with
 * that table. radicalMap computes the table once per family list and weight and caches it for the
 * process. fixToUnicodeMaps takes that table and edits the PDF bytes in place, so it must run on
 * the complete file.
 */
#include "pdfunicode.h"

#include <QHash>
#include <QRawFont>
#include <QRegularExpression>

namespace PdfUnicode {

const QHash<ushort, ushort> &radicalMap(const QFont &font)
{
    // Key is the family list plus "0" or "1" for bold; size and italic are not part of it, and an
    // empty map is cached too.
    static QHash<QString, QHash<ushort, ushort>> cache;
    const QString key = font.families().join(QLatin1Char(',')) + QString::number(font.bold());
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    QHash<ushort, ushort> map;
    const QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid()) {
        QHash<quint32, ushort> ideographOfGlyph;
        QString ideographs;
        for (ushort u = 0x4E00; u <= 0x9FFF; ++u)
            ideographs.append(QChar(u));
        const QList<quint32> glyphs = raw.glyphIndexesForString(ideographs);
        // Glyph 0 means the font lacks the character; among ideographs sharing a glyph the lowest
        // code point is kept.
        for (int i = 0; i < glyphs.size(); ++i)
            if (glyphs.at(i) != 0 && !ideographOfGlyph.contains(glyphs.at(i)))
                ideographOfGlyph.insert(glyphs.at(i), ushort(0x4E00 + i));
        QString radicals;
        for (ushort u = 0x2E80; u <= 0x2FDF; ++u)
            radicals.append(QChar(u));
        const QList<quint32> radicalGlyphs = raw.glyphIndexesForString(radicals);
        for (int i = 0; i < radicalGlyphs.size(); ++i) {
            const auto found = ideographOfGlyph.constFind(radicalGlyphs.at(i));
            // A radical is mapped only when its glyph exists and some ideograph uses the same
            // glyph.
            if (radicalGlyphs.at(i) != 0 && found != ideographOfGlyph.cend())
                map.insert(ushort(0x2E80 + i), *found);
        }
    }
    return *cache.insert(key, map);
}

// Rewrites the four hex digits at p in place when they name a mapped radical; invalid hex or
// unmapped codes are left untouched.
static void fixHex(char *p, const QHash<ushort, ushort> &map)
{
    bool ok = false;
    const ushort code = QByteArray(p, 4).toUShort(&ok, 16);
    if (!ok)
        return;
    const auto it = map.constFind(code);
    if (it == map.cend())
        return;
    // Pads to four upper-case digits so the byte count never changes, e.g. 2F47 becomes 65E5 when
    // both share a glyph.
    const QByteArray hex = QByteArray::number(*it, 16).toUpper().rightJustified(4, '0');
    memcpy(p, hex.constData(), 4);
}

void fixToUnicodeMaps(QByteArray &pdf, const QHash<ushort, ushort> &map)
{
    if (map.isEmpty())
        return;
    static const QRegularExpression ref(QStringLiteral("/ToUnicode (\\d+) 0 R"));
    // Latin-1 gives one character per byte; only the captured object number is used from the
    // match.
    const QString latin = QString::fromLatin1(pdf);
    auto matches = ref.globalMatch(latin);
    while (matches.hasNext()) {
        const auto m = matches.next();
        // The object must start right after a newline; the first such header in the file is taken.
        const QByteArray header = "\n" + m.captured(1).toLatin1() + " 0 obj";
        const qsizetype obj = pdf.indexOf(header);
        if (obj < 0)
            continue;
        const qsizetype begin = pdf.indexOf("stream\n", obj);
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (begin < 0 || end < 0)
            continue;
        char *data = pdf.data();
        // Destinations are the hex codes inside [...] arrays and the last code of
        // each bfchar/bfrange line; the first codes on a line are glyph ids.
        bool inArray = false;
        // Seven is the length of "stream\n", so scanning starts at the first byte of stream data.
        qsizetype lineStart = begin + 7;
        for (qsizetype i = begin + 7; i < end; ++i) {
            const char c = data[i];
            if (c == '[')
                inArray = true;
            else if (c == ']')
                inArray = false;
            else if (c == '\n')
                lineStart = i + 1;
            else if (c == '<' && i + 5 < end && data[i + 5] == '>') {
                if (inArray) {
                    fixHex(data + i + 1, map);
                } else {
                    // The code is a destination when it is the last of at
                    // least two on its line.
                    qsizetype j = i + 6;
                    while (j < end && data[j] == ' ')
                        ++j;
                    // On "<0012> <2F47>" the second token ends its line with one "<" before it and
                    // is rewritten; the first has none before it and stays.
                    const bool last = j >= end || data[j] == '\n';
                    int before = 0;
                    for (qsizetype k = lineStart; k < i; ++k)
                        if (data[k] == '<')
                            ++before;
                    if (last && before >= 1)
                        fixHex(data + i + 1, map);
                }
                // Jumps to the closing bracket; the loop's increment then moves past it.
                i += 5;
            }
        }
    }
}

} // namespace PdfUnicode

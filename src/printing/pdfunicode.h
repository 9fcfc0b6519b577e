#pragma once

#include <QByteArray>
#include <QFont>

// Qt writes the ToUnicode map of an embedded font by asking, for every code
// point from U+0000 up, which glyph it uses, and keeps the first code point
// per glyph. CJK fonts share one glyph between a radical (U+2E80–U+2FDF) and
// the ordinary ideograph, so 日 would be read back as the radical ⽇ and a
// search for 日期 finds nothing. This rewrites those entries to the ideograph
// of the same glyph; the map keeps its length, so the file's offsets hold.
namespace PdfUnicode {

// Radical → ideograph for the given font (empty when the font has none).
const QHash<ushort, ushort> &radicalMap(const QFont &font);
void fixToUnicodeMaps(QByteArray &pdf, const QHash<ushort, ushort> &map);

} // namespace PdfUnicode

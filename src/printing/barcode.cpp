/*
 * Turns text into bar rectangles with libzint when MVSALE_HAVE_ZINT is defined; otherwise both
 * functions report no support and return nothing. The zint path picks a symbology from the type
 * name, encodes the UTF-8 text into zint's vector form, and scales each kept rectangle from symbol
 * units into the target.
 */
#include "barcode.h"

#ifdef MVSALE_HAVE_ZINT
#include <zint.h>
#endif

namespace Barcode {

#ifdef MVSALE_HAVE_ZINT

bool available()
{
    return true;
}

QList<QRectF> bars(const QString &type, const QString &text, const QRectF &target)
{
    QList<QRectF> out;
    if (text.isEmpty() || target.isEmpty())
        return out;
    const QString t = type.toLower();
    // Matching is case-insensitive, and any type not listed, including an empty one, falls back to
    // Code 128.
    int symbology = BARCODE_CODE128;
    if (t == QLatin1String("ean13"))
        symbology = BARCODE_EANX;
    else if (t == QLatin1String("code39"))
        symbology = BARCODE_CODE39;
    else if (t == QLatin1String("qrcode"))
        symbology = BARCODE_QRCODE;
    zint_symbol *symbol = ZBarcode_Create();
    if (!symbol)
        return out;
    symbol->symbology = symbology;
    symbol->show_hrt = 0;
    symbol->input_mode = UNICODE_MODE;
    const QByteArray data = text.toUtf8();
    if (ZBarcode_Encode_and_Buffer_Vector(symbol, reinterpret_cast<const unsigned char *>(data.constData()),
                                          int(data.size()), 0) < ZINT_ERROR &&
        symbol->vector && symbol->vector->width > 0 && symbol->vector->height > 0) {
        double sx = target.width() / symbol->vector->width;
        double sy = target.height() / symbol->vector->height;
        // QR codes use the smaller scale on both axes so their modules stay square. Example: a
        // 25×25 symbol in a 50×30 target scales by 1.2 both ways, not by 2 and 1.2.
        if (symbology == BARCODE_QRCODE)
            sx = sy = qMin(sx, sy);
        for (zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next) {
            if (r->colour != -1 && r->colour != 7)
                continue;
            out.append(
                QRectF(target.left() + r->x * sx, target.top() + r->y * sy, r->width * sx, r->height * sy));
        }
    }
    ZBarcode_Delete(symbol);
    return out;
}

#else

bool available()
{
    return false;
}

QList<QRectF> bars(const QString &, const QString &, const QRectF &)
{
    return {};
}

#endif

} // namespace Barcode

#pragma once

#include <QList>
#include <QRectF>
#include <QString>

namespace Barcode {

// Whether this build can draw bar codes (libzint was found).
bool available();
// The dark bars of the symbol fitted into target (mm); empty when the text
// cannot be encoded or no bar code library is present. Types: code128,
// ean13, code39, qrcode.
QList<QRectF> bars(const QString &type, const QString &text, const QRectF &target);

} // namespace Barcode

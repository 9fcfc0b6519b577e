/*
 * Draws a multi-size icon: a rounded tile shaded top to bottom from a lighter to a darker version
 * of the colour, with the glyph centred in bold white. One pixmap is added per size, so the icon
 * has a close resolution for each place it is shown.
 */
#include "tileicon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon TileIcon(const QColor &colour, const QString &glyph)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 96, 128}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, size);
        g.setColorAt(0, colour.lighter(125));
        g.setColorAt(1, colour.darker(110));
        QPainterPath path;
        // The inset and corner radius scale with the size: at 32 pixels the tile starts at 1.28,
        // spans 29.44 and has corners of radius 5.76.
        const qreal r = size * 0.18;
        path.addRoundedRect(QRectF(size * 0.04, size * 0.04, size * 0.92, size * 0.92), r, r);
        p.fillPath(path, g);
        QFont f(QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
        // The text is half the tile height but never under 8 pixels: a size of 16 gives 8, and 96
        // gives 48.
        f.setPixelSize(qMax(8, int(size * 0.5)));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, glyph);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

/*
 * Draws a millimetre scale that tracks the design view by mapping each millimetre's scene point
 * through that view into this widget's own coordinates.
 */
#include "ruler.h"

#include <QGraphicsView>
#include <QPainter>

Ruler::Ruler(Qt::Orientation o, QGraphicsView *view, QWidget *parent) : QWidget(parent), m_o(o), m_view(view)
{
    // Fixed thickness: 20 px tall when horizontal, 24 px wide when vertical.
    if (o == Qt::Horizontal)
        setFixedHeight(20);
    else
        setFixedWidth(24);
}

void Ruler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(245, 245, 245));
    p.setPen(Qt::darkGray);
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const int length = m_o == Qt::Horizontal ? width() : height();
    // Scans from 50 mm before origin to 3000 mm after it, one scene unit per millimetre; marks
    // before the widget's start are skipped and the loop stops past its far end.
    for (int mm = -50; mm < 3000; ++mm) {
        const QPointF scene = m_o == Qt::Horizontal ? QPointF(origin + mm, 0) : QPointF(0, origin + mm);
        // Goes through the top-level window because the ruler and the view's viewport are separate
        // widgets.
        const QPoint v = mapFrom(window(), m_view->viewport()->mapTo(window(), m_view->mapFromScene(scene)));
        const int at = m_o == Qt::Horizontal ? v.x() : v.y();
        if (at < 0)
            continue;
        if (at > length)
            break;
        // 10 px ticks with a label every 10 mm, 6 px at each 5 mm, 3 px otherwise; negative
        // multiples also give remainder zero.
        const int tick = mm % 10 == 0 ? 10 : (mm % 5 == 0 ? 6 : 3);
        if (m_o == Qt::Horizontal) {
            p.drawLine(at, height() - tick, at, height());
            if (mm % 10 == 0)
                p.drawText(at + 2, 9, QString::number(mm));
        } else {
            p.drawLine(width() - tick, at, width(), at);
            if (mm % 10 == 0)
                p.drawText(1, at + 10, QString::number(mm));
        }
    }
}

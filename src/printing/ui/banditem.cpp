/*
 * Draws one band of the design page as a dashed rectangle behind its objects, with the band's
 * caption written in the gutter to its left, and lets the user drag the bottom edge to set the
 * band's height. The DesignBands helpers give the fixed top-to-bottom order of band types and a
 * caption for each type. A press selects the band in the designer. If the press lands within 1 mm
 * of the bottom edge, it also starts a resize: each move sets the height from the snapped mouse y,
 * and the release hands the final height to commitBandHeight on a later event-loop turn.
 */
#include "banditem.h"

#include "reportdesigner.h"

#include <QCursor>
#include <QFont>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <QTimer>

namespace DesignBands {

const QList<BandType> &order()
{
    // A static local is built once, on the first call, so the returned reference stays valid for
    // the rest of the program.
    static const QList<BandType> order = {BandType::ReportTitle,  BandType::PageHeader,   BandType::Master,
                                          BandType::ColumnHeader, BandType::GroupHeader,  BandType::Detail,
                                          BandType::GroupFooter,  BandType::DetailFooter, BandType::Summary,
                                          BandType::PageFooter};
    return order;
}

QString caption(BandType t)
{
    switch (t) {
    case BandType::ReportTitle:
        return QStringLiteral("报表标题");
    case BandType::PageHeader:
        return QStringLiteral("页眉");
    case BandType::Master:
        return QStringLiteral("主表");
    case BandType::ColumnHeader:
        return QStringLiteral("列标题");
    case BandType::GroupHeader:
        return QStringLiteral("分组头");
    case BandType::Detail:
        return QStringLiteral("从表明细");
    case BandType::GroupFooter:
        return QStringLiteral("分组尾");
    case BandType::DetailFooter:
        return QStringLiteral("明细合计");
    case BandType::Summary:
        return QStringLiteral("报表合计");
    case BandType::PageFooter:
        return QStringLiteral("页脚");
    }
    // Only reached for a value outside the listed enumerators, which then gets an empty caption.
    return {};
}

} // namespace DesignBands

BandItem::BandItem(ReportDesigner *d, BandType type, int child, double width, double height)
    : m_d(d), type(type), child(child)
{
    setRect(0, 0, width, height);
    setPen(QPen(QColor(0, 120, 215, 120), 0, Qt::DashLine));
    setAcceptHoverEvents(true);
    // A negative z keeps the band below sibling items, which sit at the default z of 0.
    setZValue(-1);
}

void BandItem::paint(QPainter *p, const QStyleOptionGraphicsItem *o, QWidget *w)
{
    // The base class draws the dashed frame first. The caption's font and pen are set between save
    // and restore, so the frame pen from the constructor is left as it was.
    QGraphicsRectItem::paint(p, o, w);
    p->save();
    QFont f;
    f.setPixelSize(3);
    p->setFont(f);
    p->setPen(QColor(0, 90, 170));
    // The child index counts from 0 but is shown from 1: child 0 of a band reads as its caption
    // followed by "子带1". A negative child means the main band.
    QString caption = child < 0 ? DesignBands::caption(type)
                                : QStringLiteral("%1子带%2").arg(DesignBands::caption(type)).arg(child + 1);
    caption += mark;
    if (!note.isEmpty())
        caption += QLatin1Char('\n') + note;
    // With Gutter 28 the box runs from x -27 for 25 mm, so it ends 2 mm left of the paper. The
    // height is at least 4, so a zero-height band still shows its caption.
    p->drawText(QRectF(-DesignBands::Gutter + 1, 0, DesignBands::Gutter - 3, qMax(4.0, rect().height())),
                Qt::AlignLeft | Qt::AlignTop, caption);
    p->restore();
}

bool BandItem::nearBottom(const QPointF &pos) const
{
    // Counts within 1 mm either side of the bottom edge: for a band 20 high, y between 19 and 21
    // (exclusive) is near the bottom.
    return qAbs(pos.y() - rect().height()) < 1.0;
}

void BandItem::hoverMoveEvent(QGraphicsSceneHoverEvent *e)
{
    setCursor(nearBottom(e->pos()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
}

void BandItem::mousePressEvent(QGraphicsSceneMouseEvent *e)
{
    m_d->setCurrentBand(type, child);
    // Decided once per press, so a drag that leaves the edge zone keeps resizing until release.
    m_resizing = nearBottom(e->pos());
    if (!m_resizing)
        QGraphicsRectItem::mousePressEvent(e);
}

void BandItem::mouseMoveEvent(QGraphicsSceneMouseEvent *e)
{
    if (m_resizing) {
        QRectF r = rect();
        // The height follows the snapped mouse y in band coordinates and is floored at 0, so
        // dragging above the band's top gives a zero-height band, never a negative one.
        r.setHeight(qMax(0.0, m_d->snapped(e->pos().y())));
        setRect(r);
    }
}

void BandItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *e)
{
    if (m_resizing) {
        m_resizing = false;
        // The commit rebuilds the scene, this item included: not from
        // inside the item's own event.
        ReportDesigner *d = m_d;
        const BandType t = type;
        const int c = child;
        const double h = rect().height();
        QTimer::singleShot(0, d, [d, t, c, h] { d->commitBandHeight(t, c, h); });
        return;
    }
    // Releases that were not resizes go to the base class unchanged.
    QGraphicsRectItem::mouseReleaseEvent(e);
}

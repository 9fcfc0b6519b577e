/*
 * Shows one template object as a rectangle item in millimetres, painted according to its type, and
 * turns mouse gestures into geometry the designer writes back. Moves pass through itemChange,
 * which snaps each proposed position to the grid and clamps it to the band's width and the
 * designer's band area. A press in the bottom-right handle of a selected item instead resizes
 * every selected ObjectItem by the same size change. Release queues commitItemGeometry for a later
 * event-loop turn, but only if the mouse moved. geometryMm gives the item's current position and
 * size.
 */
#include "objectitem.h"

#include "textengine.h"

#include <QCursor>
#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTimer>

ObjectItem::ObjectItem(ReportDesigner *d, const ObjectRef &ref, const ReportObject &o)
    : m_d(d), ref(ref), object(o)
{
    // Placed before it snaps: an object off the grid stays where it is
    // until the user drags it.
    setPos(o.geometry.topLeft());
    // ItemSendsGeometryChanges is what makes itemChange receive ItemPositionChange, which the
    // snapping and clamping depend on.
    setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
    // The rectangle is at least 0.5 mm each way, so a line with a zero height or width still has
    // an area that can be hit and selected.
    setRect(0, 0, qMax(0.5, o.geometry.width()), qMax(0.5, o.geometry.height()));
    setPen(Qt::NoPen);
}

QRectF ObjectItem::geometryMm() const
{
    // A line keeps a side that is 0 in the template at 0, even though its rectangle is at least
    // 0.5: a 40×0 horizontal line reports height 0, not 0.5.
    if (object.type == ObjectType::Line)
        return QRectF(pos(), QSizeF(object.geometry.width() == 0 ? 0 : rect().width(),
                                    object.geometry.height() == 0 ? 0 : rect().height()));
    return QRectF(pos(), rect().size());
}

void ObjectItem::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF r = rect();
    p->save();
    if (object.fill.isValid())
        p->fillRect(r, object.fill);
    switch (object.type) {
    case ObjectType::Text: {
        p->save();
        // Text is drawn in font units: the painter is scaled down by UnitsPerMm, so every mm value
        // of the inner rectangle is multiplied back up. The inner rectangle is inset by PaddingX
        // mm on the left and right.
        p->scale(1 / ReportFonts::UnitsPerMm, 1 / ReportFonts::UnitsPerMm);
        p->setFont(ReportFonts::font(object.font));
        p->setPen(object.color);
        const QRectF inner(r.left() * ReportFonts::UnitsPerMm +
                               TextMeasurer::PaddingX * ReportFonts::UnitsPerMm,
                           r.top() * ReportFonts::UnitsPerMm,
                           (r.width() - 2 * TextMeasurer::PaddingX) * ReportFonts::UnitsPerMm,
                           r.height() * ReportFonts::UnitsPerMm);
        p->drawText(inner, int(object.alignment) | (object.wordWrap ? Qt::TextWordWrap : 0), object.text);
        p->restore();
        QPen pen(object.border.color, object.border.width);
        // A flat cap stops each border line at the corner points instead of extending past them.
        pen.setCapStyle(Qt::FlatCap);
        p->setPen(pen);
        if (object.border.left)
            p->drawLine(r.topLeft(), r.bottomLeft());
        if (object.border.top)
            p->drawLine(r.topLeft(), r.topRight());
        if (object.border.right)
            p->drawLine(r.topRight(), r.bottomRight());
        if (object.border.bottom)
            p->drawLine(r.bottomLeft(), r.bottomRight());
        break;
    }
    case ObjectType::Line:
        p->setPen(QPen(object.color, object.lineWidth));
        // Uses the same zero-side rule as geometryMm: the line runs from the top-left corner along
        // whichever sides are non-zero, so a line with both sides non-zero is drawn as a diagonal.
        p->drawLine(QPointF(0, 0), QPointF(object.geometry.width() == 0 ? 0 : r.width(),
                                           object.geometry.height() == 0 ? 0 : r.height()));
        break;
    case ObjectType::Rect:
        p->setPen(QPen(object.color, object.lineWidth));
        p->drawRect(r);
        break;
    case ObjectType::Image: {
        // The image is decoded from the stored bytes on every paint. Bytes that do not decode give
        // a dotted placeholder frame labelled 图片.
        const QImage image = QImage::fromData(object.imageData);
        if (image.isNull()) {
            p->setPen(QPen(Qt::gray, 0, Qt::DotLine));
            p->drawRect(r);
            p->drawText(r, Qt::AlignCenter, QStringLiteral("图片"));
        } else {
            p->drawImage(r, image);
        }
        break;
    }
    case ObjectType::Barcode: {
        QFont f;
        f.setPixelSize(3);
        p->setFont(f);
        p->setPen(QPen(Qt::black, 0, Qt::DotLine));
        p->drawRect(r);
        // A bar code is shown only as a dotted frame labelled with its text; no bars are drawn
        // here.
        p->drawText(r, Qt::AlignCenter, QStringLiteral("条码 ") + object.text);
        break;
    }
    }
    // A selected item gets a dashed frame and a filled 1.2 mm square at its bottom-right corner,
    // inside the 1.5 mm zone that inHandle tests. An unselected text with no border gets a light
    // dotted outline.
    if (isSelected()) {
        p->setPen(QPen(QColor(0, 120, 215), 0, Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r);
        p->fillRect(QRectF(r.right() - 1.2, r.bottom() - 1.2, 1.2, 1.2), QColor(0, 120, 215));
    } else if (object.type == ObjectType::Text && !object.border.any()) {
        p->setPen(QPen(QColor(190, 190, 190), 0, Qt::DotLine));
        p->drawRect(r);
    }
    p->restore();
}

bool ObjectItem::inHandle(const QPointF &pos) const
{
    const QRectF r = rect();
    // The handle exists only on a selected item and covers the bottom-right 1.5×1.5 mm. For a 20×5
    // rectangle that is x > 18.5 and y > 3.5.
    return isSelected() && pos.x() > r.right() - 1.5 && pos.y() > r.bottom() - 1.5;
}

void ObjectItem::hoverMoveEvent(QGraphicsSceneHoverEvent *e)
{
    setCursor(inHandle(e->pos()) ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
}

void ObjectItem::mousePressEvent(QGraphicsSceneMouseEvent *e)
{
    // The press decides between resizing and moving, clears the moved flag and keeps the press
    // point for the tolerance test in mouseMoveEvent.
    m_resizing = inHandle(e->pos());
    m_moved = false;
    m_pressPos = e->pos();
    m_d->setPrimary(ref);
    QGraphicsRectItem::mousePressEvent(e);
    // Every selected object resizes with the one whose handle is dragged.
    m_resized.clear();
    // The sizes are recorded at press time. The list includes this item, since the handle exists
    // only while it is selected.
    if (m_resizing && scene()) {
        for (QGraphicsItem *g : scene()->selectedItems())
            if (auto *o = dynamic_cast<ObjectItem *>(g))
                m_resized.append({o, o->rect().size()});
    }
}

void ObjectItem::mouseMoveEvent(QGraphicsSceneMouseEvent *e)
{
    m_moved = true;
    if (m_resizing) {
        // The start is this item's size at the press, not its current rectangle, so each move is
        // measured from the press rather than from the previous move.
        QSizeF start = rect().size();
        for (const auto &[o, size] : std::as_const(m_resized))
            if (o == this)
                start = size;
        // A side the mouse has not really moved along (half a millimetre
        // of a shaking hand) keeps its length rather than jumping to the grid.
        const QPointF moved = e->pos() - m_pressPos;
        constexpr double tolerance = 0.5;
        // The rectangle starts at the item's origin, so the mouse position is the new size.
        // Example: pressed at (20,5), now at (20.3,8.1): x moved 0.3, under the tolerance, so the
        // width stays; the height becomes the snapped 8.1, floored at 0.5.
        QSizeF own(qAbs(moved.x()) < tolerance ? start.width() : qMax(0.5, m_d->snapped(e->pos().x())),
                   qAbs(moved.y()) < tolerance ? start.height() : qMax(0.5, m_d->snapped(e->pos().y())));
        // The handle stops at the band's right and bottom edges.
        if (const auto *band = dynamic_cast<const QGraphicsRectItem *>(parentItem()))
            own = own.boundedTo(QSizeF(qMax(0.5, band->rect().width() - pos().x()),
                                       qMax(0.5, band->rect().height() - pos().y())));
        // The other items get this item's change added to their own press size, floored at 0.5. If
        // this item grows from 20 to 25 wide, an item that was 10 wide becomes 15.
        const QSizeF delta = own - start;
        for (const auto &[o, size] : std::as_const(m_resized)) {
            if (o == this)
                continue;
            o->prepareGeometryChange();
            o->setRect(QRectF(QPointF(0, 0), QSizeF(qMax(0.5, size.width() + delta.width()),
                                                    qMax(0.5, size.height() + delta.height()))));
        }
        prepareGeometryChange();
        setRect(QRectF(rect().topLeft(), own));
        return;
    }
    // A move that is not a resize goes to the base class, which drags the selected items; each new
    // position passes through itemChange.
    QGraphicsRectItem::mouseMoveEvent(e);
}

void ObjectItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *e)
{
    // Only texts and bar codes open the in-place editor; other types get the base class's
    // double-click handling.
    if (object.type == ObjectType::Text || object.type == ObjectType::Barcode) {
        e->accept();
        m_d->editObjectText(ref);
        return;
    }
    QGraphicsRectItem::mouseDoubleClickEvent(e);
}

void ObjectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *e)
{
    QGraphicsRectItem::mouseReleaseEvent(e);
    // The moved flag is read before both flags are reset, so a click without motion commits
    // nothing.
    const bool moved = m_moved;
    m_resizing = false;
    m_moved = false;
    if (moved) {
        // The commit rebuilds the scene, this item included.
        ReportDesigner *d = m_d;
        QTimer::singleShot(0, d, [d] { d->commitItemGeometry(); });
    }
}

QVariant ObjectItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange) {
        const QPointF p = value.toPointF();
        // Each axis is snapped by the designer before the clamping below.
        QPointF kept(m_d->snapped(p.x()), m_d->snapped(p.y()));
        // A drag stays on the page: across its width inside the band, and
        // up and down over the bands (an object dropped on another band
        // moves into it; the designer fits it into that band on release).
        if (const auto *band = dynamic_cast<const QGraphicsRectItem *>(parentItem())) {
            const QSizeF size = geometryMm().size();
            const double width = band->rect().width();
            const QRectF area = m_d->bandArea();
            // x is kept between 0 and the band width minus the object width. With a band 190 wide
            // and an object 50 wide, x stays in [0,140]. qMax pins an object wider than its band
            // at 0.
            kept.setX(qBound(0.0, kept.x(), qMax(0.0, width - size.width())));
            // A null band area skips the vertical clamp.
            if (!area.isNull()) {
                // The area is in scene coordinates. Subtracting the band's scene y gives
                // band-local bounds: with an area top of 10 and a band at scene y 60, top is -50,
                // so the object can be dragged up to 50 mm above its own band.
                const double top = area.top() - band->scenePos().y();
                const double bottom = area.bottom() - band->scenePos().y() - size.height();
                kept.setY(qBound(top, kept.y(), qMax(top, bottom)));
            }
        }
        // The returned point replaces the proposed position.
        return kept;
    }
    // Repaints so the selection frame and handle appear or disappear with the selection.
    if (change == ItemSelectedHasChanged)
        update();
    return QGraphicsRectItem::itemChange(change, value);
}

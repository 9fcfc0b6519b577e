#pragma once

#include "reportdesigner.h"
#include "reporttemplate.h"

#include <QGraphicsRectItem>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <utility>

// One object of the template on the design page, drawn as it prints, a child
// of its band's item. It is moved by dragging (snapped to the grid) and
// resized by the handle at its bottom-right corner, together with every
// other selected object; a double click edits a text in place. The designer
// writes the new geometry back after the drag.
class ObjectItem : public QGraphicsRectItem {
public:
    ObjectItem(ReportDesigner *d, const ObjectRef &ref, const ReportObject &o);

    ReportDesigner *m_d;
    ObjectRef ref;
    ReportObject object;

    // Where the item is now, in mm inside its band; a line keeps its zero side.
    QRectF geometryMm() const;

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override;

protected:
    bool inHandle(const QPointF &pos) const;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *e) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    bool m_resizing = false;
    bool m_moved = false;
    QList<std::pair<ObjectItem *, QSizeF>> m_resized;
    QPointF m_pressPos;
};

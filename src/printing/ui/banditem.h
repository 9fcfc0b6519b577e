#pragma once

#include "reporttemplate.h"

#include <QGraphicsRectItem>
#include <QList>
#include <QString>

class ReportDesigner;

// How the designer shows the bands: their order from the top of the page and
// their captions, written in a gutter left of the paper.
namespace DesignBands {
constexpr double Gutter = 28; // mm left of the page for band captions
const QList<BandType> &order();
QString caption(BandType type);
} // namespace DesignBands

// A band (or child band) on the design page, the parent of its objects'
// items. Its bottom edge is dragged to change the band's height.
class BandItem : public QGraphicsRectItem {
public:
    BandItem(ReportDesigner *d, BandType type, int child, double width, double height);

    ReportDesigner *m_d;
    BandType type;
    int child;
    QString mark; // after the caption: whether the band grows
    QString note; // under the caption: the group key

    void paint(QPainter *p, const QStyleOptionGraphicsItem *o, QWidget *w) override;

protected:
    bool nearBottom(const QPointF &pos) const;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *e) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override;

private:
    bool m_resizing = false;
};

/*
 * A graphics view over the design scene that accepts any text drop and hands it to the designer's
 * dropText at the scene point under the cursor. After each scroll it calls an optional scrolled
 * callback. It lets arrow keys and Delete pass up to its parent widget instead of scrolling.
 */
#include "designview.h"

#include "reportdesigner.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

DesignView::DesignView(ReportDesigner *d, QGraphicsScene *scene) : QGraphicsView(scene), m_d(d)
{
    setAcceptDrops(true);
    setDragMode(QGraphicsView::RubberBandDrag);
    setRenderHint(QPainter::Antialiasing);
    setObjectName(QStringLiteral("designView"));
}

void DesignView::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasText())
        e->acceptProposedAction();
}

void DesignView::dragMoveEvent(QDragMoveEvent *e)
{
    if (e->mimeData()->hasText())
        e->acceptProposedAction();
}

void DesignView::dropEvent(QDropEvent *e)
{
    // The drop position is mapped from view pixels to scene coordinates before the designer sees
    // it.
    m_d->dropText(mapToScene(e->position().toPoint()), e->mimeData()->text());
    e->acceptProposedAction();
}

void DesignView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // The callback may be empty, so it is checked before each call.
    if (scrolled)
        scrolled();
}

void DesignView::keyPressEvent(QKeyEvent *e)
{
    // Arrow keys belong to the designer (nudging), not to scrolling.
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Delete:
        // An ignored key event propagates to the parent widget, where the designer can take it.
        e->ignore();
        return;
    default:
        QGraphicsView::keyPressEvent(e);
    }
}

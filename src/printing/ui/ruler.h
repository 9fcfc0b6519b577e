#pragma once

#include <QWidget>

class QGraphicsView;

// A millimetre ruler beside the design view (above it or on its left),
// following the view's zoom and scrolling.
class Ruler : public QWidget {
public:
    Ruler(Qt::Orientation o, QGraphicsView *view, QWidget *parent);
    double origin = 0; // scene coordinate of 0 mm

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Qt::Orientation m_o;
    QGraphicsView *m_view;
};

#pragma once

#include <QGraphicsView>

#include <functional>

class ReportDesigner;

// The view of the design page: fields dragged from the field tree are
// dropped here as text objects; arrow keys and Delete are left to the
// designer (nudging, deleting) instead of scrolling.
class DesignView : public QGraphicsView {
public:
    DesignView(ReportDesigner *d, QGraphicsScene *scene);
    // Called after every scroll, for the rulers and the in-place editor. The
    // designer clears it before its parts go.
    std::function<void()> scrolled;

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    ReportDesigner *m_d;
};

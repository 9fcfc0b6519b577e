#include "reportdesigner.h"

#include "pagesetupdialog.h"
#include "prompter.h"
#include "report.h"
#include "reportpreview.h"
#include "reportsamples.h"
#include "textengine.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

constexpr double Gutter = 28;   // mm left of the page for band captions
constexpr double PasteStep = 2; // mm each paste into the copied objects' own band moves on
const QString ObjectsMime = QStringLiteral("application/x-mvsale-report-objects");

const QList<BandType> &bandOrder()
{
    static const QList<BandType> order = {BandType::ReportTitle,  BandType::PageHeader,   BandType::Master,
                                          BandType::ColumnHeader, BandType::GroupHeader,  BandType::Detail,
                                          BandType::GroupFooter,  BandType::DetailFooter, BandType::Summary,
                                          BandType::PageFooter};
    return order;
}

QString bandCaption(BandType t)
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
    return {};
}

} // namespace

// ------------------------------------------------------------------ undo

class SnapshotCommand : public QUndoCommand {
public:
    SnapshotCommand(ReportDesigner *d, const QJsonObject &before, const QJsonObject &after,
                    const QString &text)
        : QUndoCommand(text), m_d(d), m_before(before), m_after(after)
    {
    }
    void undo() override { m_d->applySnapshot(m_before); }
    void redo() override
    {
        if (m_first) {
            m_first = false;
            return;
        }
        m_d->applySnapshot(m_after);
    }

private:
    ReportDesigner *m_d;
    QJsonObject m_before;
    QJsonObject m_after;
    bool m_first = true;
};

// ------------------------------------------------------------------ items

class BandItem : public QGraphicsRectItem {
public:
    BandItem(ReportDesigner *d, BandType type, int child, double width, double height)
        : m_d(d), type(type), child(child)
    {
        setRect(0, 0, width, height);
        setPen(QPen(QColor(0, 120, 215, 120), 0, Qt::DashLine));
        setAcceptHoverEvents(true);
        setZValue(-1);
    }
    ReportDesigner *m_d;
    BandType type;
    int child;
    QString mark; // after the caption: whether the band grows
    QString note; // under the caption: the group key

    void paint(QPainter *p, const QStyleOptionGraphicsItem *o, QWidget *w) override
    {
        QGraphicsRectItem::paint(p, o, w);
        p->save();
        QFont f;
        f.setPixelSize(3);
        p->setFont(f);
        p->setPen(QColor(0, 90, 170));
        QString caption =
            child < 0 ? bandCaption(type) : QStringLiteral("%1子带%2").arg(bandCaption(type)).arg(child + 1);
        caption += mark;
        if (!note.isEmpty())
            caption += QLatin1Char('\n') + note;
        p->drawText(QRectF(-Gutter + 1, 0, Gutter - 3, qMax(4.0, rect().height())),
                    Qt::AlignLeft | Qt::AlignTop, caption);
        p->restore();
    }

protected:
    bool nearBottom(const QPointF &pos) const { return qAbs(pos.y() - rect().height()) < 1.0; }
    void hoverMoveEvent(QGraphicsSceneHoverEvent *e) override
    {
        setCursor(nearBottom(e->pos()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    }
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override
    {
        m_d->setCurrentBand(type, child);
        m_resizing = nearBottom(e->pos());
        if (!m_resizing)
            QGraphicsRectItem::mousePressEvent(e);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override
    {
        if (m_resizing) {
            QRectF r = rect();
            r.setHeight(qMax(0.0, m_d->snapped(e->pos().y())));
            setRect(r);
        }
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override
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
        QGraphicsRectItem::mouseReleaseEvent(e);
    }

private:
    bool m_resizing = false;
};

class ObjectItem : public QGraphicsRectItem {
public:
    ObjectItem(ReportDesigner *d, const ObjectRef &ref, const ReportObject &o) : m_d(d), ref(ref), object(o)
    {
        // Placed before it snaps: an object off the grid stays where it is
        // until the user drags it.
        setPos(o.geometry.topLeft());
        setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
        setAcceptHoverEvents(true);
        setRect(0, 0, qMax(0.5, o.geometry.width()), qMax(0.5, o.geometry.height()));
        setPen(Qt::NoPen);
    }
    ReportDesigner *m_d;
    ObjectRef ref;
    ReportObject object;

    QRectF geometryMm() const
    {
        if (object.type == ObjectType::Line)
            return QRectF(pos(), QSizeF(object.geometry.width() == 0 ? 0 : rect().width(),
                                        object.geometry.height() == 0 ? 0 : rect().height()));
        return QRectF(pos(), rect().size());
    }

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF r = rect();
        p->save();
        if (object.fill.isValid())
            p->fillRect(r, object.fill);
        switch (object.type) {
        case ObjectType::Text: {
            p->save();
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
            p->drawLine(QPointF(0, 0), QPointF(object.geometry.width() == 0 ? 0 : r.width(),
                                               object.geometry.height() == 0 ? 0 : r.height()));
            break;
        case ObjectType::Rect:
            p->setPen(QPen(object.color, object.lineWidth));
            p->drawRect(r);
            break;
        case ObjectType::Image: {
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
            p->drawText(r, Qt::AlignCenter, QStringLiteral("条码 ") + object.text);
            break;
        }
        }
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

protected:
    bool inHandle(const QPointF &pos) const
    {
        const QRectF r = rect();
        return isSelected() && pos.x() > r.right() - 1.5 && pos.y() > r.bottom() - 1.5;
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent *e) override
    {
        setCursor(inHandle(e->pos()) ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
    }
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override
    {
        m_resizing = inHandle(e->pos());
        m_moved = false;
        m_pressPos = e->pos();
        m_d->setPrimary(ref);
        QGraphicsRectItem::mousePressEvent(e);
        // Every selected object resizes with the one whose handle is dragged.
        m_resized.clear();
        if (m_resizing && scene()) {
            for (QGraphicsItem *g : scene()->selectedItems())
                if (auto *o = dynamic_cast<ObjectItem *>(g))
                    m_resized.append({o, o->rect().size()});
        }
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override
    {
        m_moved = true;
        if (m_resizing) {
            QSizeF start = rect().size();
            for (const auto &[o, size] : std::as_const(m_resized))
                if (o == this)
                    start = size;
            // A side the mouse has not really moved along (half a millimetre
            // of a shaking hand) keeps its length rather than jumping to the grid.
            const QPointF moved = e->pos() - m_pressPos;
            constexpr double tolerance = 0.5;
            QSizeF own(qAbs(moved.x()) < tolerance ? start.width() : qMax(0.5, m_d->snapped(e->pos().x())),
                       qAbs(moved.y()) < tolerance ? start.height() : qMax(0.5, m_d->snapped(e->pos().y())));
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
        QGraphicsRectItem::mouseMoveEvent(e);
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *e) override
    {
        if (object.type == ObjectType::Text || object.type == ObjectType::Barcode) {
            e->accept();
            m_d->editObjectText(ref);
            return;
        }
        QGraphicsRectItem::mouseDoubleClickEvent(e);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override
    {
        QGraphicsRectItem::mouseReleaseEvent(e);
        const bool moved = m_moved;
        m_resizing = false;
        m_moved = false;
        if (moved) {
            // The commit rebuilds the scene, this item included.
            ReportDesigner *d = m_d;
            QTimer::singleShot(0, d, [d] { d->commitItemGeometry(); });
        }
    }
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override
    {
        if (change == ItemPositionChange) {
            const QPointF p = value.toPointF();
            return QPointF(m_d->snapped(p.x()), m_d->snapped(p.y()));
        }
        if (change == ItemSelectedHasChanged)
            update();
        return QGraphicsRectItem::itemChange(change, value);
    }

private:
    bool m_resizing = false;
    bool m_moved = false;
    QList<std::pair<ObjectItem *, QSizeF>> m_resized;
    QPointF m_pressPos;
};

// The in-place text editor over an object. Enter starts a new line (texts
// may have several), Ctrl+Enter commits, Escape cancels, leaving commits.
class InplaceEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<void(bool commit)> finished;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (enter && (e->modifiers() & Qt::ControlModifier)) {
            finish(true);
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            finish(false);
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QPlainTextEdit::focusOutEvent(e);
        // A menu or a message box of our own takes focus only for a moment.
        if (e->reason() != Qt::PopupFocusReason)
            finish(true);
    }

private:
    void finish(bool commit)
    {
        if (finished)
            finished(commit);
    }
};

// ------------------------------------------------------------------ view

class DesignView : public QGraphicsView {
public:
    DesignView(ReportDesigner *d, QGraphicsScene *scene) : QGraphicsView(scene), m_d(d)
    {
        setAcceptDrops(true);
        setDragMode(QGraphicsView::RubberBandDrag);
        setRenderHint(QPainter::Antialiasing);
        setObjectName(QStringLiteral("designView"));
    }
    std::function<void()> scrolled;

protected:
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (e->mimeData()->hasText())
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        if (e->mimeData()->hasText())
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent *e) override
    {
        m_d->dropText(mapToScene(e->position().toPoint()), e->mimeData()->text());
        e->acceptProposedAction();
    }
    void scrollContentsBy(int dx, int dy) override
    {
        QGraphicsView::scrollContentsBy(dx, dy);
        if (scrolled)
            scrolled();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Arrow keys belong to the designer (nudging), not to scrolling.
        switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Delete:
            e->ignore();
            return;
        default:
            QGraphicsView::keyPressEvent(e);
        }
    }
    void drawBackground(QPainter *p, const QRectF &rect) override { QGraphicsView::drawBackground(p, rect); }

private:
    ReportDesigner *m_d;
};

// Drags carry the expression text, which the design view turns into a text object.
class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        if (items.isEmpty() || items.first()->data(0, Qt::UserRole).toString().isEmpty())
            return nullptr;
        auto *data = new QMimeData;
        data->setText(items.first()->data(0, Qt::UserRole).toString());
        return data;
    }
};

class Ruler : public QWidget {
public:
    Ruler(Qt::Orientation o, QGraphicsView *view, QWidget *parent) : QWidget(parent), m_o(o), m_view(view)
    {
        if (o == Qt::Horizontal)
            setFixedHeight(20);
        else
            setFixedWidth(24);
    }
    double origin = 0; // scene coordinate of 0 mm

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(245, 245, 245));
        p.setPen(Qt::darkGray);
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        const int length = m_o == Qt::Horizontal ? width() : height();
        for (int mm = -50; mm < 3000; ++mm) {
            const QPointF scene = m_o == Qt::Horizontal ? QPointF(origin + mm, 0) : QPointF(0, origin + mm);
            const QPoint v =
                mapFrom(window(), m_view->viewport()->mapTo(window(), m_view->mapFromScene(scene)));
            const int at = m_o == Qt::Horizontal ? v.x() : v.y();
            if (at < 0)
                continue;
            if (at > length)
                break;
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

private:
    Qt::Orientation m_o;
    QGraphicsView *m_view;
};

// ------------------------------------------------------------------ designer

ReportDesigner::ReportDesigner(Report &report, QWidget *parent)
    : QDialog(parent), m_report(report), m_template(report.reportTemplate())
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(m_template.name));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1200, 800);
    m_savedJson = m_template.toJson();
    m_undo = new QUndoStack(this);
    m_scene = new QGraphicsScene(this);
    m_view = new DesignView(this, m_scene);
    m_view->scale(3.5, 3.5);
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] {
        if (!m_rebuilding)
            updateProperties();
    });

    // Toolbar.
    auto *toolbar = new QToolBar(this);
    auto add = [&](const QString &name, const QString &text, auto slot, const QKeySequence &key = {}) {
        QAction *a = toolbar->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(
        QStringLiteral("actSave"), QStringLiteral("保存"), [this] { save(); }, QKeySequence::Save);
    QAction *undo = m_undo->createUndoAction(this, QStringLiteral("撤销"));
    undo->setObjectName(QStringLiteral("actUndo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_undo->createRedoAction(this, QStringLiteral("重做"));
    redo->setObjectName(QStringLiteral("actRedo"));
    redo->setShortcut(QKeySequence::Redo);
    toolbar->addAction(undo);
    toolbar->addAction(redo);
    toolbar->addSeparator();
    auto addTool = [&](const QString &name, const QString &text, ObjectType type) {
        add(name, text, [this, type] {
            QByteArray image;
            if (type == ObjectType::Image) {
                const QString file = prompter().openFileName(
                    QStringLiteral("选择图片"), QString(), QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
                if (file.isEmpty())
                    return;
                QFile f(file);
                if (!f.open(QIODevice::ReadOnly) || QImage::fromData(image = f.readAll()).isNull()) {
                    ShowError(QStringLiteral("无法读取图片“%1”。").arg(file), QStringLiteral("错误提示"));
                    return;
                }
            }
            addObject(type, m_currentBand, QPointF(0, 0), QString(), image, m_currentChild);
        });
    };
    addTool(QStringLiteral("actText"), QStringLiteral("文本"), ObjectType::Text);
    addTool(QStringLiteral("actLine"), QStringLiteral("直线"), ObjectType::Line);
    addTool(QStringLiteral("actRect"), QStringLiteral("矩形"), ObjectType::Rect);
    addTool(QStringLiteral("actImage"), QStringLiteral("图片"), ObjectType::Image);
    addTool(QStringLiteral("actBarcode"), QStringLiteral("条码"), ObjectType::Barcode);
    toolbar->addSeparator();
    add(QStringLiteral("actAlignLeft"), QStringLiteral("左对齐"), [this] { alignSelection(Align::Left); });
    add(QStringLiteral("actAlignRight"), QStringLiteral("右对齐"), [this] { alignSelection(Align::Right); });
    add(QStringLiteral("actAlignTop"), QStringLiteral("顶端对齐"), [this] { alignSelection(Align::Top); });
    add(QStringLiteral("actAlignBottom"), QStringLiteral("底端对齐"),
        [this] { alignSelection(Align::Bottom); });
    add(QStringLiteral("actSpaceH"), QStringLiteral("水平等距"),
        [this] { distributeSelection(Qt::Horizontal); });
    add(QStringLiteral("actSpaceV"), QStringLiteral("垂直等距"),
        [this] { distributeSelection(Qt::Vertical); });
    add(QStringLiteral("actSameWidth"), QStringLiteral("同宽"),
        [this] { sameSizeSelection(Qt::Horizontal); });
    add(QStringLiteral("actSameHeight"), QStringLiteral("同高"), [this] { sameSizeSelection(Qt::Vertical); });
    toolbar->addSeparator();
    add(
        QStringLiteral("actCut"), QStringLiteral("剪切"), [this] { cutSelection(); }, QKeySequence::Cut);
    add(
        QStringLiteral("actCopy"), QStringLiteral("复制"), [this] { copySelection(); }, QKeySequence::Copy);
    add(
        QStringLiteral("actPaste"), QStringLiteral("粘贴"), [this] { paste(); }, QKeySequence::Paste);
    add(QStringLiteral("actDelete"), QStringLiteral("删除"), [this] { deleteSelection(); });
    toolbar->addSeparator();
    auto *bandMenu = new QMenu(this);
    for (BandType t : bandOrder()) {
        QAction *a = bandMenu->addAction(QStringLiteral("添加") + bandCaption(t));
        a->setObjectName(QStringLiteral("actAddBand_") + ReportTemplate::bandTypeName(t));
        connect(a, &QAction::triggered, this, [this, t] { addBand(t); });
    }
    bandMenu->addSeparator();
    connect(bandMenu->addAction(QStringLiteral("给当前报表带添加子带")), &QAction::triggered, this,
            [this] { addChildBand(m_currentBand); });
    connect(bandMenu->addAction(QStringLiteral("删除当前报表带")), &QAction::triggered, this,
            [this] { removeBand(m_currentBand); });
    connect(bandMenu, &QMenu::aboutToShow, this, [this, bandMenu] {
        const QList<QAction *> actions = bandMenu->actions();
        for (int i = 0; i < bandOrder().size(); ++i)
            actions.at(i)->setEnabled(!m_template.band(bandOrder().at(i)));
    });
    auto *bandButton = new QToolButton(this);
    bandButton->setText(QStringLiteral("报表带"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    toolbar->addWidget(bandButton);
    add(
        QStringLiteral("actZoomIn"), QStringLiteral("放大"), [this] { zoomBy(1.25); }, QKeySequence::ZoomIn);
    add(
        QStringLiteral("actZoomOut"), QStringLiteral("缩小"), [this] { zoomBy(0.8); }, QKeySequence::ZoomOut);
    toolbar->addSeparator();
    QAction *snap =
        add(QStringLiteral("actSnap"), QStringLiteral("对齐网格"), [this](bool on) { setGrid(m_grid, on); });
    snap->setCheckable(true);
    snap->setChecked(true);
    add(QStringLiteral("actPage"), QStringLiteral("页面设置"), [this] {
        PageSetupDialog dialog(m_template.page, this);
        if (dialog.exec() == QDialog::Accepted) {
            const PageSetup page = dialog.pageSetup();
            pushChange(QStringLiteral("页面设置"), [page](ReportTemplate &t) { t.page = page; });
        }
    });
    add(QStringLiteral("actBackground"), QStringLiteral("背景图"), [this] {
        const QString file = prompter().openFileName(QStringLiteral("选择扫描的单据图片"), QString(),
                                                     QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
        if (file.isEmpty())
            return;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            ShowError(QStringLiteral("无法打开图片：") + f.errorString(), QStringLiteral("错误提示"));
            return;
        }
        setBackgroundImage(f.readAll());
    });
    add(QStringLiteral("actPreview"), QStringLiteral("预览"), [this] { livePreview(true); });

    // Field tree.
    m_tree = new FieldTree(this);
    m_tree->setObjectName(QStringLiteral("tvFields"));
    m_tree->setHeaderLabel(QStringLiteral("数据"));
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    m_tree->setMaximumWidth(240);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        const QString text = item->data(0, Qt::UserRole).toString();
        if (text.isEmpty())
            return;
        const QList<ObjectRef> sel = selection();
        if (sel.size() == 1 && object(sel.first())->type == ObjectType::Text)
            setObjectText(sel.first(), object(sel.first())->text + text);
        else
            addObject(ObjectType::Text, m_currentBand, QPointF(0, 0), text);
    });
    buildTree();

    // Property panel.
    auto *props = new QWidget(this);
    props->setMaximumWidth(280);
    auto *propsLayout = new QVBoxLayout(props);
    m_propTitle = new QLabel(props);
    propsLayout->addWidget(m_propTitle);
    m_propStack = new QStackedWidget(props);
    auto *objectPage = new QWidget(m_propStack);
    auto *of = new QFormLayout(objectPage);
    auto mmBox = [&](const QString &name) {
        auto *b = new QDoubleSpinBox(objectPage);
        b->setObjectName(name);
        b->setRange(-500, 2000);
        b->setDecimals(2);
        b->setSingleStep(0.5);
        return b;
    };
    m_propName = new QLineEdit(objectPage);
    m_propName->setObjectName(QStringLiteral("edtPropName"));
    m_propText = new QLineEdit(objectPage);
    m_propText->setObjectName(QStringLiteral("edtPropText"));
    m_propX = mmBox(QStringLiteral("edtPropX"));
    m_propY = mmBox(QStringLiteral("edtPropY"));
    m_propW = mmBox(QStringLiteral("edtPropW"));
    m_propH = mmBox(QStringLiteral("edtPropH"));
    m_propFontSize = new QDoubleSpinBox(objectPage);
    m_propFontSize->setObjectName(QStringLiteral("edtPropFont"));
    m_propFontSize->setRange(4, 72);
    m_propFontSize->setSingleStep(0.5);
    m_propBold = new QCheckBox(QStringLiteral("粗体"), objectPage);
    m_propAlign = new QComboBox(objectPage);
    m_propAlign->addItems({QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")});
    m_propVAlign = new QComboBox(objectPage);
    m_propVAlign->addItems({QStringLiteral("上"), QStringLiteral("中"), QStringLiteral("下")});
    m_propFamily = new QComboBox(objectPage);
    m_propFamily->setObjectName(QStringLiteral("cbbPropFamily"));
    m_propFamily->setEditable(true);
    m_propFamily->addItems({QString(), QStringLiteral("Noto Sans CJK SC"),
                            QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    m_propLineWidth = new QDoubleSpinBox(objectPage);
    m_propLineWidth->setRange(0.05, 5);
    m_propLineWidth->setDecimals(2);
    m_propLineWidth->setSingleStep(0.1);
    m_propBarcode = new QComboBox(objectPage);
    m_propBarcode->addItems({QStringLiteral("code128"), QStringLiteral("ean13"), QStringLiteral("code39"),
                             QStringLiteral("qrcode")});
    m_propWrap = new QCheckBox(QStringLiteral("自动换行"), objectPage);
    m_propCanGrow = new QCheckBox(QStringLiteral("内容多时增高"), objectPage);
    m_propCanGrow->setObjectName(QStringLiteral("chkPropCanGrow"));
    m_propStretch = new QCheckBox(QStringLiteral("随报表带增高"), objectPage);
    m_propStretch->setObjectName(QStringLiteral("chkPropStretch"));
    m_propBorder = new QComboBox(objectPage);
    m_propBorder->addItems({QStringLiteral("无"), QStringLiteral("四边"), QStringLiteral("下边")});
    m_propFormat = new QComboBox(objectPage);
    m_propFormat->setObjectName(QStringLiteral("cbbPropFormat"));
    m_propFormat->setEditable(true);
    m_propFormat->addItems({QString(), QStringLiteral("0.00"), QStringLiteral("#,##0.00"),
                            QStringLiteral("0.##"), QStringLiteral("0"), QStringLiteral("yyyy-MM-dd"),
                            QStringLiteral("yyyy年M月d日")});
    of->addRow(QStringLiteral("名称"), m_propName);
    of->addRow(QStringLiteral("内容"), m_propText);
    of->addRow(QStringLiteral("左"), m_propX);
    of->addRow(QStringLiteral("上"), m_propY);
    of->addRow(QStringLiteral("宽"), m_propW);
    of->addRow(QStringLiteral("高"), m_propH);
    of->addRow(QStringLiteral("字体"), m_propFamily);
    of->addRow(QStringLiteral("字号"), m_propFontSize);
    of->addRow(QString(), m_propBold);
    of->addRow(QStringLiteral("对齐"), m_propAlign);
    of->addRow(QStringLiteral("垂直对齐"), m_propVAlign);
    of->addRow(QString(), m_propWrap);
    of->addRow(QString(), m_propCanGrow);
    of->addRow(QString(), m_propStretch);
    of->addRow(QStringLiteral("边框"), m_propBorder);
    of->addRow(QStringLiteral("显示格式"), m_propFormat);
    of->addRow(QStringLiteral("线宽"), m_propLineWidth);
    of->addRow(QStringLiteral("条码类型"), m_propBarcode);
    auto *bandPage = new QWidget(m_propStack);
    auto *bf = new QFormLayout(bandPage);
    m_bandHeight = new QDoubleSpinBox(bandPage);
    m_bandHeight->setObjectName(QStringLiteral("edtBandHeight"));
    m_bandHeight->setRange(0, 1000);
    m_bandHeight->setDecimals(2);
    m_bandCondition = new QLineEdit(bandPage);
    m_bandCondition->setObjectName(QStringLiteral("edtBandCondition"));
    m_bandPadding = new QComboBox(bandPage);
    m_bandPadding->addItems(
        {QStringLiteral("不补足"), QStringLiteral("补足到行数"), QStringLiteral("补足到行数的倍数")});
    m_bandPadRows = new QLineEdit(bandPage);
    m_bandRowsPerPage = new QSpinBox(bandPage);
    m_bandRowsPerPage->setRange(0, 500);
    m_bandCanGrow = new QCheckBox(QStringLiteral("随内容增高"), bandPage);
    m_bandCanGrow->setObjectName(QStringLiteral("chkBandCanGrow"));
    m_bandGroupBy = new QLineEdit(bandPage);
    m_bandGroupBy->setObjectName(QStringLiteral("edtBandGroupBy"));
    m_bandGroupBy->setPlaceholderText(QStringLiteral("如 [从表.\"客户\"]"));
    m_bandRepeat = new QCheckBox(QStringLiteral("换页时重复打印"), bandPage);
    m_bandRepeat->setObjectName(QStringLiteral("chkBandRepeat"));
    m_bandNewPage = new QCheckBox(QStringLiteral("每组从新页开始"), bandPage);
    m_bandNewPage->setObjectName(QStringLiteral("chkBandNewPage"));
    bf->addRow(QStringLiteral("带高"), m_bandHeight);
    bf->addRow(QStringLiteral("打印条件"), m_bandCondition);
    bf->addRow(QString(), m_bandCanGrow);
    bf->addRow(QStringLiteral("分组条件"), m_bandGroupBy);
    bf->addRow(QString(), m_bandRepeat);
    bf->addRow(QString(), m_bandNewPage);
    bf->addRow(QStringLiteral("补足空行"), m_bandPadding);
    bf->addRow(QStringLiteral("补足行数"), m_bandPadRows);
    bf->addRow(QStringLiteral("每页行数"), m_bandRowsPerPage);
    m_propStack->addWidget(objectPage);
    m_propStack->addWidget(bandPage);
    propsLayout->addWidget(m_propStack);
    auto *apply = new QPushButton(QStringLiteral("应用"), props);
    apply->setObjectName(QStringLiteral("btnApply"));
    connect(apply, &QPushButton::clicked, this, [this] { applyProperties(); });
    propsLayout->addWidget(apply);
    propsLayout->addStretch();

    // Centre: rulers and view.
    auto *centre = new QWidget(this);
    auto *grid = new QGridLayout(centre);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_hRuler = new Ruler(Qt::Horizontal, m_view, centre);
    m_vRuler = new Ruler(Qt::Vertical, m_view, centre);
    grid->addWidget(m_hRuler, 0, 1);
    grid->addWidget(m_vRuler, 1, 0);
    grid->addWidget(m_view, 1, 1);
    m_view->scrolled = [this] {
        m_hRuler->update();
        m_vRuler->update();
        if (m_editor)
            m_editor->move(m_view->mapFromScene(m_editorAnchor));
    };

    auto *split = new QSplitter(this);
    split->addWidget(m_tree);
    split->addWidget(centre);
    split->addWidget(props);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(split);
    rebuildScene();
    updateProperties();
}

ReportDesigner::~ReportDesigner()
{
    // The children (scene, view, rulers, editor) are deleted by ~QWidget, when
    // this object is no longer a designer: nothing of theirs may call back into
    // it by then. An open editor would commit as it loses focus; the scene
    // reports selection changes while it deletes its items, and going away it
    // detaches from the view, whose scroll bars then move and call `scrolled`.
    m_rebuilding = true;
    if (m_editor)
        m_editor->finished = nullptr;
    m_view->scrolled = nullptr;
    m_scene->disconnect(this);
    // The items point back at the designer: they go while it is whole.
    m_view->setScene(nullptr);
    m_items.clear();
    m_bands.clear();
    delete m_scene;
    m_scene = nullptr;
}

QGraphicsView *ReportDesigner::view() const
{
    return m_view;
}

void ReportDesigner::buildTree()
{
    m_tree->clear();
    auto addGroup = [&](const QString &title) {
        auto *item = new QTreeWidgetItem(m_tree, {title});
        item->setFlags(Qt::ItemIsEnabled);
        return item;
    };
    auto addLeaf = [&](QTreeWidgetItem *parent, const QString &label, const QString &text) {
        auto *item = new QTreeWidgetItem(parent, {label});
        item->setData(0, Qt::UserRole, text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        return item;
    };
    for (const auto &[title, table] : {std::pair{QStringLiteral("主表"), &m_report.master()},
                                       std::pair{QStringLiteral("从表"), &m_report.detail()}}) {
        QTreeWidgetItem *group = addGroup(title);
        QStringList columns = table->columns();
        if (columns.isEmpty())
            columns = ReportSamples::rowsFor(m_template, title, 0).columns();
        for (const QString &c : columns)
            addLeaf(group, c, QStringLiteral("[%1.\"%2\"]").arg(title, c));
    }
    QTreeWidgetItem *vars = addGroup(QStringLiteral("变量"));
    QHash<QString, QTreeWidgetItem *> categories;
    for (const ReportVariableValue &v : m_report.variables()) {
        const QString cat = v.category.isEmpty() ? QStringLiteral("其他") : v.category;
        QTreeWidgetItem *&c = categories[cat];
        if (!c) {
            c = new QTreeWidgetItem(vars, {cat});
            c->setFlags(Qt::ItemIsEnabled);
        }
        addLeaf(c, v.name, QStringLiteral("[%1]").arg(v.name));
    }
    QTreeWidgetItem *system = addGroup(QStringLiteral("系统变量"));
    for (const QString &s : {QStringLiteral("Line#"), QStringLiteral("Page#"), QStringLiteral("TotalPages#"),
                             QStringLiteral("Date"), QStringLiteral("Time")})
        addLeaf(system, s, QStringLiteral("[%1]").arg(s));
    QTreeWidgetItem *functions = addGroup(QStringLiteral("函数"));
    addLeaf(functions, QStringLiteral("SmallToBig(金额)"), QStringLiteral("[SmallToBig(主表.\"YsMoney\")]"));
    addLeaf(functions, QStringLiteral("SUM(表达式)"), QStringLiteral("[SUM(从表.\"金额\")]"));
    addLeaf(functions, QStringLiteral("COUNT()"), QStringLiteral("[COUNT()]"));
    addLeaf(functions, QStringLiteral("IIF(条件, 是, 否)"), QStringLiteral("[IIF(1 > 0, '是', '否')]"));
    addLeaf(functions, QStringLiteral("FormatFloat(格式, 数)"),
            QStringLiteral("[FormatFloat('#,##0.00', 0)]"));
    addLeaf(functions, QStringLiteral("FormatDateTime(格式, 日期)"),
            QStringLiteral("[FormatDateTime('yyyy-MM-dd', Date)]"));
    m_tree->expandAll();
}

double ReportDesigner::snapped(double mm) const
{
    if (!m_snap || m_grid <= 0)
        return mm;
    return qRound(mm / m_grid) * m_grid;
}

void ReportDesigner::setGrid(double stepMm, bool snap)
{
    m_grid = stepMm;
    m_snap = snap;
}

double ReportDesigner::bandTop(BandType type) const
{
    for (BandItem *b : m_bands)
        if (b->type == type && b->child < 0)
            return b->pos().y();
    return -1;
}

BandType ReportDesigner::bandAt(double sceneY) const
{
    BandType found = m_currentBand;
    for (BandItem *b : m_bands)
        if (b->child < 0 && sceneY >= b->pos().y() - 1e-6)
            found = b->type;
    for (BandItem *b : m_bands)
        if (b->child < 0 && sceneY >= b->pos().y() && sceneY <= b->pos().y() + b->rect().height())
            return b->type;
    return found;
}

void ReportDesigner::rebuildScene()
{
    m_rebuilding = true;
    const QList<ObjectRef> keep = selection();
    m_scene->clear();
    m_bands.clear();
    m_items.clear();
    const PageSetup &page = m_template.page;
    const double width = page.width - page.marginLeft - page.marginRight;

    double y = page.marginTop;
    QList<std::pair<const Band *, int>> stacked;
    for (BandType t : bandOrder()) {
        const Band *b = m_template.band(t);
        if (!b || t == BandType::PageFooter)
            continue;
        stacked.append({b, -1});
        for (int c = 0; c < b->children.size(); ++c)
            stacked.append({b, c});
    }
    double contentBottom = y;
    for (const auto &s : stacked)
        contentBottom += s.second < 0 ? s.first->height : s.first->children.at(s.second).height;
    const Band *footer = m_template.band(BandType::PageFooter);
    const double footerTop =
        qMax(contentBottom, page.height - page.marginBottom - (footer ? footer->height : 0));
    const double pageHeight =
        qMax(page.height, footerTop + (footer ? footer->height : 0) + page.marginBottom);

    m_scene->setSceneRect(-Gutter, -5, page.width + Gutter + 10, pageHeight + 10);
    auto *paper = m_scene->addRect(0, 0, page.width, pageHeight, QPen(Qt::darkGray, 0), QBrush(Qt::white));
    paper->setZValue(-3);
    if (!m_template.backgroundImage.isEmpty()) {
        const QImage image = QImage::fromData(m_template.backgroundImage);
        if (!image.isNull()) {
            auto *bg = m_scene->addPixmap(QPixmap::fromImage(image));
            bg->setTransform(QTransform::fromScale(page.width / image.width(), page.height / image.height()));
            bg->setOpacity(0.45);
            bg->setZValue(-2);
        }
    }
    auto *margins = m_scene->addRect(page.marginLeft, page.marginTop, width,
                                     page.height - page.marginTop - page.marginBottom,
                                     QPen(QColor(200, 200, 200), 0, Qt::DotLine));
    margins->setZValue(-2);

    auto addBand = [&](const Band &b, int child, double top) {
        auto *item = new BandItem(this, b.type, child, width, b.height);
        if (b.canGrow)
            item->mark = QStringLiteral(" 增高");
        if (b.type == BandType::GroupHeader && child < 0)
            item->note = b.groupBy.trimmed();
        item->setPos(page.marginLeft, top);
        m_scene->addItem(item);
        m_bands.append(item);
        for (int i = 0; i < b.objects.size(); ++i) {
            auto *o = new ObjectItem(this, ObjectRef{b.type, child, i}, b.objects.at(i));
            o->setParentItem(item);
            m_items.append(o);
        }
    };
    for (const auto &s : stacked) {
        const Band &b = s.second < 0 ? *s.first : s.first->children.at(s.second);
        addBand(b, s.second, y);
        y += b.height;
    }
    if (footer)
        addBand(*footer, -1, footerTop);
    m_hRuler->origin = 0;
    m_vRuler->origin = 0;
    for (ObjectItem *item : m_items)
        item->setSelected(keep.contains(item->ref));
    m_rebuilding = false;
    m_hRuler->update();
    m_vRuler->update();
    updateProperties();
}

Band *ReportDesigner::bandOf(const ObjectRef &ref, ReportTemplate &tpl) const
{
    Band *b = tpl.band(ref.band);
    if (!b)
        return nullptr;
    if (ref.child >= 0)
        return ref.child < b->children.size() ? &b->children[ref.child] : nullptr;
    return b;
}

const ReportObject *ReportDesigner::object(const ObjectRef &ref) const
{
    Band *b = bandOf(ref, const_cast<ReportTemplate &>(m_template));
    if (!b || ref.index < 0 || ref.index >= b->objects.size())
        return nullptr;
    return &b->objects.at(ref.index);
}

void ReportDesigner::applySnapshot(const QJsonObject &json)
{
    ReportTemplate t;
    QString error;
    if (!t.fromJson(json, m_report.functions(), &error)) {
        ShowError(error, QStringLiteral("错误提示"));
        return;
    }
    m_template = t;
    rebuildScene();
}

void ReportDesigner::pushChange(const QString &text, const std::function<void(ReportTemplate &)> &change)
{
    const QJsonObject before = m_template.toJson();
    ReportTemplate changed = m_template;
    change(changed);
    QString error;
    if (!changed.compile(m_report.functions(), &error)) {
        ShowError(error, QStringLiteral("错误提示"));
        rebuildScene();
        return;
    }
    m_template = changed;
    const QJsonObject after = m_template.toJson();
    if (after == before) {
        rebuildScene();
        return;
    }
    m_undo->push(new SnapshotCommand(this, before, after, text));
    rebuildScene();
}

ObjectRef ReportDesigner::addObject(ObjectType type, BandType band, const QPointF &posMm, const QString &text,
                                    const QByteArray &imageData, int child)
{
    if (!m_template.band(band)) {
        Band b;
        b.type = band;
        b.height = 8;
        m_template.bands.append(b);
    }
    if (child >= m_template.band(band)->children.size())
        child = -1;
    const Band *target = child < 0 ? m_template.band(band) : &m_template.band(band)->children.at(child);
    ObjectRef ref{band, child, int(target->objects.size())};
    pushChange(QStringLiteral("添加对象"), [&](ReportTemplate &t) {
        Band *into = bandOf(ref, t);
        ReportObject o;
        o.type = type;
        const QString prefix = type == ObjectType::Text ? QStringLiteral("txt") : QStringLiteral("obj");
        o.name = prefix + QString::number(t.allObjects().size() + 1);
        const double h = qMin(6.0, qMax(1.0, into->height));
        switch (type) {
        case ObjectType::Text:
            o.geometry = QRectF(posMm, QSizeF(30, h));
            o.text = text.isEmpty() ? QStringLiteral("文本") : text;
            o.font.size = 9;
            break;
        case ObjectType::Line:
            o.geometry = QRectF(posMm, QSizeF(40, 0));
            break;
        case ObjectType::Rect:
            o.geometry = QRectF(posMm, QSizeF(30, h));
            break;
        case ObjectType::Image:
            o.geometry = QRectF(posMm, QSizeF(30, h));
            o.imageData = imageData;
            break;
        case ObjectType::Barcode:
            o.geometry = QRectF(posMm, QSizeF(40, h));
            o.text = text.isEmpty() ? QStringLiteral("[从表.\"条码\"]") : text;
            break;
        }
        o.geometry.moveTopLeft(QPointF(snapped(posMm.x()), snapped(posMm.y())));
        into->objects.append(o);
    });
    select({ref});
    return ref;
}

void ReportDesigner::addBand(BandType type)
{
    if (m_template.band(type))
        return;
    pushChange(QStringLiteral("添加报表带"), [&](ReportTemplate &t) {
        Band b;
        b.type = type;
        b.height = 10;
        t.bands.append(b);
    });
    m_currentBand = type;
    updateProperties();
}

void ReportDesigner::addChildBand(BandType parent)
{
    if (!m_template.band(parent))
        return;
    pushChange(QStringLiteral("添加子带"), [&](ReportTemplate &t) {
        Band c;
        c.type = parent;
        c.height = 6;
        t.band(parent)->children.append(c);
    });
}

void ReportDesigner::removeBand(BandType type)
{
    if (!m_template.band(type))
        return;
    pushChange(QStringLiteral("删除报表带"), [&](ReportTemplate &t) {
        t.bands.removeIf([type](const Band &b) { return b.type == type; });
    });
}

void ReportDesigner::zoomBy(double factor)
{
    const double current = m_view->transform().m11();
    if ((factor > 1 && current > 20) || (factor < 1 && current < 0.8))
        return;
    m_view->scale(factor, factor);
    m_hRuler->update();
    m_vRuler->update();
}

void ReportDesigner::dropText(const QPointF &scenePos, const QString &text)
{
    // The band (or child band) under the drop point; below the last band the
    // nearest one above.
    BandItem *target = nullptr;
    for (BandItem *b : m_bands)
        if (scenePos.y() >= b->pos().y() - 1e-6 && (!target || b->pos().y() >= target->pos().y()))
            target = b;
    if (!target && !m_bands.isEmpty())
        target = m_bands.first();
    if (!target) {
        addObject(ObjectType::Text, m_currentBand, QPointF(0, 0), text);
        return;
    }
    addObject(
        ObjectType::Text, target->type,
        QPointF(qMax(0.0, scenePos.x() - target->pos().x()), qMax(0.0, scenePos.y() - target->pos().y())),
        text, {}, target->child);
}

void ReportDesigner::deleteSelection()
{
    removeObjects(QStringLiteral("删除"));
}

void ReportDesigner::removeObjects(const QString &undoText)
{
    QList<ObjectRef> refs = selection();
    if (refs.isEmpty())
        return;
    std::sort(refs.begin(), refs.end(),
              [](const ObjectRef &a, const ObjectRef &b) { return a.index > b.index; });
    pushChange(undoText, [&](ReportTemplate &t) {
        for (const ObjectRef &r : refs)
            if (Band *b = bandOf(r, t))
                b->objects.removeAt(r.index);
    });
}

void ReportDesigner::nudgeSelection(double dx, double dy, bool resize)
{
    const QList<ObjectRef> refs = selection();
    if (refs.isEmpty())
        return;
    pushChange(resize ? QStringLiteral("改变大小") : QStringLiteral("移动"), [&](ReportTemplate &t) {
        for (const ObjectRef &r : refs) {
            QRectF &g = bandOf(r, t)->objects[r.index].geometry;
            if (resize) {
                g.setWidth(g.width() == 0 ? 0 : qMax(0.5, g.width() + dx));
                g.setHeight(g.height() == 0 ? 0 : qMax(0.5, g.height() + dy));
            } else {
                g.translate(dx, dy);
            }
        }
    });
}

void ReportDesigner::alignSelection(Align how)
{
    const QList<ObjectRef> refs = selection();
    if (refs.size() < 2)
        return;
    const QRectF anchor = object(anchorOf(refs))->geometry;
    pushChange(QStringLiteral("对齐"), [&](ReportTemplate &t) {
        for (const ObjectRef &r : refs) {
            QRectF &g = bandOf(r, t)->objects[r.index].geometry;
            switch (how) {
            case Align::Left:
                g.moveLeft(anchor.left());
                break;
            case Align::Right:
                g.moveRight(anchor.right());
                break;
            case Align::Top:
                g.moveTop(anchor.top());
                break;
            case Align::Bottom:
                g.moveBottom(anchor.bottom());
                break;
            case Align::HCenter:
                g.moveLeft(anchor.center().x() - g.width() / 2);
                break;
            }
        }
    });
}

void ReportDesigner::distributeSelection(Qt::Orientation orientation)
{
    QList<ObjectRef> refs = selection();
    if (refs.size() < 3)
        return;
    const bool h = orientation == Qt::Horizontal;
    std::sort(refs.begin(), refs.end(), [&](const ObjectRef &a, const ObjectRef &b) {
        return h ? object(a)->geometry.left() < object(b)->geometry.left()
                 : object(a)->geometry.top() < object(b)->geometry.top();
    });
    const QRectF first = object(refs.first())->geometry;
    const QRectF last = object(refs.last())->geometry;
    double total = 0;
    for (const ObjectRef &r : refs)
        total += h ? object(r)->geometry.width() : object(r)->geometry.height();
    const double span = h ? last.right() - first.left() : last.bottom() - first.top();
    const double gap = (span - total) / (refs.size() - 1);
    pushChange(QStringLiteral("等距分布"), [&](ReportTemplate &t) {
        double at = h ? first.left() : first.top();
        for (const ObjectRef &r : refs) {
            QRectF &g = bandOf(r, t)->objects[r.index].geometry;
            if (h) {
                g.moveLeft(at);
                at += g.width() + gap;
            } else {
                g.moveTop(at);
                at += g.height() + gap;
            }
        }
    });
}

void ReportDesigner::setBandHeight(BandType band, double heightMm)
{
    pushChange(QStringLiteral("修改带高"), [&](ReportTemplate &t) {
        if (Band *b = t.band(band))
            b->height = qMax(0.0, heightMm);
    });
}

void ReportDesigner::commitBandHeight(BandType type, int child, double heightMm)
{
    pushChange(QStringLiteral("修改带高"), [&](ReportTemplate &t) {
        Band *b = t.band(type);
        if (b && child >= 0 && child < b->children.size())
            b = &b->children[child];
        if (b)
            b->height = qMax(0.0, heightMm);
    });
}

void ReportDesigner::setObjectGeometry(const ObjectRef &ref, const QRectF &geometry)
{
    pushChange(QStringLiteral("移动"), [&](ReportTemplate &t) {
        if (Band *b = bandOf(ref, t))
            b->objects[ref.index].geometry = geometry;
    });
}

bool ReportDesigner::setObjectText(const ObjectRef &ref, const QString &text)
{
    const QJsonObject before = m_template.toJson();
    pushChange(QStringLiteral("修改内容"), [&](ReportTemplate &t) {
        if (Band *b = bandOf(ref, t))
            b->objects[ref.index].text = text;
    });
    return m_template.toJson() != before;
}

void ReportDesigner::commitItemGeometry()
{
    struct Move {
        ObjectRef from;
        QRectF geometry;
        BandItem *to;
    };
    QList<Move> moves;
    for (ObjectItem *item : m_items) {
        if (item->geometryMm() == item->object.geometry)
            continue;
        // An object dropped over another band moves into that band.
        const QPointF centre = item->mapToScene(item->rect().center());
        BandItem *to = nullptr;
        for (BandItem *b : m_bands)
            if (centre.y() >= b->pos().y() && centre.y() < b->pos().y() + b->rect().height())
                to = b;
        BandItem *from = static_cast<BandItem *>(item->parentItem());
        // Only a moved object changes band, not one resized across a border.
        if (!to || item->pos() == item->object.geometry.topLeft())
            to = from;
        QRectF g = item->geometryMm();
        if (to != from) {
            g.translate(from->pos() - to->pos());
            g.moveTopLeft(QPointF(snapped(g.left()), snapped(g.top())));
        }
        moves.append({item->ref, g, to});
    }
    if (moves.isEmpty())
        return;
    pushChange(QStringLiteral("移动"), [&](ReportTemplate &t) {
        QList<std::tuple<ObjectRef, ReportObject>> transfers;
        for (const Move &m : moves) {
            Band *b = bandOf(m.from, t);
            if (!b)
                continue;
            b->objects[m.from.index].geometry = m.geometry;
            if (m.to->type != m.from.band || m.to->child != m.from.child)
                transfers.append({ObjectRef{m.to->type, m.to->child, -1}, b->objects.at(m.from.index)});
        }
        // Remove transferred objects from the back so the indexes stay right.
        QList<ObjectRef> removed;
        for (const Move &m : moves)
            if (m.to->type != m.from.band || m.to->child != m.from.child)
                removed.append(m.from);
        std::sort(removed.begin(), removed.end(),
                  [](const ObjectRef &a, const ObjectRef &b) { return a.index > b.index; });
        for (const ObjectRef &r : removed)
            bandOf(r, t)->objects.removeAt(r.index);
        for (const auto &[target, object] : transfers)
            if (Band *b = bandOf(ObjectRef{target.band, target.child, 0}, t))
                b->objects.append(object);
    });
}

void ReportDesigner::setBackgroundImage(const QByteArray &imageData)
{
    pushChange(QStringLiteral("背景图"), [&](ReportTemplate &t) { t.backgroundImage = imageData; });
}

void ReportDesigner::select(const QList<ObjectRef> &refs)
{
    m_rebuilding = true;
    for (ObjectItem *item : m_items)
        item->setSelected(refs.contains(item->ref));
    m_rebuilding = false;
    m_primary = refs.value(0);
    if (!refs.isEmpty()) {
        m_currentBand = refs.first().band;
        m_currentChild = refs.first().child;
    }
    updateProperties();
}

QList<ObjectRef> ReportDesigner::selection() const
{
    QList<ObjectRef> out;
    for (ObjectItem *item : m_items)
        if (item->isSelected())
            out.append(item->ref);
    return out;
}

void ReportDesigner::updateProperties()
{
    const QList<ObjectRef> sel = selection();
    if (sel.size() == 1) {
        const ReportObject *o = object(sel.first());
        if (!o)
            return;
        m_currentBand = sel.first().band;
        m_propStack->setCurrentIndex(0);
        m_propTitle->setText(QStringLiteral("对象属性"));
        m_propName->setText(o->name);
        m_propText->setText(o->text);
        m_propX->setValue(o->geometry.x());
        m_propY->setValue(o->geometry.y());
        m_propW->setValue(o->geometry.width());
        m_propH->setValue(o->geometry.height());
        m_propFontSize->setValue(o->font.size);
        m_propBold->setChecked(o->font.bold);
        m_propAlign->setCurrentIndex(
            o->alignment & Qt::AlignHCenter ? 1 : (o->alignment & Qt::AlignRight ? 2 : 0));
        m_propVAlign->setCurrentIndex(o->alignment & Qt::AlignTop ? 0
                                                                  : (o->alignment & Qt::AlignBottom ? 2 : 1));
        m_propFamily->setCurrentText(o->font.family);
        m_propLineWidth->setValue(o->type == ObjectType::Text ? o->border.width : o->lineWidth);
        m_propBarcode->setCurrentText(o->barcodeType);
        m_propBarcode->setEnabled(o->type == ObjectType::Barcode);
        m_propWrap->setChecked(o->wordWrap);
        m_propCanGrow->setChecked(o->canGrow);
        m_propCanGrow->setEnabled(o->type == ObjectType::Text);
        m_propStretch->setChecked(o->stretch);
        m_propBorder->setCurrentIndex(!o->border.any() ? 0 : (o->border.left && o->border.top ? 1 : 2));
        m_propFormat->setCurrentText(o->format);
        return;
    }
    m_propStack->setCurrentIndex(1);
    m_propTitle->setText(QStringLiteral("报表带：%1").arg(bandCaption(m_currentBand)));
    const Band *b = m_template.band(m_currentBand);
    m_bandHeight->setValue(b ? b->height : 0);
    m_bandCondition->setText(b ? b->condition : QString());
    m_bandPadding->setCurrentIndex(b ? int(b->padding) : 0);
    m_bandPadRows->setText(b ? b->paddingRows : QString());
    m_bandRowsPerPage->setValue(b ? b->rowsPerPage : 0);
    m_bandCanGrow->setChecked(b && b->canGrow);
    m_bandCanGrow->setEnabled(m_currentBand != BandType::PageFooter);
    m_bandGroupBy->setText(b ? b->groupBy : QString());
    m_bandRepeat->setChecked(b && b->repeatOnNewPage);
    m_bandNewPage->setChecked(b && b->startNewPage);
    const bool group = m_currentBand == BandType::GroupHeader;
    m_bandGroupBy->setEnabled(group);
    m_bandRepeat->setEnabled(group);
    m_bandNewPage->setEnabled(group);
    const bool detail = m_currentBand == BandType::Detail;
    m_bandPadding->setEnabled(detail);
    m_bandPadRows->setEnabled(detail);
    m_bandRowsPerPage->setEnabled(detail);
}

void ReportDesigner::applyProperties()
{
    const QList<ObjectRef> sel = selection();
    if (sel.size() == 1) {
        const ObjectRef ref = sel.first();
        pushChange(QStringLiteral("修改属性"), [&](ReportTemplate &t) {
            Band *b = bandOf(ref, t);
            if (!b)
                return;
            ReportObject &o = b->objects[ref.index];
            o.name = m_propName->text().trimmed();
            o.text = m_propText->text();
            o.geometry = QRectF(m_propX->value(), m_propY->value(), m_propW->value(), m_propH->value());
            o.font.size = m_propFontSize->value();
            o.font.bold = m_propBold->isChecked();
            const Qt::Alignment v = m_propVAlign->currentIndex() == 0   ? Qt::AlignTop
                                    : m_propVAlign->currentIndex() == 2 ? Qt::AlignBottom
                                                                        : Qt::AlignVCenter;
            o.font.family = m_propFamily->currentText().trimmed();
            if (o.type == ObjectType::Text)
                o.border.width = m_propLineWidth->value();
            else
                o.lineWidth = m_propLineWidth->value();
            if (o.type == ObjectType::Barcode)
                o.barcodeType = m_propBarcode->currentText();
            o.alignment = v | (m_propAlign->currentIndex() == 1   ? Qt::AlignHCenter
                               : m_propAlign->currentIndex() == 2 ? Qt::AlignRight
                                                                  : Qt::AlignLeft);
            o.wordWrap = m_propWrap->isChecked();
            o.canGrow = o.type == ObjectType::Text && m_propCanGrow->isChecked();
            o.stretch = m_propStretch->isChecked();
            const int border = m_propBorder->currentIndex();
            o.border.left = o.border.top = o.border.right = border == 1;
            o.border.bottom = border != 0;
            o.format = m_propFormat->currentText().trimmed();
        });
        return;
    }
    const BandType type = m_currentBand;
    pushChange(QStringLiteral("修改报表带"), [&](ReportTemplate &t) {
        Band *b = t.band(type);
        if (!b)
            return;
        b->height = m_bandHeight->value();
        b->condition = m_bandCondition->text().trimmed();
        b->canGrow = type != BandType::PageFooter && m_bandCanGrow->isChecked();
        if (type == BandType::GroupHeader) {
            b->groupBy = m_bandGroupBy->text().trimmed();
            b->repeatOnNewPage = m_bandRepeat->isChecked();
            b->startNewPage = m_bandNewPage->isChecked();
        }
        if (type == BandType::Detail) {
            b->padding = PaddingMode(m_bandPadding->currentIndex());
            b->paddingRows = m_bandPadRows->text().trimmed();
            b->rowsPerPage = m_bandRowsPerPage->value();
        }
    });
}

void ReportDesigner::keyPressEvent(QKeyEvent *event)
{
    const double step = (event->modifiers() & Qt::ControlModifier) ? 0.1 : qMax(0.1, m_grid);
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        nudgeSelection(-step, 0, resize);
        return;
    case Qt::Key_Right:
        nudgeSelection(step, 0, resize);
        return;
    case Qt::Key_Up:
        nudgeSelection(0, -step, resize);
        return;
    case Qt::Key_Down:
        nudgeSelection(0, step, resize);
        return;
    case Qt::Key_Delete:
        deleteSelection();
        return;
    case Qt::Key_F2:
        if (selection().size() == 1)
            editObjectText(selection().first());
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool ReportDesigner::isModified() const
{
    return m_template.toJson() != m_savedJson;
}

bool ReportDesigner::save()
{
    if (m_editor && !finishTextEdit(true))
        return false;
    QString error;
    if (!m_report.saveTemplate(m_template, &error)) {
        ShowError(QStringLiteral("保存失败，错误信息：") + error, QStringLiteral("错误提示"));
        return false;
    }
    m_savedJson = m_template.toJson();
    m_savedOnce = true;
    m_undo->setClean();
    return true;
}

bool ReportDesigner::livePreview(bool show, int *pages)
{
    Report sample;
    sample.setTemplate(m_template, m_report.fileName());
    DataTable master = m_report.master();
    DataTable detail = m_report.detail();
    if (master.columnCount() == 0 || master.rowCount() == 0)
        master = ReportSamples::rowsFor(m_template, QStringLiteral("主表"), 1);
    if (detail.columnCount() == 0)
        detail = ReportSamples::rowsFor(m_template, QStringLiteral("从表"), 5);
    sample.setMaster(master);
    sample.setDetail(detail);
    const QList<ReportVariableValue> vars = m_report.variables();
    if (!vars.isEmpty()) {
        sample.clearVariables();
        for (const ReportVariableValue &v : vars)
            sample.addVariable(v.name, v.value.toVariant(), v.category);
    }
    QString error;
    if (!sample.prepare(&error)) {
        ShowError(error, QStringLiteral("错误提示"));
        return false;
    }
    if (pages)
        *pages = sample.prepared().pageCount();
    if (show) {
        ReportPreview preview(sample, this);
        preview.exec();
    }
    return true;
}

void ReportDesigner::setCurrentBand(BandType type, int child)
{
    m_currentBand = type;
    m_currentChild = child;
}

ObjectRef ReportDesigner::anchorOf(const QList<ObjectRef> &refs) const
{
    return refs.contains(m_primary) ? m_primary : refs.first();
}

void ReportDesigner::sameSizeSelection(Qt::Orientations which)
{
    const QList<ObjectRef> refs = selection();
    if (refs.size() < 2)
        return;
    const QRectF anchor = object(anchorOf(refs))->geometry;
    pushChange(QStringLiteral("同样大小"), [&](ReportTemplate &t) {
        for (const ObjectRef &r : refs) {
            ReportObject &o = bandOf(r, t)->objects[r.index];
            // A horizontal line stays flat, a vertical one thin.
            const bool line = o.type == ObjectType::Line;
            if ((which & Qt::Horizontal) && !(line && o.geometry.width() == 0))
                o.geometry.setWidth(anchor.width());
            if ((which & Qt::Vertical) && !(line && o.geometry.height() == 0))
                o.geometry.setHeight(anchor.height());
        }
    });
}

void ReportDesigner::copySelection()
{
    const QList<ObjectRef> refs = selection();
    if (refs.isEmpty())
        return;
    QJsonArray objects;
    QStringList texts;
    for (const ObjectRef &r : refs) {
        const ReportObject *o = object(r);
        objects.append(ReportTemplate::objectToJson(*o));
        if (!o->text.isEmpty())
            texts << o->text;
    }
    QJsonObject json;
    json[QLatin1String("band")] = ReportTemplate::bandTypeName(refs.first().band);
    json[QLatin1String("child")] = refs.first().child;
    json[QLatin1String("objects")] = objects;
    auto *mime = new QMimeData;
    mime->setData(ObjectsMime, QJsonDocument(json).toJson(QJsonDocument::Compact));
    mime->setText(texts.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(mime);
    m_pasteCount = 0;
}

void ReportDesigner::cutSelection()
{
    copySelection();
    // Nothing is left to hide: the first paste goes back to the same place.
    m_pasteCount = -1;
    removeObjects(QStringLiteral("剪切"));
}

QList<ObjectRef> ReportDesigner::paste()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return {};
    BandType band = m_currentBand;
    int child = m_currentChild;
    const QList<ObjectRef> sel = selection();
    if (!sel.isEmpty()) {
        band = sel.first().band;
        child = sel.first().child;
    }
    if (!m_template.band(band))
        return {};
    if (child >= m_template.band(band)->children.size())
        child = -1;
    if (!mime->hasFormat(ObjectsMime)) {
        // Text from elsewhere becomes a text object.
        const QString text = mime->text().trimmed();
        if (text.isEmpty())
            return {};
        const ObjectRef ref = addObject(ObjectType::Text, band, QPointF(0, 0), text, {}, child);
        return object(ref) && object(ref)->text == text ? QList<ObjectRef>{ref} : QList<ObjectRef>{};
    }
    const QJsonObject json = QJsonDocument::fromJson(mime->data(ObjectsMime)).object();
    QList<ReportObject> objects;
    for (const QJsonValue &v : json.value(QLatin1String("objects")).toArray()) {
        ReportObject o;
        QString error;
        if (ReportTemplate::objectFromJson(v.toObject(), &o, &error))
            objects.append(o);
    }
    if (objects.isEmpty())
        return {};
    // Pasted over their originals, copies would hide them: each paste into
    // the band they came from moves on a little.
    const bool ownBand = json.value(QLatin1String("band")).toString() == ReportTemplate::bandTypeName(band) &&
                         json.value(QLatin1String("child")).toInt(-1) == child;
    const double offset = ownBand ? PasteStep * ++m_pasteCount : 0;
    QSet<QString> taken;
    for (const ReportObject *o : m_template.allObjects())
        taken.insert(o->name);
    const ObjectRef into{band, child, 0};
    const int first = int(bandOf(into, m_template)->objects.size());
    pushChange(QStringLiteral("粘贴"), [&](ReportTemplate &t) {
        Band *b = bandOf(into, t);
        for (ReportObject o : std::as_const(objects)) {
            QRectF &g = o.geometry;
            g.translate(offset, 0);
            // Down as well, but inside the band as far as it has room.
            g.moveTop(qBound(0.0, g.top() + offset, qMax(0.0, b->height - g.height())));
            if (taken.contains(o.name)) {
                QString base = o.name;
                while (!base.isEmpty() && base.back().isDigit())
                    base.chop(1);
                int n = 2;
                while (taken.contains(base + QString::number(n)))
                    ++n;
                o.name = base + QString::number(n);
            }
            if (!o.name.isEmpty())
                taken.insert(o.name);
            b->objects.append(o);
        }
    });
    QList<ObjectRef> added;
    const int count = int(bandOf(into, m_template)->objects.size());
    for (int i = first; i < count; ++i)
        added.append(ObjectRef{band, child, i});
    select(added);
    return added;
}

QPlainTextEdit *ReportDesigner::textEditor() const
{
    return m_editor;
}

void ReportDesigner::editObjectText(const ObjectRef &ref)
{
    const ReportObject *o = object(ref);
    if (!o || (o->type != ObjectType::Text && o->type != ObjectType::Barcode))
        return;
    if (m_editor && !finishTextEdit(true))
        return;
    ObjectItem *item = nullptr;
    for (ObjectItem *i : std::as_const(m_items))
        if (i->ref == ref)
            item = i;
    if (!item)
        return;
    select({ref});
    m_editing = ref;
    m_editor = new InplaceEditor(m_view->viewport());
    m_editor->setObjectName(QStringLiteral("edtInplace"));
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setPlainText(o->text);
    // The text at about the size it prints at the current zoom.
    QFont font = m_editor->font();
    font.setFamilies(ReportFonts::chineseFamilies());
    font.setPixelSize(qMax(9, qRound(o->font.size * 25.4 / 72 * m_view->transform().m11())));
    m_editor->setFont(font);
    m_editorAnchor = item->sceneBoundingRect().topLeft();
    const QRect r = m_view->mapFromScene(item->sceneBoundingRect()).boundingRect();
    m_editor->setGeometry(
        QRect(r.topLeft(),
              QSize(qMax(r.width(), 160), qMax(r.height(), m_editor->fontMetrics().height() * 3 + 8))));
    m_editor->selectAll();
    m_editor->finished = [this](bool commit) { finishTextEdit(commit); };
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
}

bool ReportDesigner::finishTextEdit(bool commit)
{
    if (!m_editor || m_editorBusy)
        return false;
    const QString text = m_editor->toPlainText();
    const ObjectRef ref = m_editing;
    const ReportObject *o = object(ref);
    const bool changed = commit && o && text != o->text;
    if (changed) {
        // Checked before the editor closes, so a slip does not lose the typing.
        QString error;
        const TextTemplate parsed = TextTemplate::parse(text, &error);
        if (error.isEmpty())
            parsed.checkFunctions(m_report.functions(), &error);
        if (!error.isEmpty()) {
            m_editorBusy = true;
            ShowError(QStringLiteral("对象“%1”：%2").arg(o->name.isEmpty() ? o->text : o->name, error),
                      QStringLiteral("错误提示"));
            m_editorBusy = false;
            if (m_editor)
                m_editor->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    InplaceEditor *editor = m_editor;
    m_editor = nullptr;
    m_editing = ObjectRef();
    editor->finished = nullptr;
    editor->hide();
    editor->deleteLater();
    m_view->setFocus(Qt::OtherFocusReason);
    return changed ? setObjectText(ref, text) : true;
}

void ReportDesigner::reject()
{
    if (m_editor && !finishTextEdit(true))
        return;
    if (isModified() && AskYesNo(QStringLiteral("报表模板已修改，是否保存？"), QStringLiteral("系统询问"))) {
        if (!save())
            return;
    }
    QDialog::reject();
}

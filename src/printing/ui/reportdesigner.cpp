// The designer window: its toolbar and layout, the scene built from the
// template, undo through snapshots, selection, the property panel's link, the
// text editor in place, saving and the live preview. The editing operations
// and the clipboard are in reportdesigneredit.cpp; the parts of the window
// have their own files (banditem, objectitem, designview, ruler, fieldtree,
// propertypanel, inplaceeditor).
#include "reportdesigner.h"

#include "banditem.h"
#include "designview.h"
#include "expression.h"
#include "fieldtree.h"
#include "inplaceeditor.h"
#include "objectitem.h"
#include "pagesetupdialog.h"
#include "prompter.h"
#include "propertypanel.h"
#include "report.h"
#include "reportpreview.h"
#include "reportsamples.h"
#include "ruler.h"
#include "shippedtemplates.h"
#include "textengine.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QImage>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

// One step of undo: the template before and after, as JSON.
class SnapshotCommand : public QUndoCommand {
public:
    // The command keeps a raw pointer to the designer, so it must not be undone or redone after
    // the designer is gone; the undo stack is the designer's child.
    SnapshotCommand(ReportDesigner *d, const QJsonObject &before, const QJsonObject &after,
                    const QString &text)
        : QUndoCommand(text), m_d(d), m_before(before), m_after(after)
    {
    }
    // Undo goes through applySnapshot, which parses the JSON again and rebuilds the whole scene,
    // so items from before the undo are not kept.
    void undo() override { m_d->applySnapshot(m_before); }
    // QUndoStack::push calls redo at once, but pushChange has already put the new template in
    // place before pushing, so the first redo does nothing and only later redos restore the after
    // state.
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

// The designer edits m_template, and the report itself is written only by save, saveAs or
// restoreDefault; m_savedJson, set below, is the baseline isModified compares against.
ReportDesigner::ReportDesigner(Report &report, QWidget *parent)
    : QDialog(parent), m_report(report), m_template(report.reportTemplate())
{
    setObjectName(QStringLiteral("ReportDesigner"));
    updateTitle();
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Opens maximised; restored, it keeps a size that fits small screens.
    resize(1000, 700);
    setWindowState(windowState() | Qt::WindowMaximized);
    m_savedJson = m_template.toJson();
    m_undo = new QUndoStack(this);
    m_scene = new QGraphicsScene(this);
    m_view = new DesignView(this, m_scene);
    // Scene units are millimetres, so this starts the view at 3.5 pixels per millimetre; zoomBy
    // and the in-place editor's font size both read this scale back from the transform.
    m_view->scale(3.5, 3.5);
    // Selection changes made by rebuildScene or select are ignored here because those set
    // m_rebuilding; they call updateProperties themselves once they are done, not once for every
    // item.
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] {
        if (!m_rebuilding)
            updateProperties();
    });

    // Two tool bars, one above the other, so that a 1024 pixel wide screen
    // shows nearly every button; what does not fit is behind the bar's
    // extension button.
    auto *fileBar = new QToolBar(this);
    fileBar->setObjectName(QStringLiteral("tbFile"));
    auto *editBar = new QToolBar(this);
    editBar->setObjectName(QStringLiteral("tbEdit"));
    // add captures this pointer by reference, so assigning another bar to it later sends the
    // actions added after that to the other bar.
    QToolBar *toolbar = fileBar;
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
    m_saveAs = add(QStringLiteral("actSaveAs"), QStringLiteral("另存为"), [this] { saveAs(); });
    // Hidden until setTemplateList supplies both list callbacks.
    m_saveAs->setVisible(false);
    QAction *restore = add(QStringLiteral("actRestoreDefault"), QStringLiteral("恢复默认模板"),
                           [this] { restoreDefault(); });
    // Shown only when the file's base name is a shipped template; restoreDefault checks this again
    // itself.
    restore->setVisible(isShippedTemplate(QFileInfo(m_report.fileName()).completeBaseName()));
    // The stack's own undo and redo actions enable and disable themselves, so they are added to
    // the bar directly rather than through add.
    QAction *undo = m_undo->createUndoAction(this, QStringLiteral("撤销"));
    undo->setObjectName(QStringLiteral("actUndo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_undo->createRedoAction(this, QStringLiteral("重做"));
    redo->setObjectName(QStringLiteral("actRedo"));
    redo->setShortcut(QKeySequence::Redo);
    toolbar->addAction(undo);
    toolbar->addAction(redo);
    toolbar->addSeparator();
    add(
        QStringLiteral("actCut"), QStringLiteral("剪切"), [this] { cutSelection(); }, QKeySequence::Cut);
    add(
        QStringLiteral("actCopy"), QStringLiteral("复制"), [this] { copySelection(); }, QKeySequence::Copy);
    add(
        QStringLiteral("actPaste"), QStringLiteral("粘贴"), [this] { paste(); }, QKeySequence::Paste);
    add(QStringLiteral("actDelete"), QStringLiteral("删除"), [this] { deleteSelection(); });
    toolbar = editBar;
    auto addTool = [&](const QString &name, const QString &text, ObjectType type) {
        // Image objects need their bytes first: a cancelled file dialog adds nothing, and so does
        // a file that cannot be opened or decoded. Every other type is added with no image data,
        // at the top left of the current band or child band.
        add(name, text, [this, type] {
            QByteArray image;
            if (type == ObjectType::Image) {
                const QString file = prompter().openFileName(
                    QStringLiteral("选择图片"), QString(), QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
                if (file.isEmpty())
                    return;
                QFile f(file);
                // image is assigned only if the file opened, and the same bytes are checked for
                // decoding and then stored in the object.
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
    toolbar = fileBar;
    toolbar->addSeparator();
    auto *bandMenu = new QMenu(this);
    // One action for each type, in DesignBands::order(); the aboutToShow handler below finds them
    // by position, so no action may be put in front of them.
    for (BandType t : DesignBands::order()) {
        QAction *a = bandMenu->addAction(QStringLiteral("添加") + DesignBands::caption(t));
        a->setObjectName(QStringLiteral("actAddBand_") + ReportTemplate::bandTypeName(t));
        connect(a, &QAction::triggered, this, [this, t] { addBand(t); });
    }
    bandMenu->addSeparator();
    // Both entries act on the current band, the one last clicked or holding the first selected
    // object.
    connect(bandMenu->addAction(QStringLiteral("给当前报表带添加子带")), &QAction::triggered, this,
            [this] { addChildBand(m_currentBand); });
    connect(bandMenu->addAction(QStringLiteral("删除当前报表带")), &QAction::triggered, this,
            [this] { removeBand(m_currentBand); });
    connect(bandMenu, &QMenu::aboutToShow, this, [this, bandMenu] {
        const QList<QAction *> actions = bandMenu->actions();
        // A band type that the template already has is greyed out, so each type can be added only
        // once from this menu.
        for (int i = 0; i < DesignBands::order().size(); ++i)
            actions.at(i)->setEnabled(!m_template.band(DesignBands::order().at(i)));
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
    // Switching snap keeps the grid step and changes only whether positions are rounded to it.
    QAction *snap =
        add(QStringLiteral("actSnap"), QStringLiteral("对齐网格"), [this](bool on) { setGrid(m_grid, on); });
    snap->setCheckable(true);
    snap->setChecked(true);
    // The new page setup goes through pushChange, so it is compiled, undoable and redrawn like any
    // other edit; a cancelled dialog changes nothing.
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
        const QByteArray data = f.readAll();
        // Kept only when it can be shown: a file that is no picture would
        // sit in the template showing nothing.
        if (QImage::fromData(data).isNull()) {
            ShowError(QStringLiteral("所选文件不是可以识别的图片：") + QFileInfo(file).fileName(),
                      QStringLiteral("错误提示"));
            return;
        }
        setBackgroundImage(data);
    });
    add(QStringLiteral("actPreview"), QStringLiteral("预览"), [this] { livePreview(true); });

    // Field tree.
    m_tree = new FieldTree(this);
    m_tree->setObjectName(QStringLiteral("tvFields"));
    m_tree->setHeaderLabel(QStringLiteral("数据"));
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    m_tree->setMaximumWidth(240);
    // Double-clicking a field inserts the item's UserRole text. With exactly one Text object
    // selected the text is appended to that object; otherwise a new Text object holding it is made
    // in the current band. Items with no such text do nothing.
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
    m_tree->fill(m_report, m_template);

    // Property panel, in a scroll area: its rows are taller than a small
    // screen.
    m_props = new PropertyPanel(this);
    auto *propsArea = new QScrollArea(this);
    propsArea->setObjectName(QStringLiteral("saProperties"));
    propsArea->setWidget(m_props);
    propsArea->setWidgetResizable(true);
    propsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    propsArea->setFrameShape(QFrame::NoFrame);
    // The extra 20 pixels leave room for the vertical scroll bar beside the panel.
    propsArea->setMaximumWidth(m_props->maximumWidth() + 20);
    connect(m_props, &PropertyPanel::applyRequested, this, [this] { applyProperties(); });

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
    // Called on every scroll: the rulers repaint, and an open in-place editor is moved back over
    // its object using the scene point kept in m_editorAnchor.
    m_view->scrolled = [this] {
        m_hRuler->update();
        m_vRuler->update();
        if (m_editor)
            m_editor->move(m_view->mapFromScene(m_editorAnchor));
    };

    auto *split = new QSplitter(this);
    split->addWidget(m_tree);
    split->addWidget(centre);
    split->addWidget(propsArea);
    // Only the centre, with the rulers and view, takes extra width; the field tree and the
    // property panel keep their sizes.
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fileBar);
    layout->addWidget(editBar);
    layout->addWidget(split, 1);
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
    // These lists hold raw pointers into the scene, so they are emptied before the scene deletes
    // the items.
    m_items.clear();
    m_bands.clear();
    delete m_scene;
    m_scene = nullptr;
}

QGraphicsView *ReportDesigner::view() const
{
    return m_view;
}

QTreeWidget *ReportDesigner::fieldTree() const
{
    return m_tree;
}

// Rounds to the nearest grid step; with a 2.5 mm grid, 6.4 becomes 6.4 / 2.5 = 2.56, rounded to 3,
// so 7.5. With snapping off, or a zero or negative step, the value is returned unchanged.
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

// Only main bands count, not child bands. The result is the band's top in scene millimetres, or -1
// when the template has no such band.
double ReportDesigner::bandTop(BandType type) const
{
    for (BandItem *b : m_bands)
        if (b->type == type && b->child < 0)
            return b->pos().y();
    return -1;
}

// m_bands is in stacking order with the page footer last and lowest, so the first loop ends on the
// last main band whose top is at or above sceneY. A point inside a child band therefore maps to
// its parent's type. The second loop prefers a main band that really contains the point. A point
// above every band falls back to the current band.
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

// The selection is kept by ObjectRef, that is by band, child and index, and all items are
// recreated. Main bands are stacked from the top margin in DesignBands order, each followed by its
// child bands, and the page footer is placed last.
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
    for (BandType t : DesignBands::order()) {
        const Band *b = m_template.band(t);
        // The page footer is left out of the stack because it sits at the bottom of the page, not
        // after the other bands.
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
    // With a 297 mm page, 10 mm margins and a 15 mm footer, content ending at 200 puts the footer
    // at max(200, 272) = 272, and the paper stays 297 high. Content ending at 290 pushes the
    // footer to 290 and grows the paper to 290 + 15 + 10 = 315.
    const double footerTop =
        qMax(contentBottom, page.height - page.marginBottom - (footer ? footer->height : 0));
    const double pageHeight =
        qMax(page.height, footerTop + (footer ? footer->height : 0) + page.marginBottom);

    // The scene reaches DesignBands::Gutter millimetres left of the paper and a few millimetres
    // past its other edges.
    m_scene->setSceneRect(-DesignBands::Gutter, -5, page.width + DesignBands::Gutter + 10, pageHeight + 10);
    auto *paper = m_scene->addRect(0, 0, page.width, pageHeight, QPen(Qt::darkGray, 0), QBrush(Qt::white));
    // Stacking from the back: paper at -3, then the background picture and the margin frame at -2,
    // then the bands and their objects at the default 0.
    paper->setZValue(-3);
    if (!m_template.backgroundImage.isEmpty()) {
        const QImage image = QImage::fromData(m_template.backgroundImage);
        if (!image.isNull()) {
            auto *bg = m_scene->addPixmap(QPixmap::fromImage(image));
            // The background is stretched to the page size, not to the grown paper height, so it
            // lines up with the printed page whatever its pixel size; a picture that cannot be
            // decoded is left out.
            bg->setTransform(QTransform::fromScale(page.width / image.width(), page.height / image.height()));
            bg->setOpacity(0.45);
            bg->setZValue(-2);
        }
    }
    auto *margins = m_scene->addRect(page.marginLeft, page.marginTop, width,
                                     page.height - page.marginTop - page.marginBottom,
                                     QPen(QColor(200, 200, 200), 0, Qt::DotLine));
    margins->setZValue(-2);

    // The objects become child items of their band item, so their positions are relative to the
    // band's top left. Each ObjectRef records the band type, the child index (-1 for the main
    // band) and the object's index in that band.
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
    // Done while m_rebuilding is still set, so the selection signals are ignored and
    // updateProperties runs only once, at the end.
    for (ObjectItem *item : m_items)
        item->setSelected(keep.contains(item->ref));
    m_rebuilding = false;
    m_hRuler->update();
    m_vRuler->update();
    updateProperties();
}

// A negative child index means the main band. A child index past the end, or a missing band, gives
// null. The object index is not checked here; object() checks it.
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
    // bandOf takes a mutable template; object() only reads through the pointer it gets back.
    Band *b = bandOf(ref, const_cast<ReportTemplate &>(m_template));
    if (!b || ref.index < 0 || ref.index >= b->objects.size())
        return nullptr;
    return &b->objects.at(ref.index);
}

// The JSON is parsed into a fresh template, so a snapshot that does not parse leaves the current
// design in place and only shows the error. No undo step is pushed here.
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

// The change is tried on a copy and compiled with the report's functions. If compiling fails,
// m_template is left as it was, and the scene is still rebuilt so it shows m_template again. A
// change that leaves the JSON the same adds no undo step.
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
    // m_template already holds the new state at this point, which is why the command skips its
    // first redo.
    m_undo->push(new SnapshotCommand(this, before, after, text));
    rebuildScene();
}

// m11 is the current horizontal scale in pixels per millimetre. The limit is checked before
// scaling, so one step can go a little past it: at 19, zooming in gives 23.75, and after that
// zooming in stops.
void ReportDesigner::zoomBy(double factor)
{
    const double current = m_view->transform().m11();
    if ((factor > 1 && current > 20) || (factor < 1 && current < 0.8))
        return;
    m_view->scale(factor, factor);
    m_hRuler->update();
    m_vRuler->update();
}

// m_rebuilding keeps each item's selection signal from refreshing the panel. An empty list sets
// m_primary to a default ObjectRef and keeps the current band. Otherwise the first reference
// decides the current band and child.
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

// Exactly one selected object fills the panel with that object and makes its band current; a
// reference that no longer resolves leaves the panel as it was. Any other selection shows the
// current main band, or a null band when the template lacks it.
void ReportDesigner::updateProperties()
{
    const QList<ObjectRef> sel = selection();
    if (sel.size() == 1) {
        const ReportObject *o = object(sel.first());
        if (!o)
            return;
        m_currentBand = sel.first().band;
        m_props->showObject(*o);
        return;
    }
    m_props->showBand(m_currentBand, m_template.band(m_currentBand));
}

// The lambdas capture by reference, which holds because pushChange runs them before it returns.
// With no single object selected, the fields go into the main band of the current type, not into a
// child band.
void ReportDesigner::applyProperties()
{
    const QList<ObjectRef> sel = selection();
    if (sel.size() == 1) {
        const ObjectRef ref = sel.first();
        pushChange(QStringLiteral("修改属性"), [&](ReportTemplate &t) {
            if (Band *b = bandOf(ref, t))
                m_props->applyTo(b->objects[ref.index]);
        });
        return;
    }
    const BandType type = m_currentBand;
    pushChange(QStringLiteral("修改报表带"), [&](ReportTemplate &t) {
        if (Band *b = t.band(type))
            m_props->applyTo(*b);
    });
}

void ReportDesigner::keyPressEvent(QKeyEvent *event)
{
    // Ctrl moves in 0.1 mm steps; otherwise one grid step of at least 0.1 mm, so with a 2.5 mm
    // grid each arrow press moves 2.5 mm. Shift resizes instead of moving.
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

// Comparing JSON rather than reading the undo stack means undoing back to the saved design counts
// as unmodified.
bool ReportDesigner::isModified() const
{
    return m_template.toJson() != m_savedJson;
}

// An open in-place editor is committed first, and text that fails its check stops the save.
// m_savedOnce is what ReportActions::design returns.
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

// Builds a separate Report from the current template and file name, so nothing happens to the real
// report. The real master rows are replaced by one sample row when they have no columns or no
// rows; detail is replaced by five sample rows only when it has no columns. Variables are copied
// over only when the report has some. pages, when given, receives the page count.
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

QPlainTextEdit *ReportDesigner::textEditor() const
{
    return m_editor;
}

// Only Text and Barcode objects get the editor. An open editor is committed first, and if that
// fails no new editor opens. The object's item is looked up by ObjectRef and selected alone.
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
    // Points to millimetres and then to pixels at the current zoom: a 10 pt font is 10 × 25.4 / 72
    // = 3.53 mm, times 3.5 = 12.3, so 12 pixels, and never fewer than 9.
    font.setPixelSize(qMax(9, qRound(o->font.size * 25.4 / 72 * m_view->transform().m11())));
    m_editor->setFont(font);
    // The scene point is stored so the scroll callback can move the editor back over the object.
    m_editorAnchor = item->sceneBoundingRect().topLeft();
    const QRect r = m_view->mapFromScene(item->sceneBoundingRect()).boundingRect();
    // At least 160 pixels wide and three lines tall, however small the object is on screen.
    m_editor->setGeometry(
        QRect(r.topLeft(),
              QSize(qMax(r.width(), 160), qMax(r.height(), m_editor->fontMetrics().height() * 3 + 8))));
    m_editor->selectAll();
    m_editor->finished = [this](bool commit) { finishTextEdit(commit); };
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
}

// m_editorBusy stops a second call while the error box is open, since the editor losing focus to
// it would call finished again. Invalid text returns false and leaves the editor open with the
// typing kept. A cancel, text that has not changed, or an object that is gone closes the editor
// and returns true.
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
    // The editor is detached from the designer before it hides, so the focus loss caused by hide
    // cannot call back into finishTextEdit. deleteLater is used because this can run from inside
    // the editor's own event handling.
    InplaceEditor *editor = m_editor;
    m_editor = nullptr;
    m_editing = ObjectRef();
    editor->finished = nullptr;
    editor->hide();
    editor->deleteLater();
    m_view->setFocus(Qt::OtherFocusReason);
    return changed ? setObjectText(ref, text) : true;
}

// Escape or closing the window: the editor is committed first, and a modified design prompts for
// saving. A failed save keeps the window open; answering no closes it and drops the changes.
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

void ReportDesigner::updateTitle()
{
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(m_template.name));
}

void ReportDesigner::setTemplateList(const TemplateList &list)
{
    m_list = list;
    // Save As appears only when both callbacks are set.
    m_saveAs->setVisible(bool(m_list.contains) && bool(m_list.add));
}

// Returns an empty string for an acceptable name. It rejects blank names, names over 100 UTF-16
// code units, the listed path and wildcard characters, control characters, and a leading dot.
QString ReportDesigner::templateNameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("请输入模板名称。");
    if (name.size() > 100)
        return QStringLiteral("模板名称不能超过100个字符。");
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name)
        if (refused.contains(c) || c.category() == QChar::Other_Control)
            return QStringLiteral("模板名称不能含有以下字符：\\ / : * ? \" < > |");
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("模板名称不能以“.”开头。");
    return QString();
}

// The new file goes beside the current one as name.json. A name that resolves to the current file
// is a plain save. Otherwise the list is asked whether the name exists, replacing a listed name or
// an existing file needs confirmation, and afterwards the report is switched to the new file, the
// designer renamed and marked clean.
bool ReportDesigner::saveAs()
{
    if (!m_list.contains || !m_list.add)
        return false;
    if (m_editor && !finishTextEdit(true))
        return false;
    const std::optional<QString> answer = prompter().inputBox(
        QStringLiteral("另存为"), QStringLiteral("请输入新的模板名称："), m_template.name, false);
    if (!answer)
        return false;
    const QString name = answer->trimmed();
    const QString problem = templateNameProblem(name);
    if (!problem.isEmpty()) {
        ShowWarning(problem, QStringLiteral("系统警告"));
        return false;
    }
    const QString oldFile = m_report.fileName();
    const QString newFile = QFileInfo(oldFile).dir().filePath(name + QStringLiteral(".json"));
    if (QFileInfo(newFile) == QFileInfo(oldFile))
        return save();
    bool listed = false;
    QString error;
    // If the list cannot be queried, nothing is written.
    if (!m_list.contains(name, &listed, &error)) {
        ShowError(QStringLiteral("另存为失败，错误信息：") + error, QStringLiteral("错误提示"));
        return false;
    }
    const bool fileExists = QFileInfo::exists(newFile);
    if ((listed || fileExists) &&
        !AskYesNo(QStringLiteral("已有名为“%1”的模板，是否替换？").arg(name), QStringLiteral("系统询问")))
        return false;

    ReportTemplate out = m_template;
    out.name = name;
    // Variables the file declares go with it, as a save keeps them.
    if (out.variables.isEmpty()) {
        ReportTemplate original;
        QString ignored;
        if (original.load(oldFile, m_report.functions(), &ignored))
            out.variables = original.variables;
    }
    // The saved copy carries the new name; the designer's own template is renamed only once the
    // whole step has succeeded.
    if (!out.save(newFile, &error)) {
        ShowError(QStringLiteral("另存为失败，错误信息：") + error, QStringLiteral("错误提示"));
        return false;
    }
    // A name that is already listed is not added again.
    if (!listed && !m_list.add(name, &error)) {
        // Neither a file nobody lists nor an old one half replaced is left.
        if (!fileExists)
            QFile::remove(newFile);
        ShowError(QStringLiteral("另存为失败，错误信息：") + error, QStringLiteral("错误提示"));
        return false;
    }
    m_report.setTemplate(out, newFile);
    m_template.name = name;
    m_savedJson = m_template.toJson();
    m_savedOnce = true;
    m_undo->setClean();
    updateTitle();
    ShowTip(QStringLiteral("模板已另存为“%1”。").arg(name), QStringLiteral("友情提示"));
    return true;
}

// Runs only for shipped templates. An open editor is discarded rather than committed, and then the
// user must confirm before the shipped content replaces the design.
bool ReportDesigner::restoreDefault()
{
    const QFileInfo file(m_report.fileName());
    const QString name = file.completeBaseName();
    if (!isShippedTemplate(name)) {
        ShowWarning(QStringLiteral("“%1”不是系统自带的模板，没有可恢复的默认模板。").arg(name),
                    QStringLiteral("系统警告"));
        return false;
    }
    if (m_editor && !finishTextEdit(false))
        return false;
    if (!AskYesNo(QStringLiteral("确定要把“%1”恢复为系统自带的默认模板吗？当前的设计将被替换。").arg(name),
                  QStringLiteral("系统询问")))
        return false;
    const QByteArray bytes = shippedTemplateContent(file.absolutePath(), name);
    // Bytes that are not a JSON object give a non-object document, and the error text is empty
    // then, so the generic damaged-template message is shown.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    ReportTemplate shipped;
    QString error;
    if (!doc.isObject() || !shipped.fromJson(doc.object(), m_report.functions(), &error)) {
        ShowError(QStringLiteral("恢复默认模板失败：") +
                      (error.isEmpty() ? QStringLiteral("默认模板已损坏。") : error),
                  QStringLiteral("错误提示"));
        return false;
    }
    // One step of undo, so the design replaced can still be brought back.
    pushChange(QStringLiteral("恢复默认模板"), [&shipped](ReportTemplate &t) { t = shipped; });
    // The shipped template can carry a different name, so the title is refreshed.
    updateTitle();
    // The result is saved at once. If the save fails, the replaced design stays in the designer
    // unsaved and can still be undone.
    if (!save())
        return false;
    ShowTip(QStringLiteral("已恢复默认模板。"), QStringLiteral("友情提示"));
    return true;
}

// The rectangle is first shrunk to fit the band and then moved inside it. For a 190 × 20 band and
// a 10 × 30 rectangle at (185, 5), the height becomes 20, the left is bounded to 180 and the top
// to 0, which gives (180, 0).
QRectF ReportDesigner::keptInside(QRectF g, const QSizeF &band)
{
    if (g.width() > band.width())
        g.setWidth(band.width());
    if (g.height() > band.height())
        g.setHeight(band.height());
    g.moveLeft(qBound(0.0, g.left(), qMax(0.0, band.width() - g.width())));
    g.moveTop(qBound(0.0, g.top(), qMax(0.0, band.height() - g.height())));
    return g;
}

// The width is the printable page width between the margins; the height is 0 when the reference
// resolves to no band.
QSizeF ReportDesigner::bandSize(const ObjectRef &ref, const ReportTemplate &tpl) const
{
    const Band *b = bandOf(ref, const_cast<ReportTemplate &>(tpl));
    const PageSetup &page = tpl.page;
    return QSizeF(page.width - page.marginLeft - page.marginRight, b ? b->height : 0);
}

// The union of every band item's rectangle in scene coordinates; a null rectangle when there are
// no bands.
QRectF ReportDesigner::bandArea() const
{
    QRectF area;
    for (const BandItem *b : m_bands)
        area = area.isNull() ? b->mapRectToScene(b->rect()) : area.united(b->mapRectToScene(b->rect()));
    return area;
}

#pragma once

#include "reporttemplate.h"

#include <QDialog>
#include <QJsonObject>

#include <functional>

class QAction;
class QGraphicsScene;
class QGraphicsView;
class QPlainTextEdit;
class QTreeWidget;
class QUndoStack;
class Report;
class DesignView;
class BandItem;
class ObjectItem;
class Ruler;
class InplaceEditor;
class FieldTree;
class PropertyPanel;

// Where an object sits in the template: its band (by type), the child band
// (-1 for the band itself) and its index there.
struct ObjectRef {
    BandType band = BandType::Detail;
    int child = -1;
    int index = -1;
    bool isValid() const { return index >= 0; }
    friend bool operator==(const ObjectRef &, const ObjectRef &) = default;
};

// Templates listed by name in the account set (the delivery-note templates):
// how the designer asks for a name and lists a template saved under a new one.
struct TemplateList {
    // Whether a template of that name is listed; false with the reason when
    // the list cannot be read.
    std::function<bool(const QString &name, bool *listed, QString *error)> contains;
    std::function<bool(const QString &name, QString *error)> add;
};

// The template designer: bands laid out as on the first page, in
// millimetres with rulers and a snapping grid; objects added from the
// toolbox or by dragging a field, variable or function from the tree;
// select, move, resize, nudge with the arrow keys, align and distribute; a
// property panel; undo and redo; a scanned form as a background that never
// prints; a live preview with sample data; saving back to the template file.
// Objects are copied, cut and pasted (Ctrl+C/X/V) through the clipboard,
// texts are edited in place after a double click, and several selected
// objects are resized together.
class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesigner(Report &report, QWidget *parent = nullptr);
    ~ReportDesigner() override;

    const ReportTemplate &designTemplate() const { return m_template; }
    QGraphicsScene *scene() const { return m_scene; }
    QGraphicsView *view() const;
    QUndoStack *undoStack() const { return m_undo; }
    QTreeWidget *fieldTree() const;

    // Editing operations, each one step of undo.
    ObjectRef addObject(ObjectType type, BandType band, const QPointF &posMm, const QString &text = {},
                        const QByteArray &imageData = {}, int child = -1);
    void addBand(BandType type);
    void addChildBand(BandType parent);
    void removeBand(BandType type);
    void zoomBy(double factor);
    void deleteSelection();
    // The selection as JSON objects (and their texts as plain text) on the
    // clipboard; cut removes them in one undo step.
    void copySelection();
    void cutSelection();
    // Adds the clipboard's objects to the band of the selection (or the
    // current band), a little offset while they land in their own band,
    // under names not yet taken, and selects them. Plain text becomes a
    // text object. Returns what was added.
    QList<ObjectRef> paste();
    void nudgeSelection(double dxMm, double dyMm, bool resize = false);
    enum class Align { Left, Right, Top, Bottom, HCenter };
    // The anchor of align and same size is the object clicked last (or the
    // first of a selection made in code).
    void alignSelection(Align how);
    // Gives the selection the width and/or height of the anchor.
    void sameSizeSelection(Qt::Orientations which);
    void distributeSelection(Qt::Orientation orientation);
    void setBandHeight(BandType band, double heightMm);
    void setObjectGeometry(const ObjectRef &ref, const QRectF &geometry);
    bool setObjectText(const ObjectRef &ref, const QString &text);
    // The editor over a text or bar code object (a double click or F2 opens it):
    // Ctrl+Enter or leaving it commits as one undo step, Escape cancels. A
    // broken expression is shown and the editor stays open.
    void editObjectText(const ObjectRef &ref);
    QPlainTextEdit *textEditor() const;
    bool finishTextEdit(bool commit);
    void setBackgroundImage(const QByteArray &imageData);
    void setGrid(double stepMm, bool snap);
    double snapped(double mm) const;

    void select(const QList<ObjectRef> &refs);
    QList<ObjectRef> selection() const;
    const ReportObject *object(const ObjectRef &ref) const;

    bool save();
    bool savedOnce() const { return m_savedOnce; }
    // With a list, "另存为" is offered: the design is saved under a name
    // asked for, as a new file beside the current one and a new entry of the
    // list; the original file stays as it was last saved, and the designer
    // goes on with the new template. False when refused or cancelled.
    void setTemplateList(const TemplateList &list);
    bool saveAs();
    // Replaces the design by the shipped template of the same name, after a
    // question, and saves it. False for a template the program does not ship.
    bool restoreDefault();
    // The geometry kept inside a band of the given size: never left of or
    // above it, never past its right or bottom edge.
    static QRectF keptInside(QRectF geometry, const QSizeF &band);
    // The scene area the bands cover, from the top of the first to the
    // bottom of the last: where a dragged object may go.
    QRectF bandArea() const;
    // Why a template name cannot be used (it names a file); empty when it can.
    static QString templateNameProblem(const QString &name);
    bool isModified() const;
    // Lays the current design out with the report's data, or sample data
    // where it has none. Shows the preview when show is true.
    bool livePreview(bool show = true, int *pages = nullptr);

    // Called by the items after a drag: writes their geometry back as one step.
    void commitItemGeometry();
    void commitBandHeight(BandType type, int child, double heightMm);
    void dropText(const QPointF &scenePos, const QString &text);
    double bandTop(BandType type) const;
    // The band new objects and pastes go to when nothing is selected.
    void setCurrentBand(BandType type, int child = -1);
    void setPrimary(const ObjectRef &ref) { m_primary = ref; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    friend class SnapshotCommand;
    void applySnapshot(const QJsonObject &json);
    void pushChange(const QString &text, const std::function<void(ReportTemplate &)> &change);
    void rebuildScene();
    void updateProperties();
    void applyProperties();
    Band *bandOf(const ObjectRef &ref, ReportTemplate &tpl) const;
    BandType bandAt(double sceneY) const;
    ObjectRef anchorOf(const QList<ObjectRef> &refs) const;
    void removeObjects(const QString &undoText);
    QSizeF bandSize(const ObjectRef &ref, const ReportTemplate &tpl) const;
    void updateTitle();

    Report &m_report;
    ReportTemplate m_template;
    QJsonObject m_savedJson;
    bool m_savedOnce = false;
    bool m_rebuilding = false;
    double m_grid = 1.0;
    bool m_snap = true;
    QGraphicsScene *m_scene = nullptr;
    DesignView *m_view = nullptr;
    Ruler *m_hRuler = nullptr;
    Ruler *m_vRuler = nullptr;
    QUndoStack *m_undo = nullptr;
    FieldTree *m_tree = nullptr;
    QList<BandItem *> m_bands;
    QList<ObjectItem *> m_items;
    ObjectRef m_primary;
    int m_currentChild = -1;
    int m_pasteCount = 0;
    InplaceEditor *m_editor = nullptr;
    ObjectRef m_editing;
    QPointF m_editorAnchor; // scene position the editor covers
    bool m_editorBusy = false;

    PropertyPanel *m_props = nullptr;
    TemplateList m_list;
    QAction *m_saveAs = nullptr;
    // Where new objects and pastes go with nothing selected; the panel shows it.
    BandType m_currentBand = BandType::Detail;
};

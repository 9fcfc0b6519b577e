/*
 * A table view over NoteLineModel that numbers cells from 1, with column 0 as the row header, and
 * turns user input into the signals enterPressed, keyReleased, gridClicked and cellSelected.
 * NoteLineDelegate edits each cell in a frameless line edit that writes every edit straight into
 * the model, so the model holds typed text before the editor closes. The view and the delegate
 * apply the same key rules: plain Tab after the last line and Shift+Tab at the first code cell
 * leave the grid, Enter becomes a signal, and numeric columns drop other typed characters. A label
 * laid over the corner button shows the model's ColSH title.
 */
#include "notelinegrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>

// Cell editors: what is typed goes into the model as it is typed; number
// columns drop other keys; Enter stores the text and hands the key to the
// grid's movement.
class NoteLineDelegate : public QStyledItemDelegate {
public:
    explicit NoteLineDelegate(NoteLineGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        // The column is stored 1-based on the editor, so eventFilter can apply the numeric-key
        // rule without needing the index.
        e->setProperty("gridColumn", index.column() + 1);
        // A persistent index follows its row if rows move while the editor is open and becomes
        // invalid if the row goes, so a late edit then writes nothing.
        const QPersistentModelIndex at(index);
        // textEdited fires only when the user types, not on setText, so the model's echo through
        // setEditorData does not loop back into the model.
        connect(e, &QLineEdit::textEdited, e, [this, at](const QString &text) {
            if (at.isValid())
                m_grid->m_model->setData(at, text, Qt::EditRole);
        });
        return e;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *e = static_cast<QLineEdit *>(editor);
        const int col = index.column() + 1;
        const int row = index.row() + 1;
        // The model changed under an open editor: the editor follows unless
        // it already says the same (half-typed "12." is 12), so typing is
        // never undone by its own echo.
        if (NoteLineModel::isNumberColumn(col)) {
            const NoteLineModel::Number held = m_grid->m_model->number(row, NoteLineModel::Column(col));
            const QString typed = e->text();
            const std::optional<Money> shown =
                typed.trimmed().isEmpty() ? std::nullopt : std::optional<Money>(Money::parse(typed));
            // Example: the model holds 12 and the editor shows "12.". Both give 12, so the editor
            // keeps "12." and the point just typed is not lost. An empty editor matches only a
            // cell that has no value.
            if (shown == held.value)
                return;
        }
        const QString text = index.data(Qt::EditRole).toString();
        if (e->text() != text)
            e->setText(text);
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QLineEdit *>(object);
        if (!editor)
            return QStyledItemDelegate::eventFilter(object, event);
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The editor commits and closes before enterPressed, so the window's Enter
                // handling sees the stored value and a view that is no longer editing.
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                Q_EMIT m_grid->enterPressed();
                return true;
            }
            // The editor receives keys before the view's keyPressEvent, so the Tab rules are
            // checked here as well.
            const bool forward = m_grid->tabLeavesGrid(key);
            if (forward || m_grid->backtabLeavesGrid(key)) {
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                m_grid->leaveGrid(forward);
                return true;
            }
            const int col = editor->property("gridColumn").toInt();
            // A key with text that is not Backspace or Tab is dropped when acceptsNumericKey
            // refuses it; keys without text, such as arrows, pass through.
            if (m_grid->isNumericColumn(col) && !key->text().isEmpty() && key->key() != Qt::Key_Backspace &&
                key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab &&
                !NoteLineGrid::acceptsNumericKey(key->text()))
                return true;
        } else if (event->type() == QEvent::KeyRelease) {
            // Key releases inside the editor are passed on as keyReleased, as keyReleaseEvent does
            // for the view.
            Q_EMIT m_grid->keyReleased();
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    NoteLineGrid *m_grid;
};

NoteLineGrid::NoteLineGrid(int lines, QWidget *parent) : QTableView(parent)
{
    // The view owns the model; the line count given here fixes the number of rows.
    m_model = new NoteLineModel(lines, this);
    setModel(m_model);
    setItemDelegate(new NoteLineDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // AllEditTriggers opens an editor on any key or click on an editable cell.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(25);
    verticalHeader()->setMinimumSectionSize(10);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setFixedWidth(40);
    horizontalHeader()->setFixedHeight(30);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #D7D7D7; }"
                                 "QHeaderView::section:horizontal { background-color: #DAECF9; color: black;"
                                 " padding-left: 6px; border: 1px solid #D7D7D7; }"
                                 "QHeaderView::section:vertical { background-color: #DAECF9; color: black;"
                                 " padding-left: 2px; border: 1px solid #D7D7D7; }"));

    // The view's own corner button has no text; a title drawn like the
    // column titles lies over it.
    m_cornerTitle = new QLabel(this);
    m_cornerTitle->setObjectName(QStringLiteral("cornerTitle"));
    m_cornerTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cornerTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_cornerTitle->setStyleSheet(QStringLiteral("QLabel { background-color: #DAECF9; color: black;"
                                                " padding-left: 6px; border: 1px solid #D7D7D7; }"));
    const auto showTitle = [this] { m_cornerTitle->setText(m_model->title(NoteLineModel::ColSH)); };
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, showTitle);
    showTitle();
}

void NoteLineGrid::updateGeometries()
{
    QTableView::updateGeometries();
    if (!m_cornerTitle)
        return; // the view lays itself out while it is being made
    const int frame = frameWidth();
    // The label covers the corner where the row header's width meets the column header's height,
    // inside the frame; raise keeps it above the corner button after every layout.
    m_cornerTitle->setGeometry(frame, frame, verticalHeader()->width(), horizontalHeader()->height());
    m_cornerTitle->raise();
}

// Accepts digits, minus, point and the control characters Backspace, Tab, CR and LF; an empty text
// passes. Example: "1.5" passes, but "1,5" fails on the comma.
bool NoteLineGrid::acceptsNumericKey(const QString &text)
{
    for (QChar c : text) {
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                        c == QLatin1Char('.') || c == QLatin1Char('\b') || c == QLatin1Char('\t') ||
                        c == QLatin1Char('\r') || c == QLatin1Char('\n');
        if (!ok)
            return false;
    }
    return true;
}

int NoteLineGrid::col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() + 1 : 0;
}

int NoteLineGrid::row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void NoteLineGrid::setCurrentCell(int col, int row)
{
    // Column and row are 1-based; column 0, any column from ColumnCount on and rows outside the
    // model are ignored.
    if (col < 1 || row < 1 || col >= NoteLineModel::ColumnCount || row > m_model->lineCount())
        return;
    setCurrentIndex(m_model->cellIndex(row, col));
}

void NoteLineGrid::editCurrent()
{
    const QModelIndex i = currentIndex();
    // An editor opens only on an editable cell that is not already being edited, so a repeated
    // call does not restart the typing.
    if (i.isValid() && (m_model->flags(i) & Qt::ItemIsEditable) && state() != QAbstractItemView::EditingState)
        edit(i);
}

int NoteLineGrid::colWidth(int col) const
{
    // Column 0 means the row header, so its width can be read and set like any other column's.
    if (col == 0)
        return verticalHeader()->width();
    return columnWidth(col - 1);
}

void NoteLineGrid::setColWidth(int col, int width)
{
    if (col == 0)
        verticalHeader()->setFixedWidth(width);
    else
        setColumnWidth(col - 1, width);
}

QRect NoteLineGrid::cellRect(int col, int row) const
{
    if (col < 1 || row < 1)
        return QRect();
    const QRect r = visualRect(m_model->cellIndex(row, col));
    // visualRect is in viewport coordinates; shifting by the viewport's position gives the
    // rectangle in the view's own coordinates, where widgets over a cell are placed.
    return r.translated(viewport()->pos());
}

int NoteLineGrid::lastUsedRow() const
{
    // Scans from the bottom and returns the lowest line row, or 0 when no row is a line; empty
    // rows above it do not matter.
    for (int r = m_model->lineCount(); r >= 1; --r)
        if (m_model->isLine(r))
            return r;
    return 0;
}

bool NoteLineGrid::tabLeavesGrid(const QKeyEvent *key) const
{
    if (key->key() != Qt::Key_Tab)
        return false;
    // The keypad flag is ignored. Ctrl+Tab always leaves the grid, and Tab with any other modifier
    // never does here.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier)
        return true;
    if (mods != Qt::NoModifier)
        return false;
    const int last = lastUsedRow();
    // Plain Tab leaves when there is no current cell, when the current row is below the last line,
    // or on the last line at ColNote or a later column. Example: with the last line at row 3, Tab
    // at (ColNote, 3) leaves, while Tab at (ColCode, 3) moves on to the next cell.
    return row() > last || (row() == last && col() >= NoteLineModel::ColNote) || row() == 0;
}

bool NoteLineGrid::backtabLeavesGrid(const QKeyEvent *key) const
{
    const bool backtab = key->key() == Qt::Key_Backtab ||
                         (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if (!backtab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // Shift+Tab leaves only from row 1 or no row, at ColCode or an earlier column; Ctrl or Alt
    // keeps it inside the grid.
    return row() <= 1 && col() <= NoteLineModel::ColCode;
}

void NoteLineGrid::leaveGrid(bool forward)
{
    // The window's own walk, as Tab takes it everywhere else; the view's
    // override would only move to the next cell.
    QWidget::focusNextPrevChild(forward);
}

void NoteLineGrid::keyPressEvent(QKeyEvent *event)
{
    const bool forward = tabLeavesGrid(event);
    if (forward || backtabLeavesGrid(event)) {
        leaveGrid(forward);
        return;
    }
    // Enter outside an editor becomes only a signal; while an editor is open, the delegate handles
    // Enter.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        Q_EMIT enterPressed();
        return;
    }
    // The same numeric-key rule as the delegate's, applied to a key pressed on a cell before its
    // editor opens.
    if (isNumericColumn(col()) && !event->text().isEmpty() && event->key() != Qt::Key_Backspace &&
        event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab && !acceptsNumericKey(event->text()))
        return;
    QTableView::keyPressEvent(event);
}

void NoteLineGrid::keyReleaseEvent(QKeyEvent *event)
{
    QTableView::keyReleaseEvent(event);
    // keyReleased is sent after the view has handled the release itself.
    Q_EMIT keyReleased();
}

void NoteLineGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    // gridClicked follows every mouse release, including one that leaves the current cell
    // unchanged.
    Q_EMIT gridClicked();
}

void NoteLineGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // cellSelected carries the 1-based column and row; clearing the current index sends nothing.
    if (current.isValid())
        Q_EMIT cellSelected(current.column() + 1, current.row() + 1);
}

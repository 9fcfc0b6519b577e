#include "notelinegrid.h"

#include <QHeaderView>
#include <QKeyEvent>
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
        e->setProperty("gridColumn", index.column() + 1);
        const QPersistentModelIndex at(index);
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
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                Q_EMIT m_grid->enterPressed();
                return true;
            }
            const int col = editor->property("gridColumn").toInt();
            if (m_grid->isNumericColumn(col) && !key->text().isEmpty() && key->key() != Qt::Key_Backspace &&
                key->key() != Qt::Key_Tab && !NoteLineGrid::acceptsNumericKey(key->text()))
                return true;
        } else if (event->type() == QEvent::KeyRelease) {
            Q_EMIT m_grid->keyReleased();
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    NoteLineGrid *m_grid;
};

NoteLineGrid::NoteLineGrid(int lines, QWidget *parent) : QTableView(parent)
{
    m_model = new NoteLineModel(lines, this);
    setModel(m_model);
    setItemDelegate(new NoteLineDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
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
}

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
    if (col < 1 || row < 1 || col >= NoteLineModel::ColumnCount || row > m_model->lineCount())
        return;
    setCurrentIndex(m_model->cellIndex(row, col));
}

void NoteLineGrid::editCurrent()
{
    const QModelIndex i = currentIndex();
    if (i.isValid() && (m_model->flags(i) & Qt::ItemIsEditable) && state() != QAbstractItemView::EditingState)
        edit(i);
}

int NoteLineGrid::colWidth(int col) const
{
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
    return r.translated(viewport()->pos());
}

void NoteLineGrid::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        Q_EMIT enterPressed();
        return;
    }
    if (isNumericColumn(col()) && !event->text().isEmpty() && event->key() != Qt::Key_Backspace &&
        event->key() != Qt::Key_Tab && !acceptsNumericKey(event->text()))
        return;
    QTableView::keyPressEvent(event);
}

void NoteLineGrid::keyReleaseEvent(QKeyEvent *event)
{
    QTableView::keyReleaseEvent(event);
    Q_EMIT keyReleased();
}

void NoteLineGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    Q_EMIT gridClicked();
}

void NoteLineGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        Q_EMIT cellSelected(current.column() + 1, current.row() + 1);
}

#pragma once

#include "notelinemodel.h"

#include <QList>
#include <QTableView>

// The line grid of a bill: a view of a NoteLineModel whose title row and
// line numbers stay in place while the lines scroll. Editable cells open
// their editor as soon as they are selected, and what is typed reaches the
// model at once (a key release already sees it); in the number columns only
// digits, "-", "." and the editing keys get through.
//
// Cells are addressed as in the model: row 1 is the first line, columns by
// NoteLineModel::Column.
class NoteLineGrid : public QTableView {
    Q_OBJECT
public:
    NoteLineGrid(int lines, QWidget *parent = nullptr);

    NoteLineModel *lineModel() const { return m_model; }

    // The current cell (0 when there is none).
    int col() const;
    int row() const;
    void setCurrentCell(int col, int row);
    // Opens the current cell's editor when its column is editable.
    void editCurrent();

    // Column widths; column 0 is the line numbers.
    int colWidth(int col) const;
    void setColWidth(int col, int width);
    // The cell's rectangle in the grid widget's coordinates.
    QRect cellRect(int col, int row) const;

    void setNumericColumns(const QList<int> &cols) { m_numeric = cols; }
    bool isNumericColumn(int col) const { return m_numeric.contains(col); }
    // The key rule of the numeric columns.
    static bool acceptsNumericKey(const QString &text);

Q_SIGNALS:
    // Enter in a cell or its editor (the editor's text already stored).
    void enterPressed();
    void cellSelected(int col, int row);
    // A key released in the grid or in a cell editor, and a click.
    void keyReleased();
    void gridClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class NoteLineDelegate;
    NoteLineModel *m_model;
    QList<int> m_numeric;
};

#pragma once

#include "notelinemodel.h"

#include <QList>
#include <QTableView>

class QLabel;

// The line grid of a bill: a view of a NoteLineModel whose title row and
// line numbers stay in place while the lines scroll. Editable cells open
// their editor as soon as they are selected, and what is typed reaches the
// model at once (a key release already sees it); in the number columns only
// digits, "-", "." and the editing keys get through.
//
// Cells are addressed as in the model: row 1 is the first line, columns by
// NoteLineModel::Column. The corner above the line numbers carries the
// numbers' title (序号), as the title row does for every other column.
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

    // The last cell that holds something: the remark cell of the last line
    // (row 0 when there is no line). Tab walks the cells up to it and then
    // leaves the grid for the control after it; Ctrl+Tab leaves from any cell.
    // Shift+Tab in the first cell goes back to the control before the grid
    // instead of wrapping round to the last row.
    int lastUsedRow() const;
    bool tabLeavesGrid(const QKeyEvent *key) const;
    bool backtabLeavesGrid(const QKeyEvent *key) const;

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
    void updateGeometries() override;

private:
    friend class NoteLineDelegate;
    // Gives the focus to the control after (or before) the grid in the
    // window's order.
    void leaveGrid(bool forward);
    NoteLineModel *m_model;
    QList<int> m_numeric;
    QLabel *m_cornerTitle = nullptr;
};

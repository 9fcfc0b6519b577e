#pragma once

#include "money.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The lines of a bill on screen, as values: codes and names as text,
// quantities, prices and amounts as Money. What the grid shows is made from
// the values only when it is drawn; totals and saving read the values.
//
// Rows are addressed as the grid numbers them, 1 to lineCount() (the title
// row of a string grid being row 0), columns by Column. The line number
// (ColSH) is the view's row header, so view row r is line r + 1 and view
// column c is Column c + 1.
class NoteLineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColSH = 0, ColCode, ColName, ColKg, ColDw, ColQty, ColPrice, ColMoney, ColNote };
    static constexpr int ColumnCount = 9;

    // A quantity, price or amount: none while the cell is empty, else its
    // value and the pattern it is shown with.
    struct Number {
        std::optional<Money> value;
        // A display pattern such as "0.00", for values read from a stored note
        // or computed by the window; empty for a value typed or taken from a
        // goods record, which is shown exactly (12.50 as "12.5").
        QString pattern;

        bool isEmpty() const { return !value.has_value(); }
        // An empty cell counts as 0.
        Money valueOrZero() const { return value.value_or(Money()); }
        QString text() const;
        bool operator==(const Number &) const = default;
    };

    struct Row {
        int sh = 0; // the line number
        QString spCode;
        QString spName;
        QString spKg;
        QString spDw;
        Number qty;
        Number price;
        Number amount;
        QString note;
    };

    explicit NoteLineModel(int lines, QObject *parent = nullptr);

    int lineCount() const { return int(m_rows.size()); }
    // Adds empty rows or drops the last ones.
    void setLineCount(int lines);

    const Row &row(int row) const;
    void setRow(int row, const Row &values);
    // Empties every cell of the row but its number.
    void clearRow(int row);
    // Removes the row: the rows below move up with their numbers, and there
    // is one row less. The last row left is never removed.
    void deleteLine(int row);
    void setSh(int row, int sh);
    // The text columns: ColCode, ColName, ColKg, ColDw, ColNote.
    QString text(int row, Column col) const;
    void setText(int row, Column col, const QString &text);
    // The number columns: ColQty, ColPrice, ColMoney.
    Number number(int row, Column col) const;
    void setNumber(int row, Column col, const Number &number);

    // What typing `text` into the cell stores: the text itself in a text
    // column; in a number column the number it reads as, none when it is
    // blank and 0 when it is not a number. A number equal to the one held
    // leaves the cell as it is (its pattern too), so passing through a cell's
    // editor changes nothing.
    void enter(int row, Column col, const QString &text);
    // The text the cell shows; for ColSH the line number.
    QString cellText(int row, int col) const;

    // A line: its trimmed code is not empty.
    bool isLine(int row) const;
    // The first row from 1 whose trimmed code is empty; 0 when every row is
    // used.
    int firstEmptyRow() const;

    // Column titles, ColSH first.
    void setTitles(const QStringList &titles);
    QString title(int col) const;

    // Columns the user may edit.
    void setEditableColumns(const QList<int> &cols) { m_editable = cols; }
    bool isEditableColumn(int col) const { return m_editable.contains(col); }
    void setReadOnly(bool on) { m_readOnly = on; }
    static bool isNumberColumn(int col) { return col == ColQty || col == ColPrice || col == ColMoney; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // The display role is the cell's text; the edit role the same text when
    // it reads back as the value held, else the exact value, so that an
    // editor opened and closed again loses no decimals.
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QModelIndex cellIndex(int row, int col) const { return index(row - 1, col - 1); }

private:
    bool valid(int row) const { return row >= 1 && row <= lineCount(); }
    void changed(int row, int col);

    QVector<Row> m_rows; // line 1 at index 0
    QStringList m_titles;
    QList<int> m_editable;
    bool m_readOnly = false;
};

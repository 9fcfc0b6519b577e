#pragma once

#include "baseinput.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QTableView>
#include <QVector>

class ButtonEdit;
class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

// The texts of a string grid, addressed as (column, row) with row 0 holding
// the titles and column 0 the line numbers.
class StringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    StringGridModel(int cols, int rows, QObject *parent = nullptr);

    int ColCount() const { return m_cols; }
    int RowCount() const { return m_rows; }
    void setRowCount(int rows);
    QString cells(int col, int row) const;
    void setCells(int col, int row, const QString &text);
    // Moves every row below `row` up by one (all columns) and drops the last.
    void removeGridRow(int row);

    // The view shows the titles and the numbers as its headers: view row r
    // is grid row r + 1, view column c is grid column c + 1.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Grid columns whose cells the user may edit.
    void setEditableColumns(const QList<int> &cols) { m_editable = cols; }
    bool isEditableColumn(int col) const { return m_editable.contains(col); }
    void setReadOnly(bool on) { m_readOnly = on; }

private:
    int m_cols;
    int m_rows;
    QVector<QStringList> m_cells; // [row][col]
    QList<int> m_editable;
    bool m_readOnly = false;
};

// The line grid of a bill: a string grid of fixed size whose title row and
// number column stay in place while the lines scroll. Editable cells open
// their editor as soon as they are selected; in the numeric columns only
// digits, "-", "." and the editing keys get through.
class BillGrid : public QTableView {
    Q_OBJECT
public:
    BillGrid(int cols, int rows, QWidget *parent = nullptr);

    StringGridModel *gridModel() const { return m_model; }
    int ColCount() const { return m_model->ColCount(); }
    int RowCount() const { return m_model->RowCount(); }
    void setRowCount(int rows) { m_model->setRowCount(rows); }
    QString cells(int col, int row) const { return m_model->cells(col, row); }
    void setCells(int col, int row, const QString &text) { m_model->setCells(col, row, text); }

    // The current cell, in grid coordinates (row >= 1, col >= 1 while a line
    // cell is current; 0 when none is).
    int col() const;
    int row() const;
    void setCurrentCell(int col, int row);
    // Opens the current cell's editor when its column is editable.
    void editCurrent();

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
    friend class BillGridDelegate;
    StringGridModel *m_model;
    QList<int> m_numeric;
};

// The base of the bill entry windows: a header strip, the line grid with its
// lookups and key rules, a barcode box and the save / confirm / new / print
// buttons. The bill itself (checking, storing, confirming, printing) is the
// subclass's.
class TfrmBaseBillInput : public TfrmBaseInput {
    Q_OBJECT
public:
    enum TOpType { otAdd, otEdit, otView };

    // Grid columns.
    enum Column { ColSH = 0, ColCode, ColName, ColKg, ColDw, ColQty, ColPrice, ColMoney, ColNote };
    static constexpr int GridCols = 9;
    static constexpr int GridRows = 200;

    explicit TfrmBaseBillInput(QWidget *parent = nullptr);

    TOpType FOpt = otAdd;
    bool FifSave = false; // the bill on screen has been saved
    bool FisSh = false;   // confirming is available

    BillGrid *strGrid;
    QDateEdit *dDate;
    ButtonEdit *edtEmp;
    QLineEdit *edtRemark;
    QLineEdit *edtFpCode;
    QLineEdit *edtSn;
    QToolButton *btnSelectSP, *btnKG, *btnDW, *btnQueryPrice;
    QPushButton *btnPrint, *btnSh;
    QMenu *pMenu;
    QAction *mmAddSp, *mmPrint, *mmDel, *N2, *N1, *mmAddRow, *mmClean;
    QLabel *lblDate, *lblEmp, *lblRemark, *lblFpCode, *lblSn;

    // Virtual operations the bill windows fill in.
    virtual void InitGrid() {}
    virtual bool ConfirmBill() { return true; }
    virtual bool SaveAddBill() { return true; }
    virtual bool SaveEditBill() { return true; }
    virtual void PrintBill() {}
    // Checks in screen order; on the first failure warns and returns false.
    virtual bool CheckInput() { return true; }
    virtual bool NewBill();
    // Each shows the window modally.
    virtual void AddRecord();
    virtual void EditRecord(const QString &ABillCode);
    virtual void ViewRecord(const QString &ABillCode);
    // Puts the goods of the given rows of dm->dsQrySelectSp (in that order)
    // into lines: one row overwrites the current line, several fill empty
    // rows. Only the bill type "SX" is taken; the quantity is always 1.
    virtual void FillSpToGrid(const QString &AstrSpCode, const QString &AstrBillType, const QString &strQty,
                              const QList<int> &rows, bool IfSN);

    // Adds the goods carrying the barcode; a goods item already on a line
    // adds 1 to its quantity.
    void FillSpToGrid_SN(const QString &AstrSpSN, const QString &AstrBillType);
    // Removes the current line from the screen; the stored bill changes only
    // when it is saved.
    void DeleteDetailInfo();
    void SaveFormInfo();
    void GetFormInfo();
    QString layoutFile() const;

    // A line row: its trimmed code cell is not empty.
    bool isLineRow(int row) const;
    // The text the copy command puts on the clipboard.
    QString gridText() const;

    // The steps that the window's modal showing runs first, so a caller (or
    // a test) can prepare a mode without the modal loop.
    virtual void prepareShow();

public Q_SLOTS:
    void btnSaveClick();
    void btnShClick();
    void btnAddClick();
    void btnPrintClick();
    void mmDelClick();
    void mmCleanClick();
    void N2Click();
    void mmAddRowClick() {}
    // The goods lookup (button, double click and "增加信息").
    void btnSelectSPClick();
    void btnKGClick();
    void btnDWClick();
    virtual void btnQueryPriceClick() {}
    void edtEmpButtonClick();
    void edtSnReturn();
    // Recalculation of amounts and totals (the subclass's arithmetic).
    virtual void strGridClick() {}

protected:
    bool keepsEnter(QWidget *target) const override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    // Places the "..." buttons for the current cell.
    void placeGridButtons();
    void hideGridButtons();
    // Enter in the grid: movement, then the keyword search in the code column.
    void gridEnter();
    void searchAtCurrentCell();
    // The goods lookup in scan mode over the keyword's goods; true when goods
    // were taken.
    bool searchGoods(const QString &keyword);
    // Empties every line row and numbers the rows 1, 2, 3 … again.
    void resetGrid();
    // The first row from 1 whose code cell is empty; 0 when every row is used.
    int firstEmptyRow() const;
    // Writes the goods of dm->dsQrySelectSp's row into grid row `row`.
    void fillRowFromGoods(int gridRow, int dataRow, const QString &qty);

    // Layout slots the subclass fills: the header strip above the grid and
    // the totals strip below it.
    QVBoxLayout *headerLayout() const { return m_header; }
    QVBoxLayout *footerLayout() const { return m_footer; }

    bool m_shown = false;

private:
    QVBoxLayout *m_header;
    QVBoxLayout *m_footer;
};

// Warning shown when the grid has no room for more lines.
extern const QString GridFullText;

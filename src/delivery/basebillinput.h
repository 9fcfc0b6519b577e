#pragma once

#include "baseinput.h"
#include "notelinegrid.h"

#include <QList>
#include <QStringList>

class ButtonEdit;
class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

// The base of the bill entry windows: a header strip, the line grid with its
// lookups and key rules, a barcode box and the save / confirm / new / print
// buttons. The bill itself (checking, storing, confirming, printing) is the
// subclass's.
class TfrmBaseBillInput : public TfrmBaseInput {
    Q_OBJECT
public:
    enum TOpType { otAdd, otEdit, otView };

    // Grid columns.
    using Column = NoteLineModel::Column;
    using enum NoteLineModel::Column;
    static constexpr int GridCols = NoteLineModel::ColumnCount;
    // The grid never gains lines (a string grid of 200 rows under its title row).
    static constexpr int GridLines = 199;

    explicit TfrmBaseBillInput(QWidget *parent = nullptr);

    TOpType FOpt = otAdd;
    bool FifSave = false; // the bill on screen has been saved
    bool FisSh = false;   // confirming is available

    NoteLineGrid *strGrid;
    NoteLineModel *lineModel() const { return strGrid->lineModel(); }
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
    // The bill on screen differs from the one last set up or read; closing
    // the window then asks before the typing is thrown away.
    virtual bool isModified() const { return false; }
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
    bool isLineRow(int row) const { return lineModel()->isLine(row); }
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
    // Writes the goods of dm->dsQrySelectSp's row into grid row `gridRow`,
    // with the quantity 1.
    void fillRowFromGoods(int gridRow, int dataRow);
    // A goods item was just written into grid row `gridRow` (looked up,
    // searched by keyword or scanned), with its delivery price.
    virtual void goodsEntered(int gridRow) { Q_UNUSED(gridRow); }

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

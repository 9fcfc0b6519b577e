#pragma once

#include "basebillinput.h"
#include "lastprice.h"
#include "notestore.h"

#include <QHash>

#include <functional>
#include <optional>

class QCheckBox;
class QFrame;

// The delivery note (送货单) entry window: writes a new note, edits or shows
// a stored one. Opened modally by the note register and, read-only, by the
// reports.
class TfrmSXCHBill : public TfrmBaseBillInput {
    Q_OBJECT
public:
    explicit TfrmSXCHBill(QWidget *parent = nullptr);

    // Taken over by every new note started in this window object (the
    // register's "new note for this customer").
    QString strCusCode, strCusName, strCusAddr, strCusMan, strCusPhone, strMoneyType, strSHType, strDBillCode,
        strNote;

    ButtonEdit *edtMoneyType;
    ButtonEdit *edtCustomName;
    QLineEdit *edtDBillCode;
    ButtonEdit *edtSHType;
    QLineEdit *edtCusAddr, *edtCusMan, *edtCusPhone;
    ButtonEdit *edtWLUnit;
    QLineEdit *edtUnitMan, *edtWLPhone, *edtWLBillCode, *edtWlMoney;
    QLineEdit *edtMoney, *edtBillQty, *edtYhMoney, *edtYsMoney, *edtGetedMoney;
    QCheckBox *CheckBox1; // 使用物流信息: the logistics panel
    QCheckBox *CheckBox2; // 使用客户联系信息: the customer contact panel
    QFrame *pnlWL;
    QFrame *pnlUnit;
    // Under the grid: the price the customer last paid for the current
    // line's goods (empty when there is none); F8 takes it.
    QLabel *lblLastPrice;

    void AddRecord() override;
    void EditRecord(const QString &ABillCode) override;
    void ViewRecord(const QString &ABillCode) override;

    // The preparation alone, without the modal loop. Edit and view return
    // false (and show nothing) when there is no note to show.
    void prepareAdd();
    bool prepareEdit(const QString &ABillCode);
    bool prepareView(const QString &ABillCode);

    void InitGrid() override;
    bool NewBill() override;
    bool CheckInput() override;
    bool SaveAddBill() override;
    bool SaveEditBill() override;
    bool ConfirmBill() override;
    void PrintBill() override;

    // The note as it stands on screen.
    Note noteFromScreen() const;
    // Something was typed or picked since the note was set up or read.
    bool isModified() const override;
    // The code of the stored note being edited.
    QString editCode() const { return m_seen.billCode; }

    // Opens the print window for a stored note (replaceable for tests).
    static std::function<void(QWidget *parent, const QString &billCode)> printWindowHook;

public Q_SLOTS:
    void strGridClick() override;
    void edtYhMoneyKeyUp();
    void edtCustomNameButtonClick();
    void edtWLUnitButtonClick();
    void edtMoneyTypeButtonClick();
    void edtSHTypeButtonClick();
    void btnQueryPriceClick() override;
    void CheckBox1Click();
    void CheckBox2Click();
    // F8: the current line takes the price of the hint; amounts follow.
    void takeLastPrice();

    void prepareShow() override;

protected:
    void goodsEntered(int gridRow) override;

private:
    // The customer's last price for the goods of a grid row, asked of the
    // database once per customer and goods while the note is on screen.
    std::optional<LastPrice> lastPriceFor(int gridRow);
    QHash<QString, std::optional<LastPrice>> m_lastPrices;
    // The hint shown and the line (row, goods code in lower case) it is for.
    std::optional<LastPrice> m_hint;
    int m_hintRow = 0;
    QString m_hintCode;
    // Shows the hint of grid row `gridRow` (none for 0 or in view mode).
    void showLastPrice(int gridRow);
    // The stored note as this window last read or wrote it (empty for a new
    // note not yet saved): what its next write is checked against.
    NoteHeader m_seen;
    void showHeader(const NoteHeader &h);
    // Another workstation changed the note: the operator is told, the
    // register read again; the window keeps what was typed.
    void refuseChanged();
    void showLines(const QList<NoteLine> &stored);
    // The totals below the grid: the values a save stores and their boxes.
    Money m_billMoney;
    Money m_billQty;
    Money m_ysMoney;
    void showTotals(const Money &billMoney, const Money &billQty, const Money &due);
    // What the operator can change, as values (amounts and totals follow
    // from them), and that state when the note was set up or read.
    QStringList screenState() const;
    QStringList m_cleanState;
    void applyPanels();
    void setKeyboardOrder();
    void buildHeader();
    void buildFooter();
};

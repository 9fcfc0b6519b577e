#pragma once

#include "base.h"

#include <QComboBox>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// A combo box that lists the installed input methods when it drops down.
class ImeComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
};

// "系统设置": company profile, decimals and system switches. Only the page
// that is showing is saved.
class TfrmSysSet : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmSysSet(QWidget *parent = nullptr);

    QTabWidget *MainPage;
    QWidget *tbCompany;
    QWidget *tbFloat;
    QWidget *tbSysSet;
    QPushButton *btnSave;
    QPushButton *btnClose;

    QLineEdit *edtName, *edtAddr, *edtMan, *edtPhone, *edtFax, *edtEmail, *edtYB, *edtURL, *edtNote;
    QComboBox *cbbPrice, *cbbCnt, *cbbMoney;
    QCheckBox *btnOutTip, *btnUpUser, *btnSavedPopPrint, *btnSaveAndSh, *btnSpAutoCode, *btnCusAutoCode,
        *btnEmpAutoCode, *btnAutoBackup, *btnOpMan;
    // Beside the specified switches: a goods item entered on a note takes
    // the customer's last price ([SysSet] UseLastPrice).
    QCheckBox *btnUseLastPrice;
    QComboBox *cbbFontSize;
    ImeComboBox *cbbIme;
    QLineEdit *edtAutoDir;
    QPushButton *btnAutoDir;

    // Decimal places of a pattern: its length minus the position of its
    // first "." (counted from 1).
    static int decimalsOf(const QString &pattern);

public Q_SLOTS:
    void btnSaveClick();

private:
    void loadPage(int index);
    void loadCompany();
    void loadFloat();
    void loadSystem();
    bool saveCompany();
    void saveFloat();
    void saveSystem();
    void autoBackupClicked();
    void chooseAutoDir();
};

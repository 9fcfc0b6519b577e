#pragma once

#include "mastereditdialog.h"

class KeylessCombo;
class QLabel;

// The customer dialog: add, edit and view one row of the customer list.
class TfrmEditCustom : public MasterEditDialog {
    Q_OBJECT
public:
    explicit TfrmEditCustom(QWidget *parent = nullptr);

    KeylessCombo *cbbState;
    QLabel *Label1;
    QLineEdit *edtMan, *edtPhone, *edtEmail, *edtFax, *edtAddr, *edtUrl, *edtBank, *edtAcc, *edtTax,
        *edtRemark;

protected:
    bool CheckInput() override;
    void fillFromRow() override;
    bool rowValues(bool adding, QVariantMap *values) override;
};

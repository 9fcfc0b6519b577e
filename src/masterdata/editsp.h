#pragma once

#include "mastereditdialog.h"

class ButtonEdit;
class QComboBox;
class QLabel;

// The goods dialog: add, edit and view one goods item.
class TfrmEditSp : public MasterEditDialog {
    Q_OBJECT
public:
    explicit TfrmEditSp(QWidget *parent = nullptr);

    QLineEdit *edtSn;
    ButtonEdit *edtKG;
    ButtonEdit *cbbCls;
    QComboBox *cbbState;
    ButtonEdit *edtDW;
    QLineEdit *edtOutPrice;
    QLineEdit *edtRemark;
    QLabel *Label1, *Label2, *Label3, *Label4;

    // "12)五金" for the category 12.
    QString GetClass(int ClassID);

public Q_SLOTS:
    void cbbClsButtonClick();
    void edtKGButtonClick();
    void edtDWButtonClick();

protected:
    bool CheckInput() override;
    void fillFromRow() override;
    bool rowValues(bool adding, QVariantMap *values) override;
};

// A price as plain decimal text, without trailing zeros ("12.5", "0").
QString PlainDecimalText(const QVariant &value);

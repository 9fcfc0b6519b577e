#pragma once

#include "base.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// The logged-in operator changes his own recovery question and answer,
// proving himself with his password and the old question and answer.
class TfrmModWenTi : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmModWenTi(QWidget *parent = nullptr);

    QLineEdit *edtCode;
    QLineEdit *edtPassword;
    QComboBox *cbbOldWenTi;
    QLineEdit *edtOldDaan;
    QComboBox *cbbNewWenTi;
    QLineEdit *edtNewDaan;
    QPushButton *btnYes;
    QPushButton *btnCancel;

public Q_SLOTS:
    void btnYesClick();

private:
    QString operatorCode() const;
};

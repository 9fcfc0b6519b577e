/*
 * Declares the password dialog: the constructor creates the public edits and buttons, and the
 * btnSaveClick slot checks and stores the change.
 */
#pragma once

#include "base.h"

class QLineEdit;
class QPushButton;

// The logged-in operator changes his own password.
class TfrmModPWD : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmModPWD(QWidget *parent = nullptr);

    QLineEdit *edtCurUser;
    QLineEdit *edtUserName;
    QLineEdit *edtOldPWD;
    QLineEdit *edtNewPWD;
    QLineEdit *edtNewPWD2;
    QPushButton *btnSave;
    QPushButton *btnClose;

public Q_SLOTS:
    void btnSaveClick();
};

#pragma once

#include "base.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

// Password recovery from the login dialog. Stored passwords are hashes and
// cannot be shown, so an operator who gives his code, recovery question and
// answer correctly chooses a new password instead.
class TfrmGetPassWord : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmGetPassWord(QWidget *parent = nullptr);

    QLineEdit *edtUserCode;
    QLineEdit *edtWen;
    QLineEdit *edtTi;
    QPushButton *btnYes;
    QPushButton *btnClose;
    // The second step, open only after a successful check.
    QGroupBox *gbNewPWD;
    QLineEdit *edtNewPWD;
    QLineEdit *edtNewPWD2;
    QPushButton *btnSetPWD;

public Q_SLOTS:
    // Shows the stored question of the code typed.
    void edtUserCodeExit();
    void btnYesClick();
    void btnSetPWDClick();

private:
    // The operator whose question and answer were confirmed; any later edit
    // of the three fields withdraws the confirmation.
    QString m_verifiedCode;
    void forgetVerification();
};

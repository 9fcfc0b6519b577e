#pragma once

#include "base.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The new-set dialog of the account-set chooser: a new account set as a copy
// of the template, listed in the catalogue.
class TfrmAddDB : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmAddDB(QWidget *parent = nullptr);

    // The name of the set created by this dialog; empty when none was.
    QString createdName() const { return m_created; }

    QLineEdit *edtName;
    QPlainTextEdit *mmNote;
    // Never shown, so every new set gets the default password unless a
    // caller fills it in.
    QLineEdit *edtPWD;
    QPushButton *btnYes;
    QPushButton *btnClose;

    void btnYesClick();

private:
    QString m_created;
};

#pragma once

#include "basebaseinfoinput.h"

#include <QDialog>

class PickOnlyCombo;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Creates or edits one operator. Passwords and the recovery answer are
// stored as hashes; when editing, the password fields start empty and stay
// empty to keep the stored password.
class TfrmEditUser : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditUser(QWidget *parent = nullptr);

    TOpType Opt = otAdd;

    // Prepare the dialog and show it modally. EditUser shows nothing (after a
    // warning) when the operator does not exist.
    void AddUser();
    void EditUser(const QString &AUserCode);

    // The preparation alone, without showing the dialog.
    void prepareAdd();
    bool prepareEdit(const QString &AUserCode);

    QLineEdit *edtCode;
    QLineEdit *edtName;
    QLineEdit *edtPwd1;
    QLineEdit *edtPwd2;
    PickOnlyCombo *cbbState;
    QComboBox *cbbWen;
    QLineEdit *edtTi;
    QPlainTextEdit *mmNote;
    QLabel *Label4;
    QPushButton *btnSave;
    QPushButton *btnExit;

public Q_SLOTS:
    void btnSaveClick();

private:
    QString m_editCode; // the operator being edited

    bool CheckInput();
    bool UserCodeExists(const QString &ACode);
    bool SaveAddUser();
    bool SaveEditUser();
    bool isAdminCode(const QString &code) const;
    void limitNote();
};

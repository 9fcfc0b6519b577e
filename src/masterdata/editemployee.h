#pragma once

#include "mastereditdialog.h"

class KeylessCombo;
class QCheckBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;

// The employee dialog: add, edit and view one row of the employee list, and
// make the employee the default handler of new delivery notes.
class TfrmEditEmployee : public MasterEditDialog {
    Q_OBJECT
public:
    explicit TfrmEditEmployee(QWidget *parent = nullptr);

    QCheckBox *btnDefault;
    KeylessCombo *cbbSex;
    KeylessCombo *cbbState;
    QLabel *Label1, *Label2, *Label3, *Label4;
    QLineEdit *edtPhone, *edtAddr;
    QDateEdit *dDate;
    QPlainTextEdit *mmNote;

protected:
    bool CheckInput() override;
    void fillFromRow() override;
    bool rowValues(bool adding, QVariantMap *values) override;
    // The default handler is written to SysSet.ini before the row; a failed
    // row puts the previous default back.
    bool beforeWrite(QString *error) override;
    void afterFailedWrite() override;
    void afterWrite() override;

private:
    bool m_defaultWritten = false;
    QString m_previousDefault;
    bool writeDefault(const QString &name, QString *error);
};

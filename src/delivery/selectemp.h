#pragma once

#include "base.h"

#include <QString>
#include <QVariantMap>

class DBGrid;
class DataSet;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// 员工选择: picks one employee in service as the handler of a note. The
// result is the employee's name, since handlers are stored by name.
class TfrmSelectEmp : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmSelectEmp(QWidget *parent = nullptr);
    ~TfrmSelectEmp() override;

    QComboBox *cbbField;
    QLineEdit *edtCustom;
    QPushButton *btnSearch;
    DBGrid *DBGridEh1;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnAdd;
    QLabel *lblHint;
    DataSet *dsQry; // the dialog's own set on the shared connection

    // The confirmed employee's name; empty when cancelled.
    QString GetEmpCode() const;

    // What showing the dialog does first: the add button's right, the list of
    // employees in service and the column layout.
    void prepareShow();

public Q_SLOTS:
    void btnSearchClick();
    void btnOKClick();
    void btnCancelClick();
    void btnAddClick();

protected:
    bool keepsEnter(QWidget *target) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString FstrEmpCode;
    bool m_prepared = false;

    bool loadList(const QString &where, const QVariantMap &params);
};

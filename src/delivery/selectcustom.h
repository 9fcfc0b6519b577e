#pragma once

#include "base.h"

#include <QString>
#include <QVariantMap>

class DBGrid;
class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;

// 往来单位选择: picks one enabled customer. The result is the customer's
// code, ")" and name.
class TfrmSelectCustom : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmSelectCustom(QWidget *parent = nullptr);
    ~TfrmSelectCustom() override;

    QLineEdit *edtCustom;
    DBGrid *DBGridEh1;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnAdd;
    QLabel *lblHint;
    DataSet *dsQry; // the dialog's own set on the shared connection

    static const QString KeyPlaceholder;

    // "code)name" of the confirmed customer; empty when cancelled.
    QString GetCusCode() const;

    // What showing the dialog does first: the add button's right, the list of
    // enabled customers and the column layout.
    void prepareShow();
    // The keyword search of the search box (Enter).
    void searchKeyword();

public Q_SLOTS:
    void btnOKClick();
    void btnCancelClick();
    void btnAddClick();

protected:
    bool keepsEnter(QWidget *target) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString FstrCusCode;
    bool m_prepared = false;

    bool loadList(const QString &where, const QVariantMap &params, const QString &errorPrefix);
    void showPlaceholder();
};

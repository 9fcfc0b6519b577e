#pragma once

#include "base.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class DBGrid;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;

// 商品选择: picks one or more enabled goods items from the shared goods
// selection set of the data module, by category tree or keyword. The set
// stays open and on the confirmed row for the caller, who closes it.
class TfrmSelectSp : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmSelectSp(QWidget *parent = nullptr);
    ~TfrmSelectSp() override;

    // Set by a caller that has loaded the goods selection set itself (a
    // barcode or keyword scan): the list is then shown as loaded.
    bool bIsSnScan = false;

    QTreeWidget *tvClass;
    QLineEdit *edtSpKey;
    DBGrid *DBGridEh1;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnAddSp;
    QLabel *lblHint;

    static const QString KeyPlaceholder;

    // Loads the list and shows the dialog modally; returns when it closes.
    // The bill type is accepted for the callers' sake and not used.
    void ShowSpInfo(const QString &AstrBillType);
    // The code confirmed, trimmed; empty when the dialog was cancelled.
    QString GetSpCode() const;
    // Reloads the goods list: the set's text before its WHERE followed by
    // sWhere, with params as its bound values.
    void RefreshRecord(const QString &sWhere, const QVariantMap &params = {});
    // Rows of dm->dsQrySelectSp selected in the grid, in the order the
    // operator selected them.
    QList<int> selectedRows() const;

    // What ShowSpInfo does before showing the dialog: the tree, the list
    // (unless scanning) and the column layout.
    void prepareShow();
    // The keyword search of the search box (Enter).
    void searchKeyword();

public Q_SLOTS:
    void tvClassChange();
    void btnOKClick();
    void btnCancelClick();
    void btnAddSpClick();

protected:
    bool keepsEnter(QWidget *target) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString FstrSpCode;
    QList<int> m_selectionOrder;
    bool m_fillingTree = false;

    void showPlaceholder();
    void onSelectionChanged();
};

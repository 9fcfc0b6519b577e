#pragma once

#include "base.h"
#include "userstore.h"

#include <QMetaType>

class QTableView;
class QToolBar;
class QToolButton;
class QTreeWidget;

// What a node of the rights tree stands for; its check state is the right.
struct TNoteRecord {
    int MainKey = 0;
    int UpKey = 0;
    QString ModuleChName;
    int IfForm = 0;
    int IsPop = 0; // CanPop as read from the database
};
Q_DECLARE_METATYPE(TNoteRecord)

// The operator page: the list of operators and the rights of the selected
// one as a check tree. A tab page of the main window: the host shows it,
// and is told by closed() when the page has closed (it deletes itself).
class TfrmUserManager : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmUserManager(QWidget *parent = nullptr);

    QToolBar *tbTop;
    QToolButton *btnAdd;
    QToolButton *btnMod;
    QToolButton *btnDel;
    QToolButton *btnSave;
    QToolButton *btnSelectAll;
    QToolButton *btnClean;
    QToolButton *btnClose;
    QTreeWidget *TVQX;
    QTableView *DBGrid;

Q_SIGNALS:
    void closed();

public Q_SLOTS:
    void btnAddClick();
    void btnModClick();
    void btnDelClick();
    void btnSaveClick();
    void btnSelectAllClick();
    void btnCleanClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_shown = false;
    bool m_syncing = false;
    QString m_rightsCode; // the operator whose rights the tree shows

    void FormShow();
    void RefreshUserList();
    void LoadRights(const QString &AUserCode);
    void FillRightTree(const QList<UserStore::Right> &rows, QTreeWidget *ATree);
    void CheckAllRights();
    void ClearAllRights();
    bool SaveRights(const QString &AUserCode);
    bool DeleteUser(const QString &AUserCode);

    // The operator list; the one place that knows which grid shows it.
    QTableView *createUserGrid();
    void layOutUserGrid();
    // Puts the grid on the shared list's current row and shows its rights.
    void followCurrentOperator();
    void gridRowChanged(int row);

    QString selectedCode() const;
    QString selectedName() const;
    bool adminLoggedIn() const;
    bool selectedIsSelf() const;
    bool selectedIsAdmin() const;
    // The operator's right for a button of this page, checked again when the
    // button is used.
    bool mayUse(const QToolButton *button);
    void setAllChecks(bool granted);
};

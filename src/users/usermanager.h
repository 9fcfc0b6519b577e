#pragma once

#include "base.h"
#include "userstore.h"

#include <QMetaType>

class DBGrid;
class QMenu;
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
// The list is the program's shared grid: it sorts on a title click, keeps
// its column layout under the form name and offers the column chooser.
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
    QToolButton *btnSet;
    QTreeWidget *TVQX;
    QMenu *PopupMenu;
    // Named as the grid's object name; inside the page write ::DBGrid for the class.
    ::DBGrid *DBGrid;

Q_SIGNALS:
    void closed();

public Q_SLOTS:
    void btnAddClick();
    void btnModClick();
    void btnDelClick();
    void btnSaveClick();
    void btnSelectAllClick();
    void btnCleanClick();
    void btnSetClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_shown = false;
    // After the shared list is opened again, the tree waits until the list
    // stands on its row again: the follow runs from the event loop.
    bool m_listReopened = false;
    bool m_followQueued = false;
    QString m_rightsCode; // the operator whose rights the tree shows

    void FormShow();
    void RefreshUserList();
    void LoadRights(const QString &AUserCode);
    void FillRightTree(const QList<UserStore::Right> &rows, QTreeWidget *ATree);
    void CheckAllRights();
    void ClearAllRights();
    bool SaveRights(const QString &AUserCode);
    bool DeleteUser(const QString &AUserCode);

    ::DBGrid *createUserGrid();
    // Shows the rights of the shared list's current operator.
    void followCurrentOperator();
    void listRowChanged();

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

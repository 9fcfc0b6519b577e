#pragma once

#include "basemanager.h"
#include "searchfilter.h"

class DBGrid;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

// The document list (the delivery-note register): toolbar, popup menu and
// the main grid.
class TfrmBaseDataManager : public TfrmBaseManager {
    Q_OBJECT
public:
    explicit TfrmBaseDataManager(QWidget *parent = nullptr);

    QWidget *ttBar;
    QToolButton *btnAdd, *btnMod, *btnDel, *btnView, *btnRefresh, *btnExcel, *btnPrint, *btnSh, *btnNoSh, *btnClose,
        *btnSet, *btnFirst, *btnUp, *btnNext, *btnLast;
    QMenu *PopupMenu;
    QWidget *Panel22;
    QWidget *Panel1;
    DBGrid *DBGridMain;

    DBGrid *layoutGrid() const override { return DBGridMain; }

    virtual void AddRecord() {}
    virtual void EditRecord() {}
    virtual void DelRecord() {}
    virtual void ViewRecord() {}
    virtual void RefreshRecord() {}
    virtual void PrintRecord() {}
    virtual void ConfirRecord() {}
    virtual void CancelRecord() {}

protected:
    QVBoxLayout *pageLayout() const { return m_layout; }
    // The main grid's panel sits here; the left variant puts it beside its
    // search pages.
    QVBoxLayout *m_layout;

};

// The document list with the period lists, the field search and the
// state options on its left, and the current document's lines below.
class TfrmBaseDataLeftManager : public TfrmBaseDataManager {
    Q_OBJECT
public:
    explicit TfrmBaseDataLeftManager(QWidget *parent = nullptr);

    QTabWidget *pgLeft;
    QWidget *stLeft;
    QListWidget *lsbYear;
    QListWidget *lsbMonth;
    QComboBox *cbbField;
    QLineEdit *edtKey;
    QCheckBox *cbxLike;
    QPushButton *btnSearch;
    QGroupBox *RadioGroup1;
    QRadioButton *btnShed, *btnNotSh, *btnAll;
    QButtonGroup *stateGroup;
    QSplitter *Splitter2;
    DBGrid *DBGridEh1;

    TSearchObj FSearchObj;

    virtual void FillComboBoxField() {}
    virtual void SearchRecord(const QString &beginDate, const QString &endDate, const QString &fieldName,
                              const QString &fieldValue, bool like, TBillState bs)
    {
        Q_UNUSED(beginDate) Q_UNUSED(endDate) Q_UNUSED(fieldName) Q_UNUSED(fieldValue) Q_UNUSED(like) Q_UNUSED(bs)
    }
    // Searches with the current filter.
    void search();

public Q_SLOTS:
    void btnSearchClick();

protected:
    void addSearchField(const QString &column, const QString &caption);
    // Runs the first search (the current month); called by subclasses once
    // they are complete, since the search is theirs.
    void initialSearch();
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool keepsEnter(QWidget *target) const override;

private:
    void periodClicked(QListWidget *list);
};

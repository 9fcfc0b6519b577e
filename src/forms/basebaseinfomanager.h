#pragma once

#include "basemanager.h"
#include "searchfilter.h"

class DBGrid;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The master-data list (goods, customers, employees): toolbar, popup menu
// and the grid on the data module's shared data set of the list.
class TfrmBaseBaseInfoManager : public TfrmBaseManager {
    Q_OBJECT
public:
    explicit TfrmBaseBaseInfoManager(QWidget *parent = nullptr);
    ~TfrmBaseBaseInfoManager() override;

    QWidget *ttBar;
    QToolButton *btnAdd, *btnMod, *btnDel, *btnView, *btnRefresh, *btnExcel, *btnPrint, *btnClose, *btnFirst,
        *btnUp, *btnNext, *btnLast, *btnSet;
    QMenu *PopupMenu;
    QWidget *Panel1;
    DBGrid *dbGrid; // object name "DBGrid"

    DBGrid *layoutGrid() const override { return dbGrid; }

    virtual void AddRecord() {}
    virtual void EditRecord() {}
    virtual void DelRecord() {}
    virtual void ViewRecord() {}
    // Requeries the list with the filter (" WHERE 1=1" when empty), ordered
    // by the list's code column.
    virtual void RefreshRecord(const SqlFilter &filter) { Q_UNUSED(filter) }
    virtual void PrintRecord() {}

protected:
    QVBoxLayout *pageLayout() const { return m_layout; }
    // The standard refresh: the data set's text before WHERE, the filter, and
    // ORDER BY the code column; a busy note while it loads. False with the
    // database's error shown.
    bool refreshDataSet(DataSet *dataSet, const SqlFilter &filter, const QString &codeColumn);

private:
    QVBoxLayout *m_layout;
};

// The master-data list with its search bar.
class TfrmBaseBaseInfoLeftManager : public TfrmBaseBaseInfoManager {
    Q_OBJECT
public:
    explicit TfrmBaseBaseInfoLeftManager(QWidget *parent = nullptr);

    QWidget *Panel2;
    QComboBox *cbbField;
    QLineEdit *edtKey;
    QCheckBox *cbxLike;
    QPushButton *btnSearch;

    virtual void FillComboBoxField() {}
    // Runs the field search: contains or exact, a date column matching the
    // whole day.
    virtual void SearchRecord(const QString &fieldName, const QString &fieldValue, bool exact);

public Q_SLOTS:
    void btnSearchClick();

protected:
    void addSearchField(const QString &column, const QString &caption);
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool keepsEnter(QWidget *target) const override;
};

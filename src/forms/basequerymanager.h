#pragma once

#include "basemanager.h"

#include <QComboBox>
#include <QDate>
#include <QVariantMap>

class DBGrid;
class DataSet;
class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

// A filter box of a report page. Its list button opens a lookup dialog
// (lookupRequested) when one is attached, else its own fixed items. With
// typing refused its text comes only from the lookup or the item list.
class FilterComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit FilterComboBox(QWidget *parent = nullptr);

    void setLookup(bool on) { m_lookup = on; }
    bool hasLookup() const { return m_lookup; }
    // Typed keys are swallowed; the text stays what the lookup or the list
    // put there.
    void setTypingAllowed(bool allowed);
    bool typingAllowed() const { return m_typing; }

    void showPopup() override;

Q_SIGNALS:
    void lookupRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_lookup = false;
    bool m_typing = true;
};

// The report page: a read-only result grid under a toolbar. Each report
// fills in what viewing, refreshing and printing mean.
class TfrmBaseQueryManager : public TfrmBaseManager {
    Q_OBJECT
public:
    explicit TfrmBaseQueryManager(QWidget *parent = nullptr);
    ~TfrmBaseQueryManager() override;

    QWidget *ttBar;
    QToolButton *btnView, *btnRefresh, *btnExcel, *btnPrint, *btnClose, *btnSet;
    QWidget *Panel1;
    // Named as the grid's object name; inside a page write ::DBGrid for the class.
    ::DBGrid *DBGrid;

    ::DBGrid *layoutGrid() const override { return DBGrid; }

    virtual void ViewRecord() {}
    virtual void RefreshRecord() {}
    virtual void PrintRecord() {}

    // The grid's data set is open and has rows.
    bool hasRows() const;

protected:
    QVBoxLayout *m_layout;
    // Creation's last step: the first refresh. A failure is reported as
    // "初始化失败。" and the page stays open.
    void FirstLoad() override;
    // Shows `warning` (caption "系统警告") and returns false when the grid has
    // no rows.
    bool requireRows(const QString &warning) const;
};

// The report page with its filter panel on the left: the period, the
// filters each report adds, and "生成报表". Unconfirmed notes are red.
class TfrmBaseQueryLeftManager : public TfrmBaseQueryManager {
    Q_OBJECT
public:
    explicit TfrmBaseQueryLeftManager(QWidget *parent = nullptr);

    QFrame *Bevel1;
    QTabWidget *pgLeft;
    QWidget *tsLeft;
    QSplitter *Splitter1;
    QLabel *Label1, *Label2;
    QDateEdit *dDate1, *dDate2;
    QPushButton *btnCount;

    QDate beginDate() const;
    QDate endDate() const;
    void setPeriod(const QDate &begin, const QDate &end);
    // False, after the warning "开始日期不能大于结束日期。", when the period
    // runs backwards.
    bool checkPeriod() const;

    // Closes the data set, gives it the text and its values and opens it,
    // with the hourglass and the progress note shown; a refusal is shown as
    // `errorPrefix` + the database's text. Display formats and totals are the
    // caller's.
    bool openQuery(DataSet *dataSet, const QString &sql, const QVariantMap &params,
                   const QString &errorPrefix);

    // A filter: its check box enables its box; the filter counts only when
    // checked and not empty.
    struct Filter {
        QCheckBox *check = nullptr;
        FilterComboBox *box = nullptr;
        bool isActive() const;
        QString text() const; // trimmed
    };

    // Building the panel (the report pages and their shared helpers):
    // Adds a control under the period (and the controls added before it),
    // above "生成报表".
    void addToPanel(QWidget *widget);
    // Adds a check box and its box (disabled until checked) to the panel.
    Filter addFilter(const char *checkName, const QString &caption, const char *boxName, bool typingAllowed);
    // Adds a labelled fixed list of items (swallowing typed keys).
    FilterComboBox *addChoice(const char *labelName, const QString &caption, const char *boxName,
                              const QStringList &items);

private:
    QVBoxLayout *m_panel;
    int m_insertAt = 0;
};

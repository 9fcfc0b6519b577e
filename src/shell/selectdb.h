#pragma once

#include "base.h"

class DBGrid;
class QLabel;
class QPushButton;
class QStandardItemModel;

// The account-set chooser shown at start when several sets are offered: the
// sets of the catalogue, entering one, and in the single-user edition
// creating, deleting and re-passwording sets.
class TfrmSelectDB : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmSelectDB(QWidget *parent = nullptr);

    // True only when the operator entered a set (SysVar.DBName holds it).
    bool CanLogin() const { return m_canLogin; }
    // The catalogue could not be reached (or listed no set for this
    // customer key): the failure has been shown and the program ends; exec()
    // then returns at once.
    bool hasFailed() const { return m_failed; }

    int exec() override;

    // Reads the catalogue into the grid again.
    void LoadList();
    // The name in the grid's current row; empty without a current row.
    QString currentName() const;
    int rowCount() const;

    QLabel *imgBanner;
    DBGrid *DBGrid1;
    QPushButton *btnIn;
    QPushButton *btnNew;
    QPushButton *btnDel;
    QPushButton *btnMod;
    QPushButton *btnClose;

    void btnInClick();
    void btnNewClick();
    void btnDelClick();
    void btnModClick();

protected:
    bool keepsEnter(QWidget *target) const override;

private:
    QStandardItemModel *m_model;
    bool m_canLogin = false;
    bool m_failed = false;

    void endWithFailure(const QString &text, bool serverDialog);
    void selectName(const QString &name);
};

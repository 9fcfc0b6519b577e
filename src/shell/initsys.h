#pragma once

#include "base.h"

class QPushButton;
class QRadioButton;
class QTableWidget;

// "系统初始化\清除所有系统数据": empties the ticked tables of the open account
// set to start it afresh. Operators, rights, the company profile, the named
// lists and the report list are never offered. Each row reports its own
// outcome and a failed row does not stop the others; nothing is rolled back.
// Only operators holding the menu right may clear anything; the right is read
// again on every start, so a right taken away while the dialog is open counts
// at once.
class TfrmInitSys : public TfrmBase {
    Q_OBJECT
public:
    static const QString MenuRight; // "mmClean"
    static const QString Cleared;   // "已清除"
    static const QString Failed;    // "已失败"

    enum Column { ColTable, ColDescription, ColStatus };

    explicit TfrmInitSys(QWidget *parent = nullptr);

    QTableWidget *lstView;
    QRadioButton *RadioButton1; // tick every row
    QRadioButton *RadioButton2; // untick every row
    QPushButton *btnYes;
    QPushButton *btnClose;

    // The table a row clears, whether it is ticked, and its status text.
    QString tableOf(int row) const;
    bool isTicked(int row) const;
    void setTicked(int row, bool on);
    QString statusOf(int row) const;

    void btnYesClick();

    // Empties one table of the list; the notes take their lines with them,
    // lines first. False with the database's error text at the first failure.
    static bool clearTable(const QString &table, QString *error);

private:
    void tickAll(bool on);
    void setStatus(int row, const QString &status, const QString &detail = QString());
};

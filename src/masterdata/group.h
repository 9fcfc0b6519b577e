#pragma once

#include "base.h"

class DBGrid;
class DataSet;
class QPushButton;

// Edits one of the simple named lists and doubles as the picker from which
// the goods dialog and the note entry take a name.
class TfrmGroup : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmGroup(QWidget *parent = nullptr);
    ~TfrmGroup() override;

    DBGrid *dbGrid; // object name "DBGrid"
    QPushButton *btnAdd, *btnMod, *btnDel, *btnClose, *BitBtn1;
    DataSet *dsQry;

    int FTableType = 0;
    QString FClassName; // the name chosen; empty until a choice is made

    // Shows the list of this kind modally; afterwards the caller reads
    // FClassName.
    void ShowME(int TableType);
    // The preparation alone: caption, query, grid. False for an unknown kind.
    bool prepare(int TableType);

    // The current row's name, or empty.
    QString currentName() const;

public Q_SLOTS:
    void btnAddClick();
    void btnModClick();
    void btnDelClick();
    void BitBtn1Click();

protected:
    void closeEvent(QCloseEvent *event) override;
};

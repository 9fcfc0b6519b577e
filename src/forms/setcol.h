#pragma once

#include <QDialog>
#include <QPointer>

class DBGrid;
class QPushButton;
class QTableWidget;

// "表格列设置": the operator ticks which columns of a list grid are shown.
class TfrmSetCol : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetCol(QWidget *parent = nullptr);
    ~TfrmSetCol() override;

    // Lists the grid's columns and runs the dialog modally; nothing happens
    // without a grid.
    void ShowMe(DBGrid *dbgrid);

    QTableWidget *lView;
    QPushButton *btnSave;
    QPushButton *btnCancel;
    QPointer<DBGrid> gGrid;

private:
    void fill();
    void btnSaveClick();
    void btnCancelClick();
};

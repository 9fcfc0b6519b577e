#pragma once

#include "basebaseinfoinput.h"

class QTreeWidget;

// 商品分类管理: edits the category tree, and serves the goods dialog as
// the category picker (the choice is left in FClassName).
class TfrmEditSpClass : public TfrmBaseBaseInfoInput {
    Q_OBJECT
public:
    explicit TfrmEditSpClass(QWidget *parent = nullptr);

    QTreeWidget *tvClass;
    QPushButton *btnAddSubClass, *btnDel, *BitBtn1;

    // The chosen category: its id, ")" and its name; empty until chosen.
    QString FClassName;

public Q_SLOTS:
    void btnAddClassClick();
    void btnAddSubClassClick();
    void btnRenameClick();
    void btnDelClick();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;
};

#pragma once

#include "masterlistpage.h"

class QMenu;
class QSplitter;
class QTreeWidget;

// 货品资料管理: the goods list with the category tree on its left.
class TfrmZlSp : public MasterListPage {
    Q_OBJECT
public:
    explicit TfrmZlSp(QWidget *parent = nullptr);

    QTreeWidget *tvClass;
    QSplitter *Splitter1;
    QMenu *pMenu;

    void FillComboBoxField() override;
    void RefreshRecord(const SqlFilter &filter) override;
    std::unique_ptr<MasterEditDialog> createDialog() override;
    void ImportRecords() override;

public Q_SLOTS:
    // Shows the goods of the selected category and of all below it.
    void tvClassChange();

protected:
    void FirstLoad() override;

private:
    // Reloads the tree after a category was written elsewhere.
    void classesChanged();
    bool m_ownClassChange = false;
};

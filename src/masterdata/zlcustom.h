/*
 * Declares the customer page's overrides of MasterListPage's search-field, edit-dialog and import
 * hooks.
 */
#pragma once

#include "masterlistpage.h"

// 客户资料管理: the customer list page.
class TfrmZlCustom : public MasterListPage {
    Q_OBJECT
public:
    explicit TfrmZlCustom(QWidget *parent = nullptr);

    void FillComboBoxField() override;
    std::unique_ptr<MasterEditDialog> createDialog() override;
    void ImportRecords() override;
};

/*
 * Declares the employee page's overrides of MasterListPage's search-field, edit-dialog and import
 * hooks.
 */
#pragma once

#include "masterlistpage.h"

// 员工资料管理: the employee list page.
class TfrmZlEmployee : public MasterListPage {
    Q_OBJECT
public:
    explicit TfrmZlEmployee(QWidget *parent = nullptr);

    void FillComboBoxField() override;
    std::unique_ptr<MasterEditDialog> createDialog() override;
    void ImportRecords() override;
};

/*
 * Declares the employee import dialog: eight public boxes, one per employee field, and the help
 * text it overrides.
 */
#pragma once

#include "exceltobase.h"

// "职员信息EXCEL文件导入": employees from a spreadsheet into ZlEmployee.
class TfrmExceltoEmp : public TfrmExcelImport {
    Q_OBJECT
public:
    explicit TfrmExceltoEmp(QWidget *parent = nullptr);

    ImportComboBox *cbbCode;
    ImportComboBox *cbbName;
    ImportComboBox *cbbSex;
    ImportComboBox *cbbPhone;
    ImportComboBox *cbbAddr;
    ImportComboBox *cbbDate;
    ImportComboBox *cbbState;
    ImportComboBox *cbbNote;

protected:
    QString helpText() const override;
};

/*
 * Declares the customer import dialog. The base class does all the reading, mapping and importing;
 * this class only exposes its thirteen mapping boxes and supplies the help text.
 */
#pragma once

#include "exceltobase.h"

// "往来单位EXCEL文件导入": customers from a spreadsheet into ZlCustom.
class TfrmExcelToCustom : public TfrmExcelImport {
    Q_OBJECT
public:
    explicit TfrmExcelToCustom(QWidget *parent = nullptr);

    ImportComboBox *cbbCode;
    ImportComboBox *cbbName;
    ImportComboBox *cbbMan;
    ImportComboBox *cbbPhone;
    ImportComboBox *cbbAddr;
    ImportComboBox *cbbState;
    ImportComboBox *cbbEmail;
    ImportComboBox *cbbFax;
    ImportComboBox *cbbURL;
    ImportComboBox *cbbBank;
    ImportComboBox *cbbTax;
    ImportComboBox *cbbBankNo;
    ImportComboBox *cbbNote;

protected:
    QString helpText() const override;
};

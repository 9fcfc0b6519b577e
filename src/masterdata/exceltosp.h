/*
 * Declares the goods import dialog: nine public boxes, one per goods field, each bound to a sheet
 * column, the category or a fixed state, plus its help text.
 */
#pragma once

#include "exceltobase.h"

// "货品资料导入": goods from a spreadsheet into ZlSpInfo.
class TfrmExcelToSp : public TfrmExcelImport {
    Q_OBJECT
public:
    explicit TfrmExcelToSp(QWidget *parent = nullptr);

    ImportComboBox *cbbSpCode;
    ImportComboBox *cbbSpSn;
    ImportComboBox *cbbSpName;
    ImportComboBox *cbbSpKg;
    ImportComboBox *cbbSpClass;
    ImportComboBox *cbbSpState;
    ImportComboBox *cbbSpDw;
    ImportComboBox *cbbSpOutPrice;
    ImportComboBox *cbbSpNote;

protected:
    QString helpText() const override;
};

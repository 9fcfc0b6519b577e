#pragma once

#include "reportpages.h"

// 按客户统计报表: delivered quantities and line amounts per customer.
class TfrmKhSum : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmKhSum(QWidget *parent = nullptr);

    QCheckBox *btnUnit;
    FilterComboBox *cbbUnit;
    ReportPages::StateOptions states;

    void RefreshRecord() override;
    void PrintRecord() override;
};

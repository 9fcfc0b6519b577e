#pragma once

#include "reportpages.h"

// 按经手人统计报表: delivered quantities and line amounts per handler.
class TfrmEmpSum : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmEmpSum(QWidget *parent = nullptr);

    QCheckBox *btnMan;
    FilterComboBox *cbbMan;
    ReportPages::StateOptions states;

    void RefreshRecord() override;
    void PrintRecord() override;
};

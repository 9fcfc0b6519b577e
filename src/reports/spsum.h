#pragma once

#include "reportpages.h"

// 按货品统计报表: delivered quantities and line amounts per goods item as
// stored on the lines.
class TfrmSpSum : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmSpSum(QWidget *parent = nullptr);

    QCheckBox *btnSpCode, *btnSpName, *btnSpKg;
    FilterComboBox *cbbSpCode, *cbbSpName, *cbbkg;
    ReportPages::StateOptions states;

    void RefreshRecord() override;
    void PrintRecord() override;
};

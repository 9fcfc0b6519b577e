#pragma once

#include "reportpages.h"

// 月度销售报表: the notes of a period added up per month ("yyyy-mm").
class TfrmMonthSale : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmMonthSale(QWidget *parent = nullptr);

    // btnUnit/cbbUnit, btnMan/cbbMan, btnSh/cbbSh.
    ReportPages::PeriodFilters filters;
    FilterComboBox *cbbMonth;

    void RefreshRecord() override;
    void PrintRecord() override;
};

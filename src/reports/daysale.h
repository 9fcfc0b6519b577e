#pragma once

#include "reportpages.h"

// 日销售报表: the notes of a period added up per day.
class TfrmDaySale : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmDaySale(QWidget *parent = nullptr);

    // btnUnit/cbbUnit, btnMan/cbbMan, btnSh/cbbSh.
    ReportPages::PeriodFilters filters;

    void RefreshRecord() override;
    void PrintRecord() override;
};

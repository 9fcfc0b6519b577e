#pragma once

#include "reportpages.h"

// 年终销售报表: the notes of a period added up per year.
class TfrmYearSale : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmYearSale(QWidget *parent = nullptr);

    // btnUnit/cbbUnit, btnMan/cbbMan, btnSh/cbbSh.
    ReportPages::PeriodFilters filters;
    FilterComboBox *cbbYear;

    void RefreshRecord() override;
    void PrintRecord() override;
};

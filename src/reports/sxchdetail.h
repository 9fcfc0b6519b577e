#pragma once

#include "reportpages.h"

// 送货单明细报表: every delivered line of a period with its note's header,
// filtered by customer, handler, goods and category.
class TfrmSXCHDetail : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmSXCHDetail(QWidget *parent = nullptr);

    QCheckBox *btnUnit, *btnMan, *btnSpCode, *btnSpName, *btnSpKg, *btnClass;
    FilterComboBox *cbbUnit, *cbbMan, *cbbSpCode, *cbbSpName, *cbbkg, *cbbClass;
    ReportPages::StateOptions states;

    void ViewRecord() override;
    void RefreshRecord() override;
    void PrintRecord() override;
};

#pragma once

#include "reportpages.h"

// 应收客户账款对账单: the open confirmed notes of a period, and the
// customer statement of one customer.
class TfrmYsGetCount : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmYsGetCount(QWidget *parent = nullptr);

    QCheckBox *btnUnit, *btnMan;
    FilterComboBox *cbbUnit, *cbbMan;
    QToolButton *btnStatement;

    void ViewRecord() override;
    void RefreshRecord() override;
    void PrintRecord() override;
    // 客户对账单: the statement of the customer filtered on, else of the
    // current row's customer, for the panel's period.
    void StatementRecord();
};

#pragma once

#include "reportpages.h"

// 应收客户账款总帐: per customer, what the open confirmed notes of a period
// ask, what has been received on them and what is still owed.
class TfrmYsSum : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmYsSum(QWidget *parent = nullptr);

    void RefreshRecord() override;
    void PrintRecord() override;
};

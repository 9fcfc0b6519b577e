#pragma once

#include "baseinput.h"

enum TOpType { otAdd, otEdit, otView };

// The master-data edit dialog with its three modes. Derived dialogs fill in
// the virtual operations; the save order and the messages live here.
class TfrmBaseBaseInfoInput : public TfrmBaseInput {
    Q_OBJECT
public:
    explicit TfrmBaseBaseInfoInput(QWidget *parent = nullptr);

    TOpType FOpt = otAdd;

    // Prepare the dialog for a new row / editing / viewing the list's current
    // row. Derived dialogs call the base, fill their controls and show
    // themselves modally.
    virtual void AddRecord();
    virtual void EditRecord(const QString &ACode);
    virtual void ViewRecord(const QString &ACode);

public Q_SLOTS:
    void btnAddClick();
    void btnSaveClick();

protected:
    // Validate in screen order; on the first failure warn (caption
    // "系统警告"), focus the control and return false.
    virtual bool CheckInput();
    // Insert / update from the controls; on a database error cancel, warn
    // with "提示：" + the error, and return false.
    virtual bool SaveAddRecord();
    virtual bool SaveEditRecord();
};

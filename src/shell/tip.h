#pragma once

#include "base.h"

class QCheckBox;

// The start tip, shown at every start until its box is ticked as it closes.
class TfrmTip : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmTip(QWidget *parent = nullptr);
    QCheckBox *cbxNoMore;

protected:
    void done(int result) override;
    // A note to read and close: Enter presses 确定.
    bool keepsEnter(QWidget *) const override { return true; }
};

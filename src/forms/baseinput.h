#pragma once

#include "base.h"

class QFormLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// A fixed-size input dialog: a body with the code field first, and the three
// buttons 新增 / 保存 / 关闭 at the bottom right below a rule.
class TfrmBaseInput : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmBaseInput(QWidget *parent = nullptr);

    QPushButton *btnAdd;
    QPushButton *btnSave;
    QPushButton *btnClose;
    QLineEdit *edtCode;
    QLabel *edtCodeLabel;
    QFrame *Bevel1;

protected:
    // Derived dialogs add their rows here, below the code field.
    QFormLayout *formLayout() const { return m_form; }
    QVBoxLayout *bodyLayout() const { return m_body; }
    void setCodeLabel(const QString &text);
    // Gives every text field the configured input method, and every number
    // box (a line edit hinted Qt::ImhFormattedNumbersOnly) its whole text
    // selected whenever it takes the focus, by Tab, Enter or a click, so
    // typing replaces "0.00". Run at the end of a derived constructor, once
    // the fields exist.
    void applyInputMethod();

protected Q_SLOTS:
    void btnCloseClick();

private:
    QFormLayout *m_form;
    QVBoxLayout *m_body;
};

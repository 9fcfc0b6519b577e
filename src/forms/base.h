#pragma once

#include <QDialog>

// The root of every window of the program. Enter moves the focus to the
// next control (the form sees the key before the control does, so this holds
// in memos and combo boxes too); Esc is left to the window.
class TfrmBase : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBase(QWidget *parent = nullptr);

    // Moves the focus to the next control in tab order, wrapping.
    void moveFocusNext();

protected:
    // A subclass returns true for controls that handle Enter themselves
    // (the line grid of a note).
    virtual bool keepsEnter(QWidget *target) const;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class EnterAsTabFilter;
};

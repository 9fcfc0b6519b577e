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

    // A page of the main window may refuse to close (the home page does).
    virtual bool canClose() const { return true; }
    // Set by the tab hosting this page while it closes the page.
    void setClosingFromHost(bool on) { m_closingHost = on; }

protected:
    // A subclass returns true for controls that handle Enter themselves
    // (the line grid of a note).
    virtual bool keepsEnter(QWidget *target) const;
    void keyPressEvent(QKeyEvent *event) override;
    // A page hosted in the main window closes through its tab (one event
    // later), so tab and page always go together.
    void closeEvent(QCloseEvent *event) override;

private:
    friend class EnterAsTabFilter;
    bool m_closingHost = false;
};

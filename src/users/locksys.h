#pragma once

#include "base.h"

#include <functional>

class QLineEdit;
class QPushButton;

// The screen lock: shown application-modal, it leaves only through the
// operator's password or by ending the program. Every other way of closing
// it (Alt+F4, Esc, the window manager) is refused.
class TfrmLockSys : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmLockSys(QWidget *parent = nullptr);

    QLineEdit *edtPWD;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

    // True once the dialog may close.
    bool ifLocal() const { return FIfLocal; }

    // Ends the application after "退出系统"; replaceable so that tests can
    // watch it. The default leaves the event loop with code 0 without asking
    // the open windows.
    static std::function<void()> quitApplication;

public Q_SLOTS:
    void BitBtn1Click();
    void BitBtn2Click();
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool FIfLocal = false;
    void refuseClosing();
};

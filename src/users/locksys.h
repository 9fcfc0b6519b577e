#pragma once

#include "base.h"

#include <QPointer>

#include <functional>

class QLineEdit;
class QPushButton;

// The screen lock: shown application-modal, it leaves only through the
// operator's password or by ending the program. Every other way of closing
// it (Alt+F4, Esc, the window manager) is refused. While it is shown, a
// plain cover lies over the window it was opened from, so nobody reads the
// customers and amounts of an unattended desk.
class TfrmLockSys : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmLockSys(QWidget *parent = nullptr);
    ~TfrmLockSys() override;

    // The cover over the opening window while locked (nullptr otherwise).
    QWidget *cover() const { return m_cover; }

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
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FIfLocal = false;
    QPointer<QWidget> m_cover;
    void refuseClosing();
    void removeCover();
};

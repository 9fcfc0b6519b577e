#pragma once

#include "base.h"

#include <QToolButton>

class QTabWidget;
class TfrmMain;

// A large picture button of the home page: caption bold and red while the
// mouse is over it.
class HomeButton : public QToolButton {
    Q_OBJECT
public:
    HomeButton(const QString &caption, const QIcon &icon, bool alwaysRed, QWidget *parent);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_alwaysRed;
    void setHot(bool hot);
};

// The home page: the common functions as picture buttons on three pages;
// each runs its main-menu item, so rights apply through the menu. It never
// closes.
class TfrmUI : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmUI(QWidget *parent = nullptr);
    bool canClose() const override { return false; }

    QTabWidget *PageControl;
    // The menu item behind a button (by the button's object name).
    QString menuItemOf(const QString &buttonName) const;

private:
    QHash<QString, QString> m_menuOf;
    void run(const QString &menuItem, bool checkRight);
};

#pragma once

#include "base.h"

#include <QToolButton>

class OverviewSheet;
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

// The home page: the common functions as picture buttons on three pages,
// each running its main-menu item so rights apply through the menu, and the
// business overview. It never closes.
class TfrmUI : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmUI(QWidget *parent = nullptr);
    bool canClose() const override { return false; }

    QTabWidget *PageControl;
    // The menu item behind a button (by the button's object name).
    QString menuItemOf(const QString &buttonName) const;
    // The fourth page, "经营概况"; its tab is hidden from an operator without
    // the rights of the reports it opens.
    OverviewSheet *overview() const { return m_overview; }
    void updateOverviewRight();

protected:
    void showEvent(QShowEvent *event) override;

private:
    OverviewSheet *m_overview = nullptr;
    QHash<QString, QString> m_menuOf;
    void run(const QString &menuItem, bool checkRight);
};

#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

// The main window: the four menus, the tab host where every list and report
// opens once per class, the status bar, and the closing steps (question,
// automatic backup).
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Opens the page of the given class, or brings its open page to the
    // front. The factory runs only when no page of that class is open.
    QWidget *ShowMPIForm(const QString &className, const std::function<QWidget *()> &factory);
    template <typename T> T *ShowMPIForm()
    {
        return static_cast<T *>(
            ShowMPIForm(QString::fromLatin1(T::staticMetaObject.className()), [] { return new T; }));
    }
    // The open page of a class, or nullptr.
    QWidget *pageOf(const QString &className) const;
    QMdiArea *MainPage() const { return m_mdi; }
    QAction *menuItem(const QString &objectName) const;

    // "关闭打开的所有页面": asks every page to close, last to first.
    void closeAllPages();
    // "重启软件": starts the program again and closes this one.
    void restart();
    // The automatic backup of the single-user account set (when enabled):
    // "<set> yyyy-MM-dd HH_mm_ss.db" in the backup folder, checked; then all
    // but the newest [SysSet] AutoBackupKeep copies of the set are removed
    // (below 1: none).
    void autoBackup();
    static constexpr int DefaultBackupsKept = 30;

    // The program's own executable started again when restarting
    // (replaceable for tests).
    static std::function<void()> restartHook;
    // Replaces what a menu item opens (tests). Otherwise items open what the
    // libraries registered in MenuTable; items without an entry say they
    // come later.
    static QHash<QString, std::function<void(TfrmMain *)>> &menuActions();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMdiArea *m_mdi;
    QHash<QString, QPointer<QMdiSubWindow>> m_slots;
    QList<QMdiSubWindow *> m_order; // open tabs in the order they were opened
    QList<QLabel *> m_panels;
    bool m_firstShown = false;
    bool m_closeAsked = false;

    void buildMenu();
    void buildStatusBar();
    void runMenuItem(const QString &name);
    void onSubWindowDestroyed(QMdiSubWindow *closing);
    void showStartTip();
};

// The main window of the running program.
extern TfrmMain *frmMain;

// The version of the executable: four parts, and major.minor.
QString FileVersion();
QString ShortVersion();

#pragma once

#include "base.h"

#include <QKeySequence>

class DBGrid;
class DataSet;
class QAction;
class QHBoxLayout;
class QMenu;
class QToolButton;
class QWidget;

// The root of every list and report page of the main window. Its first show
// applies the operator's rights to its buttons, loads the first data and
// restores the grid layout; closing saves the layout.
class TfrmBaseManager : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmBaseManager(QWidget *parent = nullptr);

    // The menu item that opens this page; its child rights govern the
    // page's buttons.
    QString moduleName() const { return m_moduleName; }

    // Writes every row of a grid to a spreadsheet chosen by the operator.
    virtual bool ToExcel(DBGrid *grid, DataSet *dataSet, const QString &sheetName);

    // The grid whose layout is remembered, and the name it is kept under.
    virtual DBGrid *layoutGrid() const { return nullptr; }
    QString layoutName() const;

protected:
    void setModuleName(const QString &name) { m_moduleName = name; }

    // Runs once, the first time the page is shown: rights, first data,
    // layout. Subclasses load their data in FirstLoad().
    virtual void FormShow();
    virtual void FirstLoad() {}
    // Runs when the page closes.
    virtual void FormClose();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    // A toolbar of 55 × 44 buttons with captions under pictures.
    QWidget *makeToolBar(const QString &name);
    // Picture and hint come with the caption; they are chosen again at the
    // first show, so a page may relabel a button in its constructor.
    QToolButton *addToolButton(QWidget *bar, const char *name, const QString &caption);
    // Sets a toolbar button's picture (and hint) after its caption changed.
    static void applyToolButtonLook(QToolButton *button);
    // Moves the grid's data set to the first/previous/next/last row as the
    // grid shows them.
    enum { NavFirst = -2, NavPrior = -1, NavNext = 1, NavLast = 2 };
    static void navigate(DBGrid *grid, int step);
    // A popup item that runs its toolbar button's operation, and works as a
    // shortcut on the whole page; it acts only while the button is enabled
    // (and, when asked, visible).
    QAction *addPopupItem(QMenu *menu, const char *name, const QString &caption, QToolButton *button,
                          bool needsVisible, const QKeySequence &shortcut = QKeySequence());

private:
    QString m_moduleName;
    bool m_shown = false;
};

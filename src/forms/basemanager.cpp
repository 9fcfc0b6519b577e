#include "basemanager.h"

#include "dbgrid.h"
#include "excelexport.h"
#include "gridlayout.h"
#include "rights.h"
#include "tileicon.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

TfrmBaseManager::TfrmBaseManager(QWidget *parent) : TfrmBase(parent)
{
    setWindowState(windowState() | Qt::WindowMaximized);
}

QString TfrmBaseManager::layoutName() const
{
    // The form name as the old program knew it: the class name without its "T".
    QString name = QString::fromLatin1(metaObject()->className());
    if (name.startsWith(QLatin1Char('T')))
        name.remove(0, 1);
    return name;
}

bool TfrmBaseManager::ToExcel(DBGrid *grid, DataSet *dataSet, const QString &sheetName)
{
    return ::ToExcel(grid, dataSet, sheetName);
}

void TfrmBaseManager::showEvent(QShowEvent *event)
{
    TfrmBase::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmBaseManager::FormShow()
{
    if (!m_moduleName.isEmpty())
        ModuleIfTrue(m_moduleName, this);
    FirstLoad();
    if (DBGrid *grid = layoutGrid())
        GetDBGridCol(layoutName(), grid);
}

void TfrmBaseManager::closeEvent(QCloseEvent *event)
{
    TfrmBase::closeEvent(event);
    if (event->isAccepted())
        FormClose();
}

void TfrmBaseManager::FormClose()
{
    if (DBGrid *grid = layoutGrid())
        SaveDBGridCol(layoutName(), grid);
}

QWidget *TfrmBaseManager::makeToolBar(const QString &name)
{
    auto *bar = new QWidget(this);
    bar->setObjectName(name);
    bar->setFixedHeight(45);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#%1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                      "stop:0 rgb(214,214,214), stop:1 white); }")
                           .arg(name));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(1);
    layout->addStretch(1);
    return bar;
}

QToolButton *TfrmBaseManager::addToolButton(QWidget *bar, const char *name, const QString &caption,
                                            const QString &glyph, const QColor &colour, const QString &hint)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setIcon(TileIcon(colour, glyph));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumSize(55, 44);
    button->setToolTip(hint);
    auto *layout = static_cast<QHBoxLayout *>(bar->layout());
    layout->insertWidget(layout->count() - 1, button);
    return button;
}

QAction *TfrmBaseManager::addPopupItem(QMenu *menu, const char *name, const QString &caption, QToolButton *button,
                                       bool needsVisible, const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    connect(action, &QAction::triggered, this, [button, needsVisible] {
        // A refused right disables the button; the popup item and its
        // shortcut then do nothing either.
        if (button->isEnabled() && (!needsVisible || !button->isHidden()))
            button->click();
    });
    return action;
}

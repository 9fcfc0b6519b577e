#include "basemanager.h"

#include "dataset.h"
#include "dbgrid.h"
#include "excelexport.h"
#include "gridlayout.h"
#include "rights.h"
#include "tileicon.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QMenu>
#include <QToolButton>

namespace {
// Marks the buttons made by addToolButton among a page's tool buttons.
const char *const ToolButtonMark = "mvToolButton";
} // namespace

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
        // Pages relabel shared buttons in their constructors; the pictures
        // follow the captions they ended up with.
        for (QToolButton *button : findChildren<QToolButton *>())
            if (button->property(ToolButtonMark).toBool())
                applyToolButtonLook(button);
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

namespace {

struct ButtonLook {
    QString glyph;
    QColor colour;
    QString hint;
};

// Picture and hint of a toolbar button. They follow the caption, not the
// button's name: a page that gives a shared button another task (打印
// becoming 导入 on the master-data lists) shows that task's picture.
ButtonLook lookOf(const QString &caption)
{
    const QColor blue(0x2f, 0x80, 0xd0), green(0x2e, 0x9e, 0x5b), red(0xd0, 0x3a, 0x3a),
        grey(0x6b, 0x72, 0x80), orange(0xe8, 0x8a, 0x1a), teal(0x1f, 0x9e, 0xa8), purple(0x7a, 0x4f, 0xc0),
        indigo(0x3f, 0x51, 0xb5), gold(0xb0, 0x7d, 0x10);
    const QString addHint = QStringLiteral("打开新增记录窗体");
    static const QHash<QString, ButtonLook> looks = {
        {QStringLiteral("新增"), {QStringLiteral("新"), green, addHint}},
        {QStringLiteral("新开单"), {QStringLiteral("新"), green, addHint}},
        {QStringLiteral("修改"), {QStringLiteral("改"), blue, QStringLiteral("打开修改当前记录的窗体")}},
        {QStringLiteral("删除"), {QStringLiteral("删"), red, QStringLiteral("删除记录选中的记录")}},
        {QStringLiteral("查看"), {QStringLiteral("查"), teal, QStringLiteral("打开查看当前记录的窗体")}},
        {QStringLiteral("刷新"), {QStringLiteral("刷"), teal, QStringLiteral("刷新当前数据列表")}},
        {QStringLiteral("导出"),
         {QStringLiteral("出"), green, QStringLiteral("把当前数据列表中的所有记录导出到EXCEL文件")}},
        {QStringLiteral("导入"), {QStringLiteral("入"), indigo, QStringLiteral("从EXCEL文件导入记录")}},
        {QStringLiteral("打印"),
         {QStringLiteral("印"), orange, QStringLiteral("打印当前数据列表中的所有记录")}},
        {QStringLiteral("审核"), {QStringLiteral("审"), purple, QStringLiteral("过帐(审核)当前记录")}},
        {QStringLiteral("去审"), {QStringLiteral("去"), purple, QStringLiteral("出帐(去审)当前记录")}},
        {QStringLiteral("结算"), {QStringLiteral("结"), gold, QString()}},
        {QStringLiteral("客户对账单"), {QStringLiteral("账"), indigo, QString()}},
        {QStringLiteral("退出"), {QStringLiteral("退"), grey, QStringLiteral("退出当前窗体")}},
        {QStringLiteral("设置"), {QStringLiteral("设"), grey, QString()}},
        {QStringLiteral("首笔"), {QStringLiteral("首"), grey, QStringLiteral("定位到第一条记录")}},
        {QStringLiteral("上笔"), {QStringLiteral("上"), grey, QStringLiteral("当前记录的上一条记录")}},
        {QStringLiteral("下笔"), {QStringLiteral("下"), grey, QStringLiteral("当前记录的下一条记录")}},
        {QStringLiteral("尾笔"), {QStringLiteral("尾"), grey, QStringLiteral("定位到最后一条记录")}},
    };
    const QString key = caption.trimmed();
    // A page's own button without an entry shows the first character of its caption.
    return looks.value(key, ButtonLook{key.left(1), grey, QString()});
}

} // namespace

void TfrmBaseManager::navigate(DBGrid *grid, int step)
{
    DataSet *ds = grid->dataSet();
    if (!ds || !ds->isOpen() || ds->isEmpty())
        return;
    // The grid may be sorted by a title click: move through the rows as shown.
    const int shown = grid->rowOfSourceRow(ds->currentRow());
    // A long list may not have read its remaining rows yet.
    if (step == NavLast)
        grid->fetchAllRows();
    else if (step == NavNext && shown >= grid->rowCount() - 1)
        grid->fetchMoreRows();
    const int last = grid->rowCount() - 1;
    int target = shown;
    if (step == NavFirst)
        target = 0;
    else if (step == NavLast)
        target = last;
    else
        target = qBound(0, shown + step, last);
    if (target != shown)
        grid->setCurrentSourceRow(grid->sourceRow(target));
}

void TfrmBaseManager::applyToolButtonLook(QToolButton *button)
{
    const ButtonLook look = lookOf(button->text());
    button->setIcon(TileIcon(look.colour, look.glyph));
    // A page's own hint for its own button stays.
    if (!look.hint.isEmpty())
        button->setToolTip(look.hint);
}

QToolButton *TfrmBaseManager::addToolButton(QWidget *bar, const char *name, const QString &caption)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setProperty(ToolButtonMark, true);
    applyToolButtonLook(button);
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumSize(55, 44);
    auto *layout = static_cast<QHBoxLayout *>(bar->layout());
    layout->insertWidget(layout->count() - 1, button);
    return button;
}

QAction *TfrmBaseManager::addPopupItem(QMenu *menu, const char *name, const QString &caption,
                                       QToolButton *button, bool needsVisible, const QKeySequence &shortcut)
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

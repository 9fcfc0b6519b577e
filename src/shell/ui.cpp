/*
 * Builds the home page: a banner, three tab pages of large picture buttons laid out from a table,
 * and the 经营概况 overview tab. Each button remembers a main-menu item name and, when clicked, gets
 * that QAction from frmMain and triggers it, so the menu's enabled state decides who may run what.
 * HomeButton only changes its look as the mouse enters and leaves. updateOverviewRight shows or
 * hides the overview tab at construction and again each time the page is shown.
 */
#include "ui.h"

#include "main.h"
#include "overview.h"
#include "rights.h"
#include "prompter.h"
#include "tileicon.h"

#include <QAction>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// One home button: its object name, caption, the main-menu item it runs, and the glyph and colour
// that TileIcon draws on its icon.
struct ButtonDef {
    const char *name;
    QString caption;
    const char *menuItem;
    QString glyph;
    QColor colour;
};

} // namespace

HomeButton::HomeButton(const QString &caption, const QIcon &icon, bool alwaysRed, QWidget *parent)
    : QToolButton(parent), m_alwaysRed(alwaysRed)
{
    setText(caption);
    setIcon(icon);
    setIconSize(QSize(64, 64));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(120, 110);
    // Sets the initial look before the mouse ever enters.
    setHot(false);
}

// A button made with alwaysRed stays red and never turns bold. The others are bold and red while
// hot and plain black otherwise. Each call's stylesheet replaces the button's previous one.
void HomeButton::setHot(bool hot)
{
    QFont f = font();
    f.setBold(hot && !m_alwaysRed);
    setFont(f);
    setStyleSheet(m_alwaysRed || hot ? QStringLiteral("color: red;") : QStringLiteral("color: black;"));
}

void HomeButton::enterEvent(QEnterEvent *event)
{
    setHot(true);
    QToolButton::enterEvent(event);
}

void HomeButton::leaveEvent(QEvent *event)
{
    setHot(false);
    QToolButton::leaveEvent(event);
}

TfrmUI::TfrmUI(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmUI"));
    setWindowTitle(QStringLiteral("软件首页"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    auto *banner = new QLabel(QStringLiteral("Movanta商业送货单打印软件"), this);
    banner->setObjectName(QStringLiteral("lblBanner"));
    banner->setStyleSheet(QStringLiteral(
        "QLabel { color: white; font-size: 22px; font-weight: bold; padding: 18px;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f5fa8, stop:0.5 #2f80d0, stop:1 #1f5fa8); }"));
    layout->addWidget(banner);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setStyleSheet(QStringLiteral("QTabBar::tab { width: 200px; height: 30px; }"));
    layout->addWidget(PageControl, 1);

    const QColor blue(0x2f, 0x80, 0xd0), green(0x2e, 0x9e, 0x5b), orange(0xe8, 0x8a, 0x1a), red(0xd0, 0x3a, 0x3a),
        purple(0x7a, 0x4f, 0xc0), teal(0x1f, 0x9e, 0xa8), grey(0x6b, 0x72, 0x80);
    // The page order gives tab indexes 0 to 2. Index 1, 送货管理, is shown at start and is the
    // fallback when the overview tab is hidden.
    const QList<std::pair<std::pair<const char *, QString>, QList<ButtonDef>>> pages = {
        {{"TabSheet1", QStringLiteral("基础档案")},
         {{"Panel2", QStringLiteral("客户资料"), "mmCustom", QStringLiteral("客"), blue},
          {"Panel3", QStringLiteral("职员资料"), "mmEmp", QStringLiteral("员"), green},
          {"Panel4", QStringLiteral("计量单位"), "mmDW", QStringLiteral("量"), orange},
          {"Panel5", QStringLiteral("商品资料"), "mmSpInfo", QStringLiteral("货"), teal},
          {"SpeedButton1", QStringLiteral("规格型号"), "mmSpKG", QStringLiteral("规"), purple},
          {"SpeedButton2", QStringLiteral("结算方式"), "mmMoneyType", QStringLiteral("结"), orange},
          {"SpeedButton3", QStringLiteral("提货方式"), "mmShType", QStringLiteral("提"), green},
          {"SpeedButton4", QStringLiteral("货品分类"), "mmCls", QStringLiteral("类"), blue}}},
        {{"TabSheet2", QStringLiteral("送货管理")},
         {{"Panel6", QStringLiteral("开送货单据"), "mmSXCH", QStringLiteral("单"), red},
          {"Panel7", QStringLiteral("每日送货统计"), "mmDaySaleReport", QStringLiteral("日"), blue},
          {"panel8", QStringLiteral("每月送货统计"), "mmMonthSaleReport", QStringLiteral("月"), teal},
          {"panel9", QStringLiteral("年终送货统计"), "mmYearSaleReport", QStringLiteral("年"), green},
          {"panel10", QStringLiteral("送货单明细"), "mmSXCHDetail", QStringLiteral("明"), purple},
          {"panel11", QStringLiteral("应收款对账单"), "mmYs", QStringLiteral("账"), orange},
          {"panel12", QStringLiteral("应收款统计报表"), "mmYsSum", QStringLiteral("收"), orange},
          {"SpeedButton5", QStringLiteral("按客户统计报表"), "mmkhsum", QStringLiteral("客"), blue},
          {"SpeedButton6", QStringLiteral("按经手人统计报表"), "mmempsum", QStringLiteral("人"), green},
          {"SpeedButton7", QStringLiteral("按商品统计报表"), "mmspsum", QStringLiteral("品"), teal},
          {"SpeedButton14", QStringLiteral("锁定系统"), "mmLock", QStringLiteral("锁"), grey},
          {"panel13", QStringLiteral("退出系统"), "mmOut", QStringLiteral("退"), grey}}},
        {{"TabSheet4", QStringLiteral("系统管理")},
         {{"SpeedButton8", QStringLiteral("系统设置"), "mmSysSet", QStringLiteral("设"), grey},
          {"SpeedButton9", QStringLiteral("修改密码"), "mmModPas", QStringLiteral("密"), purple},
          {"SpeedButton10", QStringLiteral("操作员管理"), "mmOperMan", QStringLiteral("权"), blue},
          {"SpeedButton11", QStringLiteral("备份数据"), "mmBackup", QStringLiteral("备"), green},
          {"SpeedButton12", QStringLiteral("恢复旧数据"), "mmRest", QStringLiteral("恢"), orange},
          {"SpeedButton13", QStringLiteral("优化数据"), "mmReBuildData", QStringLiteral("优"), teal}}},
    };

    // Checked once; the 微软雅黑 font is applied to buttons and tabs only when it is installed,
    // otherwise they keep the default font.
    const bool hasYaHei = QFontDatabase::families().contains(QStringLiteral("微软雅黑"));
    for (const auto &[page, buttons] : pages) {
        auto *sheet = new QWidget;
        sheet->setObjectName(QString::fromLatin1(page.first));
        auto *grid = new QGridLayout(sheet);
        grid->setSpacing(24);
        int i = 0;
        for (const ButtonDef &b : buttons) {
            // Only the 开送货单据 button (Panel6) is drawn permanently red.
            const bool isNote = qstrcmp(b.name, "Panel6") == 0;
            auto *button = new HomeButton(b.caption, TileIcon(b.colour, b.glyph), isNote, sheet);
            button->setObjectName(QString::fromLatin1(b.name));
            if (hasYaHei)
                button->setFont(QFont(QStringLiteral("微软雅黑")));
            const QString menuItem = QString::fromLatin1(b.menuItem);
            // Maps the button's object name to its menu item for menuItemOf.
            m_menuOf.insert(button->objectName(), menuItem);
            // The lock runs for every operator; every other button first requires its menu item to
            // be enabled.
            const bool checkRight = menuItem != QLatin1String("mmLock");
            connect(button, &QToolButton::clicked, this, [this, menuItem, checkRight] { run(menuItem, checkRight); });
            // Six buttons per row: button i goes to row i / 6, column i % 6. The twelve buttons on
            // 送货管理 fill rows 0 and 1, with the last at row 1, column 5.
            grid->addWidget(button, i / 6, i % 6, Qt::AlignTop | Qt::AlignLeft);
            ++i;
        }
        // An empty stretching row below the buttons and a stretching column 6 take up the spare
        // space, keeping the buttons packed at the top left.
        grid->setRowStretch(grid->rowCount(), 1);
        grid->setColumnStretch(6, 1);
        PageControl->addTab(sheet, page.second);
    }
    // The overview sums what the report pages list; without their rights an
    // operator does not see it.
    m_overview = new OverviewSheet;
    PageControl->addTab(m_overview, QStringLiteral("经营概况"));
    updateOverviewRight();
    if (hasYaHei)
        PageControl->setFont(QFont(QStringLiteral("微软雅黑")));
    // Starts on 送货管理.
    PageControl->setCurrentIndex(1);
}

void TfrmUI::updateOverviewRight()
{
    // Every report item the overview lists must have a right; one missing right hides the tab. An
    // empty list leaves the tab visible.
    bool allowed = true;
    for (const QString &item : OverviewSheet::reportMenuItems())
        allowed = allowed && HasMenuRight(item);
    const int at = PageControl->indexOf(m_overview);
    // Before hiding the tab that is current, switch to 送货管理 so the widget is not left showing a
    // hidden page.
    if (!allowed && PageControl->currentIndex() == at)
        PageControl->setCurrentIndex(1);
    PageControl->setTabVisible(at, allowed);
}

void TfrmUI::showEvent(QShowEvent *event)
{
    // Rights change with the operator who logs in.
    updateOverviewRight();
    TfrmBase::showEvent(event);
}

QString TfrmUI::menuItemOf(const QString &buttonName) const
{
    // An unknown button name gives an empty string.
    return m_menuOf.value(buttonName);
}

void TfrmUI::run(const QString &menuItem, bool checkRight)
{
    // With no main window or no such menu item, the click does nothing.
    QPointer<QAction> action = frmMain ? frmMain->menuItem(menuItem) : nullptr;
    if (!action)
        return;
    // A disabled menu action means the operator lacks the right, so a message is shown instead of
    // running it.
    if (checkRight && !action->isEnabled()) {
        ShowInfo(QStringLiteral("对不起，您没有查看该应用的权限，请与管理员联系。"), QStringLiteral("友情提示"));
        return;
    }
    // A disabled action does not trigger; the lock runs regardless of rights.
    const bool was = action->isEnabled();
    action->setEnabled(true);
    action->trigger();
    if (action)
        action->setEnabled(was);
}

/*
 * Fills MenuTable with what each menu item opens. The master data, delivery, report and user
 * libraries register their own items first. Then the shell adds the TfrmSysSet, TfrmAbout, TfrmSQL
 * and TfrmInitSys dialogs, the backup items, and commands that act on the main window through
 * addMainCommand. The help, web and mail items hand an address to HelpManual::openExternal, along
 * with the text shown when nothing on the machine can open it.
 */
#include "menuitems.h"

#include "about.h"
#include "backupcommands.h"
#include "deliverymenu.h"
#include "helpmanual.h"
#include "initsys.h"
#include "main.h"
#include "mastermenu.h"
#include "menutable.h"
#include "netconfig.h"
#include "prompter.h"
#include "reportpages.h"
#include "sql.h"
#include "sysset.h"
#include "sysvar.h"
#include "tdm.h"
#include "usersmenu.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// The shell's commands act on the main window itself.
void addMainCommand(const char *item, void (*run)(TfrmMain *))
{
    // MenuTable hands the handler a plain QWidget; the cast means a command run with any widget
    // other than a TfrmMain does nothing instead of calling into the wrong type.
    MenuTable::addCommand(QString::fromLatin1(item), [run](QWidget *mainWindow) {
        if (auto *main = qobject_cast<TfrmMain *>(mainWindow))
            run(main);
    });
}

} // namespace

void RegisterProgramMenuItems()
{
    MasterData::registerMenuItems();
    Delivery::registerMenuItems();
    ReportPages::registerMenuItems();
    Users::registerMenuItems();

    MenuTable::addDialog<TfrmSysSet>("mmSysSet");
    MenuTable::addDialog<TfrmAbout>("N65");
    BackupCommands::registerMenuItems();
    MenuTable::addDialog<TfrmSQL>("mmSQL");
    MenuTable::addDialog<TfrmInitSys>("mmClean");
    addMainCommand("mmClose", [](TfrmMain *main) { main->closeAllPages(); });
    addMainCommand("N9", [](TfrmMain *main) { main->restart(); });
    addMainCommand("mmOut", [](TfrmMain *main) { main->close(); });
    // These hand an address to a program of the desktop; a machine without
    // one (no browser, no mail program) gets told what to open by hand.
    MenuTable::addCommand(QStringLiteral("N5"), [](QWidget *) {
        // Checked first so a missing manual produces a warning naming the expected path, rather
        // than a file address with nothing behind it.
        if (!QFileInfo::exists(SysVar.HelpFile)) {
            ShowWarning(QStringLiteral("找不到操作手册文件：%1\n重新启动本软件会补上缺少的手册文件。")
                            .arg(SysVar.HelpFile),
                        QStringLiteral("系统警告"));
            return;
        }
        HelpManual::openExternal(
            QUrl::fromLocalFile(SysVar.HelpFile),
            QStringLiteral("本机没有可以打开操作手册的网页浏览器。\n"
                           "请安装一个网页浏览器（如 Firefox），或用浏览器打开文件：%1"));
    });
    MenuTable::addCommand(QStringLiteral("N24"), [](QWidget *) {
        HelpManual::openExternal(QUrl(Tdm::MakerWebAddress),
                                 QStringLiteral("本机没有可以打开网页的浏览器。\n"
                                                "请安装一个网页浏览器（如 Firefox）后访问官方网站：%1"));
    });
    MenuTable::addCommand(QStringLiteral("N26"), [](QWidget *) {
        HelpManual::openExternal(QUrl(QStringLiteral("mailto:service@movanta.cn")),
                                 QStringLiteral("本机没有设置电子邮件程序。\n"
                                                "请用您常用的邮箱把邮件发送到：%1"));
    });
    // The single-user edition has no server to set.
    MenuTable::addCommand(QStringLiteral("mmNetConne"), [](QWidget *mainWindow) {
        // SwitchOff in SysVar.DBType refuses the dialog with a warning; any other value opens
        // TfrmNetConfig modally over the main window and waits for it to close.
        if (SysVar.DBType == SwitchOff) {
            ShowWarning(QStringLiteral("单机版不需设置服务器连接信息。"), QStringLiteral("系统警告"));
        } else {
            TfrmNetConfig dialog(mainWindow);
            dialog.exec();
        }
    });
}

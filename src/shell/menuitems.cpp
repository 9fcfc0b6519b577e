#include "menuitems.h"

#include "about.h"
#include "backupcommands.h"
#include "deliverymenu.h"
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

#include <QDesktopServices>
#include <QUrl>

namespace {

// The shell's commands act on the main window itself.
void addMainCommand(const char *item, void (*run)(TfrmMain *))
{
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
    MenuTable::addCommand(QStringLiteral("N5"),
                          [](QWidget *) { QDesktopServices::openUrl(QUrl::fromLocalFile(SysVar.HelpFile)); });
    MenuTable::addCommand(QStringLiteral("N24"),
                          [](QWidget *) { QDesktopServices::openUrl(QUrl(Tdm::MakerWebAddress)); });
    MenuTable::addCommand(QStringLiteral("N26"), [](QWidget *) {
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:service@movanta.cn")));
    });
    // The single-user edition has no server to set.
    MenuTable::addCommand(QStringLiteral("mmNetConne"), [](QWidget *mainWindow) {
        if (SysVar.DBType == SwitchOff) {
            ShowWarning(QStringLiteral("单机版不需设置服务器连接信息。"), QStringLiteral("系统警告"));
        } else {
            TfrmNetConfig dialog(mainWindow);
            dialog.exec();
        }
    });
}

#include "startup.h"

#include "formats.h"
#include "inifile.h"
#include "installation.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"

#include <QApplication>

int RunProgram(const QString &appPath)
{
    Formats::applyDisplayFormats();
    SysVar.AppPath = appPath;

    if (!Installation::isInstalled(appPath)) {
        QString error;
        if (!Installation::install(appPath, &error)) {
            ShowError(error, QStringLiteral("错误提示"));
            return 1;
        }
    }

    ReadEditionSwitches();
    // The account-set chooser comes with the account-set management; until
    // then the default set is used in both editions.
    SysVar.DBName = Installation::DefaultSetName;

    Tdm data;
    dm = &data;
    if (!data.DataModuleCreate())
        return 1;

    // The login dialog and the main window follow here.
    ShowInfo(QStringLiteral("已连接账套“%1”。登录窗口和主窗口将在后续版本中提供。").arg(SysVar.DBName),
             QStringLiteral("友情提示"));
    return 0;
}

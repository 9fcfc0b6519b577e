#include "startup.h"

#include "formats.h"
#include "installation.h"
#include "main.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "ui.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QToolTip>
#include <QTranslator>

std::function<bool()> LoginHook;

void ApplyLookAndFeel(QApplication &app)
{
    // Standard buttons read 确定/取消/是/否.
    auto *qt = new QTranslator(&app);
    if (qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qt);
    // Chinese text in a Chinese face, never a Japanese fallback.
    QFont font = app.font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK"), font.family()});
    app.setFont(font);
}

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

    if (!LoginHook) {
        ShowInfo(QStringLiteral("已连接账套“%1”。登录窗口将在后续版本中提供。").arg(SysVar.DBName),
                 QStringLiteral("友情提示"));
        return 0;
    }
    if (!LoginHook())
        return 0;

    int rc = 0;
    {
        TfrmMain main;
        main.ShowMPIForm<TfrmUI>();
        main.showMaximized();
        rc = QApplication::exec();
    }
    dm = nullptr;
    return rc;
}

#include "startup.h"

#include "installation.h"
#include "login.h"
#include "main.h"
#include "netconfig.h"
#include "process.h"
#include "prompter.h"
#include "selectdb.h"
#include "sysvar.h"
#include "tdm.h"
#include "ui.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QToolTip>
#include <QTranslator>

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
    // A server that cannot be reached leaves the operator in the server
    // dialog, so that the next start can succeed.
    Tdm::netConfigHook = [] {
        TfrmNetConfig dialog;
        dialog.exec();
    };
    TfrmProcess progress;
    setProgressDisplay(&progress);
    struct ResetDisplay {
        ~ResetDisplay() { setProgressDisplay(nullptr); }
    } resetDisplay;
    QString error;
    if (!Installation::prepareRunState(appPath, true, &error)) {
        ShowError(error, QStringLiteral("错误提示"));
        return 1;
    }
    if (!ChooseAccountSet())
        return 0;

    Tdm data;
    dm = &data;
    if (!ConnectAccountSet(data))
        return 1;

    {
        TfrmLogin login;
        login.exec();
        if (!login.CanLogin())
            return 0;
    }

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

bool ConnectAccountSet(Tdm &data)
{
    QStringList errors;
    if (!data.DataModuleCreate(&errors)) {
        for (const QString &error : std::as_const(errors))
            ShowError(error, QStringLiteral("错误提示"));
        if (SysVar.isNetworkEdition() && Tdm::netConfigHook)
            Tdm::netConfigHook();
        return false;
    }
    // An account set whose file refused its settings, or that the upgrade
    // could not bring fully up to date (codes that differ only in letter
    // case), still opens; the operator is told what to correct, at every
    // start until it is corrected.
    const QStringList problems = data.journalProblems() + data.schemaProblems();
    if (!problems.isEmpty())
        ShowWarning(problems.join(QLatin1Char('\n')), QStringLiteral("系统警告"));
    return true;
}

bool ChooseAccountSet()
{
    if (SysVar.MultiDB != SwitchOn && SysVar.DBType != SwitchOn)
        return true;
    TfrmSelectDB chooser;
    chooser.exec();
    return chooser.CanLogin();
}

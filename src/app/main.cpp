#include "clock.h"
#include "formats.h"
#include "installation.h"
#include "messageboxes.h"
#include "startup.h"
#include "sysvar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

const QString AppTitle = QStringLiteral("Movanta商业送货单打印软件");

bool hasArg(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], name) == 0)
            return true;
    return false;
}

void printErr(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

} // namespace

int main(int argc, char **argv)
{
    // Command-line jobs run without a window.
    const bool batch = hasArg(argc, argv, "--setup") || hasArg(argc, argv, "--version")
                       || hasArg(argc, argv, "--help") || hasArg(argc, argv, "-h");
    std::unique_ptr<QCoreApplication> app;
    if (batch)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(AppTitle);
    QCoreApplication::setApplicationVersion(QStringLiteral(MVSALE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(AppTitle);
    parser.addHelpOption();
    const QCommandLineOption homeOpt(QStringLiteral("home"), QStringLiteral("程序目录（数据、设置、模板所在的文件夹）"),
                                     QStringLiteral("DIR"));
    const QCommandLineOption setupOpt(QStringLiteral("setup"), QStringLiteral("在程序目录中建立全新的安装后退出"));
    const QCommandLineOption versionOpt(QStringLiteral("version"), QStringLiteral("显示版本号"));
    parser.addOption(homeOpt);
    parser.addOption(setupOpt);
    parser.addOption(versionOpt);
    parser.process(*app);

    if (parser.isSet(versionOpt)) {
        std::printf("mvsale %s\n", MVSALE_VERSION);
        return 0;
    }

    const QString appPath = Installation::resolveHome(parser.value(homeOpt));
    if (parser.isSet(setupOpt)) {
        QString error;
        if (!Installation::install(appPath, &error)) {
            printErr(error);
            return 1;
        }
        std::printf("%s\n", QStringLiteral("已在 %1 建立新的安装。").arg(appPath).toUtf8().constData());
        return 0;
    }

    auto *gui = qobject_cast<QApplication *>(app.get());
    gui->setApplicationDisplayName(AppTitle);
    ApplyLookAndFeel(*gui);
    WidgetPrompter prompter;
    setPrompter(&prompter);
    const int rc = RunProgram(appPath);
    setPrompter(nullptr);
    return rc;
}

#include "clock.h"
#include "demodata.h"
#include "formats.h"
#include "importtemplates.h"
#include "installation.h"
#include "base64.h"
#include "inifile.h"
#include "messageboxes.h"
#include "noteprint.h"
#include "serversetup.h"
#include "shippedtemplates.h"
#include "startup.h"
#include "sysvar.h"
#include "tdm.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

namespace {

const QString AppTitle = QStringLiteral("Movanta商业送货单打印软件");

bool hasArg(int argc, char **argv, const char *name)
{
    const size_t length = qstrlen(name);
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], name) == 0 || (qstrncmp(argv[i], name, length) == 0 && argv[i][length] == '='))
            return true;
    return false;
}

void printErr(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// Fills the default account set of the program folder (installing the folder
// first when needed) with demonstration data.
int SeedDemo(const QString &appPath, const QString &countText)
{
    bool ok = false;
    const int notes = countText.trimmed().toInt(&ok);
    if (!ok || notes < 0 || notes > DemoData::MaxNotes) {
        printErr(QStringLiteral("--seed-demo 需要 0 到 %1 之间的送货单数量，而不是“%2”。")
                     .arg(DemoData::MaxNotes)
                     .arg(countText));
        return 2;
    }
    QString prepareError;
    if (!Installation::prepareRunState(appPath, true, &prepareError)) {
        printErr(prepareError);
        return 1;
    }
    Tdm data;
    dm = &data;
    // The data module reports a failed connection itself (on standard error
    // without a window).
    if (!data.DataModuleCreate())
        return 1;

    const auto progress = [](int done, int total) {
        std::fprintf(stderr, "\r%s", QStringLiteral("正在生成送货单 %1 / %2").arg(done).arg(total).toUtf8().constData());
        if (done == total)
            std::fprintf(stderr, "\n");
        std::fflush(stderr);
    };
    QString error;
    DemoData::Summary s;
    if (!DemoData::seed(data, notes, &error, &s, progress)) {
        printErr(QStringLiteral("生成演示数据失败：") + error);
        return 1;
    }
    const QString where = SysVar.isNetworkEdition() ? QStringLiteral("服务器上的账套“%1”").arg(SysVar.DBName)
                                                    : data.accountSetFile();
    const QString summary =
        QStringLiteral("已在 %1 生成演示数据：商品类别 %2 个，货品 %3 种，客户 %4 家，职员 %5 名，"
                       "送货单 %6 张（%7 至 %8），明细 %9 行；合计金额 %10，应收 %11，已收 %12；用时 %13 秒。")
            .arg(where)
            .arg(s.categories)
            .arg(s.goods)
            .arg(s.customers)
            .arg(s.employees)
            .arg(s.notes)
            .arg(Formats::date(s.firstDay), Formats::date(s.lastDay))
            .arg(s.lines)
            .arg(s.billMoney.toString(2), s.receivable.toString(2), s.received.toString(2))
            .arg(double(s.milliseconds) / 1000.0, 0, 'f', 1);
    std::printf("%s\n", summary.toUtf8().constData());
    dm = nullptr;
    return 0;
}

// Creates an account set (and, the first time, the catalogue of account sets)
// on the PostgreSQL server that section Servercfg of SysSet.ini describes.
int ServerInit(const QString &appPath, const QString &setName)
{
    const QString name = setName.trimmed().isEmpty() ? Installation::DefaultSetName : setName.trimmed();
    SysVar.AppPath = appPath;
    const IniFile ini(SysVar.iniFileName());
    const QString section = QStringLiteral("Servercfg");
    ServerSetup::Server server;
    server.host = ini.readString(section, QStringLiteral("ServerIP"), QString()).trimmed();
    server.port = ini.readString(section, QStringLiteral("ServerPort"), QStringLiteral("5432")).trimmed().toInt();
    if (server.port <= 0)
        server.port = 5432;
    server.user = ini.readString(section, QStringLiteral("LoginNetName"), QStringLiteral("postgres")).trimmed();
    server.password = DecodePassword(ini.readString(section, QStringLiteral("PWD"), QString())).trimmed();
    if (server.host.isEmpty()) {
        printErr(QStringLiteral("请先在 %1 的 [Servercfg] 中填写 ServerIP。").arg(SysVar.iniFileName()));
        return 2;
    }
    QString error;
    bool exists = false;
    if (!ServerSetup::databaseExists(server, ServerSetup::CatalogueName, &exists, &error)) {
        printErr(QStringLiteral("连接到远程服务器失败：") + error);
        return 1;
    }
    if (!exists && !ServerSetup::createCatalogue(server, name, &error)) {
        printErr(QStringLiteral("建立账套列表失败：") + error);
        return 1;
    }
    if (!ServerSetup::databaseExists(server, name, &exists, &error)) {
        printErr(error);
        return 1;
    }
    if (exists) {
        printErr(QStringLiteral("服务器上已有账套“%1”。").arg(name));
        return 1;
    }
    if (!ServerSetup::createAccountSet(server, name, &error)) {
        printErr(QStringLiteral("建立账套失败：") + error);
        return 1;
    }
    std::printf("%s\n", QStringLiteral("已在服务器 %1:%2 上建立账套“%3”。").arg(server.host).arg(server.port).arg(name)
                            .toUtf8()
                            .constData());
    return 0;
}

// Writes one delivery note of the current account set as a PDF file.
int PrintNote(const QString &appPath, const QString &billCode, const QString &templateName, const QString &pdfFile)
{
    if (pdfFile.trimmed().isEmpty()) {
        printErr(QStringLiteral("--print-note 需要 --pdf 文件名。"));
        return 2;
    }
    QString error;
    if (!Installation::prepareRunState(appPath, false, &error)) {
        printErr(error);
        return 1;
    }
    Tdm data;
    dm = &data;
    if (!data.DataModuleCreate())
        return 1;
    const bool ok = NotePrint::writePdf(billCode, templateName, pdfFile, &error);
    dm = nullptr;
    if (!ok) {
        printErr(error);
        return 1;
    }
    return 0;
}

// Reads a day given on the command line as yyyy-mm-dd.
bool parseDay(const QString &option, const QString &text, QDate *day)
{
    *day = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (day->isValid())
        return true;
    printErr(QStringLiteral("%1 的日期“%2”无效，请写成 yyyy-mm-dd，例如 2024-03-05。").arg(option, text));
    return false;
}

// Writes every delivery note of a period (of one customer) into one PDF file.
int PrintNotes(const QString &appPath, const QString &fromText, const QString &toText, const QString &customer,
               const QString &templateName, const QString &pdfFile)
{
    if (fromText.trimmed().isEmpty() || toText.trimmed().isEmpty()) {
        printErr(QStringLiteral("--print-notes 需要 --from 和 --to 日期（yyyy-mm-dd）。"));
        return 2;
    }
    QDate from, to;
    if (!parseDay(QStringLiteral("--from"), fromText, &from) || !parseDay(QStringLiteral("--to"), toText, &to))
        return 2;
    if (from > to) {
        printErr(QStringLiteral("起始日期 %1 晚于结束日期 %2。").arg(fromText.trimmed(), toText.trimmed()));
        return 2;
    }
    if (pdfFile.trimmed().isEmpty()) {
        printErr(QStringLiteral("--print-notes 需要 --pdf 文件名。"));
        return 2;
    }
    QString error;
    if (!Installation::prepareRunState(appPath, false, &error)) {
        printErr(error);
        return 1;
    }
    Tdm data;
    dm = &data;
    if (!data.DataModuleCreate())
        return 1;
    NotePrint::BatchSummary summary;
    const bool ok = NotePrint::writeNotesPdf(from, to, customer, templateName, pdfFile, &error, &summary);
    dm = nullptr;
    if (!ok) {
        printErr(error);
        return 1;
    }
    std::printf("%s\n", QStringLiteral("已把 %1 张送货单（%2 页）写入 %3。")
                            .arg(summary.notes)
                            .arg(summary.pages)
                            .arg(pdfFile)
                            .toUtf8()
                            .constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Command-line jobs run without a window.
    const bool batch = hasArg(argc, argv, "--setup") || hasArg(argc, argv, "--seed-demo")
                       || hasArg(argc, argv, "--server-init") || hasArg(argc, argv, "--print-note")
                       || hasArg(argc, argv, "--print-notes")
                       || hasArg(argc, argv, "--version")
                       || hasArg(argc, argv, "--help") || hasArg(argc, argv, "-h");
    std::unique_ptr<QCoreApplication> app;
    if (hasArg(argc, argv, "--print-note") || hasArg(argc, argv, "--print-notes")) {
        // Printing lays text out with fonts, which needs the GUI side of Qt,
        // but never a screen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else if (batch) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(AppTitle);
    QCoreApplication::setApplicationVersion(QStringLiteral(MVSALE_VERSION));
    // A fresh installation also lays down the shipped print and import templates.
    Installation::addInstallStep([](const QString &appPath, QString *error) {
        return installShippedTemplates(appPath + QStringLiteral("Reports"), error)
               && WriteImportTemplates(appPath + QStringLiteral("Excel"), error);
    });

    QCommandLineParser parser;
    parser.setApplicationDescription(AppTitle);
    parser.addHelpOption();
    const QCommandLineOption homeOpt(QStringLiteral("home"), QStringLiteral("程序目录（数据、设置、模板所在的文件夹）"),
                                     QStringLiteral("DIR"));
    const QCommandLineOption setupOpt(QStringLiteral("setup"), QStringLiteral("在程序目录中建立全新的安装后退出"));
    const QCommandLineOption versionOpt(QStringLiteral("version"), QStringLiteral("显示版本号"));
    const QCommandLineOption seedOpt(QStringLiteral("seed-demo"),
                                     QStringLiteral("在当前账套中生成演示数据（货品、客户、职员和 N 张送货单）后退出"),
                                     QStringLiteral("N"));
    const QCommandLineOption serverInitOpt(
        QStringLiteral("server-init"),
        QStringLiteral("在 SysSet.ini [Servercfg] 所指的 PostgreSQL 服务器上建立账套（首次同时建立账套列表）后退出"),
        QStringLiteral("NAME"));
    const QCommandLineOption printNoteOpt(QStringLiteral("print-note"),
                                          QStringLiteral("把一张送货单按模板写成 PDF 文件后退出"), QStringLiteral("CODE"));
    const QCommandLineOption templateOpt(QStringLiteral("template"), QStringLiteral("打印模板名称"),
                                         QStringLiteral("NAME"));
    const QCommandLineOption pdfOpt(QStringLiteral("pdf"), QStringLiteral("输出的 PDF 文件"), QStringLiteral("FILE"));
    const QCommandLineOption printNotesOpt(
        QStringLiteral("print-notes"),
        QStringLiteral("把 --from 至 --to 期间（可用 --customer 限定往来单位）的全部送货单按单号顺序写入一个 PDF 文件后退出"));
    const QCommandLineOption fromOpt(QStringLiteral("from"), QStringLiteral("起始日期 yyyy-mm-dd"),
                                     QStringLiteral("DATE"));
    const QCommandLineOption toOpt(QStringLiteral("to"), QStringLiteral("结束日期 yyyy-mm-dd"), QStringLiteral("DATE"));
    const QCommandLineOption customerOpt(QStringLiteral("customer"), QStringLiteral("往来单位编号"),
                                         QStringLiteral("CODE"));
    parser.addOption(printNoteOpt);
    parser.addOption(printNotesOpt);
    parser.addOption(fromOpt);
    parser.addOption(toOpt);
    parser.addOption(customerOpt);
    parser.addOption(templateOpt);
    parser.addOption(pdfOpt);
    parser.addOption(homeOpt);
    parser.addOption(seedOpt);
    parser.addOption(serverInitOpt);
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

    if (parser.isSet(printNotesOpt))
        return PrintNotes(appPath, parser.value(fromOpt), parser.value(toOpt), parser.value(customerOpt),
                          parser.value(templateOpt), parser.value(pdfOpt));
    if (parser.isSet(printNoteOpt))
        return PrintNote(appPath, parser.value(printNoteOpt), parser.value(templateOpt), parser.value(pdfOpt));
    if (parser.isSet(serverInitOpt))
        return ServerInit(appPath, parser.value(serverInitOpt));
    if (parser.isSet(seedOpt))
        return SeedDemo(appPath, parser.value(seedOpt));

    auto *gui = qobject_cast<QApplication *>(app.get());
    gui->setApplicationDisplayName(AppTitle);
    ApplyLookAndFeel(*gui);
    WidgetPrompter prompter;
    setPrompter(&prompter);
    const int rc = RunProgram(appPath);
    setPrompter(nullptr);
    return rc;
}

/*
 * Entry point of the program. Before any Qt application object exists, it scans raw argv to decide
 * whether this run is a command-line job, then creates a QApplication, a QGuiApplication or a
 * QCoreApplication. It registers the extra installation steps and the quick-code hook, parses the
 * options, and allows one job per run, each with only the options it reads. It then dispatches to
 * the job: a report, a statement, printing, server set-up, demonstration data, administration or
 * import. Without a job it opens the window through RunProgram. The local helpers each check their
 * arguments, open a batch session on the account set, do one job and return an exit code, 2 for
 * bad arguments.
 */
#include "accountsets.h"
#include "admincli.h"
#include "applog.h"
#include "clock.h"
#include "demodata.h"
#include "formats.h"
#include "helpmanual.h"
#include "importcli.h"
#include "importtemplates.h"
#include "installation.h"
#include "menuitems.h"
#include "messageboxes.h"
#include "noteprint.h"
#include "quickcodes.h"
#include "reportcli.h"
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
#include <optional>

namespace {

// Used as the application name, the window's display name and the help description.
const QString AppTitle = QStringLiteral("Movanta商业送货单打印软件");

// Matches "name" exactly or "name=value", so "--report=X" counts as --report, but "--reports" does
// not, because the character after the name must be '='. It reads raw argv because the kind of
// application has to be chosen before any parser can run.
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

// Fills an account set of the program folder (installing the folder first
// when needed) with demonstration data.
int SeedDemo(const QString &appPath, const QString &accountSet, const QString &countText)
{
    // The count is trimmed and must be a whole number from 0 to DemoData::MaxNotes. Text such as
    // "12a" is refused with code 2 before any session is opened.
    bool ok = false;
    const int notes = countText.trimmed().toInt(&ok);
    if (!ok || notes < 0 || notes > DemoData::MaxNotes) {
        printErr(QStringLiteral("--seed-demo 需要 0 到 %1 之间的送货单数量，而不是“%2”。")
                     .arg(DemoData::MaxNotes)
                     .arg(countText));
        return 2;
    }
    ReportCli::BatchSession session;
    // Any non-zero code from opening the session becomes the exit code.
    if (const int rc = session.open(appPath, accountSet, true))
        return rc;

    // Rewrites one line of standard error with a carriage return, and ends it with a newline once
    // done reaches total.
    const auto progress = [](int done, int total) {
        std::fprintf(stderr, "\r%s",
                     QStringLiteral("正在生成送货单 %1 / %2").arg(done).arg(total).toUtf8().constData());
        if (done == total)
            std::fprintf(stderr, "\n");
        std::fflush(stderr);
    };
    QString error;
    DemoData::Summary s;
    if (!DemoData::seed(session.data(), notes, &error, &s, progress)) {
        printErr(QStringLiteral("生成演示数据失败：") + error);
        return 1;
    }
    // Each .arg fills the lowest-numbered placeholders still left, so the calls must follow %1 to
    // %13 in order. The two- and three-argument calls fill consecutive placeholders in one step.
    const QString summary =
        QStringLiteral(
            "已在 %1 生成演示数据：商品类别 %2 个，货品 %3 种，客户 %4 家，职员 %5 名，"
            "送货单 %6 张（%7 至 %8），明细 %9 行；合计金额 %10，应收 %11，已收 %12；用时 %13 秒。")
            .arg(session.where())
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
    return 0;
}

// Creates an account set on the PostgreSQL server that section Servercfg of
// SysSet.ini describes and lists it in the server's catalogue (made the first
// time), as the administrator's tool would. A second run for a set that is
// there changes nothing and says so.
int ServerInit(const QString &appPath, const QString &setName, const std::optional<QString> &note)
{
    // A blank or whitespace-only name stands for the default set.
    const QString name = setName.trimmed().isEmpty() ? Installation::DefaultSetName : setName.trimmed();
    SysVar.AppPath = appPath;
    // The default set gets the description a fresh installation gives it.
    const QString description =
        note ? note->trimmed()
             : (name == Installation::DefaultSetName ? QStringLiteral("系统默认账套") : QString());
    QString error, server, lookupRefusal;
    AccountSets::Failure failure = AccountSets::Failure::None;
    AccountSets::ServerCreation done = AccountSets::ServerCreation::Created;
    // On failure, failure tells which kind it was and lookupRefusal may carry a further message.
    // On success, done says what had to be made and server names the server for the message.
    if (!AccountSets::createOnServer(name, description, &error, &failure, &done, &server, &lookupRefusal)) {
        // Without a window the message goes to standard error as "caption: text".
        if (!lookupRefusal.isEmpty())
            ShowError(lookupRefusal, QStringLiteral("错误提示"));
        printErr(error);
        // Only an invalid name counts as a bad argument; every other failure is reported as
        // refused.
        return failure == AccountSets::Failure::InvalidName ? ReportCli::BadArgument : ReportCli::Refused;
    }
    QString text;
    // Placeholders are filled by number, so the DatabaseCreated text gets the server in %1 and the
    // name in %2 even though %2 comes first in the sentence.
    switch (done) {
    case AccountSets::ServerCreation::Created:
        text = QStringLiteral("已在服务器 %1 上建立账套“%2”，并列入账套列表，账套密码为默认密码。");
        break;
    case AccountSets::ServerCreation::Listed:
        text = QStringLiteral("服务器 %1 上已有账套“%2”，现已列入账套列表，账套密码为默认密码。");
        break;
    case AccountSets::ServerCreation::DatabaseCreated:
        text = QStringLiteral("账套列表中已有账套“%2”，已在服务器 %1 上为它建立数据库。");
        break;
    }
    std::printf("%s\n", text.arg(server, name).toUtf8().constData());
    return ReportCli::Done;
}

// Writes one delivery note of an account set as a PDF file.
int PrintNote(const QString &appPath, const QString &accountSet, const QString &billCode,
              const QString &templateName, const QString &pdfFile)
{
    // The PDF name is checked before the session is opened, so a bad call never connects to the
    // account set.
    if (pdfFile.trimmed().isEmpty()) {
        printErr(QStringLiteral("--print-note 需要 --pdf 文件名。"));
        return 2;
    }
    ReportCli::BatchSession session;
    if (const int rc = session.open(appPath, accountSet, false))
        return rc;
    QString error;
    if (!NotePrint::writePdf(billCode, templateName, pdfFile, &error)) {
        printErr(error);
        return 1;
    }
    return 0;
}

// Writes every delivery note of a period (of one customer) into one PDF file.
int PrintNotes(const QString &appPath, const QString &accountSet, const QString &fromText,
               const QString &toText, const QString &customer, const QString &templateName,
               const QString &pdfFile)
{
    QDate from, to;
    // The period is checked first, so a bad date is reported even when --pdf is also missing.
    if (const int rc = ReportCli::parsePeriod(QStringLiteral("--print-notes"), fromText, toText, &from, &to))
        return rc;
    if (pdfFile.trimmed().isEmpty()) {
        printErr(QStringLiteral("--print-notes 需要 --pdf 文件名。"));
        return 2;
    }
    ReportCli::BatchSession session;
    if (const int rc = session.open(appPath, accountSet, false))
        return rc;
    QString error;
    NotePrint::BatchSummary summary;
    if (!NotePrint::writeNotesPdf(from, to, customer, templateName, pdfFile, &error, &summary)) {
        printErr(error);
        return 1;
    }
    // Reports how many notes and pages the batch wrote.
    std::printf("%s\n", QStringLiteral("已把 %1 张送货单（%2 页）写入 %3。")
                            .arg(summary.notes)
                            .arg(summary.pages)
                            .arg(pdfFile)
                            .toUtf8()
                            .constData());
    return 0;
}

// Writes the calibration page of a print template as a PDF file.
int CalibrationPage(const QString &appPath, const QString &accountSet, const QString &templateName,
                    const QString &pdfFile)
{
    // Both the template name and the PDF name are required before connecting, each refused with
    // code 2 when blank.
    if (templateName.trimmed().isEmpty()) {
        printErr(QStringLiteral("--calibration-page 需要模板名称。"));
        return 2;
    }
    if (pdfFile.trimmed().isEmpty()) {
        printErr(QStringLiteral("--calibration-page 需要 --pdf 文件名。"));
        return 2;
    }
    ReportCli::BatchSession session;
    if (const int rc = session.open(appPath, accountSet, false))
        return rc;
    QString error;
    if (!NotePrint::writeCalibrationPdf(templateName, pdfFile, &error)) {
        printErr(error);
        return 1;
    }
    std::printf("%s\n", QStringLiteral("已把模板“%1”的校准页写入 %2。")
                            .arg(templateName.trimmed(), pdfFile)
                            .toUtf8()
                            .constData());
    return 0;
}

} // namespace

// The order matters here: the job is recognised from argv, then the application is created, then
// the options are parsed and checked, and only then is anything dispatched.
int main(int argc, char **argv)
{
    // Command-line jobs run without a window.
    const bool reportJob = hasArg(argc, argv, "--report") || hasArg(argc, argv, "--statement");
    // Print jobs lay out text with fonts and need the GUI side of Qt; report jobs also need
    // widgets.
    const bool printJob = hasArg(argc, argv, "--print-note") || hasArg(argc, argv, "--print-notes") ||
                          hasArg(argc, argv, "--calibration-page");
    // batch also becomes true for any job option or informational flag, so those runs get a
    // windowless application even when they will be refused later.
    bool batch = reportJob || printJob;
    // The options of the jobs count too: without a job they are refused
    // before any window would open.
    for (const char *name : {"--setup",       "--seed-demo", "--server-init",
                             "--version",     "--help",      "-h",
                             "--account-set", "--from",      "--create-account-set",
                             "--note",        "--backup",    "--restore",
                             "--check",       "--to",        "--customer",
                             "--handler",     "--goods",     "--state",
                             "--template",    "--pdf",       "--xlsx",
                             "--png",         "--import",    "--sheet",
                             "--category"})
        batch = batch || hasArg(argc, argv, name);
    // Only one application object may exist, so its kind is fixed here from argv. A run with none
    // of the listed options gets a QApplication for the window.
    std::unique_ptr<QCoreApplication> app;
    if (reportJob || printJob) {
        // Printing lays text out with fonts, which needs the GUI side of Qt,
        // and a report's workbook is written from the page's grid, a widget;
        // neither needs a screen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (reportJob)
            app = std::make_unique<QApplication>(argc, argv);
        else
            app = std::make_unique<QGuiApplication>(argc, argv);
    } else if (batch) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(AppTitle);
    // The version comes from the build definition MVSALE_VERSION, which --version also prints.
    QCoreApplication::setApplicationVersion(QStringLiteral(MVSALE_VERSION));
    // A fresh installation also lays down the shipped print and import
    // templates and the user manual.
    Installation::addInstallStep([](const QString &appPath, QString *error) {
        // The steps are chained with &&, so the first failure stops the rest and its error is
        // kept. Each folder name is appended directly to appPath.
        return installShippedTemplates(appPath + QStringLiteral("Reports"), error) &&
               WriteImportTemplates(appPath + QStringLiteral("Excel"), error) &&
               HelpManual::install(appPath + QStringLiteral("Help"), error);
    });
    // Connecting fills the variants of quick codes where they are missing.
    QuickCodes::registerWithSchema();

    QCommandLineParser parser;
    parser.setApplicationDescription(AppTitle);
    // The help option is kept so it can be tested after parse(), which, unlike process(), does not
    // act on it.
    const QCommandLineOption helpOpt = parser.addHelpOption();
    const QCommandLineOption homeOpt(QStringLiteral("home"),
                                     QStringLiteral("程序目录（数据、设置、模板所在的文件夹）"),
                                     QStringLiteral("DIR"));
    const QCommandLineOption accountSetOpt(
        QStringLiteral("account-set"),
        QStringLiteral("命令行任务所用的账套（单机版为 data/NAME.db，网络版为服务器上的数据库 "
                       "NAME；不给出时为默认账套）"),
        QStringLiteral("NAME"));
    const QCommandLineOption setupOpt(QStringLiteral("setup"),
                                      QStringLiteral("在程序目录中建立全新的安装后退出"));
    const QCommandLineOption versionOpt(QStringLiteral("version"), QStringLiteral("显示版本号"));
    const QCommandLineOption seedOpt(
        QStringLiteral("seed-demo"),
        QStringLiteral("在账套中生成演示数据（货品、客户、职员和 N 张送货单）后退出"), QStringLiteral("N"));
    const QCommandLineOption serverInitOpt(
        QStringLiteral("server-init"),
        QStringLiteral("在 SysSet.ini [Servercfg] 所指的 PostgreSQL 服务器上建立账套并列入账套列表 "
                       "MutilDB（首次同时建立账套列表；已有的账套不会改动）后退出"),
        QStringLiteral("NAME"));
    const QCommandLineOption printNoteOpt(QStringLiteral("print-note"),
                                          QStringLiteral("把一张送货单按模板写成 PDF 文件后退出"),
                                          QStringLiteral("CODE"));
    const QCommandLineOption printNotesOpt(
        QStringLiteral("print-notes"),
        QStringLiteral("把 --from 至 --to 期间（可用 --customer 限定往来单位）的全部送货单按单号顺序写入一个 "
                       "PDF 文件后退出"));
    const QCommandLineOption calibrationOpt(
        QStringLiteral("calibration-page"),
        QStringLiteral("把打印模板的校准页（纸张大小、毫米刻度、校准十字和各对象的位置）写成 PDF 文件后退出"),
        QStringLiteral("TEMPLATE"));
    const QCommandLineOption reportOpt(
        QStringLiteral("report"),
        QStringLiteral(
            "把报表页（以页面标题指定，如 日销售报表、按客户统计报表、送货单明细报表）在 --from 至 --to "
            "期间的数据写成 PDF（--pdf）或 Excel 文件（--xlsx）后退出"),
        QStringLiteral("KIND"));
    const QCommandLineOption statementOpt(QStringLiteral("statement"),
                                          QStringLiteral("把一个往来单位在 --from 至 --to 期间的对账单写成 "
                                                         "PDF（--pdf）或每页一张 PNG 图片（--png）后退出"),
                                          QStringLiteral("CODE"));
    const QCommandLineOption createSetOpt(
        QStringLiteral("create-account-set"),
        QStringLiteral("建立新的单机版账套（模板 data/mvSale.db 的副本，列入账套列表，默认密码）后退出"),
        QStringLiteral("NAME"));
    const QCommandLineOption noteOpt(QStringLiteral("note"), QStringLiteral("新账套的说明"),
                                     QStringLiteral("TEXT"));
    const QCommandLineOption backupOpt(QStringLiteral("backup"),
                                       QStringLiteral("把账套备份为一个新文件（已有的文件不会被覆盖）后退出"),
                                       QStringLiteral("FILE"));
    const QCommandLineOption restoreOpt(
        QStringLiteral("restore"),
        QStringLiteral("用备份文件恢复账套（先检查文件，恢复前的账套保存在 Backup 文件夹中）后退出"),
        QStringLiteral("FILE"));
    const QCommandLineOption checkOpt(QStringLiteral("check"),
                                      QStringLiteral("检查账套的完整性和数据表，完好时退出码为 0"));
    const QCommandLineOption importOpt(
        QStringLiteral("import"),
        QStringLiteral(
            "把 EXCEL 文件 FILE 的工作表（--sheet，默认第一个）导入货品（goods，须给出 --category）、"
            "往来单位（customers）或职员（employees）资料后退出；第一行须是导入模板的标题"),
        QStringLiteral("KIND"));
    const QCommandLineOption sheetOpt(QStringLiteral("sheet"),
                                      QStringLiteral("要导入的工作表的序号，从 1 开始"), QStringLiteral("N"));
    const QCommandLineOption categoryOpt(QStringLiteral("category"),
                                         QStringLiteral("导入的货品归入的商品类别（名称或编号）"),
                                         QStringLiteral("CATEGORY"));
    const QCommandLineOption templateOpt(QStringLiteral("template"), QStringLiteral("打印模板名称"),
                                         QStringLiteral("NAME"));
    const QCommandLineOption pdfOpt(QStringLiteral("pdf"), QStringLiteral("输出的 PDF 文件"),
                                    QStringLiteral("FILE"));
    const QCommandLineOption xlsxOpt(QStringLiteral("xlsx"), QStringLiteral("输出的 Excel 文件（.xlsx）"),
                                     QStringLiteral("FILE"));
    const QCommandLineOption pngOpt(QStringLiteral("png"),
                                    QStringLiteral("输出的 PNG 图片：PREFIX-1.png、PREFIX-2.png……每页一张"),
                                    QStringLiteral("PREFIX"));
    const QCommandLineOption fromOpt(QStringLiteral("from"), QStringLiteral("起始日期 yyyy-mm-dd"),
                                     QStringLiteral("DATE"));
    const QCommandLineOption toOpt(QStringLiteral("to"), QStringLiteral("结束日期 yyyy-mm-dd"),
                                   QStringLiteral("DATE"));
    const QCommandLineOption customerOpt(QStringLiteral("customer"), QStringLiteral("往来单位编号"),
                                         QStringLiteral("CODE"));
    const QCommandLineOption handlerOpt(QStringLiteral("handler"), QStringLiteral("经手人姓名"),
                                        QStringLiteral("NAME"));
    const QCommandLineOption goodsOpt(QStringLiteral("goods"), QStringLiteral("货品编码"),
                                      QStringLiteral("CODE"));
    const QCommandLineOption stateOpt(
        QStringLiteral("state"),
        QStringLiteral(
            "统计哪些单据：confirmed（已审核）、unconfirmed（未审核）或 all（全部）；默认与报表页打开时相同"),
        QStringLiteral("STATE"));
    parser.addOptions({homeOpt,       accountSetOpt, reportOpt,     statementOpt, printNoteOpt,
                       printNotesOpt, fromOpt,       toOpt,         customerOpt,  handlerOpt,
                       goodsOpt,      stateOpt,      templateOpt,   pdfOpt,       xlsxOpt,
                       pngOpt,        seedOpt,       serverInitOpt, setupOpt,     versionOpt});
    parser.addOptions({createSetOpt, noteOpt, backupOpt, restoreOpt, checkOpt});
    parser.addOptions({importOpt, sheetOpt, categoryOpt, calibrationOpt});
    // The file for --import is a positional argument, passed on as the whole list of positional
    // arguments.
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("--import 导入的 EXCEL 文件"),
                                 QStringLiteral("[FILE]"));
    // Unknown or malformed options end with code 2 and a message in the program's language,
    // instead of Qt's own handling.
    if (!parser.parse(app->arguments())) {
        printErr(QStringLiteral("命令行参数有误：%1（mvsale --help 列出全部参数）").arg(parser.errorText()));
        return 2;
    }
    // showHelp prints the help and ends the process with code 0.
    if (parser.isSet(helpOpt))
        parser.showHelp(0);
    if (parser.isSet(versionOpt)) {
        std::printf("mvsale %s\n", MVSALE_VERSION);
        return 0;
    }

    // One job per run, each with only the options it reads.
    struct Job {
        // A reference into the options declared above, which live until main returns.
        const QCommandLineOption &option;
        QList<const QCommandLineOption *> reads;
    };
    // Each entry lists the job options that may come with it. --setup takes none, and --home is
    // allowed with every job.
    const Job jobs[] = {
        {reportOpt,
         {&accountSetOpt, &fromOpt, &toOpt, &customerOpt, &handlerOpt, &goodsOpt, &stateOpt, &pdfOpt,
          &xlsxOpt}},
        {statementOpt, {&accountSetOpt, &fromOpt, &toOpt, &pdfOpt, &pngOpt}},
        {printNoteOpt, {&accountSetOpt, &templateOpt, &pdfOpt}},
        {printNotesOpt, {&accountSetOpt, &fromOpt, &toOpt, &customerOpt, &templateOpt, &pdfOpt}},
        {calibrationOpt, {&accountSetOpt, &pdfOpt}},
        {seedOpt, {&accountSetOpt}},
        {createSetOpt, {&noteOpt}},
        {backupOpt, {&accountSetOpt}},
        {restoreOpt, {&accountSetOpt}},
        {checkOpt, {&accountSetOpt}},
        {importOpt, {&accountSetOpt, &sheetOpt, &categoryOpt}},
        {serverInitOpt, {&noteOpt}},
        {setupOpt, {}},
    };
    const Job *job = nullptr;
    for (const Job &j : jobs) {
        if (!parser.isSet(j.option))
            continue;
        // A second job option is refused together with the first one found in table order, for
        // example --backup with --check gives code 2.
        if (job) {
            printErr(QStringLiteral("一次只能执行一项任务：--%1 和 --%2 不能同时给出。")
                         .arg(job->option.names().constFirst(), j.option.names().constFirst()));
            return 2;
        }
        job = &j;
    }
    // These options mean something only within a job.
    const QList<const QCommandLineOption *> jobOptions{
        &accountSetOpt, &fromOpt, &toOpt,   &customerOpt, &handlerOpt, &goodsOpt, &stateOpt,
        &templateOpt,   &pdfOpt,  &xlsxOpt, &pngOpt,      &noteOpt,    &sheetOpt, &categoryOpt};
    // Any of them given without a job, or not read by the chosen job, ends with code 2. For
    // example, --pdf with --backup is refused by name.
    for (const QCommandLineOption *o : jobOptions) {
        if (!parser.isSet(*o) || (job && job->reads.contains(o)))
            continue;
        const QString name = QStringLiteral("--") + o->names().constFirst();
        printErr(job ? QStringLiteral("%1 不能用于 --%2。").arg(name, job->option.names().constFirst())
                     : QStringLiteral(
                           "%1 只用于命令行任务（--report、--statement、--print-note、--print-notes、"
                           "--calibration-page、--seed-demo、--create-account-set、--backup、--restore、--check、--import）。")
                           .arg(name));
        return 2;
    }
    const QString accountSet = parser.value(accountSetOpt).trimmed();
    // Given but blank is refused. Not given leaves accountSet empty, which is passed on to the job
    // as it is.
    if (parser.isSet(accountSetOpt) && accountSet.isEmpty()) {
        printErr(QStringLiteral("--account-set 需要账套名称。"));
        return 2;
    }
    // An option left out is not the same as one given empty (which filters
    // nothing, as an empty box on the page).
    const auto given = [&parser](const QCommandLineOption &o) -> std::optional<QString> {
        // Turns an absent option into nullopt, while one given empty stays an empty string.
        if (!parser.isSet(o))
            return std::nullopt;
        return parser.value(o);
    };

    // The log folder is set before any job runs, so every job logs under the resolved home.
    const QString appPath = Installation::resolveHome(parser.value(homeOpt));
    AppLog::setDirectory(appPath + QStringLiteral("Log"));
    // Installs into the folder and exits. Nothing else runs on a --setup.
    if (parser.isSet(setupOpt)) {
        QString error;
        if (!Installation::install(appPath, &error)) {
            printErr(error);
            return 1;
        }
        std::printf("%s\n", QStringLiteral("已在 %1 建立新的安装。").arg(appPath).toUtf8().constData());
        return 0;
    }
    // The checks above allow at most one job, so only one of these branches can be taken.
    if (parser.isSet(reportOpt))
        return ReportCli::runReport({appPath, accountSet, parser.value(reportOpt), parser.value(fromOpt),
                                     parser.value(toOpt), given(customerOpt), given(handlerOpt),
                                     given(goodsOpt), given(stateOpt), given(pdfOpt), given(xlsxOpt)});
    if (parser.isSet(statementOpt))
        return ReportCli::runStatement({appPath, accountSet, parser.value(statementOpt),
                                        parser.value(fromOpt), parser.value(toOpt), given(pdfOpt),
                                        given(pngOpt)});
    // This helper receives plain values, so an absent customer or template arrives as an empty
    // string.
    if (parser.isSet(printNotesOpt))
        return PrintNotes(appPath, accountSet, parser.value(fromOpt), parser.value(toOpt),
                          parser.value(customerOpt), parser.value(templateOpt), parser.value(pdfOpt));
    if (parser.isSet(calibrationOpt))
        return CalibrationPage(appPath, accountSet, parser.value(calibrationOpt), parser.value(pdfOpt));
    if (parser.isSet(printNoteOpt))
        return PrintNote(appPath, accountSet, parser.value(printNoteOpt), parser.value(templateOpt),
                         parser.value(pdfOpt));
    if (parser.isSet(serverInitOpt))
        return ServerInit(appPath, parser.value(serverInitOpt), given(noteOpt));
    if (parser.isSet(seedOpt))
        return SeedDemo(appPath, accountSet, parser.value(seedOpt));
    // An absent --note arrives as an empty description.
    if (parser.isSet(createSetOpt))
        return AdminCli::createAccountSet(appPath, parser.value(createSetOpt), parser.value(noteOpt));
    if (parser.isSet(backupOpt))
        return AdminCli::backup(appPath, accountSet, parser.value(backupOpt));
    if (parser.isSet(restoreOpt))
        return AdminCli::restore(appPath, accountSet, parser.value(restoreOpt));
    if (parser.isSet(checkOpt))
        return AdminCli::check(appPath, accountSet);
    // The positional file list and the optional sheet and category go to the import as given.
    if (parser.isSet(importOpt))
        return ImportCli::runImport({appPath, accountSet, parser.value(importOpt),
                                     parser.positionalArguments(), given(sheetOpt), given(categoryOpt)});

    // Only a run without a job reaches this point. hasArg counted none of its options, so app was
    // created as a QApplication and the cast below yields one.
    RegisterProgramMenuItems();
    auto *gui = qobject_cast<QApplication *>(app.get());
    gui->setApplicationDisplayName(AppTitle);
    ApplyLookAndFeel(*gui);
    // Messages go to dialog boxes during the window session. The prompter is cleared again before
    // it goes out of scope.
    WidgetPrompter prompter;
    setPrompter(&prompter);
    // RunProgram's result becomes the exit code of the window session.
    const int rc = RunProgram(appPath);
    setPrompter(nullptr);
    return rc;
}

/*
 * Runs the reports and the customer statement from the command line, without the report pages.
 * runReport and runStatement first check their arguments and the output files. Only then do they
 * open a BatchSession, which readies the installation, checks that the account set exists and
 * connects a Tdm as the global dm. After that they read data and write a PDF, a workbook or page
 * images. Messages go to standard output, errors to standard error, and each job returns Done,
 * BadArgument or Refused, where Done is zero.
 */
#include "reportcli.h"

#include "base64.h"
#include "customerstatement.h"
#include "dataset.h"
#include "dbgrid.h"
#include "excelexport.h"
#include "inifile.h"
#include "installation.h"
#include "prompter.h"
#include "report.h"
#include "reportdefs.h"
#include "reportwindow.h"
#include "serversetup.h"
#include "sysvar.h"
#include "tdm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace ReportCli {

namespace {

// The server of the network edition as section Servercfg of SysSet.ini
// gives it, for the direct link modes; nullopt when the address is looked
// up on the web (the data module does that when it connects).
std::optional<ServerSetup::Server> directServer()
{
    const IniFile ini(SysVar.iniFileName());
    const QString section = QStringLiteral("Servercfg");
    // A missing LinkFlag counts as 1, so a file without one is treated as a direct link.
    const int linkFlag = ini.readInteger(section, QStringLiteral("LinkFlag"), 1);
    if (linkFlag != 1 && linkFlag != 3)
        return std::nullopt;
    ServerSetup::Server server;
    server.host = ini.readString(section, QStringLiteral("ServerIP"), QString()).trimmed();
    bool ok = false;
    server.port =
        ini.readString(section, QStringLiteral("ServerPort"), QStringLiteral("5432")).trimmed().toInt(&ok);
    // A port that is missing, not a number or not positive, such as "abc" or "0", falls back to
    // 5432.
    if (!ok || server.port <= 0)
        server.port = 5432;
    server.user =
        ini.readString(section, QStringLiteral("LoginNetName"), QStringLiteral("postgres")).trimmed();
    server.password = DecodePassword(ini.readString(section, QStringLiteral("PWD"), QString())).trimmed();
    // An empty host also gives nullopt, and the caller then skips asking the server.
    if (server.host.isEmpty())
        return std::nullopt;
    return server;
}

// False only when the set surely does not exist. A name is a file stem or a
// database name, never a path; the template, the catalogue and the
// server's own databases are no account sets.
bool accountSetExists(const QString &name)
{
    // Rejects slashes, backslashes and control characters, so the name holds no path separator and
    // stays one name inside the data folder.
    static const QRegularExpression notAName(QStringLiteral("[/\\\\\\x00-\\x1f]"));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(notAName))
        return false;
    if (!SysVar.isNetworkEdition()) {
        // In the local edition the template and catalogue stems are refused whatever their case.
        // The set exists only if AppPath/data/<name>.db is a regular file.
        const QString stem = QFileInfo(Installation::TemplateFileName).completeBaseName();
        const QString catalogue = QFileInfo(Installation::CatalogueFileName).completeBaseName();
        if (name.compare(stem, Qt::CaseInsensitive) == 0 || name.compare(catalogue, Qt::CaseInsensitive) == 0)
            return false;
        return QFileInfo(SysVar.AppPath + QStringLiteral("data/") + name + QStringLiteral(".db")).isFile();
    }
    // In the network edition the catalogue database and the server's postgres, template0 and
    // template1 are never account sets.
    for (const QString &reserved : {ServerSetup::CatalogueName, QStringLiteral("postgres"),
                                    QStringLiteral("template0"), QStringLiteral("template1")})
        if (name.compare(reserved, Qt::CaseInsensitive) == 0)
            return false;
    const std::optional<ServerSetup::Server> server = directServer();
    // Starts true, so with no direct server the server is not asked and the set counts as
    // existing.
    bool exists = true;
    // When the server cannot be asked, connecting tells what is wrong.
    if (server && !ServerSetup::databaseExists(*server, name, &exists, nullptr))
        return true;
    return exists;
}

// Which filters a report page has, and the state it starts on.
struct KindFilters {
    // Each flag says whether the matching option --customer, --handler, --goods or --state is
    // accepted for the kind.
    bool customer = false;
    bool handler = false;
    bool goods = false;
    bool state = false;
    ConfirmFilter startState = ConfirmFilter::All;
};

KindFilters filtersOf(ReportKind kind)
{
    // The sales pages take customer, handler and state and start on all notes. The summary pages
    // and SXCHDetail start on confirmed notes. YsSum takes no filter.
    switch (kind) {
    case ReportKind::DaySale:
    case ReportKind::MonthSale:
    case ReportKind::YearSale:
        return {true, true, false, true, ConfirmFilter::All};
    case ReportKind::KhSum:
        return {true, false, false, true, ConfirmFilter::Confirmed};
    case ReportKind::EmpSum:
        return {false, true, false, true, ConfirmFilter::Confirmed};
    case ReportKind::SpSum:
        return {false, false, true, true, ConfirmFilter::Confirmed};
    case ReportKind::YsSum:
        // The receivables pages count confirmed notes only.
        return {false, false, false, false, ConfirmFilter::All};
    case ReportKind::NotGet:
        return {true, true, false, false, ConfirmFilter::All};
    case ReportKind::SXCHDetail:
        return {true, true, true, true, ConfirmFilter::Confirmed};
    }
    // Reached only for a value outside the listed kinds; it gives no filters and All.
    return {};
}

bool parseState(const QString &text, ConfirmFilter *state)
{
    // Case and surrounding spaces are ignored, so " Confirmed " is accepted; *state is written
    // only when the text matches.
    const QString s = text.trimmed().toLower();
    if (s == QLatin1String("confirmed"))
        *state = ConfirmFilter::Confirmed;
    else if (s == QLatin1String("unconfirmed"))
        *state = ConfirmFilter::Unconfirmed;
    else if (s == QLatin1String("all"))
        *state = ConfirmFilter::All;
    else
        return false;
    return true;
}

QString knownCaptions()
{
    QStringList captions;
    for (const ReportDef &d : Reports::definitions())
        captions << d.caption;
    // Joined with the Chinese list comma, in the order of Reports::definitions(), for the
    // unknown-report message.
    return captions.join(QStringLiteral("、"));
}

// Exactly one of two outputs, with a file name. BadArgument otherwise.
int oneOutput(const QString &job, const char *firstOption, const std::optional<QString> &first,
              const char *secondOption, const std::optional<QString> &second)
{
    const QString a = QLatin1String(firstOption);
    const QString b = QLatin1String(secondOption);
    if (first && second) {
        printError(QStringLiteral("%1 只能有一种输出：%2 或 %3，不能同时给出。").arg(job, a, b));
        return BadArgument;
    }
    if (!first && !second) {
        printError(QStringLiteral("%1 需要输出：%2 文件 或 %3 文件。").arg(job, a, b));
        return BadArgument;
    }
    // Only the one output that was given is checked for a blank name, and the error names its
    // option.
    if ((first ? *first : *second).trimmed().isEmpty()) {
        printError(QStringLiteral("%1 需要文件名。").arg(first ? a : b));
        return BadArgument;
    }
    return Done;
}

// An output never replaces a file, as the pages' export does not.
bool refuseExisting(const QString &file)
{
    // Returns true after printing the error when the file exists; callers then stop with Refused.
    if (!QFileInfo::exists(file))
        return false;
    printError(QStringLiteral("文件“%1”已经存在，请输入其它的文件名。").arg(file));
    return true;
}

} // namespace

void printOut(const QString &text)
{
    // Written as UTF-8 and flushed right away, one line per call.
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

bool parseDay(const QString &option, const QString &text, QDate *day)
{
    *day = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (day->isValid())
        return true;
    printError(QStringLiteral("%1 的日期“%2”无效，请写成 yyyy-mm-dd，例如 2024-03-05。").arg(option, text));
    return false;
}

int parsePeriod(const QString &job, const QString &fromText, const QString &toText, QDate *from, QDate *to)
{
    // Blank dates are reported together before either date is parsed. A from equal to to is
    // allowed and gives one day.
    if (fromText.trimmed().isEmpty() || toText.trimmed().isEmpty()) {
        printError(QStringLiteral("%1 需要 --from 和 --to 日期（yyyy-mm-dd）。").arg(job));
        return BadArgument;
    }
    // --to is parsed only once --from is valid, so at most one date error is printed.
    if (!parseDay(QStringLiteral("--from"), fromText, from) || !parseDay(QStringLiteral("--to"), toText, to))
        return BadArgument;
    if (*from > *to) {
        printError(QStringLiteral("起始日期 %1 晚于结束日期 %2。").arg(fromText.trimmed(), toText.trimmed()));
        return BadArgument;
    }
    return Done;
}

BatchSession::BatchSession() = default;

BatchSession::~BatchSession()
{
    // Clears the global dm only if it still points to this session's module, so a dm set elsewhere
    // is left alone.
    if (m_data && dm == m_data.get())
        dm = nullptr;
}

int BatchSession::open(const QString &appPath, const QString &accountSet, bool installWhenMissing)
{
    QString error;
    if (!Installation::prepareRunState(appPath, installWhenMissing, &error)) {
        printError(error);
        return Refused;
    }
    // A blank account set falls back to the current SysVar.DBName.
    const QString name = accountSet.trimmed().isEmpty() ? SysVar.DBName : accountSet.trimmed();
    if (!accountSetExists(name)) {
        printError(
            SysVar.isNetworkEdition()
                ? QStringLiteral("账套“%1”不存在（服务器上没有这个数据库）。").arg(name)
                : QStringLiteral("账套“%1”不存在（找不到文件 %2）。")
                      .arg(name, SysVar.AppPath + QStringLiteral("data/") + name + QStringLiteral(".db")));
        return Refused;
    }
    // DBName is set before the Tdm is created and connected.
    SysVar.DBName = name;
    m_data = std::make_unique<Tdm>();
    // Other code reads the module through the global dm, so dm is set before DataModuleCreate
    // runs.
    dm = m_data.get();
    // A failed connection reads as it does in the program's boxes; without
    // a window the prompter writes it to standard error as "caption: text".
    QStringList errors;
    if (!m_data->DataModuleCreate(&errors)) {
        for (const QString &e : std::as_const(errors))
            ShowError(e, QStringLiteral("错误提示"));
        // dm is cleared before the module is freed, so the global never points to a freed module.
        dm = nullptr;
        m_data.reset();
        return Refused;
    }
    return Done;
}

QString BatchSession::where() const
{
    // Needs a successful open, because the local edition dereferences m_data.
    return SysVar.isNetworkEdition() ? QStringLiteral("服务器上的账套“%1”").arg(SysVar.DBName)
                                     : m_data->accountSetFile();
}

int runReport(const ReportJob &job)
{
    const QString jobName = QStringLiteral("--report");
    QDate from, to;
    // Arguments are checked before any file or database is touched, and a nonzero code stops the
    // job at once.
    if (const int rc = parsePeriod(jobName, job.from, job.to, &from, &to))
        return rc;
    if (const int rc = oneOutput(jobName, "--pdf", job.pdf, "--xlsx", job.xlsx))
        return rc;
    ConfirmFilter state = ConfirmFilter::All;
    if (job.state && !parseState(*job.state, &state)) {
        printError(QStringLiteral("--state 只能是 confirmed（已审核）、unconfirmed（未审核）或 all（全部），"
                                  "而不是“%1”。")
                       .arg(*job.state));
        return BadArgument;
    }
    // An unknown caption is Refused rather than BadArgument, and the message lists every caption.
    const ReportDef *def = Reports::byCaption(job.kind);
    if (!def) {
        printError(QStringLiteral("没有名为“%1”的报表。可用的报表：%2。").arg(job.kind, knownCaptions()));
        return Refused;
    }
    const KindFilters filters = filtersOf(def->kind);
    // Pairs each option with whether it was given and whether the kind allows it. For example,
    // --goods for KhSum is refused with the report's caption.
    const struct {
        const char *option;
        bool given, allowed;
    } asked[] = {{"--customer", job.customer.has_value(), filters.customer},
                 {"--handler", job.handler.has_value(), filters.handler},
                 {"--goods", job.goods.has_value(), filters.goods},
                 {"--state", job.state.has_value(), filters.state}};
    for (const auto &a : asked) {
        if (a.given && !a.allowed) {
            printError(
                QStringLiteral("“%1”没有 %2 这个筛选条件。").arg(def->caption, QLatin1String(a.option)));
            return BadArgument;
        }
    }
    // Without --state the kind's starting state is used, e.g. Confirmed for KhSum and All for
    // DaySale.
    if (!job.state)
        state = filters.startState;

    // The page's export writes .xlsx whatever ending was typed.
    const QString file = job.pdf ? job.pdf->trimmed() : ExcelExport::workbookFileName(*job.xlsx);
    // The typed name is checked as well as the workbook name that will be written, so neither is
    // replaced.
    if (refuseExisting(file) || (job.xlsx && refuseExisting(job.xlsx->trimmed())))
        return Refused;

    // The session opens only after the cheap checks. It is destroyed on return, which clears dm.
    BatchSession session;
    if (const int rc = session.open(job.appPath, job.accountSet, false))
        return rc;

    ReportFilter filter;
    filter.from = from;
    filter.to = to;
    filter.state = state;
    filter.customerCode = job.customer.value_or(QString()).trimmed();
    filter.handler = job.handler.value_or(QString()).trimmed();
    filter.goodsCode = job.goods.value_or(QString()).trimmed();
    // A code no list and no note knows is a typing error, not an empty report.
    // A code the database could not look up is refused with the reason.
    const auto refuseUnknown = [](const QString &code, const QString &listTable, const QString &listColumn,
                                  const QString &noteTable, const QString &noteColumn,
                                  const QString &unknown) {
        // An empty code means the filter is not used, so nothing is looked up.
        if (code.isEmpty())
            return false;
        QString error;
        // The list table is asked first and then the notes, so a code whose list row is gone but
        // which still appears on notes is accepted. A failed lookup prints the database's reason
        // instead of the unknown-code message.
        Tdm::Lookup found = dm->HaveValue(listTable, listColumn, code, &error);
        if (found == Tdm::Lookup::NotFound)
            found = dm->HaveValue(noteTable, noteColumn, code, &error);
        if (found == Tdm::Lookup::Found)
            return false;
        printError(found == Tdm::Lookup::Failed ? error : unknown.arg(code));
        return true;
    };
    if (refuseUnknown(filter.customerCode, QStringLiteral("ZlCustom"), QStringLiteral("CusCode"),
                      QStringLiteral("SXCH"), QStringLiteral("UnitCode"),
                      QStringLiteral("往来单位编号“%1”不存在。")) ||
        refuseUnknown(filter.goodsCode, QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"),
                      QStringLiteral("SXCH_2"), QStringLiteral("SpCode"),
                      QStringLiteral("货品编码“%1”不存在。")))
        return Refused;

    QString error;
    if (!Reports::open(def->kind, filter, &error)) {
        printError(def->errorPrefix + error);
        return Refused;
    }
    DataSet *rows = Reports::dataSetOf(def->kind);
    const QString period =
        QStringLiteral("%1 至 %2").arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
    // An empty result is refused rather than written as an empty file; the message says 打印 or 导出
    // depending on the output.
    if (rows->isEmpty()) {
        printError(QStringLiteral("“%1”在 %2 没有数据可%3。")
                       .arg(def->caption, period, job.pdf ? QStringLiteral("打印") : QStringLiteral("导出")));
        return Refused;
    }

    if (job.pdf) {
        Report report;
        // Each end of the period is passed as the start of its day.
        if (!TfrmReport::prepare(report, def->billType, rows, from.startOfDay(), to.startOfDay(), &error)) {
            printError(QStringLiteral("打印“%1”失败：").arg(def->caption) + error);
            return Refused;
        }
        if (!report.exportPdf(file, &error)) {
            printError(QStringLiteral("写入 PDF 文件“%1”失败：").arg(file) + error);
            return Refused;
        }
        // The first arg fills the caption and period, and the following ones fill the row count,
        // page count and file in turn.
        printOut(QStringLiteral("已把“%1”（%2，%3 行，%4 页）写入 %5。")
                     .arg(def->caption, period)
                     .arg(rows->recordCount())
                     .arg(report.prepared().pageCount())
                     .arg(file));
        return Done;
    }

    // The grid is set up as on the page and fetches all its rows before export, and its row count
    // is the one reported.
    DBGrid grid;
    Reports::setUpGrid(&grid, def->kind);
    grid.fetchAllRows();
    if (!ExportGridToExcel(&grid, def->caption, file, &error)) {
        QFile::remove(file); // no half-written workbook is left behind
        printError(QStringLiteral("导出文件“%1”失败：").arg(file) + error);
        return Refused;
    }
    printOut(QStringLiteral("已把“%1”（%2，%3 行）导出到 %4。")
                 .arg(def->caption, period)
                 .arg(grid.rowCount())
                 .arg(file));
    return Done;
}

int runStatement(const StatementJob &job)
{
    const QString jobName = QStringLiteral("--statement");
    // The code is checked before the dates, so a missing code is reported first.
    const QString code = job.customer.trimmed();
    if (code.isEmpty()) {
        printError(QStringLiteral("--statement 需要往来单位编号。"));
        return BadArgument;
    }
    QDate from, to;
    if (const int rc = parsePeriod(jobName, job.from, job.to, &from, &to))
        return rc;
    if (const int rc = oneOutput(jobName, "--pdf", job.pdf, "--png", job.png))
        return rc;

    QString pngPrefix;
    if (job.pdf) {
        if (refuseExisting(job.pdf->trimmed()))
            return Refused;
    } else {
        // Any page image of the prefix counts: a shorter statement written
        // over a longer one would leave its last pages behind.
        pngPrefix = job.png->trimmed();
        const QFileInfo prefix(pngPrefix);
        const QDir dir = prefix.absoluteDir();
        // Matches the prefix's file name, escaped, followed by -N.png for any number, e.g. for
        // out/acme it finds acme-1.png or acme-12.png in out.
        const QRegularExpression page(QStringLiteral("^") + QRegularExpression::escape(prefix.fileName()) +
                                      QStringLiteral("-\\d+\\.png$"));
        const QStringList taken = dir.entryList(QDir::Files).filter(page);
        // Only the first match found is named in the error.
        if (!taken.isEmpty() && refuseExisting(dir.filePath(taken.first())))
            return Refused;
    }

    BatchSession session;
    if (const int rc = session.open(job.appPath, job.accountSet, false))
        return rc;

    QString error;
    CustomerStatement::Failure failure = CustomerStatement::Failure::None;
    CustomerStatement::Statement statement;
    if (!CustomerStatement::build(code, from, to, &statement, &error, &failure)) {
        printError(error);
        // A Period failure from build becomes BadArgument, like the argument checks; any other
        // failure is Refused.
        return failure == CustomerStatement::Failure::Period ? BadArgument : Refused;
    }
    // Names the statement by the code and name that build filled in, which can come from the
    // customer's latest note.
    const QString what = QStringLiteral("“%1 %2”%3 至 %4 的对账单")
                             .arg(statement.customerCode, statement.customerName, from.toString(Qt::ISODate),
                                  to.toString(Qt::ISODate));
    if (job.pdf) {
        if (!CustomerStatement::writePdf(statement, job.pdf->trimmed(), &error, &failure)) {
            printError(QStringLiteral("写入对账单失败：") + error);
            return Refused;
        }
        printOut(QStringLiteral("已把%1写入 %2。").arg(what, job.pdf->trimmed()));
        return Done;
    }
    QStringList files;
    // files receives the written names in page order, and their count is the number of images
    // reported.
    if (!CustomerStatement::writePng(statement, pngPrefix, &files, &error, &failure)) {
        printError(QStringLiteral("写入对账单图片失败：") + error);
        return Refused;
    }
    printOut(QStringLiteral("已把%1写成 %2 张图片：%3。")
                 .arg(what)
                 .arg(files.size())
                 .arg(files.join(QStringLiteral("、"))));
    return Done;
}

} // namespace ReportCli

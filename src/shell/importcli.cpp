/*
 * Runs the spreadsheet import from the command line. It checks the arguments in order, opens the
 * account set through a batch session, resolves the goods category, then hands the file to
 * MasterImport::importFile. Faults in the arguments return BadArgument before any set is opened,
 * faults in the data return Refused, and only a successful import returns Done. Each outcome
 * prints one line: on standard output for success and on standard error otherwise.
 */
#include "importcli.h"

#include "importer.h"
#include "reportcli.h"
#include "tdm.h"

#include <QFileInfo>

namespace ImportCli {

namespace {

using ReportCli::BadArgument;
using ReportCli::Done;
using ReportCli::printError;
using ReportCli::printOut;
using ReportCli::Refused;

// Accepts the kind in any case and with surrounding spaces, so " Goods " means goods; on false,
// *kind keeps its previous value.
bool parseKind(const QString &text, ImportKind *kind)
{
    const QString k = text.trimmed().toLower();
    if (k == QLatin1String("goods"))
        *kind = ImportKind::Goods;
    else if (k == QLatin1String("customers"))
        *kind = ImportKind::Customers;
    else if (k == QLatin1String("employees"))
        *kind = ImportKind::Employees;
    else
        return false;
    return true;
}

} // namespace

int runImport(const ImportJob &job)
{
    ImportKind kind = ImportKind::Goods;
    if (!parseKind(job.kind, &kind)) {
        printError(QStringLiteral("--import 只能是 goods（货品）、customers（往来单位）或 employees（职员），"
                                  "而不是“%1”。")
                       .arg(job.kind));
        return BadArgument;
    }
    // Exactly one non-blank file is allowed. With several, the message lists them all; with none
    // or a blank one, it shows the usage example.
    if (job.files.size() != 1 || job.files.first().trimmed().isEmpty()) {
        printError(job.files.size() > 1
                       ? QStringLiteral("--import 一次只导入一个文件，却给出了 %1 个：%2。")
                             .arg(job.files.size())
                             .arg(job.files.join(QStringLiteral("、")))
                       : QStringLiteral("--import 需要要导入的EXCEL文件名，例如 --import goods 货品.xlsx。"));
        return BadArgument;
    }
    int sheet = 1;
    if (job.sheet) {
        bool ok = false;
        // "2" selects the second sheet; "0", "-1" or "two" are refused.
        sheet = job.sheet->trimmed().toInt(&ok);
        if (!ok || sheet < 1) {
            printError(QStringLiteral("--sheet 需要工作表的序号（从 1 开始），而不是“%1”。").arg(*job.sheet));
            return BadArgument;
        }
    }
    // A category is required for goods and refused for the other kinds, so a stray --category is
    // never silently ignored.
    if (kind == ImportKind::Goods && (!job.category || job.category->trimmed().isEmpty())) {
        printError(QStringLiteral(
            "--import goods 需要 --category 商品类别（类别名称或编号）：导入的货品都归入这个类别。"));
        return BadArgument;
    }
    if (kind != ImportKind::Goods && job.category) {
        printError(QStringLiteral("--category 只用于 --import goods。"));
        return BadArgument;
    }

    ReportCli::BatchSession session;
    // Any non-zero code from opening the set is returned unchanged.
    if (const int rc = session.open(job.appPath, job.accountSet, false))
        return rc;

    MasterImport::FileImport import;
    import.kind = kind;
    import.file = job.files.first().trimmed();
    import.sheet = sheet;
    QString error;
    if (kind == ImportKind::Goods &&
        !MasterImport::findCategory(dm->ADOCon(), *job.category, &import.category, &error)) {
        printError(MasterImport::failurePrefix(kind) + error);
        return Refused;
    }
    QString sheetName;
    const ImportOutcome outcome = MasterImport::importFile(dm->ADOCon(), import, &sheetName);
    switch (outcome.status) {
    case ImportOutcome::Status::Imported:
        // chopped(1) drops the success text's last character, so the count, file and sheet follow
        // it directly.
        printOut(MasterImport::successText(kind).chopped(1) +
                 QStringLiteral("：共 %1 条（%2 的工作表“%3”）。")
                     .arg(outcome.imported)
                     .arg(QFileInfo(import.file).fileName(), sheetName));
        return Done;
    case ImportOutcome::Status::Refused:
        // The dialog's warning, with the row it stopped at.
        printError(outcome.sheetRow > 0
                       ? QStringLiteral("EXCEL第%1行：").arg(outcome.sheetRow) + outcome.message
                       : outcome.message);
        return Refused;
    // Failed falls out of the switch to the shared failure line, which carries the kind's prefix.
    case ImportOutcome::Status::Failed:
        break;
    }
    printError(MasterImport::failurePrefix(kind) + outcome.message);
    return Refused;
}

} // namespace ImportCli

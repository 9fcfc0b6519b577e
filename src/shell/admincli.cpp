/*
 * Runs the command-line account set tasks: creating a set, backing one up, restoring one and
 * checking one. Each task validates its arguments, prepares the run state through
 * Installation::prepareRunState, prints one line through ReportCli, and returns Done, BadArgument
 * or Refused. Backup and restore are refused on the network edition and reach the set's data
 * through a ReportCli::BatchSession. The check connects only on the network edition; otherwise it
 * inspects the .db file directly.
 */
#include "admincli.h"

#include "accountsetfile.h"
#include "accountsets.h"
#include "installation.h"
#include "reportcli.h"
#include "sysvar.h"
#include "tdm.h"

#include <QDir>
#include <QFileInfo>

namespace AdminCli {

namespace {

using ReportCli::BadArgument;
using ReportCli::Done;
using ReportCli::printError;
using ReportCli::printOut;
using ReportCli::Refused;

QString shown(const QString &file)
{
    // Messages name files by their absolute path with the platform's separators, so a relative
    // argument is shown in full.
    return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
}

// A set name on the command line names a file under data/: it must not lead
// out of that folder.
bool refuseName(const QString &accountSet)
{
    // The test is textual: "a..b" is refused as well. An empty name passes, and check then falls
    // back to SysVar.DBName.
    if (accountSet.contains(QLatin1Char('/')) || accountSet.contains(QLatin1Char('\\')) ||
        accountSet.contains(QStringLiteral(".."))) {
        printError(QStringLiteral("--account-set 的账套名称不能包含 / \\ 或“..”：%1").arg(accountSet));
        return true;
    }
    return false;
}

// The edition decides before anything connects: the network edition's sets
// are looked after by the server's own tools.
int refuseOnServer(const QString &appPath, const QString &message)
{
    QString error;
    if (!Installation::prepareRunState(appPath, false, &error)) {
        printError(error);
        return Refused;
    }
    if (SysVar.isNetworkEdition()) {
        printError(message);
        return Refused;
    }
    // Callers test the result with `if (rc)`, so Done must be the zero that lets them carry on,
    // while Refused stops them.
    return Done;
}

} // namespace

int createAccountSet(const QString &appPath, const QString &name, const QString &note)
{
    const QString setName = name.trimmed();
    if (setName.isEmpty()) {
        printError(QStringLiteral("--create-account-set 需要账套名称。"));
        return BadArgument;
    }
    QString error;
    if (!Installation::prepareRunState(appPath, false, &error)) {
        printError(error);
        return Refused;
    }
    AccountSets::Failure failure = AccountSets::Failure::None;
    // An empty password is passed, and the success message tells the operator the set has the
    // default password.
    if (!AccountSets::create(setName, note.trimmed(), QString(), &error, &failure)) {
        if (failure == AccountSets::Failure::NetworkEdition)
            error += QStringLiteral("（服务器上的账套可用 --server-init 建立。）");
        printError(error);
        // Only an invalid name counts as a bad argument; an existing set, the network edition or
        // any other failure is Refused.
        return failure == AccountSets::Failure::InvalidName ? BadArgument : Refused;
    }
    printOut(QStringLiteral("已建立账套“%1”：%2，账套密码为默认密码。")
                 .arg(setName, shown(AccountSets::fileName(setName))));
    return Done;
}

int backup(const QString &appPath, const QString &accountSet, const QString &file)
{
    const QString target = file.trimmed();
    if (target.isEmpty()) {
        printError(QStringLiteral("--backup 需要备份文件名。"));
        return BadArgument;
    }
    if (refuseName(accountSet))
        return BadArgument;
    if (const int rc = refuseOnServer(
            appPath, QStringLiteral("提示：网络版请联系管理员在服务器端的帐套管理程序中备份帐套信息。")))
        return rc;
    // An existing target is refused before the session opens, so no file is overwritten and
    // nothing connects.
    if (QFileInfo::exists(target)) {
        printError(QStringLiteral("备份文件“%1”已存在，不会覆盖。").arg(shown(target)));
        return Refused;
    }
    ReportCli::BatchSession session;
    // A nonzero code from open is passed back unchanged, after open has reported its own reason.
    if (const int rc = session.open(appPath, accountSet, false))
        return rc;
    QString error;
    if (!AccountSetFile::backup(session.data(), target, &error)) {
        printError(QStringLiteral("数据备份失败：") + error);
        return Refused;
    }
    printOut(QStringLiteral("已把账套“%1”备份到 %2。").arg(SysVar.DBName, shown(target)));
    return Done;
}

int restore(const QString &appPath, const QString &accountSet, const QString &file)
{
    const QString source = file.trimmed();
    if (source.isEmpty()) {
        printError(QStringLiteral("--restore 需要用来恢复的账套文件名。"));
        return BadArgument;
    }
    if (refuseName(accountSet))
        return BadArgument;
    if (const int rc = refuseOnServer(
            appPath, QStringLiteral("提示：网络版请联系管理员在服务器端的帐套管理程序中恢复帐套信息。")))
        return rc;
    // Neither the template nor the catalogue is a set to restore into.
    if (!accountSet.isEmpty()) {
        if (const QString why = AccountSets::validateName(accountSet); !why.isEmpty()) {
            printError(QStringLiteral("--account-set：") + why);
            return BadArgument;
        }
    }
    // The source is checked before connecting, so a mistyped file name costs no session.
    if (!QFileInfo::exists(source)) {
        printError(QStringLiteral("源文件不存在：%1").arg(shown(source)));
        return Refused;
    }
    ReportCli::BatchSession session;
    if (const int rc = session.open(appPath, accountSet, false))
        return rc;
    QString error, safetyCopy;
    // failedAt starts at Replace, so unless restore reports the Source step, the message does not
    // claim the set is unchanged.
    AccountSetFile::RestoreStep failedAt = AccountSetFile::RestoreStep::Replace;
    if (!AccountSetFile::restore(session.data(), source, &error, &failedAt, &safetyCopy)) {
        // Only a failure at the Source step adds that the set was left as it was; a later failure
        // gives the error alone.
        printError(QStringLiteral("数据恢复失败：") + error +
                   (failedAt == AccountSetFile::RestoreStep::Source
                        ? QStringLiteral("账套“%1”没有改动。").arg(SysVar.DBName)
                        : QString()));
        return Refused;
    }
    // The safety copy is where restore kept the set as it was before the restore, and its path is
    // printed so the operator can find it.
    printOut(QStringLiteral("已用 %1 恢复账套“%2”；恢复前的账套保存在 %3。")
                 .arg(shown(source), SysVar.DBName, shown(safetyCopy)));
    return Done;
}

int check(const QString &appPath, const QString &accountSet)
{
    if (refuseName(accountSet))
        return BadArgument;
    QString error;
    if (!Installation::prepareRunState(appPath, false, &error)) {
        printError(error);
        return Refused;
    }
    // On the network edition the check goes through a session and only confirms that the tables
    // are present.
    if (SysVar.isNetworkEdition()) {
        ReportCli::BatchSession session;
        if (const int rc = session.open(appPath, accountSet, false))
            return rc;
        if (!AccountSetFile::checkOpen(session.data(), &error)) {
            printError(error);
            return Refused;
        }
        printOut(QStringLiteral("%1的数据表齐全。").arg(session.where()));
        return Done;
    }
    // The file is checked as it lies, without connecting: a damaged set is
    // reported with its reason rather than as a failed connection.
    const QString name = accountSet.isEmpty() ? SysVar.DBName : accountSet;
    // The path is built from SysVar.AppPath, so a set named "shop" is looked for as data/shop.db
    // under the program folder.
    const QString file = SysVar.AppPath + QStringLiteral("data/") + name + QStringLiteral(".db");
    if (!QFileInfo::exists(file)) {
        printError(QStringLiteral("账套“%1”不存在（找不到文件 %2）。").arg(name, shown(file)));
        return Refused;
    }
    // AccountSetFile::check reports its own reason for a damaged file, and that reason is printed
    // as it is.
    if (!AccountSetFile::check(file, &error)) {
        printError(error);
        return Refused;
    }
    printOut(QStringLiteral("账套“%1”完好：%2 通过了完整性检查，数据表齐全。").arg(name, shown(file)));
    return Done;
}

} // namespace AdminCli

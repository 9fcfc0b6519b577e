/*
 * The system menu's backup, restore and compaction commands for the open account set. Each command
 * runs the same steps: an edition check, a dialog, a file check, the work under a progress note,
 * then one message. The single-user work goes to AccountSetFile and the data module dm; in the
 * network edition each command only shows a warning. The KeepConnected guard is declared after the
 * first early returns, so every path that reaches the file work reopens dm's connection on the way
 * out, even when the job closed it and then failed.
 */
#include "backupcommands.h"

#include "accountsetfile.h"
#include "formutil.h"
#include "menutable.h"
#include "progress.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"

#include <QFileInfo>

namespace BackupCommands {

namespace {

const QString Warning = QStringLiteral("系统警告");
const QString Error = QStringLiteral("错误提示");
const QString Info = QStringLiteral("友情提示");

QString filter()
{
    return QString::fromUtf8(FileFilter);
}

QString backupFolder()
{
    return SysVar.AppPath + QStringLiteral("Backup");
}

// Every command leaves the set's connection open, whatever happened.
struct KeepConnected {
    // Runs at scope exit and reopens only when dm still exists and was left disconnected, so a
    // connection that stayed open is not touched.
    ~KeepConnected()
    {
        if (dm && !dm->isConnected())
            dm->reopenConnection();
    }
};

} // namespace

void mmBackupClick()
{
    if (SysVar.isNetworkEdition()) {
        ShowWarning(QStringLiteral("提示：网络版请联系管理员在服务器端的帐套管理程序中备份帐套信息。"),
                    Warning);
        return;
    }
    if (!dm)
        return;
    KeepConnected keep;
    if (!QFileInfo::exists(dm->accountSetFile())) {
        ShowError(QStringLiteral("源数据文件已经不存在，备份数据失败，请您与开发商联系。") +
                      Tdm::MakerWebAddress,
                  Error);
        return;
    }
    QString target = prompter().saveFileName(QStringLiteral("备份当前帐套"), backupFolder(), filter());
    if (target.isEmpty())
        return;
    // Adds the extension unless ".db" appears anywhere in the lowered name: "may" becomes
    // "may.db", while "X.DB.old" is kept as typed.
    if (!target.toLower().contains(QStringLiteral(".db")))
        target += QStringLiteral(".db");

    const QString exists = QStringLiteral("数据备份失败，可能指定目录下已存在相同文件名的数据文件。");
    // Checked before the copy, so a name clash is reported without waiting for the progress note.
    if (QFileInfo::exists(target)) {
        ShowError(exists, Error);
        return;
    }
    QString error;
    bool done = false;
    {
        // The note exists only for the copy and is gone before any message box appears.
        ProgressNote note;
        done = AccountSetFile::backup(*dm, target, &error);
    }
    // A failed copy whose target now exists gets the same name-clash text as the earlier check;
    // otherwise the reason from AccountSetFile is shown.
    if (done)
        ShowInfo(QStringLiteral("已成功备份当前账套。"), Info);
    else if (QFileInfo::exists(target))
        ShowError(exists, Error);
    else
        ShowError(QStringLiteral("数据备份失败：") + error, Error);
}

void mmRestClick()
{
    if (SysVar.isNetworkEdition()) {
        ShowWarning(QStringLiteral("提示：网络版请联系管理员在服务器端的帐套管理程序中恢复帐套信息。"),
                    Warning);
        return;
    }
    if (!dm)
        return;
    KeepConnected keep;
    const QString source =
        prompter().openFileName(QStringLiteral("恢复当前帐套文件"), backupFolder(), filter());
    if (source.isEmpty())
        return;
    if (!QFileInfo::exists(source)) {
        ShowError(QStringLiteral("源文件不存在。"), Error);
        return;
    }
    QString error;
    // Replace is the value reported if restore fails without naming a step, which gives the "file
    // in use" message.
    AccountSetFile::RestoreStep failedAt = AccountSetFile::RestoreStep::Replace;
    bool done = false;
    {
        ProgressNote note;
        done = AccountSetFile::restore(*dm, source, &error, &failedAt);
    }
    if (done) {
        ShowInfo(QStringLiteral("数据恢复成功，请重新启动本软件。"), Info);
        return;
    }
    // The failing step sets how much the operator is told: a refused source also says the set is
    // unchanged, a failure while opening or making the safety copy gives the reason, and a failure
    // while replacing suggests the file is busy.
    switch (failedAt) {
    case AccountSetFile::RestoreStep::Source:
        ShowError(QStringLiteral("数据恢复失败：") + error + QStringLiteral("当前账套没有改动。"), Error);
        break;
    case AccountSetFile::RestoreStep::NotOpen:
    case AccountSetFile::RestoreStep::SafetyCopy:
        ShowError(QStringLiteral("数据恢复失败：") + error, Error);
        break;
    case AccountSetFile::RestoreStep::Replace:
        ShowError(QStringLiteral("数据恢复失败，可能数据文件已经被占用，请稍后再试。"), Error);
        break;
    }
}

void mmReBuildDataClick()
{
    if (SysVar.isNetworkEdition()) {
        ShowWarning(QStringLiteral("提示：网络版请在服务器端优化帐套信息。"), Warning);
        return;
    }
    if (!dm)
        return;
    // AskYesNo returns true for "Yes", which skips the backup and compacts at once; "No" runs the
    // backup command instead and does no maintenance this time.
    if (!AskYesNo(QStringLiteral(
                      "警告！在执行账套数据维护前，为了保证您的数据安全，推荐先备份一次数据后再执行此操作，"
                      "点击【否】按钮执行数据备份，\r\n点击【是】按钮放弃备份数据立即执行账套数据维护。"),
                  QStringLiteral("系统询问"))) {
        mmBackupClick();
        return;
    }
    KeepConnected keep;
    bool done = false;
    QString error;
    {
        // The wait cursor and the note both end with this block, before any message is shown.
        WaitCursor wait;
        ProgressNote note;
        done = dm->CompressDB(dm->accountSetFile(), &error);
    }
    if (done) {
        ShowInfo(QStringLiteral("系统维护成功，请重新启动本软件。"), Info);
        return;
    }
    // Why compaction failed, then that maintenance did not happen; a
    // missing file has no reason of its own.
    if (!error.isEmpty())
        ShowError(error, Error);
    ShowError(QStringLiteral("系统维护失败。"), Error);
}

void registerMenuItems()
{
    // The keys are the object names of the menu actions that TfrmMain builds, and runMenuItem
    // finds them through MenuTable; the widget argument is not used.
    MenuTable::addCommand(QStringLiteral("mmBackup"), [](QWidget *) { mmBackupClick(); });
    MenuTable::addCommand(QStringLiteral("mmRest"), [](QWidget *) { mmRestClick(); });
    MenuTable::addCommand(QStringLiteral("mmReBuildData"), [](QWidget *) { mmReBuildDataClick(); });
}

} // namespace BackupCommands

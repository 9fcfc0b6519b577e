#pragma once

// The main menu's commands for the current account set: backup, restore and
// compaction. In the single-user edition they work on data/<set>.db through
// SQLite (AccountSetFile); in the network edition these jobs belong to the
// server's own tools and the commands only say so.
namespace BackupCommands {

// The dialogs' filter: account-set files.
inline constexpr char FileFilter[] = "Movanta软件账套文件 (*.db)";

// "备份当前账套数据": a save dialog, then a checked copy that never
// overwrites a file.
void mmBackupClick();
// "恢复旧的账套数据": an open dialog; the file must be an account set of this
// program; the current content is kept in Backup/ first.
void mmRestClick();
// "压缩整理当前账套": after the question (whose "No" runs the backup instead),
// compacts the set through the data module.
void mmReBuildDataClick();

// Registers the three commands in the menu table.
void registerMenuItems();

} // namespace BackupCommands

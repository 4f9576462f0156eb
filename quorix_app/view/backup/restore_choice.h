#pragma once

#include <string>

#include "quorix_app/core/backup/backup.h"
#include "quorix_app/view/backup/backup_actions.h"
#include "tessel/async/task.h"

namespace quorix::view {

// Asks whether `backup` merges into the local state (the suggested answer) or replaces it, which
// is confirmed once more; does what was chosen, then says what changed and closes the settings
// screen. Refuses a backup of another version.
tessel::Task<void> restoreBackup(BackupScreen screen, backup::Backup backup);

// What a merge did, in one line: "Chats merged: 3 added, 1 updated".
std::string mergeReportText(const backup::Backup::MergeReport& report);

}  // namespace quorix::view

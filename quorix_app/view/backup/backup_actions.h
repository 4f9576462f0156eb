#pragma once

#include <functional>
#include <string>

#include "tessel/async/task.h"
#include "tessel/node/v_node.h"

namespace Gtk {
class Window;
}
namespace tessel::view {
class SnackBarHost;
}

namespace quorix::view {

// Where a backup action shows itself: its dialogs' parent, the snack bars, and how it
// closes the settings screen once the home screen has new data to show.
struct BackupScreen {
  Gtk::Window* window = nullptr;
  tessel::view::SnackBarHost* snackBars = nullptr;
  std::function<void()> closeScreen;

  void tell(const std::string& text) const;
};

// True while a manual WebDAV upload or download runs.
tessel::VNode<bool>& webdavLoading();

// Writes the backup file and opens it with the desktop's handler.
tessel::Task<void> exportBackup(BackupScreen screen);
// Writes the backup to a file the person chooses, readable by them only.
tessel::Task<void> saveBackupAs(BackupScreen screen);
// Merges a backup file the person picks into the local data, or replaces the data with it, as
// they choose.
tessel::Task<void> restoreFromFile(BackupScreen screen);
// The same with the safety copy at `path`.
tessel::Task<void> restoreSafetyCopy(BackupScreen screen, std::string path);

enum class ImportSource { gptNext, openai };
// Adds the chats of another app's export the person picks, once they confirm what was found.
tessel::Task<void> importChats(BackupScreen screen, ImportSource source);

tessel::Task<void> uploadToWebdav(BackupScreen screen);
// Lists the remote backups, and merges the one the person picks or replaces the data with it.
tessel::Task<void> downloadFromWebdav(BackupScreen screen);

}  // namespace quorix::view

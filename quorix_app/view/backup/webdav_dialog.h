#pragma once

#include "quorix_app/view/backup/backup_actions.h"

namespace quorix::view {

// Asks for the WebDAV address and login, tests them under the loading dialog, and stores
// them only once the server accepted them; after a failure the dialog opens again with what
// the person typed.
tessel::Task<void> editWebdav(BackupScreen screen);

}  // namespace quorix::view

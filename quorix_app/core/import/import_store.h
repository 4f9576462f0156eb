#pragma once

#include <cstddef>

#include "quorix_app/core/import/import_report.h"
#include "tessel/async/task.h"

namespace quorix::import {

// What an accepted import stored and what it left out as already here.
struct ImportStored {
  size_t added = 0;
  size_t skipped = 0;
};

// Stores an import the person accepted: its pictures, then its chats, leaving out each chat
// already here while `skipPresent` is set: one with a stored chat's id, or with the same
// messages as a stored chat. A failure part-way takes back what this import stored before
// it fails.
tessel::Task<ImportStored> storeImported(ImportReport report, bool skipPresent);

}  // namespace quorix::import

#pragma once

#include <cstddef>

#include "quorix_app/core/import/import_report.h"
#include "tessel/async/task.h"

namespace quorix::import {

// Stores an import the person accepted: its pictures, then its chats, leaving out each chat
// whose name a stored chat already has while `skipSameTitle` is set. Returns how many chats
// were stored. A failure part-way takes back what this import stored before it fails.
tessel::Task<size_t> storeImported(ImportReport report, bool skipSameTitle);

}  // namespace quorix::import

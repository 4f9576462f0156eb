#pragma once

#include <gio/gio.h>

#include "quorix_app/core/tools/tool_permission.h"
#include "tessel/async/task.h"

namespace quorix::home {

// Whether the call `request` describes may run: yes at once when the person always allows
// its tool, otherwise the home screen's question. Always allow keeps the tool allowed until
// it is revoked on the tool page. `cancelled` closes an open question as a denial.
tessel::Task<bool> askToolConfirm(tools::PermissionRequest request, GCancellable* cancelled);

}  // namespace quorix::home

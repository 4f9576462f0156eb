#pragma once

#include <gio/gio.h>
#include <gtkmm/window.h>

#include "quorix_app/core/tools/tool_permission.h"
#include "tessel/async/task.h"

namespace quorix::view {

// Asks over `parent` whether a tool call may run, showing what it will do in full as plain
// text. Closing the dialog, or `cancelled` firing before an answer, denies.
tessel::Task<tools::Permission> askToolPermission(Gtk::Window* parent,
                                                  tools::PermissionRequest request,
                                                  GCancellable* cancelled);

}  // namespace quorix::view

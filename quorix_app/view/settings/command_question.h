#pragma once

#include <gtkmm/window.h>

#include "quorix_app/core/tool_servers/server_entry.h"
#include "tessel/async/task.h"

namespace quorix::view {

// Before a tool server's program first runs: shows its whole command line, working folder and
// environment names over `parent`, and keeps the person's yes with the server. True when the
// program may run.
tessel::Task<bool> confirmServerCommand(Gtk::Window* parent, tool_servers::ServerEntry entry);

}  // namespace quorix::view

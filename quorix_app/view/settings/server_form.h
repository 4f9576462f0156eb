#pragma once

#include <gtkmm/window.h>

#include <optional>
#include <string>
#include <vector>

#include "quorix_app/core/tool_servers/server_entry.h"
#include "tessel/async/task.h"

namespace quorix::view {

// Asks over `parent` for a new tool server: a program with its arguments, environment and
// working folder, or a web address with its headers. The dialog stays open, saying what is
// wrong, until the settings are whole or it is dismissed; none when dismissed. A name in
// `takenNames` is refused.
tessel::Task<std::optional<tool_servers::ServerEntry>> askNewServer(
    Gtk::Window* parent, std::vector<std::string> takenNames);

}  // namespace quorix::view

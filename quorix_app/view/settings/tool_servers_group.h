#pragma once

#include <gtkmm/listboxrow.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "quorix_app/core/tool_servers/server_hub.h"
#include "tessel/view/pref_rows.h"

namespace quorix::view {

// The tool servers on the tool page: one row per server with its switch, status, restart and
// remove, its tools with Always allow / Ask / Off, and rows that add a server by a form or
// from pasted JSON. It follows the running servers.
class ToolServersGroup {
 public:
  // `window` gives the window the dialogs open over.
  ToolServersGroup(tool_servers::ServerHub& hub, std::function<Gtk::Window*()> window);
  ToolServersGroup(const ToolServersGroup&) = delete;
  ToolServersGroup& operator=(const ToolServersGroup&) = delete;

  Gtk::Widget& widget() { return group_.widget(); }

 private:
  void showServers();
  Gtk::ListBoxRow& serverRow(const std::string& name);
  Gtk::ListBoxRow& toolRow(const tool_servers::ServerEntry& server, const mcp::Tool& tool);
  Gtk::ListBoxRow& actionRow(const std::string& title, const char* icon,
                             std::function<void()> onActivated, const std::string& tip = {});

  tool_servers::ServerHub& hub_;
  std::function<Gtk::Window*()> window_;
  tessel::view::PrefGroup group_;
  // The server rows, replaced whenever the servers change; the rows after them stay.
  std::vector<Gtk::ListBoxRow*> rows_;
  // Each server's row by name, to keep the open ones open when the rows are made again.
  std::vector<std::pair<std::string, Gtk::ListBoxRow*>> serverRows_;
};

}  // namespace quorix::view

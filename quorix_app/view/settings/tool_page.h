#pragma once

#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorix_app/view/settings/allowed_tools_group.h"
#include "quorix_app/view/settings/tool_servers_group.h"
#include "tessel/node/r_node.h"
#include "tessel/store/store_property.h"
#include "tessel/view/multi_list.h"
#include "tessel/view/navigator.h"
#include "tessel/view/pref_rows.h"

namespace quorix::view {

// Tool calling: the switch for all tools, the pattern of model names offered tools, the
// rounds one message may take, a switch per tool, the memory notes, the tools allowed to run
// without asking and the tool servers. Every control writes the tool store at once.
class ToolPage : public tessel::view::MultiList {
 public:
  explicit ToolPage(tessel::view::Navigator& navigator);
  ~ToolPage() override;

  tessel::view::ActionRow& patternRow() { return pattern_; }
  // The message under the tool group; shown while the stored pattern does not compile.
  Gtk::Label& patternError() { return patternError_; }
  Gtk::Switch& toolSwitch(const std::string& name) { return toolSwitches_.at(name); }
  tessel::view::ActionRow& memoryEditRow() { return memoryEdit_; }
  Gtk::Widget& allowedToolsGroup() { return allowedTools_.widget(); }
  Gtk::Widget& toolServersGroup() { return toolServers_.widget(); }

 private:
  Gtk::Widget& policyColumn();
  Gtk::Widget& toolsColumn();
  Gtk::Widget& toolGroup();
  Gtk::Widget& listGroup();
  Gtk::Widget& memoryRow();
  // A row titled `title` with a switch that is on while the tool `name` is not disabled.
  Gtk::ListBoxRow& toolSwitchRow(const std::string& name, const std::string& title,
                                 const std::string& tip = {});
  void showPattern();
  void showDisabledTools();
  Gtk::Window* window();

  tessel::view::Navigator& navigator_;
  tessel::view::ActionRow pattern_;
  tessel::view::ActionRow memoryEdit_;
  Gtk::Label* patternValue_ = nullptr;
  Gtk::Label patternError_;
  std::map<std::string, Gtk::Switch> toolSwitches_;
  std::unique_ptr<tessel::store::PropertyListenable<std::string>> storedPattern_;
  std::unique_ptr<tessel::store::PropertyListenable<std::vector<std::string>>> storedDisabled_;
  tessel::RNode::Listener onPattern_;
  tessel::RNode::Listener onDisabled_;
  AllowedToolsGroup allowedTools_;
  ToolServersGroup toolServers_;
};

}  // namespace quorix::view

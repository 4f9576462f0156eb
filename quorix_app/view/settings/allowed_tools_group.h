#pragma once

#include <gtkmm/listboxrow.h>

#include <memory>
#include <string>
#include <vector>

#include "tessel/node/r_node.h"
#include "tessel/store/store_property.h"
#include "tessel/view/pref_rows.h"

namespace quorix::view {

// The tools that run without asking first, each with a button that makes it ask again. It
// follows the stored list, which the permission question adds to.
class AllowedToolsGroup {
 public:
  AllowedToolsGroup();
  AllowedToolsGroup(const AllowedToolsGroup&) = delete;
  AllowedToolsGroup& operator=(const AllowedToolsGroup&) = delete;
  ~AllowedToolsGroup();

  Gtk::Widget& widget() { return group_.widget(); }

 private:
  void showAllowed();
  Gtk::ListBoxRow& allowedRow(const std::string& name);

  tessel::view::PrefGroup group_;
  // The group's own rows, replaced whenever the list changes.
  std::vector<Gtk::ListBoxRow*> rows_;
  std::unique_ptr<tessel::store::PropertyListenable<std::vector<std::string>>> stored_;
  tessel::RNode::Listener onStored_;
};

}  // namespace quorix::view

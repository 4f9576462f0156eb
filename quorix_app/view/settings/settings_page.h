#pragma once

#include <gtkmm/box.h>
#include <gtkmm/stack.h>

#include "quorix_app/view/settings/settings_tab.h"
#include "tessel/view/navigator.h"
#include "tessel/view/page_bar.h"

namespace quorix::view {

// The settings screen: a title bar that switches between the six tabs when the window is
// wide, a bar at the bottom that does so when it is narrow, and the tabs' pages.
class SettingsPage : public Gtk::Box {
 public:
  static constexpr const char* route = "/settings";

  SettingsPage(tessel::view::Navigator& navigator, SettingsPageArgs args);

  SettingsTab shownTab() const;
  void showTab(SettingsTab tab);
  Gtk::Widget& tabPage(SettingsTab tab) { return *stack_.get_child_by_name(nameOf(tab)); }
  tessel::view::PageBar& bar() { return bar_; }
  // Whether the tabs are switched from the bottom bar, as in a narrow window.
  bool switchesFromBottom() const;

 private:
  void detachSwitchers();

  tessel::view::PageBar bar_;
  Gtk::Stack stack_;
  Gtk::Widget* switcherTitle_;
  Gtk::Widget* switcherBar_;
};

}  // namespace quorix::view

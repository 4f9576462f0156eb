#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>

#include "tessel/view/debug_log_view.h"
#include "tessel/view/page_bar.h"

namespace tessel::view {

// The log page: the debug log on black with copy and clear actions.
class DebugPage : public Gtk::Box {
 public:
  // `onBack` closes the page.
  explicit DebugPage(std::function<void()> onBack);

  PageBar& bar() { return bar_; }
  Gtk::Button& copyButton() { return copy_; }
  Gtk::Button& clearButton() { return clear_; }

 private:
  void askToClear();

  Gtk::Button copy_;
  Gtk::Button clear_;
  PageBar bar_;
  DebugLogView log_;
};

}  // namespace tessel::view

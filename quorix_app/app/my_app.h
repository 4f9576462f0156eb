#pragma once

#include <gtkmm/box.h>

#include "tessel/view/debug_log_view.h"

namespace quorix::app {

// The root view of the app.
class MyApp : public Gtk::Box {
 public:
  MyApp();

 private:
  tessel::view::DebugLogView log_;
};

}  // namespace quorix::app

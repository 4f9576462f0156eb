#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

namespace tessel::view {

// The body of the log page: the debug log's rows, oldest at the top, white on black.
class DebugLogView : public Gtk::ScrolledWindow {
 public:
  DebugLogView();

 private:
  void rebuild();

  Gtk::Box rows_;
};

}  // namespace tessel::view

#pragma once

#include <gtkmm/main.h>
#include <handy.h>

#include <cstdio>

namespace quorix::bench {

// GTK, gtkmm and libhandy started on the display scripts/test-session provides; without a
// display, says so and gives false.
inline bool startGtk(int& argc, char**& argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under scripts/test-session\n");
    return false;
  }
  Gtk::Main::init_gtkmm_internals();
  hdy_init();
  return true;
}

}  // namespace quorix::bench

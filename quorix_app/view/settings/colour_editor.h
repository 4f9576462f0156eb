#pragma once

#include <gtkmm/window.h>

#include "tessel/async/task.h"
#include "tessel/view/snack_bar.h"

namespace quorix::view {

// Edits the theme's seed colour as a code or with sliders. A valid code is stored and the
// app takes on its colours; an invalid one is reported in `snackBars` and changes nothing.
tessel::Task<void> editColourSeed(Gtk::Window* window, tessel::view::SnackBarHost* snackBars);

}  // namespace quorix::view

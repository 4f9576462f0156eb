#pragma once

#include <gtkmm/window.h>

#include "tessel/async/task.h"

namespace quorix::view {

// The input bar's attachment button: picks, checks and saves a picture, or, when one is
// waiting, shows it with the way to clear it.
tessel::Task<void> onTapImgPick(Gtk::Window* parent);

}  // namespace quorix::view

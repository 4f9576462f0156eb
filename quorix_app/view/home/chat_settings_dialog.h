#pragma once

#include <gtkmm/window.h>

#include "tessel/async/task.h"

namespace quorix::view {

// The input bar's settings button: the switches of the chat on screen in a dialog, each
// stored as it is flipped. Without a chat on screen it says so in a snack bar.
tessel::Task<void> onTapSetting(Gtk::Window* parent);

}  // namespace quorix::view

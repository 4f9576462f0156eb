#pragma once

#include <gtkmm/window.h>

#include <string>

#include "tessel/async/task.h"

namespace quorix::view {

// The whole licence text of `library`, as the package ships it, in a dialog that scrolls;
// the error dialog says so when the text cannot be read.
tessel::Task<void> showLicence(Gtk::Window* parent, std::string library);

}  // namespace quorix::view

#pragma once

#include <gtkmm/widget.h>

#include <chrono>

namespace tessel::view {

// Fades `widget` in from transparent over `duration`, from its next frame on.
void fadeIn(Gtk::Widget& widget,
            std::chrono::milliseconds duration = std::chrono::milliseconds(300));

}  // namespace tessel::view

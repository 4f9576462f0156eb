#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace tessel::testing {

// Saves what `widget` shows to screenshots/<name>.png under the test's working directory
// (the build tree), for a person to look at.
void saveScreenshot(Gtk::Widget& widget, const std::string& name);

// Runs the main loop until `widget` has been drawn at least once.
void waitUntilDrawn(Gtk::Widget& widget);

}  // namespace tessel::testing

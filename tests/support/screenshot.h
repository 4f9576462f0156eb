#pragma once

#include <gtkmm/widget.h>

#include <cstdint>
#include <string>

namespace tessel::testing {

// Saves what `widget` shows to screenshots/<name>.png under the test's working directory
// (the build tree), for a person to look at.
void saveScreenshot(Gtk::Widget& widget, const std::string& name);

// The colour of `widget`'s pixel at (x, y), as 0xRRGGBB. The widget draws itself into a
// picture of its own, so other tests' windows on the same display cannot cover it.
uint32_t pixelAt(Gtk::Widget& widget, int x, int y);

// Runs the main loop until `widget` has been drawn at least once.
void waitUntilDrawn(Gtk::Widget& widget);

}  // namespace tessel::testing

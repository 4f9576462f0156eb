#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <vector>

namespace quorix::app {

// The first-run pages of the settings that earlier starts have not shown yet, in order:
// those whose version is above the stored `introVer`.
std::vector<std::function<Gtk::Widget*(int topGap)>> introBuilders();

// Records that this build's first-run pages have been seen.
void finishIntro();

}  // namespace quorix::app

#pragma once

#include <gtkmm/textview.h>

#include <string_view>

namespace quorix::view {

// Underlines misspelt words in `field` and offers corrections in its context menu, with the
// system's dictionary for `languageCode` ("de", "zh_TW"). Without such a dictionary nothing
// is checked: words of one language marked against another would all be wrong.
void checkSpelling(Gtk::TextView& field, std::string_view languageCode);

}  // namespace quorix::view

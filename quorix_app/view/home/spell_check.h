#pragma once

#include <gtkmm/textview.h>

#include <string>

#include "tessel/async/task.h"

namespace quorix::view {

// Underlines misspelt words in `field` and offers corrections in its context menu, with the
// system's dictionary for `languageCode` ("de", "zh_TW"). Without such a dictionary nothing
// is checked: words of one language marked against another would all be wrong. The
// dictionary loads on a worker, which takes a good part of a second; the field is checked
// from then on. Whoever starts this drops it before `field` goes.
tessel::Task<void> checkSpelling(Gtk::TextView* field, std::string languageCode);

}  // namespace quorix::view

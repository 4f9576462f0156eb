#pragma once

#include <gtkmm/listboxrow.h>
#include <gtkmm/window.h>

#include "tessel/async/task.h"

namespace quorix::view {

// The supported languages by their own names; a choice is stored as the `locale` setting
// and the whole app is rebuilt in it once the dialog has closed.
tessel::Task<void> pickLanguage(Gtk::Window* window);

// The row titled "language" that shows the current language's own name and opens the
// language picker.
Gtk::ListBoxRow& languageRow();

}  // namespace quorix::view

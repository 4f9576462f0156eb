#pragma once

#include <gtkmm/window.h>

#include "tessel/async/task.h"
#include "tessel/view/snack_bar.h"

namespace quorix::view::profile {

// The editors of the current profile's fields and the profile buttons. Each asks in a
// dialog over `window` and, on OK, makes the edited copy the current profile.
tessel::Task<void> editKey(Gtk::Window* window);
// Asks first when the address lacks the final "/v1".
tessel::Task<void> editUrl(Gtk::Window* window);
tessel::Task<void> editPrompt(Gtk::Window* window);
// A text that is no whole number is reported in `snackBars` and changes nothing.
tessel::Task<void> editHistoryLen(Gtk::Window* window, tessel::view::SnackBarHost* snackBars);
tessel::Task<void> editTitlePrompt(Gtk::Window* window);
// Empty for the default; text that is no count not below 0 is reported in `snackBars`.
tessel::Task<void> editContextLength(Gtk::Window* window, tessel::view::SnackBarHost* snackBars);
tessel::Task<void> editThinkingBudget(Gtk::Window* window, tessel::view::SnackBarHost* snackBars);
// Text that is no JSON object is reported in `snackBars` and changes nothing.
tessel::Task<void> editExtraBody(Gtk::Window* window, tessel::view::SnackBarHost* snackBars);

tessel::Task<void> addProfile(Gtk::Window* window);
tessel::Task<void> renameProfile(Gtk::Window* window);
tessel::Task<void> switchProfile(Gtk::Window* window);
tessel::Task<void> deleteProfile(Gtk::Window* window);

}  // namespace quorix::view::profile

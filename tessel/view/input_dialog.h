#pragma once

#include <gtkmm/window.h>

#include <functional>
#include <optional>
#include <string>

#include "tessel/async/task.h"

namespace tessel::view {

struct InputDialogOptions {
  std::string title;
  std::string initial;
  // Shown in the field while it is empty.
  std::string hint;
  // One line is an entry that Enter confirms; more make a field that grows to them.
  int lines = 1;
  // One line only: the characters show as dots and cannot be copied out.
  bool secret = false;
  // One line only: at most this many characters; 0 for no limit.
  int maxLength = 0;
  // When set, OK with a text it refuses leaves the dialog open.
  std::function<bool(const std::string&)> accept;
};

// A round dialog with one field and an OK button; the text on OK, or none when dismissed.
Task<std::optional<std::string>> showInputDialog(Gtk::Window* parent, InputDialogOptions options);

}  // namespace tessel::view

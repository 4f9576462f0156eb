#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <exception>
#include <optional>
#include <string>

#include "tessel/async/task.h"

namespace tessel::view {

// An error's text over its stack trace, in a box that scrolls once it is tall.
class ErrorView : public Gtk::ScrolledWindow {
 public:
  ErrorView(const std::string& error, const std::string& trace);

  std::string errorText() const { return error_.get_text(); }
  std::string traceText() const;

 private:
  Gtk::Box column_;
  Gtk::Label error_;
  Gtk::TextView trace_;
};

// A round dialog with the error and its trace and one action that copies both, the text
// first. `title` defaults to the library's failure word.
Task<void> showErrDialog(Gtk::Window* parent, std::string error, std::string trace,
                         std::optional<std::string> title = std::nullopt);
// The same for a caught exception.
Task<void> showErrDialog(Gtk::Window* parent, std::exception_ptr error,
                         std::optional<std::string> title = std::nullopt);

}  // namespace tessel::view

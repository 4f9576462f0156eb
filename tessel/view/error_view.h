#pragma once

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <exception>
#include <optional>
#include <string>

#include "tessel/async/task.h"
#include "tessel/view/simple_markdown.h"

namespace tessel::view {

// An error's text over its stack trace as a code block, in a box that scrolls once it is
// tall.
class ErrorView : public Gtk::ScrolledWindow {
 public:
  ErrorView(const std::string& error, const std::string& trace);

  // What it shows, without the formatting.
  std::string text() const { return markdown_.get_text(); }

 private:
  SimpleMarkdown markdown_;
};

// A round dialog with the error and its trace and one action that copies both, the text
// first. `title` defaults to the library's failure word.
Task<void> showErrDialog(Gtk::Window* parent, std::string error, std::string trace,
                         std::optional<std::string> title = std::nullopt);
// The same for a caught exception.
Task<void> showErrDialog(Gtk::Window* parent, std::exception_ptr error,
                         std::optional<std::string> title = std::nullopt);

}  // namespace tessel::view

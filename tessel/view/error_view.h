#pragma once

#include <gtkmm/window.h>

#include <exception>
#include <optional>
#include <string>

#include "tessel/async/task.h"
#include "tessel/view/simple_markdown.h"

namespace tessel::view {

// An error's plain message, cut short with an ellipsis past a screenful of lines; Copy and
// the log keep it whole. The trace is never shown here: it belongs in the log page.
class ErrorView : public SimpleMarkdown {
 public:
  explicit ErrorView(const std::string& message);

  // What it shows, without the formatting.
  std::string text() const { return get_text(); }
};

// A round dialog with the message and one action that copies it. `title` defaults to the
// library's failure word.
Task<void> showErrDialog(Gtk::Window* parent, std::string message,
                         std::optional<std::string> title = std::nullopt);
// The same for a caught exception, whose trace goes to the log.
Task<void> showErrDialog(Gtk::Window* parent, std::exception_ptr error,
                         std::optional<std::string> title = std::nullopt);

}  // namespace tessel::view

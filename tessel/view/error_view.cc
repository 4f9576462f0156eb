/*
 * Shows an error message in a round dialog whose single action copies the message through
 * Pfs::copy. The exception overload logs the exception first and then passes its message on. The
 * view caps the text at sixteen lines, ending with an ellipsis.
 */
#include "tessel/view/error_view.h"

#include "tessel/error/error.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"
#include "tessel/platform/pfs.h"
#include "tessel/view/round_dialog.h"

namespace tessel::view {
namespace {

constexpr int maxLines = 16;

}  // namespace

ErrorView::ErrorView(const std::string& message) : SimpleMarkdown(message) {
  set_lines(maxLines);
  set_ellipsize(Pango::ELLIPSIZE_END);
  show();
}

Task<void> showErrDialog(Gtk::Window* parent, std::string message,
                         std::optional<std::string> title) {
  const auto& lib = l10n::LibL10n::current();
  RoundDialog dialog(parent, title.value_or(lib.fail()));
  dialog.setChild(*Gtk::make_managed<ErrorView>(message));
  dialog.addAction({lib.copy(), ActionStyle::suggested});
  // Copying is what one does with an error; the dialog has done its job then.
  if (!co_await dialog.run()) co_return;
  // A failed copy is logged as a warning and not rethrown, so the task still ends normally.
  try {
    co_await platform::Pfs::copy(store::Value(message));
  } catch (...) {
    Loggers::app().warning("copy error", std::current_exception());
  }
}

Task<void> showErrDialog(Gtk::Window* parent, std::exception_ptr error,
                         std::optional<std::string> title) {
  // The log entry is tagged with the title, or with "Error dialog" when there is none. The
  // dialog's own default title is chosen later, by the string overload.
  Loggers::app().warning(title.value_or("Error dialog"), error);
  co_await showErrDialog(parent, errorMessageOf(error), std::move(title));
}

}  // namespace tessel::view

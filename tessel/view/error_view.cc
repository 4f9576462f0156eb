#include "tessel/view/error_view.h"

#include "tessel/error/error.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"
#include "tessel/platform/pfs.h"
#include "tessel/view/round_dialog.h"

namespace tessel::view {
namespace {

constexpr int maxHeight = 420;

}  // namespace

ErrorView::ErrorView(const std::string& error, const std::string& trace)
    : markdown_(error + "\n```\n" + trace + "\n```") {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_propagate_natural_height(true);
  set_max_content_height(maxHeight);
  add(markdown_);
  show_all();
}

Task<void> showErrDialog(Gtk::Window* parent, std::string error, std::string trace,
                         std::optional<std::string> title) {
  const auto& lib = l10n::LibL10n::current();
  RoundDialog dialog(parent, title.value_or(lib.fail()));
  dialog.setChild(*Gtk::make_managed<ErrorView>(error, trace));
  dialog.addAction({lib.copy(), ActionStyle::suggested});
  // Copying is what one does with an error; the dialog has done its job then.
  if (!co_await dialog.run()) co_return;
  try {
    co_await platform::Pfs::copy(store::Value(error + "\n" + trace));
  } catch (...) {
    Loggers::app().warning("copy error", std::current_exception());
  }
}

Task<void> showErrDialog(Gtk::Window* parent, std::exception_ptr error,
                         std::optional<std::string> title) {
  ErrorReport report = describe(error);
  co_await showErrDialog(parent, std::move(report.text), std::move(report.stackTrace),
                         std::move(title));
}

}  // namespace tessel::view

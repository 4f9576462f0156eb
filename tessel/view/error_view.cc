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
    : column_(Gtk::ORIENTATION_VERTICAL, 12), error_(error) {
  error_.set_xalign(0);
  error_.set_line_wrap(true);
  error_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  error_.set_selectable(true);
  error_.set_can_focus(false);
  trace_.get_buffer()->set_text(trace);
  trace_.set_monospace(true);
  trace_.set_editable(false);
  trace_.set_cursor_visible(false);
  trace_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  trace_.set_left_margin(8);
  trace_.set_right_margin(8);
  trace_.set_top_margin(8);
  trace_.set_bottom_margin(8);
  // The code block's frame sets the trace apart from the text.
  trace_.get_style_context()->add_class("frame");
  column_.pack_start(error_, Gtk::PACK_SHRINK);
  column_.pack_start(trace_, Gtk::PACK_SHRINK);
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_propagate_natural_height(true);
  set_max_content_height(maxHeight);
  add(column_);
  show_all();
}

std::string ErrorView::traceText() const { return trace_.get_buffer()->get_text(); }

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

#include "tessel/view/debug_page.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/debug_provider.h"
#include "tessel/view/round_dialog.h"

namespace tessel::view {
namespace {

// Dismissing the question keeps the log.
Task<void> confirmClear(Gtk::Window* parent) {
  const auto chosen = co_await showRoundDialog(
      parent, "Clear logs?", "", {{l10n::LibL10n::current().ok(), ActionStyle::destructive}});
  if (chosen) DebugProvider::clear();
}

void installStyle() {
  static const bool installed = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        ".debug-page headerbar { background: #000000; border-color: #000000; box-shadow: none; }"
        ".debug-page headerbar, .debug-page headerbar button { color: #ffffff; }"
        ".debug-page headerbar button { background: none; border-color: transparent;"
        " box-shadow: none; }"
        ".debug-page headerbar button:hover { background: alpha(#ffffff, 0.15); }");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return true;
  }();
  (void)installed;
}

}  // namespace

DebugPage::DebugPage(std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), bar_(l10n::LibL10n::current().log(), std::move(onBack)) {
  installStyle();
  get_style_context()->add_class("debug-page");
  const auto& lib = l10n::LibL10n::current();
  // Copy stays outermost, delete beside it.
  bar_.addAction(copy_, "edit-copy-symbolic", lib.copy());
  bar_.addAction(clear_, "user-trash-symbolic", lib.delete_());
  copy_.signal_clicked().connect([] { spawn(DebugProvider::copy()); });
  clear_.signal_clicked().connect([this] { askToClear(); });
  pack_start(bar_.widget(), Gtk::PACK_SHRINK);
  pack_start(log_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

void DebugPage::askToClear() { spawn(confirmClear(dynamic_cast<Gtk::Window*>(get_toplevel()))); }

}  // namespace tessel::view

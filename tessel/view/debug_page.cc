/*
 * Builds the log page: a bar with copy and clear actions above the scrolling log. Copy starts its
 * task at once, while clear first asks for confirmation in a round dialog run as a spawned task.
 */
#include "tessel/view/debug_page.h"

#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/debug_provider.h"
#include "tessel/view/round_dialog.h"
#include "tessel/view/view_style.h"

namespace tessel::view {
namespace {

// Dismissing the question keeps the log.
Task<void> confirmClear(Gtk::Window* parent) {
  // The dialog's result is tested only for truth. Any truthy choice clears the log; an empty or
  // false one leaves it.
  const auto chosen = co_await showRoundDialog(parent, "Clear logs?", "", Btnx::okReds());
  if (chosen) DebugProvider::clear();
}

}  // namespace

DebugPage::DebugPage(std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), bar_(l10n::LibL10n::current().log(), std::move(onBack)) {
  styleAs(*this, "black-page");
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

// The page's toplevel becomes the dialog's parent. If that toplevel is not a Gtk::Window,
// dynamic_cast gives a null parent.
void DebugPage::askToClear() { spawn(confirmClear(dynamic_cast<Gtk::Window*>(get_toplevel()))); }

}  // namespace tessel::view

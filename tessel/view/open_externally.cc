/*
 * Hands addresses and file paths to the desktop's launch calls. When nothing opens a target, it
 * looks for a snack bar host above the originating widget and offers to copy the target there.
 * openOrTell is a coroutine that holds a reference to the widget, so the widget stays valid across
 * the await. openLink only spawns it.
 */
#include "tessel/view/open_externally.h"

#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/platform/launch.h"
#include "tessel/platform/pfs.h"

namespace tessel::view {
namespace {

// The host above `widget`, found without making wrappers for a widget that may have left
// its window while the desktop answered.
SnackBarHost* hostAbove(GtkWidget* widget) {
  for (GtkWidget* each = widget; each; each = gtk_widget_get_parent(each)) {
    auto* wrapper = Glib::ObjectBase::_get_current_wrapper(G_OBJECT(each));
    if (auto* host = dynamic_cast<SnackBarHost*>(wrapper)) return host;
  }
  return nullptr;
}

}  // namespace

void tellNotOpened(SnackBarHost& host, std::string target, OpenTarget kind) {
  const auto& lib = l10n::LibL10n::current();
  host.showSnackBarWithAction(
      lib.copy(), kind == OpenTarget::link ? lib.noAppForLink() : lib.noAppForFile(),
      [target = std::move(target)] { spawn(platform::Pfs::copy(store::Value(target))); });
}

Task<void> openOrTell(ObjectRef<GtkWidget> from, std::string target, OpenTarget kind) {
  const bool opened = kind == OpenTarget::link ? co_await platform::launch(target)
                                               : co_await platform::launchFile(target);
  if (opened) co_return;
  // If no host is found, for example because the widget has left its window, the failure is not
  // reported.
  if (SnackBarHost* host = hostAbove(from.get())) tellNotOpened(*host, std::move(target), kind);
}

void openLink(Gtk::Widget& from, std::string url) {
  spawn(openOrTell(ObjectRef<GtkWidget>::ref(from.gobj()), std::move(url), OpenTarget::link));
}

}  // namespace tessel::view

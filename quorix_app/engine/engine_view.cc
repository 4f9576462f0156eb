#include "quorix_app/engine/engine_view.h"

#include <glibmm/exceptionhandler.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>

#include "quorix_app/main.h"
#include "tessel/async/spawn.h"
#include "tessel/platform/linux/plugins.h"

namespace quorix::engine {

EngineView* EngineView::create(Project project) {
  // The runner drives GTK through its C API; the C++ bindings need their one-time set-up.
  Gtk::Main::init_gtkmm_internals();
  // An error escaping a signal handler ends in the zone like any other uncaught error.
  Glib::add_exception_handler([] { tessel::reportUncaught(std::current_exception()); });
  return Gtk::make_managed<EngineView>(std::move(project));
}

EngineView::EngineView(Project project) : project_(std::move(project)), registry_(GTK_WIDGET(gobj())) {
  set_can_focus(true);
  tessel::platform::gtk::registerClipboard();
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &EngineView::start));
}

void EngineView::start() { quorix::main(*this); }

void EngineView::runApp(std::unique_ptr<Gtk::Widget> root) {
  if (root_) remove();
  root_ = std::move(root);
  add(*root_);
  root_->show();
}

}  // namespace quorix::engine

#include "quorix_app/app/my_app.h"

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/links/incoming_links.h"
#include "quorix_app/data/store/stores.h"
#include "tessel/async/spawn.h"
#include "tessel/update/app_update.h"
#include "tessel/view/node_binding.h"

namespace quorix::app {
namespace {

// What starts once the home screen has been laid out.
void afterHomeLayout() {
  links::listenForIncomingLinks();
  // The check tells the user through the home screen, so it waits for one.
  if (home::home().ui && store::Stores::setting().autoCheckUpdate().get()) {
    tessel::spawn(tessel::update::AppUpdateIface::doUpdate(*home::home().ui));
  }
}

}  // namespace

MyApp::MyApp() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  pack_start(log_, Gtk::PACK_EXPAND_WIDGET);
  tessel::view::afterFirstLayout(*this, &afterHomeLayout);
  show_all();
}

}  // namespace quorix::app

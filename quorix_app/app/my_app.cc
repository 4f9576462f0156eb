#include "quorix_app/app/my_app.h"

#include "quorix_app/core/links/incoming_links.h"
#include "tessel/view/node_binding.h"

namespace quorix::app {

MyApp::MyApp() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  pack_start(log_, Gtk::PACK_EXPAND_WIDGET);
  tessel::view::afterFirstLayout(*this, &links::listenForIncomingLinks);
  show_all();
}

}  // namespace quorix::app

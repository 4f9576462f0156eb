#pragma once

#include <gtkmm/box.h>

#include <memory>

#include "quorix_app/view/home/home_ui_port.h"
#include "tessel/node/r_node.h"
#include "tessel/view/navigator.h"
#include "tessel/view/snack_bar.h"

namespace quorix::app {

// The root view of the app: theme and language from the settings, the pages of the named
// routes with the home page at the bottom, and floating messages over them. Rebuilds all
// of it when RNodes::app() notifies.
class MyApp : public Gtk::Box {
 public:
  MyApp();
  ~MyApp() override;

  tessel::view::Navigator& navigator() { return navigator_; }
  tessel::view::SnackBarHost& snackBars() { return snackBars_; }

 private:
  void attachToWindow();
  void openRoute(const std::string& route);

  tessel::view::SnackBarHost snackBars_;
  tessel::view::Navigator navigator_;
  std::unique_ptr<view::HomeUiPort> port_;
  tessel::RNode::Listener onAppChanged_;
};

}  // namespace quorix::app

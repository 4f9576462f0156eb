#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include "tessel/view/navigator.h"

namespace quorix::app {

// The home route until the chat screen takes its place: the app's name and the ways to
// the settings and the log.
class HomePlaceholder : public Gtk::Box {
 public:
  explicit HomePlaceholder(tessel::view::Navigator& navigator);

  Gtk::Button& settingsButton() { return settings_; }
  Gtk::Button& logButton() { return log_; }

 private:
  Gtk::Button settings_;
  Gtk::Button log_;
};

}  // namespace quorix::app

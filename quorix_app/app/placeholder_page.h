#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <string>

#include "tessel/view/page_bar.h"

namespace quorix::app {

// A titled page with nothing in it yet, for screens still to come.
class PlaceholderPage : public Gtk::Box {
 public:
  PlaceholderPage(const std::string& title, std::function<void()> onBack);

  Gtk::Button& backButton() { return bar_.backButton(); }

 private:
  tessel::view::PageBar bar_;
};

}  // namespace quorix::app

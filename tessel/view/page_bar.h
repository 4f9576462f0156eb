#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

#include "tessel/view/custom_app_bar.h"

namespace tessel::view {

// A page's own title bar: a back button that runs `onBack`, the title, and actions at the
// end. Owned by the page it is packed into.
class PageBar {
 public:
  PageBar(const std::string& title, std::function<void()> onBack,
          CustomAppBar::Place place = CustomAppBar::Place::windowTop);

  Gtk::Widget& widget() { return bar_.widget(); }
  Gtk::Button& backButton() { return back_; }
  std::string title() const { return bar_.centeredTitle(); }
  // Puts `title` (such as a search field) where the title text stands.
  void setCustomTitle(Gtk::Widget& title) { bar_.setCustomTitle(title); }
  // Adds an icon button at the end, after those added before.
  void addAction(Gtk::Button& action, const char* iconName, const std::string& tooltip);

 private:
  CustomAppBar bar_;
  Gtk::Button back_;
};

}  // namespace tessel::view

#pragma once

#include <gtkmm/widget.h>

namespace tessel::view {

// A page's title bar. Once the system's title bar is hidden it also carries the window's
// buttons, and dragging it moves the window.
class CustomAppBar {
 public:
  // A bar at the window's top carries its buttons once the system's title bar is hidden; a
  // bar inside a page, under the window's own, never does.
  enum class Place { windowTop, insidePage };

  explicit CustomAppBar(Place place = Place::windowTop);

  Gtk::Widget& widget() { return *bar_; }
  // A title in the middle of the bar.
  void setCenteredTitle(const std::string& title);
  std::string centeredTitle() const;
  // A widget (such as a search field) in place of the title.
  void setCustomTitle(Gtk::Widget& title);
  // Leading and trailing children; trailing ones are packed from the edge inwards.
  void packStart(Gtk::Widget& child);
  void packEnd(Gtk::Widget& child);

  // The system's title bar is hidden: every bar built from now on shows the window buttons.
  static void updateTitlebarHeight();
  static bool windowButtons() { return windowButtons_; }

 private:
  static inline bool windowButtons_ = false;
  Gtk::Widget* bar_;
};

}  // namespace tessel::view

/*
 * Wraps a libhandy header bar as a managed widget. Whether it carries the window buttons is
 * decided once, at construction, from the static windowButtons_ flag and the bar's place. The
 * setters pass through to the header bar and show the widgets they add.
 */
#include "tessel/view/custom_app_bar.h"

#include <handy.h>

namespace tessel::view {

CustomAppBar::CustomAppBar(Place place) : bar_(Gtk::manage(Glib::wrap(hdy_header_bar_new()))) {
  auto* bar = HDY_HEADER_BAR(bar_->gobj());
  // Bars built before updateTitlebarHeight, and bars inside a page, get no window buttons.
  if (windowButtons_ && place == Place::windowTop) {
    hdy_header_bar_set_show_close_button(bar, TRUE);
    // Nothing before the colon, so the start side has no buttons; minimize, maximize and close sit
    // at the end.
    hdy_header_bar_set_decoration_layout(bar, ":minimize,maximize,close");
  }
  bar_->show();
}

void CustomAppBar::setCenteredTitle(const std::string& title) {
  hdy_header_bar_set_title(HDY_HEADER_BAR(bar_->gobj()), title.c_str());
}

std::string CustomAppBar::centeredTitle() const {
  const char* title = hdy_header_bar_get_title(HDY_HEADER_BAR(bar_->gobj()));
  // A bar with no title gives an empty string.
  return title ? title : "";
}

void CustomAppBar::setCustomTitle(Gtk::Widget& title) {
  hdy_header_bar_set_custom_title(HDY_HEADER_BAR(bar_->gobj()), title.gobj());
  title.show();
}

void CustomAppBar::packStart(Gtk::Widget& child) {
  hdy_header_bar_pack_start(HDY_HEADER_BAR(bar_->gobj()), child.gobj());
  child.show();
}

void CustomAppBar::packEnd(Gtk::Widget& child) {
  hdy_header_bar_pack_end(HDY_HEADER_BAR(bar_->gobj()), child.gobj());
  child.show();
}

// Only the flag changes; bars that already exist keep their buttons as they are.
void CustomAppBar::updateTitlebarHeight() { windowButtons_ = true; }

}  // namespace tessel::view

#include "tessel/view/page_bar.h"

#include <handy.h>

namespace tessel::view {

PageBar::PageBar(const std::string& title, std::function<void()> onBack)
    : bar_(Gtk::manage(Glib::wrap(hdy_header_bar_new()))) {
  back_.set_image_from_icon_name("go-previous-symbolic");
  back_.signal_clicked().connect(std::move(onBack));
  auto* bar = HDY_HEADER_BAR(bar_->gobj());
  hdy_header_bar_set_title(bar, title.c_str());
  hdy_header_bar_pack_start(bar, GTK_WIDGET(back_.gobj()));
  bar_->show_all();
}

std::string PageBar::title() const {
  return hdy_header_bar_get_title(HDY_HEADER_BAR(bar_->gobj()));
}

void PageBar::setCustomTitle(Gtk::Widget& title) {
  hdy_header_bar_set_custom_title(HDY_HEADER_BAR(bar_->gobj()), GTK_WIDGET(title.gobj()));
  title.show();
}

void PageBar::addAction(Gtk::Button& action, const char* iconName, const std::string& tooltip) {
  action.set_image_from_icon_name(iconName);
  action.set_tooltip_text(tooltip);
  // The bar packs end children from the edge inwards; the first action stays outermost.
  hdy_header_bar_pack_end(HDY_HEADER_BAR(bar_->gobj()), GTK_WIDGET(action.gobj()));
  action.show();
}

}  // namespace tessel::view

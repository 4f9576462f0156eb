#include "tessel/view/page_bar.h"

namespace tessel::view {

PageBar::PageBar(const std::string& title, std::function<void()> onBack, CustomAppBar::Place place)
    : bar_(place) {
  back_.set_image_from_icon_name("go-previous-symbolic");
  back_.signal_clicked().connect(std::move(onBack));
  bar_.setCenteredTitle(title);
  bar_.packStart(back_);
}

void PageBar::addAction(Gtk::Button& action, const char* iconName, const std::string& tooltip) {
  action.set_image_from_icon_name(iconName);
  action.set_tooltip_text(tooltip);
  bar_.packEnd(action);
}

}  // namespace tessel::view

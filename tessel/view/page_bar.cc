/*
 * Builds a page's bar from a CustomAppBar: a back button at the start that runs the given
 * callback, a centred title, and actions packed at the end.
 */
#include "tessel/view/page_bar.h"

#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/icon_button.h"

namespace tessel::view {

PageBar::PageBar(const std::string& title, std::function<void()> onBack, CustomAppBar::Place place)
    : bar_(place) {
  makeIconButton(back_, "go-previous-symbolic", l10n::LibL10n::current().back());
  back_.signal_clicked().connect(std::move(onBack));
  bar_.setCenteredTitle(title);
  bar_.packStart(back_);
}

void PageBar::addAction(Gtk::Button& action, const char* iconName, const std::string& tooltip) {
  action.set_image_from_icon_name(iconName);
  nameIconControl(action, tooltip);
  bar_.packEnd(action);
}

}  // namespace tessel::view

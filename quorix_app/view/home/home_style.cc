/*
 * Keeps the home screen's stylesheet in one CSS string and installs it for the default screen on
 * the first call to installHomeStyle. Later calls find the guard already set and do nothing. The
 * rules reach widgets through style classes such as input-bar, chat-type-pill and search-result.
 */
#include "quorix_app/view/home/home_style.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace quorix::view {
namespace {

constexpr const char* homeCss = R"css(
.input-bar {
  padding: 5px 11px 17px 11px;
  border-radius: 17px 17px 0 0;
  background-color: @theme_base_color;
  box-shadow: 0 -1px 4px alpha(black, 0.10);
}
.input-card {
  border-radius: 13px;
  background-color: alpha(@theme_fg_color, 0.06);
}
.input-card textview, .input-card textview text {
  background-color: transparent;
}
.chat-type-pill {
  border-radius: 17px;
  border: none;
  box-shadow: none;
  background-image: none;
  background-color: rgba(151, 151, 151, 0.14);
  padding: 2px 10px;
}
.attach-badge {
  color: @accent_color;
}
button.search-result {
  border-radius: 9px;
  padding: 0 11px;
}
button.search-result .search-chat {
  font-size: 15px;
  font-weight: bold;
}
button.search-result .search-when {
  font-size: 13px;
}
button.search-result .search-line {
  font-size: 14px;
  margin-left: 17px;
}
)css";

}  // namespace

void installHomeStyle() {
  // A function-local static runs its initializer once, even across threads, so repeated calls
  // never stack a second provider on the screen.
  static const bool installed = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(homeCss);
    // Below the theme provider, so the accent and the black scheme still win.
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1);
    return true;
  }();
  (void)installed;
}

}  // namespace quorix::view

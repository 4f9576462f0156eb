/*
 * styleAs installs the stylesheet below on the default screen at application priority, once per
 * process, and then adds the requested class to the widget. Most classes derive their colours from
 * currentColor, so they follow light and dark themes; "black-page" fixes black and white.
 * styleAsFormError uses the theme's own "error" class instead, so it does not install the
 * stylesheet.
 */
#include "tessel/view/view_style.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace tessel::view {
namespace {

constexpr const char* styleSheet =
    ".red-text, .red-text label { color: @error_color; }"
    ".grey-text { color: alpha(currentColor, 0.55); }"
    ".bold-title .title { font-weight: bold; }"
    ".bold-title .subtitle { font-weight: normal; }"
    ".black-page, .black-page headerbar { background: #000000; }"
    ".black-page headerbar { border-color: #000000; box-shadow: none; }"
    ".black-page headerbar, .black-page headerbar button { color: #ffffff; }"
    ".black-page headerbar button { background: none; border-color: transparent;"
    " box-shadow: none; }"
    ".black-page headerbar button:hover { background: alpha(#ffffff, 0.15); }"
    ".image-card { border-radius: 13px; background-color: alpha(currentColor, 0.06); }"
    ".card-row { border-radius: 13px; border: 1px solid alpha(currentColor, 0.12);"
    " background-color: alpha(currentColor, 0.03); }";

void installOnce() {
  // A function-local static runs the lambda only on the first call, and C++ runs that
  // initialisation once even when several threads call it.
  static const bool installed = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(styleSheet);
    // Gdk::Screen::get_default needs an open display, so the first styleAs must come after GTK is
    // initialised.
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return true;
  }();
  (void)installed;
}

}  // namespace

void styleAs(Gtk::Widget& widget, const char* styleClass) {
  installOnce();
  widget.get_style_context()->add_class(styleClass);
}

void styleAsFormError(Gtk::Label& label) {
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.get_style_context()->add_class("error");
  // Keeps the label hidden through a parent's show_all; it stays hidden until it is shown itself.
  label.set_no_show_all(true);
}

}  // namespace tessel::view

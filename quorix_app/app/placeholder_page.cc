/*
 * Builds a page holding only a PageBar with the given title and back action, packed at its top.
 */
#include "quorix_app/app/placeholder_page.h"

namespace quorix::app {

PlaceholderPage::PlaceholderPage(const std::string& title, std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), bar_(title, std::move(onBack)) {
  pack_start(bar_.widget(), Gtk::PACK_SHRINK);
  show_all();
}

}  // namespace quorix::app

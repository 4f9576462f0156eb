/*
 * Shows a Markdown text, unrendered, in a read-only TextView that scrolls under a page bar whose
 * back button calls onBack. text() returns the buffer's whole content.
 */
#include "quorix_app/view/home/free_copy_page.h"

#include "quorix_app/l10n/l10n.h"

namespace quorix::view {

FreeCopyPage::FreeCopyPage(const std::string& markdown, std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      // The page shows under the home page's bar, which carries the window's buttons.
      bar_(l10n::l10n.freeCopy(), std::move(onBack),
           tessel::view::CustomAppBar::Place::insidePage) {
  // Loaded once; the view cannot be edited and hides its cursor, but text can still be selected
  // for copying.
  text_.get_buffer()->set_text(markdown);
  text_.set_editable(false);
  text_.set_cursor_visible(false);
  // Breaks at words, and inside a word wider than the view, so long lines do not widen the page.
  text_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  text_.set_left_margin(17);
  text_.set_right_margin(17);
  text_.set_top_margin(13);
  text_.set_bottom_margin(13);
  scroller_.add(text_);
  scroller_.set_vexpand(true);
  pack_start(bar_.widget(), Gtk::PACK_SHRINK);
  pack_start(scroller_);
  show_all();
}

std::string FreeCopyPage::text() const { return text_.get_buffer()->get_text(); }

}  // namespace quorix::view

#include "tessel/view/simple_markdown.h"

#include <string>

#include "tessel/markdown/markdown.h"
#include "tessel/view/open_externally.h"

namespace tessel::view {

// The theme colours every label link with its accent; nothing to style here.
SimpleMarkdown::SimpleMarkdown(std::string_view markdown) {
  set_selectable(true);
  set_line_wrap(true);
  // Words, and long addresses or trace lines that have no breaks of their own.
  set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // Without a minimum width a window would size its height for one character per line.
  set_width_chars(30);
  set_max_width_chars(72);
  set_xalign(0);
  set_yalign(0);
  // Focus would select the whole text, as it does for labels on their own.
  signal_grab_focus().connect([this] { select_region(0, 0); });
  signal_activate_link().connect(
      [this](const Glib::ustring& address) {
        openLink(*this, address);
        return true;
      },
      false);
  setMarkdown(markdown);
}

void SimpleMarkdown::setMarkdown(std::string_view markdown) {
  set_markup(markdown::toPango(markdown));
}

}  // namespace tessel::view

#pragma once

#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include <string>

namespace quorix::view {

// The two columns of a dialog's form: grey labels at the end of the first, the fields and
// their grey help lines in the second.
void spaceAsForm(Gtk::Grid& form);

// The grey label of the field on `row`; `top` lines it up with the first line of a field
// taller than one line.
Gtk::Label& attachFieldLabel(Gtk::Grid& form, int row, const std::string& text, bool top);

// A grey help line in the second column of `row`, wrapped at `widthChars`; `small` for the
// form's own tips, full size for words that come from elsewhere.
void attachFieldHint(Gtk::Grid& form, int row, const std::string& text, int widthChars, bool small);

}  // namespace quorix::view

#pragma once

#include <gtkmm/listboxrow.h>
#include <gtkmm/messagedialog.h>

#include <string>

namespace tessel::testing {

// The settings row titled `title` under `root`, also inside closed expander rows; fails the
// test when there is none.
Gtk::ListBoxRow& rowTitled(Gtk::Widget& root, const std::string& title);
// Does what a click on the row does.
void activate(Gtk::ListBoxRow& row);
std::string subtitleOf(Gtk::ListBoxRow& row);
// The text of the row's last label at its end, such as a value it shows.
std::string valueOf(Gtk::ListBoxRow& row);

// Types `text` into the dialog's one text field and presses OK.
void answerInput(Gtk::MessageDialog& dialog, const std::string& text);
// Chooses item `index` of a pick dialog.
void pickItem(Gtk::MessageDialog& dialog, int index);

}  // namespace tessel::testing

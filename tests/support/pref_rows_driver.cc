/*
 * Finds and drives widgets on GTK settings pages and in dialogs. It walks the whole widget tree
 * with gtk_container_forall, so internal children count too, which is how rows inside closed
 * expander rows are found. everything<W> filters that walk to gtkmm wrappers of type W. The row
 * helpers read libhandy titles and subtitles, and the dialog helpers fill in a field or pick a
 * list row.
 */
#include "support/pref_rows_driver.h"

#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/textview.h>
#include <handy.h>

#include <vector>

#include "support/dialog_driver.h"
#include "tessel/l10n/lib_l10n.h"

namespace tessel::testing {
namespace {

// Every widget under `root`, internal children included, in tree order.
void collect(GtkWidget* root, std::vector<GtkWidget*>& found) {
  found.push_back(root);
  if (!GTK_IS_CONTAINER(root)) return;
  // forall, unlike foreach, also visits internal children.
  gtk_container_forall(
      GTK_CONTAINER(root),
      +[](GtkWidget* child, gpointer into) {
        collect(child, *static_cast<std::vector<GtkWidget*>*>(into));
      },
      &found);
}

template <class W>
std::vector<W*> everything(Gtk::Widget& root) {
  std::vector<GtkWidget*> widgets;
  collect(root.gobj(), widgets);
  std::vector<W*> typed;
  for (GtkWidget* each : widgets) {
    // Glib::wrap gives the widget's C++ wrapper, and dynamic_cast keeps only those of type W.
    if (auto* widget = dynamic_cast<W*>(Glib::wrap(each))) typed.push_back(widget);
  }
  return typed;
}

std::string titleOf(Gtk::ListBoxRow& row) {
  // Rows that are not preference rows count as untitled. The first match in tree order wins.
  if (!HDY_IS_PREFERENCES_ROW(row.gobj())) return "";
  const char* title = hdy_preferences_row_get_title(HDY_PREFERENCES_ROW(row.gobj()));
  return title ? title : "";
}

}  // namespace

Gtk::ListBoxRow& rowTitled(Gtk::Widget& root, const std::string& title) {
  for (Gtk::ListBoxRow* row : everything<Gtk::ListBoxRow>(root)) {
    if (titleOf(*row) == title) return *row;
  }
  throw Error("no row titled " + title);
}

void activate(Gtk::ListBoxRow& row) { hdy_action_row_activate(HDY_ACTION_ROW(row.gobj())); }

std::string subtitleOf(Gtk::ListBoxRow& row) {
  const char* subtitle = hdy_action_row_get_subtitle(HDY_ACTION_ROW(row.gobj()));
  return subtitle ? subtitle : "";
}

std::string valueOf(Gtk::ListBoxRow& row) {
  const auto labels = everything<Gtk::Label>(row);
  if (labels.empty()) throw Error("the row shows no text");
  // The last label in tree order.
  return labels.back()->get_text();
}

void answerInput(Gtk::MessageDialog& dialog, const std::string& text) {
  if (auto entries = everything<Gtk::Entry>(dialog); !entries.empty()) {
    entries.front()->set_text(text);
  } else {
    // at(0) throws std::out_of_range when the dialog has neither an entry nor a text view.
    everything<Gtk::TextView>(dialog).at(0)->get_buffer()->set_text(text);
  }
  // The OK button is found by its localized label.
  buttonLabelled(dialog, l10n::LibL10n::current().ok()).clicked();
}

void pickItem(Gtk::MessageDialog& dialog, int index) {
  everything<Gtk::ListBox>(dialog).at(0)->get_row_at_index(index)->activate();
}

}  // namespace tessel::testing

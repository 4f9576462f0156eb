/*
 * Drives GTK's main loop from tests until a message dialog or file chooser appears or goes away,
 * then acts on it as a user would. Each public helper polls through iterateUntil and throws Error
 * when ten seconds pass without the condition. The finders scan the toplevel windows afresh on
 * every check, so a window shown partway through the wait is still found. The button lookups walk
 * the widget tree below a given root instead.
 */
#include "support/dialog_driver.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <chrono>
#include <optional>

namespace tessel::testing {
namespace {

// Returns the first mapped message dialog among the toplevels, and with a title only one whose
// primary text equals it; an unmapped dialog is skipped, so a hidden one counts as closed.
Gtk::MessageDialog* shownDialog(const std::optional<std::string>& title = std::nullopt) {
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
    if (dialog && dialog->get_mapped() &&
        (!title || dialog->property_text().get_value() == *title)) {
      return dialog;
    }
  }
  return nullptr;
}

// Iterates the loop until `done` answers true; whether it did within 10 s.
template <class Done>
bool iterateUntil(Done done) {
  // Wakes the loop while nothing else happens, so the deadline is seen.
  const guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool answered = false;
  // done() is checked before each iteration, so a condition already true returns at once without
  // running the loop, and the last answer is what is returned.
  while (!(answered = done()) && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return answered;
}

GtkFileChooser* shownFileChooser() {
  GList* windows = gtk_window_list_toplevels();
  GtkFileChooser* found = nullptr;
  for (GList* each = windows; each; each = each->next) {
    // With several mapped choosers, the last one in the toplevel list is kept.
    if (GTK_IS_FILE_CHOOSER_DIALOG(each->data) && gtk_widget_get_mapped(GTK_WIDGET(each->data))) {
      found = GTK_FILE_CHOOSER(each->data);
    }
  }
  g_list_free(windows);
  return found;
}

bool holdsFile(GtkFileChooser* chooser, const std::filesystem::path& path) {
  // The returned name belongs to the caller and is null when nothing is chosen, which counts as
  // not holding the file.
  gchar* chosen = gtk_file_chooser_get_filename(chooser);
  const bool holds = chosen && path == chosen;
  g_free(chosen);
  return holds;
}

}  // namespace

void chooseFile(const std::filesystem::path& path) {
  if (!iterateUntil([] { return shownFileChooser() != nullptr; })) {
    throw Error("no file chooser was shown");
  }
  GtkFileChooser* chooser = shownFileChooser();
  // A save dialog takes a folder plus a typed name; an open dialog selects the file directly.
  if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  } else {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
  // The chooser reads the folder before it takes the file.
  if (!iterateUntil([&] { return holdsFile(chooser, path); })) {
    throw Error("the file chooser did not take " + path.string());
  }
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
}

Gtk::MessageDialog& openDialog() {
  if (!iterateUntil([] { return shownDialog() != nullptr; })) throw Error("no dialog was shown");
  // Nothing runs the loop between the wait and this second scan, so it finds the dialog the wait
  // saw.
  return *shownDialog();
}

Gtk::MessageDialog& openDialogTitled(const std::string& title) {
  if (!iterateUntil([&title] { return shownDialog(title) != nullptr; })) {
    throw Error("no dialog titled " + title + " was shown");
  }
  return *shownDialog(title);
}

void waitUntilDialogsClosed() {
  if (!iterateUntil([] { return shownDialog() == nullptr; })) throw Error("a dialog stayed open");
}

Gtk::Button& buttonLabelled(Gtk::Widget& root, const std::string& label) {
  for (Gtk::Button* button : findAll<Gtk::Button>(root)) {
    if (button->get_label() == label) return *button;
    // A button with an icon beside its text holds the text in a label of its own.
    for (Gtk::Label* text : findAll<Gtk::Label>(*button)) {
      if (text->get_text() == label) return *button;
    }
  }
  throw Error("no button labelled " + label);
}

Gtk::Button& buttonNamed(Gtk::Widget& root, const std::string& name) {
  for (Gtk::Button* button : findEvery<Gtk::Button>(root)) {
    if (button->get_accessible()->get_name() == name) return *button;
  }
  throw Error("no button named " + name);
}

}  // namespace tessel::testing

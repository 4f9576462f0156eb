#pragma once

#include <giomm/menumodel.h>
#include <gtkmm/applicationwindow.h>

#include <functional>

namespace quorix::view {

// The keyboard shortcuts of the main window, as actions of the application window ("win.…")
// with the accelerators every GNOME app uses, and the shortcuts window (Control+?) that
// lists them.
struct WindowActions {
  std::function<void()> newChat, search, settings, about, previousChat, nextChat, focusInput,
      copyLastAnswer;
};

// Adds the actions to `window`, in place of earlier ones, and their accelerators to its
// application.
void installWindowShortcuts(Gtk::ApplicationWindow& window, WindowActions actions);

// The primary menu of the title bar, over the same actions.
Glib::RefPtr<Gio::MenuModel> primaryMenu();

}  // namespace quorix::view

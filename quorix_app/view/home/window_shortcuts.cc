#include "quorix_app/view/home/window_shortcuts.h"

#include <giomm/menu.h>
#include <gtkmm/application.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quorix_app/l10n/l10n.h"
#include "tessel/l10n/lib_l10n.h"

namespace quorix::view {
namespace {

using l10n::l10n;

const tessel::l10n::LibLocalizations& lib() { return tessel::l10n::LibL10n::current(); }

struct Shortcut {
  // The window action, or none for a key the home page handles itself.
  const char* action;
  const char* accelerator;
  std::string title;
};

struct ShortcutGroup {
  std::string title;
  std::vector<Shortcut> shortcuts;
};

std::vector<ShortcutGroup> shortcutGroups() {
  return {
      {l10n.chat(),
       {
           {"new-chat", "<Primary>n", l10n.newChat()},
           {"search", "<Primary>f", l10n.search()},
           {"previous-chat", "<Primary>Page_Up", l10n.previousChat()},
           {"next-chat", "<Primary>Page_Down", l10n.nextChat()},
           {"focus-input", "<Primary>l", l10n.focusInput()},
           {nullptr, "<Primary>Return", l10n.sendMessage()},
           {nullptr, "Escape", l10n.stopAnswer()},
           {"copy-last-answer", "<Primary><Shift>c", l10n.copyLastAnswer()},
       }},
      {lib().app(),
       {
           {"settings", "<Primary>comma", lib().setting()},
           {"show-help-overlay", "<Primary>question", l10n.keyboardShortcuts()},
           {"close", "<Primary>w", l10n.closeWindow()},
           {"quit", "<Primary>q", l10n.quit()},
       }},
  };
}

// Built in code rather than from a UI file so its titles come from the string tables.
GtkWidget* shortcutsWindow(const std::vector<ShortcutGroup>& groups) {
  GtkWidget* window = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_WINDOW, "modal", TRUE, nullptr));
  GtkWidget* section = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SECTION, "section-name",
                                               "shortcuts", "visible", TRUE, nullptr));
  for (const ShortcutGroup& group : groups) {
    GtkWidget* box = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_GROUP, "title", group.title.c_str(),
                                             "visible", TRUE, nullptr));
    for (const Shortcut& shortcut : group.shortcuts) {
      gtk_container_add(
          GTK_CONTAINER(box),
          GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SHORTCUT, "accelerator", shortcut.accelerator,
                                  "title", shortcut.title.c_str(), "visible", TRUE, nullptr)));
    }
    gtk_container_add(GTK_CONTAINER(section), box);
  }
  gtk_container_add(GTK_CONTAINER(window), section);
  // Closed, it is only hidden, to be shown again.
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  return window;
}

// The shortcuts window in the current language, made the first time it is asked for and
// kept for the whole run: GTK 3 leaves parts of a destroyed one behind, still styled, which
// then fail at every change of theme.
GtkWindow* keptShortcutsWindow() {
  static std::map<std::string, GtkWindow*, std::less<>> kept;
  GtkWindow*& window = kept[std::string(l10n.localeName())];
  if (!window) window = GTK_WINDOW(g_object_ref_sink(shortcutsWindow(shortcutGroups())));
  return window;
}

void showShortcuts(Gtk::ApplicationWindow& window) {
  GtkWindow* shortcuts = keptShortcutsWindow();
  gtk_window_set_transient_for(shortcuts, GTK_WINDOW(window.gobj()));
  gtk_window_present(shortcuts);
}

}  // namespace

void installWindowShortcuts(Gtk::ApplicationWindow& window, WindowActions actions) {
  const std::pair<const char*, std::function<void()>> handlers[] = {
      {"new-chat", actions.newChat},
      {"search", actions.search},
      {"settings", actions.settings},
      {"about", actions.about},
      {"previous-chat", actions.previousChat},
      {"next-chat", actions.nextChat},
      {"focus-input", actions.focusInput},
      {"copy-last-answer", actions.copyLastAnswer},
      {"show-help-overlay", [&window] { showShortcuts(window); }},
      {"close", [&window] { window.close(); }},
      // Every window closes the way its close button closes it, so what each keeps on close
      // is kept.
      {"quit",
       [&window] {
         if (Glib::RefPtr<Gtk::Application> application = window.get_application()) {
           for (Gtk::Window* each : application->get_windows()) each->close();
         }
       }},
  };
  for (const auto& [name, handler] : handlers) window.add_action(name, handler);
  // A window outside an application has the actions without their keys.
  Glib::RefPtr<Gtk::Application> application = window.get_application();
  if (!application) return;
  for (const ShortcutGroup& group : shortcutGroups()) {
    for (const Shortcut& shortcut : group.shortcuts) {
      if (shortcut.action) {
        application->set_accel_for_action(std::string("win.") + shortcut.action,
                                          shortcut.accelerator);
      }
    }
  }
}

Glib::RefPtr<Gio::MenuModel> primaryMenu() {
  auto menu = Gio::Menu::create();
  auto chat = Gio::Menu::create();
  chat->append(l10n.newChat(), "win.new-chat");
  menu->append_section(chat);
  auto app = Gio::Menu::create();
  app->append(lib().setting(), "win.settings");
  app->append(l10n.keyboardShortcuts(), "win.show-help-overlay");
  app->append(lib().about(), "win.about");
  menu->append_section(app);
  return menu;
}

}  // namespace quorix::view

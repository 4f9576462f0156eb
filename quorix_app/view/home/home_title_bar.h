#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/stack.h>

#include <functional>

#include "quorix_app/view/settings/settings_tab.h"
#include "tessel/view/custom_app_bar.h"

namespace quorix::view {

// Animates a one-line label to a new text: the old text slides out as the new one comes in.
class SlidingLabel : public Gtk::Stack {
 public:
  SlidingLabel();
  void setText(const std::string& text);
  std::string text() const;

 private:
  Gtk::Label labels_[2];
  int shown_ = 0;
};

// The home page's title bar: the way back to the list while only the chat fits, settings,
// the chat's name over the model, the share, profile and search actions and the primary menu.
class HomeTitleBar {
 public:
  struct Actions {
    std::function<void(const std::string& route)> openRoute;
    std::function<void(SettingsPageArgs)> openSettings;
    std::function<void()> share;
    std::function<void()> search;
    std::function<void()> showHistory;
  };
  explicit HomeTitleBar(Actions actions);

  Gtk::Widget& widget() { return bar_.widget(); }
  std::string chatName() const { return chatName_.text(); }
  std::string modelName() const { return modelName_.text(); }
  Gtk::Button& historyButton() { return history_; }
  Gtk::Button& settingsButton() { return settings_; }
  Gtk::Button& shareButton() { return share_; }
  Gtk::Button& profileButton() { return profile_; }
  Gtk::Button& searchButton() { return search_; }
  Gtk::MenuButton& menuButton() { return menu_; }
  Gtk::EventBox& titleArea() { return titleArea_; }

 private:
  void showChatName();
  void showModel();
  // The buttons that depend on the layout and the page on screen.
  void showPageButtons();

  Actions actions_;
  tessel::view::CustomAppBar bar_;
  Gtk::Button history_, settings_, share_, profile_, search_;
  Gtk::MenuButton menu_;
  Gtk::EventBox titleArea_;
  Gtk::Box titleLines_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box modelLine_{Gtk::ORIENTATION_HORIZONTAL, 2};
  SlidingLabel chatName_, modelName_;
  Gtk::Image modelArrow_;
  Glib::RefPtr<Gtk::GestureMultiPress> click_;
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
};

}  // namespace quorix::view

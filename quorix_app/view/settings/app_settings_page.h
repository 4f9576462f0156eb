#pragma once

#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include "tessel/node/r_node.h"
#include "tessel/store/store_property.h"
#include "tessel/view/multi_list.h"
#include "tessel/view/pref_rows.h"

namespace quorix::view {

// The app's look, language, updates and chat behaviour. Every control writes its setting
// at once.
class AppSettingsPage : public tessel::view::MultiList {
 public:
  // `closeScreen` closes the settings screen, which choosing a theme mode does.
  explicit AppSettingsPage(std::function<void()> closeScreen);
  ~AppSettingsPage() override;

  tessel::view::ActionRow& updateRow() { return update_; }

 private:
  void showVersion();
  Gtk::Window* window();
  Gtk::Widget& appGroup();
  Gtk::Widget& chatGroup();

  std::function<void()> closeScreen_;
  tessel::view::ActionRow seed_;
  tessel::view::ActionRow theme_;
  tessel::view::ActionRow update_;
  tessel::view::ActionRow avatar_;
  Gtk::DrawingArea seedDot_;
  Gtk::Label* avatarValue_ = nullptr;
  std::unique_ptr<tessel::store::PropertyListenable<std::string>> avatarStored_;
  tessel::RNode::Listener onAvatarStored_;
};

}  // namespace quorix::view

#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/modelbutton.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>

#include <functional>

#include "tessel/async/task.h"
#include "tessel/async/task_slot.h"
#include "tessel/view/input.h"

namespace quorix::view {

// The bar under the chat: chat commands, the attachment, the per-chat settings, the chat
// type, and the message field with its send or stop button.
class InputBar : public Gtk::Box {
 public:
  // `showChat` brings the chat page forward in the narrow layout and completes when it is.
  explicit InputBar(std::function<tessel::Task<void>()> showChat);

  tessel::view::Input& input() { return input_; }
  Gtk::Button& newChatButton() { return newChat_; }
  Gtk::Button& renameButton() { return rename_; }
  Gtk::Button& deleteButton() { return delete_; }
  Gtk::Button& attachButton() { return attach_; }
  Gtk::Button& settingsButton() { return settings_; }
  Gtk::MenuButton& chatTypeButton() { return chatType_; }
  Gtk::Button& sendButton() { return send_; }
  // Whether the trailing button stops the running request instead of sending.
  bool showsStop() const { return showsStop_; }

 private:
  void buildChatTypeMenu();
  void showChatType();
  void showSendOrStop();
  void showAttachBadge();
  void onSendOrStop();
  static tessel::Task<void> onFieldTapped(std::function<tessel::Task<void>()> showChat);

  std::function<tessel::Task<void>()> showChat_;
  Gtk::Box controls_{Gtk::ORIENTATION_HORIZONTAL, 2};
  Gtk::Box inputRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Button newChat_, rename_, delete_, attach_, settings_, send_;
  Gtk::Overlay attachOverlay_;
  Gtk::Image attachBadge_;
  Gtk::MenuButton chatType_;
  Gtk::Box chatTypeContent_{Gtk::ORIENTATION_HORIZONTAL, 7};
  Gtk::Image chatTypeIcon_;
  Gtk::Label chatTypeName_;
  Gtk::Popover chatTypeMenu_;
  Gtk::Box chatTypeItems_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ModelButton chatTypeItem_[2];
  tessel::view::Input input_;
  Glib::RefPtr<Gtk::GestureMultiPress> fieldTap_;
  sigc::connection spellingTrigger_;
  tessel::TaskSlot spelling_;
  bool showsStop_ = false;
};

}  // namespace quorix::view

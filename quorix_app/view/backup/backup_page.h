#pragma once

#include <functional>

#include "quorix_app/view/backup/backup_actions.h"
#include "quorix_app/view/backup/safety_copies_group.h"
#include "tessel/view/multi_list.h"
#include "tessel/view/pref_rows.h"

namespace Gtk {
class Box;
class Stack;
}  // namespace Gtk

namespace quorix::view {

// The backup tab: WebDAV sync, the backup file, the copies kept before merges, and imports from
// other apps.
class BackupPage : public tessel::view::MultiList {
 public:
  // `closeScreen` closes the settings screen once restored data waits on the home screen.
  explicit BackupPage(std::function<void()> closeScreen);

  // The WebDAV card's manual buttons, or the spinner standing in while one runs.
  Gtk::Stack& manualTransfer() { return *manual_; }

 private:
  BackupScreen screen();
  Gtk::Widget& appGroup();
  // The safety copies above the imports, so that the page keeps to two columns when wide.
  Gtk::Widget& secondColumn();
  Gtk::Widget& thirdPartyGroup();
  Gtk::Widget& webdavRow();
  // The manual upload and download buttons, side by side or one above the other.
  Gtk::Box& manualButtons(Gtk::Orientation orientation);
  Gtk::Widget& fileRow();
  // Runs `action` on this page's screen when `row` is activated.
  void onRow(tessel::view::ActionRow& row, std::function<tessel::Task<void>(BackupScreen)> action);

  std::function<void()> closeScreen_;
  Gtk::Stack* manual_ = nullptr;
  SafetyCopiesGroup safetyCopies_{[this] { return screen(); }};
};

}  // namespace quorix::view

#pragma once

#include <gtkmm/listboxrow.h>

#include <functional>
#include <vector>

#include "quorix_app/core/backup/safety_copy.h"
#include "quorix_app/view/backup/backup_actions.h"
#include "tessel/async/task_slot.h"
#include "tessel/view/pref_rows.h"

namespace quorix::view {

// The safety copies kept beside the backup file, newest first, each with a button that restores
// it. Listed again whenever the group comes on screen, since merges elsewhere add copies.
class SafetyCopiesGroup {
 public:
  // `screen` is where a restore shows itself.
  explicit SafetyCopiesGroup(std::function<BackupScreen()> screen);
  SafetyCopiesGroup(const SafetyCopiesGroup&) = delete;
  SafetyCopiesGroup& operator=(const SafetyCopiesGroup&) = delete;
  ~SafetyCopiesGroup();

  Gtk::Widget& widget() { return group_.widget(); }

 private:
  tessel::Task<void> reload();
  void show(const std::vector<backup::SafetyCopy>& copies);
  Gtk::ListBoxRow& copyRow(const backup::SafetyCopy& copy);

  std::function<BackupScreen()> screen_;
  tessel::view::PrefGroup group_;
  std::vector<Gtk::Widget*> rows_;
  sigc::connection mapped_;
  tessel::TaskSlot loading_;
};

}  // namespace quorix::view

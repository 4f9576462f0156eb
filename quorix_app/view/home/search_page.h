#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorix_app/data/store/history_store.h"
#include "tessel/async/task.h"
#include "tessel/async/task_slot.h"
#include "tessel/view/fixed_height_list.h"
#include "tessel/view/page_bar.h"

namespace quorix::view {

// Finds chats by name or message text as the user types; choosing one shows it and scrolls
// the history list to it. The search runs on the workers over a snapshot of the chats; a
// newer query drops an older run.
//
// `onClose` closes the page (back, Escape, or a chosen chat); the page may be destroyed
// after it returns.
class ChatSearchPage : public Gtk::Box {
 public:
  ChatSearchPage(std::string initKeyword, std::function<void()> onClose);

  Gtk::SearchEntry& entry() { return entry_; }
  Gtk::Button& backButton() { return bar_.backButton(); }
  tessel::view::FixedHeightList& results() { return results_; }
  // "results", "loading" or "error".
  std::string shown() const { return body_.get_visible_child_name(); }
  std::string errorText() const { return errorText_.get_text(); }

 private:
  void onQueryChanged();
  tessel::Task<void> search(std::string query);
  void showResults(std::vector<store::ChatRef> found);
  void choose(std::string chatId);

  std::function<void()> onClose_;
  tessel::view::PageBar bar_;
  Gtk::SearchEntry entry_;
  Gtk::Stack body_;
  tessel::view::FixedHeightList results_;
  Gtk::Spinner spinner_;
  Gtk::Box error_;
  Gtk::Label errorTitle_;
  Gtk::Label errorText_;
  std::vector<store::ChatRef> found_;
  std::optional<std::string> query_;
  tessel::TaskSlot running_;
};

}  // namespace quorix::view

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

#include "quorix_app/core/home/chat_search.h"
#include "tessel/async/task.h"
#include "tessel/async/task_slot.h"
#include "tessel/view/fixed_height_list.h"
#include "tessel/view/page_bar.h"

namespace quorix::view {

// Finds chats by name or message text as the user types. Found chats show as they come, in
// the list's order, each under its heading with the lines of its first messages that hold
// the query; choosing one opens the chat at that message with the match marked, and scrolls
// the history list to it. A newer query drops the older search at once.
//
// `onClose` closes the page (back, Escape, or a chosen chat); the page may be destroyed
// after it returns.
class ChatSearchPage : public Gtk::Box {
 public:
  ChatSearchPage(std::string initKeyword, std::function<void()> onClose);

  Gtk::SearchEntry& entry() { return entry_; }
  Gtk::Button& backButton() { return bar_.backButton(); }
  tessel::view::FixedHeightList& results() { return results_; }
  // "results", "loading", "empty" or "error".
  std::string shown() const { return body_.get_visible_child_name(); }
  std::string errorText() const { return errorText_.get_text(); }
  // Whether a search still reads the history.
  bool searching() const { return searching_; }

 private:
  // A found chat and the messages shown under it.
  struct Group {
    store::ChatRef chat;
    size_t order = 0;
    std::vector<home::SearchHit> hits;
  };
  // A row of the list: a group's heading, or one of its hits.
  struct Row {
    size_t group = 0;
    std::optional<size_t> hit;
  };

  void onQueryChanged();
  tessel::Task<void> search(std::string query);
  void addFound(std::vector<home::ChatFound> found);
  void layOutRows();
  void bindRow(Gtk::Widget& row, size_t index);
  void choose(size_t index);
  void finish();

  std::function<void()> onClose_;
  tessel::view::PageBar bar_;
  Gtk::SearchEntry entry_;
  Gtk::Stack body_;
  tessel::view::FixedHeightList results_;
  Gtk::Spinner spinner_;
  Gtk::Box empty_;
  Gtk::Label emptyTitle_;
  Gtk::Label emptyTip_;
  Gtk::Box error_;
  Gtk::Label errorTitle_;
  Gtk::Label errorText_;
  std::vector<Group> groups_;
  std::vector<Row> rows_;
  std::optional<std::string> query_;
  bool searching_ = false;
  tessel::TaskSlot running_;
};

}  // namespace quorix::view

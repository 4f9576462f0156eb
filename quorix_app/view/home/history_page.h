#pragma once

#include <gtkmm/button.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <functional>
#include <string>
#include <vector>

#include "quorix_app/view/home/chat_card.h"
#include "tessel/node/node_watch.h"
#include "tessel/view/fixed_height_list.h"

namespace quorix::view {

// One row of the history list: a chat's card with rename and delete at its end, bound to
// one chat at a time and redrawn when that chat's row node is notified.
class HistoryRow : public ChatCard {
 public:
  explicit HistoryRow(std::function<void(const std::string&)> onOpen);

  void bind(const std::string& chatId);

  const std::string& chatId() const { return chatId_; }
  Gtk::Button& renameButton() { return rename_; }
  Gtk::Button& deleteButton() { return delete_; }

 private:
  std::string chatId_;
  Gtk::Button rename_;
  Gtk::Button delete_;
  tessel::NodeWatch titleWatch_;
  std::function<void(const std::string&)> onOpen_;
};

// The list of every chat, newest at the bottom next to the input bar, with rename and
// delete on each row and a floating button that brings the chat on screen back into view.
//
// Reads and redraws on the home state (the chats, the chat on screen, the clock, the page
// and layout nodes); load the chats before showing it. Rename and delete ask through the
// home screen's port. The home page owns the page switch: it sets onShowChat.
class HistoryPage : public Gtk::Overlay {
 public:
  // Row height and the tolerance of the locate test, fixed so positions need no measuring.
  static constexpr int historyItemHeight = 73;
  static constexpr double historyLocateTollerance = historyItemHeight / 3.0;

  HistoryPage();
  HistoryPage(const HistoryPage&) = delete;
  HistoryPage& operator=(const HistoryPage&) = delete;
  ~HistoryPage() override;

  // The history page on screen, if any, for the search and links that scroll to a chat.
  static HistoryPage* onScreen();

  // Runs when a chosen chat should come into view while only one page fits.
  void setOnShowChat(std::function<void()> onShowChat) { onShowChat_ = std::move(onShowChat); }

  // Scrolls the list to the chat's row over 450 ms; nothing for an unknown chat.
  void gotoHistory(const std::string& chatId);
  // Shows the chat, and the chat page when only one page fits.
  void openChat(const std::string& chatId);

  tessel::view::FixedHeightList& list() { return list_; }
  // The row that shows the chat at `index` of the list, when it is in view.
  HistoryRow* rowAt(size_t index) { return static_cast<HistoryRow*>(list_.rowFor(index)); }
  Gtk::Revealer& locateRevealer() { return locate_; }
  Gtk::Button& locateButton() { return locateButton_; }

 private:
  void redraw();
  void onRowTapped(const std::string& chatId);
  void locateHistoryListener();
  void updateLocateButton();
  void showLocateButton();

  std::vector<std::string> chatIds_;
  tessel::view::FixedHeightList list_;
  Gtk::Revealer locate_;
  Gtk::Button locateButton_;
  std::function<void()> onShowChat_;
};

}  // namespace quorix::view

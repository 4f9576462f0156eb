#pragma once

#include <gtkmm/box.h>
#include <gtkmm/stack.h>

#include <array>
#include <memory>
#include <optional>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/view/home/chat_page.h"
#include "quorix_app/view/home/history_page.h"
#include "quorix_app/view/home/home_title_bar.h"
#include "quorix_app/view/home/input_bar.h"
#include "quorix_app/view/home/sync_failure_bar.h"
#include "tessel/async/task.h"
#include "tessel/utils/source_handle.h"
#include "tessel/view/navigator.h"

namespace quorix::view {

// The list's column beside the chat: as wide as it is told while there is room, and never
// the reason a window stays wider than a resize asks, so the narrow layout can take over.
class HistoryColumn : public Gtk::Box {
 public:
  HistoryColumn() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {}
  void setWidth(int width);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  int width_ = 0;
};

// The app's main screen: the title bar over the chat list and the chat with its input bar.
// Wide windows show the list beside the chat; narrow ones show one of them at a time,
// swiped or switched, with the input bar under both.
class HomePage : public Gtk::Box {
 public:
  // Windows wider than this show the list beside the chat.
  static constexpr int maxNarrowWidth = 639;

  explicit HomePage(tessel::view::Navigator& navigator);
  ~HomePage() override;

  // The home page on screen, if one is.
  static HomePage* shown();

  HomeTitleBar& titleBar() { return titleBar_; }
  InputBar& inputBar() { return inputBar_; }
  ChatPage& chatPage() { return chatPage_; }
  SyncFailureBar& syncFailureBar() { return syncFailureBar_; }
  // Animates the narrow layout to `page`; completes when it is shown.
  tessel::Task<void> switchPage(home::HomePageEnum page);
  tessel::view::Navigator& navigator() { return navigator_; }
  // No page is pushed over the home page.
  bool isOnTop() const;
  // Raises the window on chat `chatId`, closing the pages over the home page.
  void showChat(const std::string& chatId);
  // While the home page is on top: Escape stops the answer streaming into the chat, Ctrl+Enter
  // sends the field's text, if any, and Alt+Left or Escape go from the chat to the list while
  // only one fits. Above it, they close the page on top. The other shortcuts are the
  // window's actions.
  bool onKeyPressed(const GdkEventKey& event);

 private:
  void onResized(int width);
  void arrange(bool wide);
  void showHistoryWidth(int width);
  void attachToWindow();
  // The narrow layout's pages in their order.
  std::array<Gtk::Widget*, 2> pages() { return {&historyPage_, &chatPage_}; }
  static void startOnce();

  tessel::view::Navigator& navigator_;
  HomeTitleBar titleBar_;
  SyncFailureBar syncFailureBar_;
  InputBar inputBar_;
  HistoryPage historyPage_;
  ChatPage chatPage_;
  Gtk::Stack layouts_;
  Gtk::Box wide_{Gtk::ORIENTATION_HORIZONTAL};
  HistoryColumn historyColumn_;
  Gtk::Box chatColumn_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box narrow_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Widget* carousel_;
  int width_ = -1;
  std::optional<bool> wideLayout_;
  tessel::SourceHandle arrangeIdle_;
  tessel::SourceHandle timeTicker_;
  sigc::connection keyPressed_;
  sigc::connection backKeyPressed_;
  sigc::connection windowActivated_;
};

}  // namespace quorix::view

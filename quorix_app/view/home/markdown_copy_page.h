#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>

#include <functional>
#include <string>

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"
#include "tessel/async/task_slot.h"
#include "tessel/view/page_bar.h"

namespace quorix::view {

// A message's raw Markdown to select any part of, with a cursor to move through it, under a
// bar with a back button. The Markdown is made on a worker; a spinner shows meanwhile.
class MarkdownCopyPage : public Gtk::Box {
 public:
  MarkdownCopyPage(chat::ChatHistoryItem item, std::function<void()> onBack);

  std::string title() const { return bar_.title(); }
  // The text shown, once it is there.
  std::string text() const;
  Gtk::TextView& textView() { return text_; }
  bool loading() const { return body_.get_visible_child() == &spinner_; }

 private:
  tessel::Task<void> convert(chat::ChatHistoryItem item);
  void showText(const std::string& markdown);
  void showError(const std::exception_ptr& error);
  void applyColours();

  tessel::view::PageBar bar_;
  Gtk::Stack body_;
  Gtk::Spinner spinner_;
  Gtk::ScrolledWindow scroller_;
  Gtk::TextView text_;
  tessel::TaskSlot conversion_;
};

}  // namespace quorix::view

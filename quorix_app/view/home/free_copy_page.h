#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <functional>
#include <string>

#include "tessel/view/page_bar.h"

namespace quorix::view {

// A message's Markdown as plain text to select any part of, under a bar with a back button.
class FreeCopyPage : public Gtk::Box {
 public:
  FreeCopyPage(const std::string& markdown, std::function<void()> onBack);

  std::string text() const;

 private:
  tessel::view::PageBar bar_;
  Gtk::ScrolledWindow scroller_;
  Gtk::TextView text_;
};

}  // namespace quorix::view

#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

#include "quorix_app/core/home/chat_hits.h"

namespace quorix::view {

// One row of the search's results, tapped as a whole: either a found chat's heading (its
// title and the time of its last message) or, under it, a message's line with the match
// marked.
class SearchResultRow : public Gtk::Button {
 public:
  SearchResultRow();

  void showChat(const std::string& title, const std::string& when);
  void showHit(const home::SearchHit& hit);

  bool isHit() const { return isHit_; }
  // What the row shows, as one text: the title and time, or the line.
  std::string text() const;
  // The marked part of the line.
  std::string marked() const { return marked_; }

 private:
  Gtk::Box box_;
  Gtk::Label main_;
  Gtk::Label when_;
  bool isHit_ = false;
  std::string marked_;
};

}  // namespace quorix::view

#pragma once

#include "tessel/view/multi_list.h"
#include "tessel/view/pref_rows.h"

namespace quorix::view {

// Where to read about the app's links, what it is built from, what it keeps private and
// which version runs.
class AboutPage : public tessel::view::MultiList {
 public:
  AboutPage();

  tessel::view::ActionRow& schemeRow() { return scheme_; }

 private:
  Gtk::Widget& linksGroup();
  Gtk::Widget& privacyGroup();

  tessel::view::ActionRow scheme_;
};

}  // namespace quorix::view

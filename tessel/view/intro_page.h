#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <vector>

#include "tessel/node/v_node.h"

namespace tessel::view {

struct IntroPageArgs {
  // Each builds one page (managed), given the gap to leave above its content.
  std::vector<std::function<Gtk::Widget*(int topGap)>> pages;
  // Runs when the last page's done button is pressed.
  std::function<void()> onDone;
};

// First-run pages side by side, swiped or moved with the bar at the bottom: back, the
// position, and next or, on the last page, done.
class IntroPage : public Gtk::Box {
 public:
  explicit IntroPage(IntroPageArgs args);

  Gtk::Button& backButton() { return back_; }
  Gtk::Button& nextButton() { return next_; }
  Gtk::Button& doneButton() { return done_; }
  Gtk::Widget& page(int index) { return *pages_.at(index); }
  int current() const { return current_.value(); }
  std::string position() const { return position_.get_text(); }

 private:
  void moveTo(int index);
  void showBar();

  IntroPageArgs args_;
  Gtk::Widget* carousel_;
  std::vector<Gtk::Widget*> pages_;
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button back_;
  Gtk::Label position_;
  Gtk::Button next_;
  Gtk::Button done_;
  VNode<int> current_{0};
};

}  // namespace tessel::view

#pragma once

#include <gtkmm/button.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include <exception>
#include <string>

namespace quorix::view {

// Says in the window that the last automatic sync failed and why, with Retry; it slides away
// once a sync succeeds or the person closes it, and comes back with the next failure.
class SyncFailureBar : public Gtk::Revealer {
 public:
  SyncFailureBar();

  bool shown() const { return get_reveal_child(); }
  std::string reason() const { return reason_.get_text(); }

 private:
  void update();

  Gtk::InfoBar bar_;
  Gtk::Label title_;
  Gtk::Label reason_;
};

}  // namespace quorix::view

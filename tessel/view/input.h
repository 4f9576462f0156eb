#pragma once

#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <functional>
#include <string>

namespace tessel::view {

// A text field on a flat card that grows from `minLines` to `maxLines` lines and then
// scrolls. `label` shows while it is empty. Its context menu adds `clearLabel`, which
// empties it, while it holds text.
class Input : public Gtk::Overlay {
 public:
  Input(const std::string& label, int minLines, int maxLines, std::string clearLabel);

  std::string text() const;
  void setText(const std::string& text);
  Gtk::TextView& field() { return field_; }
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  void fitHeight();
  void addClearEntry(Gtk::Menu* menu);

  Gtk::ScrolledWindow scroller_;
  Gtk::TextView field_;
  Gtk::Label placeholder_;
  std::string clearLabel_;
  int minLines_;
  int maxLines_;
  sigc::signal<void()> changed_;
};

}  // namespace tessel::view

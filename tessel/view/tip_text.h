#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

namespace tessel::view {

// A grey help icon that shows `tip` in a note dialog.
class TipButton : public Gtk::Button {
 public:
  explicit TipButton(std::string tip);

 protected:
  void on_clicked() override;

 private:
  std::string tip_;
};

// A text with a grey help icon after it; the icon shows `tip` in a note dialog.
class TipText : public Gtk::Box {
 public:
  TipText(const std::string& text, std::string tip);

  Gtk::Button& helpButton() { return help_; }

 private:
  Gtk::Label text_;
  TipButton help_;
};

// A centred grey heading between groups of rows.
class CenterGreyTitle : public Gtk::Label {
 public:
  explicit CenterGreyTitle(const std::string& text);
};

}  // namespace tessel::view

#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <functional>
#include <string>

#include "tessel/utils/source_handle.h"

namespace tessel::view {

// Floats short messages over its content as an in-app notification that hides itself.
class SnackBarHost : public Gtk::Overlay {
 public:
  SnackBarHost();

  // The host `widget` is shown in, if any.
  static SnackBarHost* of(Gtk::Widget& widget);

  void showSnackBar(const std::string& text);
  // The message with one button labelled `actionLabel`; choosing it runs `action` and hides
  // the message.
  void showSnackBarWithAction(const std::string& actionLabel, const std::string& text,
                              std::function<void()> action);

  bool shown() const { return revealer_.get_reveal_child(); }
  std::string text() const { return label_.get_text(); }
  Gtk::Button& actionButton() { return action_; }

 private:
  void reveal(const std::string& text);
  void hide();

  Gtk::Revealer revealer_;
  Gtk::Box bar_;
  Gtk::Label label_;
  Gtk::Button action_;
  Gtk::Button close_;
  std::function<void()> onAction_;
  SourceHandle hideTimer_;
};

}  // namespace tessel::view

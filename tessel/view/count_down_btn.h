#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

#include "tessel/utils/source_handle.h"

namespace tessel::view {

// A text button that counts down `seconds` in grey before it shows `text` in red; only
// then does a tap run `onTap`.
class CountDownBtn : public Gtk::Button {
 public:
  CountDownBtn(std::string text, std::function<void()> onTap, int seconds = 3);

  bool ready() const { return remaining_ == 0; }

 protected:
  void on_clicked() override;

 private:
  static gboolean tick(gpointer self);
  void showRemaining();

  std::string text_;
  std::function<void()> onTap_;
  int remaining_;
  SourceHandle timer_;
};

}  // namespace tessel::view

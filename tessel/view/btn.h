#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <optional>
#include <string>

namespace tessel::view {

enum class BtnType {
  // Icon, gap and text in a row.
  row,
  // The text alone; an icon is ignored.
  text,
  // The icon alone, the text as its tooltip.
  icon,
  // The icon above the text.
  column,
  // A raised button with the text, after the icon when there is one.
  elevated,
};

struct BtnArgs {
  std::string text;
  // An icon name of the theme.
  std::optional<std::string> icon;
  BtnType type = BtnType::text;
  // Without it the button closes the dialog it is in, with `closeValue` when set.
  std::function<void()> onTap;
  std::optional<int> closeValue;
  int gap = 7;
  bool red = false;
};

// A button in one of five layouts. A layout that needs an icon and has none draws a default
// glyph.
class Btn : public Gtk::Button {
 public:
  explicit Btn(BtnArgs args);

  // The OK text button; without `onTap` it closes its dialog with okValue.
  static Btn* ok(std::function<void()> onTap = {}, bool red = false);

 protected:
  void on_clicked() override;

 private:
  void layOut(const BtnArgs& args);

  BtnType type_;
  std::function<void()> onTap_;
  std::optional<int> closeValue_;
};

}  // namespace tessel::view

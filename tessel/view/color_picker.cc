/*
 * A grid of three rows, each holding a bold channel name, a slider from 0 to 255 and its number.
 * color() builds an opaque ARGB from the sliders. setColor moves the sliders with setting_ raised,
 * so their change handlers update the numbers without emitting changed_.
 */
#include "tessel/view/color_picker.h"

#include <atkmm/object.h>

#include <string>

namespace tessel::view {
namespace {

constexpr std::array<const char*, 3> channelNames = {"R", "G", "B"};
// Red, green and blue, from the high byte down, below the alpha.
constexpr std::array<int, 3> channelShift = {16, 8, 0};

}  // namespace

ColorPicker::ColorPicker(uint32_t argb) {
  set_row_spacing(6);
  set_column_spacing(12);
  for (int i = 0; i < 3; ++i) {
    Channel& channel = channels_[i];
    channel.name.set_markup(std::string("<b><span size='12pt'>") + channelNames[i] + "</span></b>");
    channel.slider.set_range(0, 255);
    // A step of 1, a page of 16, and no decimal digits, so the slider shows whole values.
    channel.slider.set_increments(1, 16);
    channel.slider.set_digits(0);
    channel.slider.set_draw_value(false);
    channel.slider.set_hexpand(true);
    channel.slider.get_accessible()->set_name(channelNames[i]);
    channel.slider.signal_value_changed().connect([this] {
      showValues();
      // Each slider reports on its own, so without the flag setColor would emit up to three times.
      if (!setting_) changed_.emit(color());
    });
    channel.value.set_width_chars(3);
    channel.value.set_xalign(1);
    attach(channel.name, 0, i);
    attach(channel.slider, 1, i);
    attach(channel.value, 2, i);
  }
  setColor(argb);
  show_all();
}

uint32_t ColorPicker::color() const {
  uint32_t argb = 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    // The double value is truncated to a byte and placed at its channel's shift.
    argb |= static_cast<uint32_t>(channels_[i].slider.get_value()) << channelShift[i];
  }
  return argb;
}

void ColorPicker::setColor(uint32_t argb) {
  setting_ = true;
  // For example, 0xFF336699 puts R at 51, G at 102 and B at 153; the alpha byte is ignored.
  for (int i = 0; i < 3; ++i) channels_[i].slider.set_value((argb >> channelShift[i]) & 0xFF);
  setting_ = false;
  // Run again after the loop, since a slider whose value did not change emits no value-changed to
  // update its number.
  showValues();
}

void ColorPicker::showValues() {
  for (Channel& channel : channels_) {
    channel.value.set_text(std::to_string(static_cast<int>(channel.slider.get_value())));
  }
}

}  // namespace tessel::view

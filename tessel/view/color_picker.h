#pragma once

#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <array>
#include <cstdint>

namespace tessel::view {

// Three sliders "R", "G" and "B" from 0 to 255, starting from `argb`; every move reports
// the opaque colour they make.
class ColorPicker : public Gtk::Grid {
 public:
  explicit ColorPicker(uint32_t argb);

  uint32_t color() const;
  // Moves the sliders to `argb` without reporting it.
  void setColor(uint32_t argb);
  Gtk::Scale& slider(int channel) { return channels_[channel].slider; }
  sigc::signal<void(uint32_t)>& signalChanged() { return changed_; }

 private:
  struct Channel {
    Gtk::Label name;
    Gtk::Scale slider;
    Gtk::Label value;
  };

  void showValues();

  std::array<Channel, 3> channels_;
  sigc::signal<void(uint32_t)> changed_;
  bool setting_ = false;
};

}  // namespace tessel::view

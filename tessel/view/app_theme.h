#pragma once

#include <cstdint>

namespace tessel::view {

enum class ThemeMode { system, light, dark };

// The theme's colours as the last build left them.
struct UIs {
  // The seed the accent is generated from, as ARGB.
  static uint32_t colorSeed;
  // The accent of the built theme, as ARGB.
  static uint32_t primaryColor;
};

// The accent generated from `seed`: its hue and saturation at a lightness that reads on
// the light or the dark background.
uint32_t primaryFromSeed(uint32_t seed, bool dark);

// Applies the seed's accent and the light or dark scheme to every window; the dark scheme
// has pure black backgrounds. Sets UIs and RNodes::dark().
void applyTheme(uint32_t seed, ThemeMode mode);

}  // namespace tessel::view

/*
 * Derives the app's accent colour from a seed and loads it into one screen-wide CSS provider,
 * adding black backgrounds under the dark scheme. applyTheme stores the seed, sets libhandy's
 * colour scheme and calls refresh. refresh reads whether the style manager is dark and builds the
 * accent through primaryFromSeed, which converts to HSL, caps saturation, fixes lightness and
 * converts back. It then replaces the provider's CSS and publishes the dark flag. A notify::dark
 * handler, connected on the first applyTheme call, runs refresh again whenever the scheme changes,
 * for instance when the system preference flips.
 */
#include "tessel/view/app_theme.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <handy.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tessel/node/r_nodes.h"

namespace tessel::view {

// Both start from the same seed; each refresh overwrites primaryColor.
uint32_t UIs::colorSeed = 0xFF480F0F;
uint32_t UIs::primaryColor = 0xFF480F0F;

namespace {

// The lightness every accent gets on light backgrounds; darkAccentLightness is the value for dark
// ones.
constexpr double lightAccentLightness = 0.40;
constexpr double darkAccentLightness = 0.70;
// A grey seed stays grey; a loud one is calmed so text on it stays legible.
constexpr double maxSaturation = 0.75;

struct Hsl {
  double h, s, l;
};

// Hue in degrees in [0, 360), saturation and lightness in [0, 1]; alpha is ignored. For example,
// pure red (r 1, g 0, b 0) gives l 0.5, d 1, s 1 and h 0.
Hsl toHsl(uint32_t argb) {
  const double r = ((argb >> 16) & 0xFF) / 255.0;
  const double g = ((argb >> 8) & 0xFF) / 255.0;
  const double b = (argb & 0xFF) / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double l = (max + min) / 2;
  const double d = max - min;
  // A grey has no chroma, so hue and saturation are 0; this also avoids dividing by zero below.
  if (d == 0) return {0, 0, l};
  const double s = d / (1 - std::abs(2 * l - 1));
  double h = 0;
  if (max == r) {
    // The result is negative when g < b, and the wrap at the return fixes it. For example, r 1, g
    // 0, b 0.5 gives -0.5, which is -30 degrees and becomes 330.
    h = std::fmod((g - b) / d, 6);
  } else if (max == g) {
    h = (b - r) / d + 2;
  } else {
    h = (r - g) / d + 4;
  }
  return {std::fmod(h * 60 + 360, 360), s, l};
}

uint32_t fromHsl(const Hsl& hsl) {
  // c is the chroma, x the middle channel and m the offset that lifts all three channels to the
  // target lightness.
  const double c = (1 - std::abs(2 * hsl.l - 1)) * hsl.s;
  const double x = c * (1 - std::abs(std::fmod(hsl.h / 60, 2) - 1));
  const double m = hsl.l - c / 2;
  double r = 0, g = 0, b = 0;
  // Picks which channel gets c and which gets x; for example, hue 330 is sector 5, the default
  // branch.
  const int sector = static_cast<int>(hsl.h / 60) % 6;
  switch (sector) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  const auto channel = [m](double v) {
    // The clamp absorbs floating-point drift past 0 or 1 before rounding to a byte.
    return static_cast<uint32_t>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255));
  };
  // The result is always opaque.
  return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

std::string css(uint32_t argb) {
  char text[8];
  // Drops the alpha and writes six lower-case hex digits; the 8-byte buffer fits '#', the digits
  // and the terminator.
  std::snprintf(text, sizeof text, "#%06x", argb & 0xFFFFFF);
  return text;
}

// Text on the accent: dark on the light accent of the dark scheme, white otherwise.
std::string accentCss(uint32_t accent, bool dark) {
  const std::string onAccent = dark ? "#000000" : "#ffffff";
  const std::string color = css(accent);
  return "@define-color accent_color " + color + ";\n" + "@define-color theme_selected_bg_color " +
         color + ";\n" + "@define-color selected_bg_color " + color + ";\n" +
         "button.suggested-action, switch:checked, progressbar progress, scale highlight,"
         " check:checked, radio:checked { background-image: none; background-color: " +
         color + "; border-color: " + color + "; }\n" +
         "button.suggested-action, check:checked, radio:checked { color: " + onAccent + "; }\n" +
         "link, link:visited, button.link { color: " + color + "; }\n";
}

// Pages, bars, dialogs and menus black; rows and cards a translucent near-black.
constexpr const char* amoledCss =
    "window, dialog, headerbar, .titlebar, popover, menu, stack, scrolledwindow,"
    " viewport, messagedialog .dialog-action-box { background-color: #000000;"
    " background-image: none; }\n"
    "list, row, .frame, .card { background-color: rgba(15, 15, 15, 0.25); }\n";

// Created and added to the default screen at application priority on the first call only; later
// loads replace its CSS.
Gtk::CssProvider& themeProvider() {
  static const Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto created = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), created,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return created;
  }();
  return *provider.get();
}

HdyColorScheme colorScheme(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return HDY_COLOR_SCHEME_FORCE_LIGHT;
    case ThemeMode::dark:
      return HDY_COLOR_SCHEME_FORCE_DARK;
    case ThemeMode::system:
      break;
  }
  // For the system mode, the style manager follows the system's dark preference and is light
  // otherwise.
  return HDY_COLOR_SCHEME_PREFER_LIGHT;
}

}  // namespace

uint32_t primaryFromSeed(uint32_t seed, bool dark) {
  Hsl hsl = toHsl(seed);
  // Worked example with pure red in the light scheme: s becomes 0.75 and l 0.40, so c is 0.6, x is
  // 0 and m is 0.1. The channels come out 0.7, 0.1 and 0.1, which is #b31a1a.
  hsl.s = std::min(hsl.s, maxSaturation);
  hsl.l = dark ? darkAccentLightness : lightAccentLightness;
  return fromHsl(hsl);
}

namespace {

// Reloads the colours for the scheme in force, which may follow the system.
void refresh() {
  const bool dark = hdy_style_manager_get_dark(hdy_style_manager_get_default());
  UIs::primaryColor = primaryFromSeed(UIs::colorSeed, dark);
  // Loading replaces the provider's earlier CSS, so switching to light drops the black-background
  // rules.
  themeProvider().load_from_data(accentCss(UIs::primaryColor, dark) + (dark ? amoledCss : ""));
  // Sets the node only when the value differs.
  if (RNodes::dark().value() != dark) RNodes::dark().setValue(dark);
}

}  // namespace

void applyTheme(uint32_t seed, ThemeMode mode) {
  HdyStyleManager* styles = hdy_style_manager_get_default();
  // A function-local static, so the handler is connected once, on the first call, and stays
  // connected.
  static const gulong followsSystem =
      g_signal_connect(styles, "notify::dark",
                       G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) { refresh(); }), nullptr);
  (void)followsSystem;
  UIs::colorSeed = seed;
  // A scheme change can emit notify::dark and run refresh by itself. The explicit call still
  // matters when darkness does not change, such as a new seed with the same scheme.
  hdy_style_manager_set_color_scheme(styles, colorScheme(mode));
  refresh();
}

}  // namespace tessel::view

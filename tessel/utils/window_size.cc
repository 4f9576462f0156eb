/*
 * Converts window sizes to and from the "WxH" text kept in a setting, and keeps that setting
 * current as the window is resized. toSize needs exactly one 'x' with a full number on each side,
 * and toIntStr writes whole numbers. The listener asks the window manager for the size and stores
 * its text.
 */
#include "tessel/utils/window_size.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "tessel/async/spawn.h"
#include "tessel/platform/ports.h"

namespace tessel {
namespace {

std::optional<double> parseNumber(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left after the number rejects it; for example, "12px" stops at 'p'.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<platform::Size> toSize(std::string_view text) {
  const size_t separator = text.find('x');
  // A second 'x' rejects the text, as in "1x2x3".
  if (separator == std::string_view::npos || text.find('x', separator + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const auto width = parseNumber(text.substr(0, separator));
  const auto height = parseNumber(text.substr(separator + 1));
  if (!width || !height) return std::nullopt;
  return platform::Size{*width, *height};
}

std::string toIntStr(const platform::Size& size) {
  // For example, a width of 1280.9 and a height of 720.5 give "1280x720".
  return std::to_string(static_cast<long long>(std::trunc(size.width))) + "x" +
         std::to_string(static_cast<long long>(std::trunc(size.height)));
}

void WindowSizeListener::onWindowResize() {
  // The setting is checked on every resize, so emptying it stops the updates at once.
  if (windowSize_.get().empty()) return;
  // Each resize starts its own size fetch and store.
  spawn(storeCurrentSize());
}

Task<void> WindowSizeListener::storeCurrentSize() {
  const platform::Size size = co_await platform::Ports::get<platform::WindowManager>().getSize();
  windowSize_.set(toIntStr(size));
}

}  // namespace tessel

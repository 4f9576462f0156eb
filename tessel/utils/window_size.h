#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tessel/async/task.h"
#include "tessel/node/property.h"
#include "tessel/platform/window_manager.h"

namespace tessel {

// A stored size text ("1280x720", lower-case x, fractions allowed) to a size, or none.
std::optional<platform::Size> toSize(std::string_view text);
// A size to its stored text, both sides truncated toward zero.
std::string toIntStr(const platform::Size& size);

// Remembers the window's size in the `windowSize` setting, but only while that setting
// holds a size already: an empty setting turns the memory off.
class WindowSizeListener : public platform::WindowListener {
 public:
  explicit WindowSizeListener(Property<std::string>& windowSize) : windowSize_(windowSize) {}
  void onWindowResize() override;

 private:
  Task<void> storeCurrentSize();
  Property<std::string>& windowSize_;
};

}  // namespace tessel

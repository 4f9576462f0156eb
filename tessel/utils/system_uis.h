#pragma once

#include <optional>

#include "tessel/async/task.h"
#include "tessel/platform/window_manager.h"

namespace tessel {

class WindowSizeListener;

struct SystemUIs {
  // Sizes, centres and limits the desktop window, then starts remembering its size.
  static Task<void> initDesktopWindow(bool hideTitleBar, WindowSizeListener* listener,
                                      std::optional<platform::Size> size);
};

}  // namespace tessel

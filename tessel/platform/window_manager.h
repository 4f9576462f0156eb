#pragma once

#include <optional>

#include "tessel/async/task.h"

namespace tessel::platform {

struct Size {
  double width;
  double height;
  friend bool operator==(const Size&, const Size&) = default;
};

enum class TitleBarStyle { normal, hidden };

struct WindowOptions {
  std::optional<Size> size;
  bool center = false;
  std::optional<Size> minimumSize;
  bool transparentBackground = false;
  bool skipTaskbar = false;
  std::optional<TitleBarStyle> titleBarStyle;
};

class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void onWindowResize() = 0;
};

// The app's control over its top-level window.
class WindowManager {
 public:
  static constexpr const char* name = "window manager";
  virtual ~WindowManager() = default;
  virtual Task<void> ensureInitialized() = 0;
  // Applies the options, then the window is ready to show.
  virtual Task<void> applyOptions(WindowOptions options) = 0;
  virtual Task<void> show() = 0;
  virtual Task<void> focus() = 0;
  virtual Task<Size> getSize() = 0;
  // The listener must outlive its registration; removeListener ends it.
  virtual void addListener(WindowListener& listener) = 0;
  virtual void removeListener(WindowListener& listener) = 0;
};

}  // namespace tessel::platform

/*
 * Sets up the desktop window in a fixed order: the window manager is initialized before anything
 * else, options are applied, the window is shown and focused, and only then is the size listener
 * attached.
 */
#include "tessel/utils/system_uis.h"

#include "tessel/platform/ports.h"
#include "tessel/utils/platform.h"
#include "tessel/utils/window_size.h"
#include "tessel/view/custom_app_bar.h"

namespace tessel {

Task<void> SystemUIs::initDesktopWindow(bool hideTitleBar, WindowSizeListener* listener,
                                        std::optional<platform::Size> size) {
  // A compile-time constant, so on other platforms the coroutine ends at once.
  if (!Platform::isDesktop) co_return;
  auto& window = platform::Ports::get<platform::WindowManager>();
  co_await window.ensureInitialized();
  if (hideTitleBar) view::CustomAppBar::updateTitlebarHeight();
  // The title bar style is set only when hiding the bar; otherwise it is left as none.
  co_await window.applyOptions({
      .size = size,
      .center = true,
      .minimumSize = platform::Size{300, 300},
      .transparentBackground = true,
      .skipTaskbar = false,
      .titleBarStyle = hideTitleBar ? std::optional(platform::TitleBarStyle::hidden) : std::nullopt,
  });
  co_await window.show();
  co_await window.focus();
  // A null listener is allowed and skipped.
  if (listener) window.addListener(*listener);
}

}  // namespace tessel

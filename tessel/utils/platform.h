#pragma once

namespace tessel {

// What this build runs on; the app's other-platform branches test these.
struct Platform {
  static constexpr bool isLinux = true;
  static constexpr bool isDesktop = true;
  static constexpr bool isAndroid = false;
  static constexpr bool isIOS = false;
  static constexpr bool isMacOS = false;
  static constexpr bool isWindows = false;
  static constexpr bool isMobile = false;
  static constexpr bool isWeb = false;
};

}  // namespace tessel

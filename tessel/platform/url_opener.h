#pragma once

#include <string>

#include "tessel/async/task.h"

namespace tessel::platform {

// Hands addresses and files to the desktop's default browser or application.
class UrlOpener {
 public:
  static constexpr const char* name = "URL opener";
  virtual ~UrlOpener() = default;
  // Opens `url` (a file too, as a file: address) with the system's default handler; fails
  // when nothing there opens it.
  virtual Task<void> openUrl(std::string url) = 0;
};

}  // namespace tessel::platform

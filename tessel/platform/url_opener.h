#pragma once

#include <string>
#include <vector>

#include "tessel/async/task.h"

namespace tessel::platform {

// Hands addresses and files to the desktop: the default browser or application, and the
// commands that show a file.
class UrlOpener {
 public:
  static constexpr const char* name = "URL opener";
  virtual ~UrlOpener() = default;
  // Opens `url` with the system's default handler.
  virtual Task<void> openUrl(std::string url) = 0;
  // Runs `argv` without a shell or terminal and waits for it; fails when it cannot start or
  // ends unsuccessfully.
  virtual Task<void> run(std::vector<std::string> argv) = 0;
};

}  // namespace tessel::platform

#pragma once

#include <string>

namespace tessel::platform {

// Where the desktop keeps the user's files.
class StandardDirs {
 public:
  static constexpr const char* name = "standard directories";
  virtual ~StandardDirs() = default;
  virtual std::string documents() const = 0;
  virtual std::string temporary() const = 0;
};

}  // namespace tessel::platform

#pragma once

#include <optional>
#include <string>

#include "tessel/async/task.h"

namespace tessel::platform {

class Clipboard {
 public:
  static constexpr const char* name = "clipboard";
  virtual ~Clipboard() = default;
  virtual Task<void> setText(std::string text) = 0;
  // The clipboard's text, or none when it holds no text.
  virtual Task<std::optional<std::string>> text() = 0;
};

}  // namespace tessel::platform

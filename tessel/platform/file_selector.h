#pragma once

#include <optional>
#include <string>

#include "tessel/async/task.h"

namespace tessel::platform {

// The desktop's file chooser.
class FileSelector {
 public:
  static constexpr const char* name = "file selector";
  virtual ~FileSelector() = default;
  // The path of one file of any type the user chose, or none when cancelled.
  virtual Task<std::optional<std::string>> pickFile() = 0;
  // The path of one picture the user chose, or none when cancelled.
  virtual Task<std::optional<std::string>> pickImage() = 0;
  // Where the user chose to save a file offered as `suggestedName`, after agreeing to replace
  // a file already there; none when cancelled.
  virtual Task<std::optional<std::string>> pickSavePath(std::string suggestedName) = 0;
};

}  // namespace tessel::platform

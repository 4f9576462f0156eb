#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tessel/async/task.h"

namespace quorix::home {

// The attachment waiting to be sent: the saved copy, and its address once uploaded.
struct FilePicked {
  // Larger files are refused before they are read.
  static constexpr uint64_t maxBytes = 10'485'760;

  std::string local;
  std::optional<std::string> remote;

  // Saves `bytes` under their digest (pictures compressed) and uploads them when allowed.
  static tessel::Task<FilePicked> fromBytes(std::string bytes);
  // Uploads need the photo setting and a signed-in account.
  static bool canUpload();
  // Deletes the uploaded copy, if any, then the saved one.
  tessel::Task<void> delete_() const;
  std::string toString() const;

  friend bool operator==(const FilePicked&, const FilePicked&) = default;
};

}  // namespace quorix::home

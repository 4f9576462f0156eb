#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorix_app/core/backup/backup.h"
#include "tessel/error/error.h"
#include "tessel/json/json.h"

namespace {

using quorix::backup::Backup;

std::optional<Backup> readOrNone(auto read) {
  try {
    return read();
  } catch (const tessel::Error&) {
    return std::nullopt;
  }
}

// What two reads of one document must agree on (pieces and profiles without an id get
// fresh ids on every read).
std::string summary(const Backup& backup) {
  std::string text = std::to_string(backup.version) + " " + std::to_string(backup.lastModTime) +
                     " " + std::to_string(backup.configs.size()) + " " +
                     tessel::json::write(tessel::store::Value(backup.tools));
  for (const auto& chat : backup.history) text += " " + chat.id;
  return text;
}

}  // namespace

// A document is read or refused with an error, the same way whether it is streamed or parsed
// whole first; what is read writes out and reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto streamed = readOrNone([&] { return Backup::fromJsonString(text); });
  const auto tree = readOrNone([&] { return Backup::fromJson(tessel::json::parse(text)); });
  if (streamed.has_value() != tree.has_value()) __builtin_trap();
  if (!streamed) return 0;
  if (summary(*streamed) != summary(*tree)) __builtin_trap();
  const Backup again = Backup::fromJsonString(tessel::json::write(streamed->toJson()));
  if (again.history.size() != streamed->history.size() ||
      again.configs.size() != streamed->configs.size() ||
      again.lastModTime != streamed->lastModTime) {
    __builtin_trap();
  }
  return 0;
}

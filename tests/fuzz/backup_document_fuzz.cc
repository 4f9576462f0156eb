#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorix_app/core/backup/backup.h"
#include "tessel/error/error.h"
#include "tessel/json/json.h"

// A document is read or refused with an error; what is read writes out and reads back the
// same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quorix::backup::Backup;
  try {
    const Backup read = Backup::fromJsonString(
        std::string_view(reinterpret_cast<const char*>(data), size));
    const Backup again = Backup::fromJsonString(tessel::json::write(read.toJson()));
    if (again.history.size() != read.history.size() ||
        again.configs.size() != read.configs.size() || again.lastModTime != read.lastModTime) {
      __builtin_trap();
    }
  } catch (const tessel::Error&) {
  }
  return 0;
}

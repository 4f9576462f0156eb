#include "quorix_app/core/backup/safety_copy.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tessel/store/atomic_file.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/strings.h"

namespace quorix::backup {
namespace {

namespace fs = std::filesystem;

// The backup holds API keys: only its owner may read the file.
constexpr unsigned copyMode = 0600;

// Names sort by time; colons would trouble other systems the file may be copied to.
std::string copyName(int64_t nowMillis) {
  std::string time = tessel::toIso8601Local(nowMillis * 1000);
  std::ranges::replace(time, ':', '-');
  return std::string(safetyCopyPrefix) + time + ".json";
}

void removeOldCopies(const std::string& directory) {
  std::vector<fs::path> copies;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(safetyCopyPrefix) && name.ends_with(".json")) {
      copies.push_back(entry.path());
    }
  }
  if (copies.size() <= safetyCopiesKept) return;
  std::ranges::sort(copies);
  for (size_t i = 0; i + safetyCopiesKept < copies.size(); ++i) fs::remove(copies[i]);
}

}  // namespace

std::string writeSafetyCopy(const std::string& directory, std::string_view document,
                            int64_t nowMillis) {
  std::string path = tessel::joinPath(directory, copyName(nowMillis));
  // Merges within one millisecond must not overwrite each other's copies.
  while (fs::exists(path)) path = tessel::joinPath(directory, copyName(++nowMillis));
  tessel::store::writeFileAtomically(path, document, copyMode);
  removeOldCopies(directory);
  return path;
}

}  // namespace quorix::backup

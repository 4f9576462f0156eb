#include "quorix_app/core/backup/safety_copy.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>

#include "tessel/store/atomic_file.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/strings.h"

namespace quorix::backup {
namespace {

namespace fs = std::filesystem;

// The backup holds API keys: only its owner may read the file.
constexpr unsigned copyMode = 0600;
constexpr std::string_view countSuffix = "chats.json";

// Names sort by time; colons would trouble other systems the file may be copied to. The count
// of chats rides in the name so that a list of copies need not read them.
std::string copyName(int64_t nowMillis, size_t chatCount) {
  std::string time = tessel::toIso8601Local(nowMillis * 1000);
  std::ranges::replace(time, ':', '-');
  return std::string(safetyCopyPrefix) + time + "." + std::to_string(chatCount) +
         std::string(countSuffix);
}

// The count in a name that copyName made; none in a name from before counts were kept.
std::optional<size_t> chatCountIn(std::string_view name) {
  if (!name.ends_with(countSuffix)) return std::nullopt;
  name.remove_suffix(countSuffix.size());
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  size_t count = 0;
  const auto [end, error] =
      std::from_chars(name.data() + dot + 1, name.data() + name.size(), count);
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return count;
}

int64_t modifiedMillis(const fs::directory_entry& entry) {
  const auto since = fs::last_write_time(entry.path()) - fs::file_time_type::clock::now() +
                     std::chrono::system_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since.time_since_epoch()).count();
}

}  // namespace

std::string writeSafetyCopy(const std::string& directory, std::string_view document,
                            size_t chatCount, int64_t nowMillis) {
  for (const SafetyCopy& old : listSafetyCopies(directory)) {
    if (old.takenAt < nowMillis - safetyCopyAgeMillis) fs::remove(old.path);
  }
  std::string path = tessel::joinPath(directory, copyName(nowMillis, chatCount));
  // Merges within one millisecond must not overwrite each other's copies.
  while (fs::exists(path)) path = tessel::joinPath(directory, copyName(++nowMillis, chatCount));
  tessel::store::writeFileAtomically(path, document, copyMode);
  return path;
}

std::vector<SafetyCopy> listSafetyCopies(const std::string& directory) {
  std::vector<SafetyCopy> copies;
  std::error_code missing;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, missing)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(safetyCopyPrefix) || !name.ends_with(".json")) continue;
    copies.push_back({entry.path().string(), modifiedMillis(entry), chatCountIn(name)});
  }
  std::ranges::sort(copies, [](const SafetyCopy& a, const SafetyCopy& b) {
    return a.takenAt > b.takenAt || (a.takenAt == b.takenAt && a.path > b.path);
  });
  return copies;
}

}  // namespace quorix::backup

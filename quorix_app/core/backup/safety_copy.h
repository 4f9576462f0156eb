#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix::backup {

// Safety copies keep the local state that a merge is about to replace, beside the backup
// file, so that no merge destroys a chat beyond recovery; each is an ordinary backup file.
inline constexpr std::string_view safetyCopyPrefix = "Quorix_bak.before-merge.";
// How long a safety copy is kept.
inline constexpr int64_t safetyCopyAgeMillis = int64_t{30} * 24 * 60 * 60 * 1000;

struct SafetyCopy {
  std::string path;
  // When it was taken, in milliseconds since the epoch.
  int64_t takenAt = 0;
  // How many chats it holds; none for a copy written before the count was kept in its name.
  std::optional<size_t> chatCount;
};

// Writes `document`, holding `chatCount` chats, to a new safety copy in `directory`, named after
// the local time `nowMillis`, readable by the user only; removes the copies older than
// `safetyCopyAgeMillis`. Returns the new file's path.
std::string writeSafetyCopy(const std::string& directory, std::string_view document,
                            size_t chatCount, int64_t nowMillis);

// The safety copies in `directory`, newest first.
std::vector<SafetyCopy> listSafetyCopies(const std::string& directory);

}  // namespace quorix::backup

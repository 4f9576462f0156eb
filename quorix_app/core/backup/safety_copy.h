#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorix::backup {

// Safety copies keep the local state that a merge is about to replace, beside the backup
// file, so that no merge destroys a chat beyond recovery; each is an ordinary backup file.
inline constexpr std::string_view safetyCopyPrefix = "Quorix_bak.before-merge.";
inline constexpr size_t safetyCopiesKept = 5;

// Writes `document` to a new safety copy in `directory`, named after the local time
// `nowMillis`, readable by the user only; removes all but the newest `safetyCopiesKept`.
// Returns the new file's path.
std::string writeSafetyCopy(const std::string& directory, std::string_view document,
                            int64_t nowMillis);

}  // namespace quorix::backup

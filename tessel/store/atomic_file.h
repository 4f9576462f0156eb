#pragma once

#include <string>
#include <string_view>

namespace tessel::store {

// Replaces the file at `path` with `content` so that readers see the old or the new file,
// never a part: a synced temporary file renamed over it. The file gets `mode`.
void writeFileAtomically(const std::string& path, std::string_view content, unsigned mode);

}  // namespace tessel::store

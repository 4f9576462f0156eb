#pragma once

#include <optional>
#include <string_view>

namespace tessel::markdown {

// The emoji a short code names (without its colons), from GitHub's standard set; none when
// the name is unknown. Names are case-sensitive: "smile" is known, "Smile" is not.
std::optional<std::string_view> emojiFor(std::string_view shortCode);

}  // namespace tessel::markdown

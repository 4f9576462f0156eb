#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// The platform's path separator.
inline constexpr std::string_view seperator = "/";

// `base` + separator + `name`, without doubling a separator that `base` already ends with.
std::string joinPath(std::string_view base, std::string_view name);

// The last part of a file name that came from outside, after any "/" or "\\", so that it
// names a file inside whatever directory it is joined to; none when that part is empty,
// "." or "..", begins with a dot or holds a NUL.
std::optional<std::string> plainFileName(std::string_view name);
// `directory` joined with the plain form of `name`; none when `name` has none.
std::optional<std::string> joinPlainName(std::string_view directory, std::string_view name);

// `text` without the ASCII white space at its start and end.
std::string_view trimmed(std::string_view text);

// A secret for display: a fixed run of dots, so its length stays hidden, then its last
// `shownTail` characters when it is long enough that they give little of it away.
std::string maskSecret(std::string_view secret, size_t shownTail = 0);

// `name` as one safe file name: "/", NUL and control characters become "_", as does a
// leading "." (so no name climbs out of its folder or hides), and it is cut to at most
// `maxBytes` without splitting a character.
std::string safeFileName(std::string_view name, size_t maxBytes = 200);

// The items' text joined by `separator`.
template <class Range>
std::string join(const Range& items, std::string_view separator) {
  std::string text;
  bool first = true;
  for (const auto& item : items) {
    if (!first) text += separator;
    text += item;
    first = false;
  }
  return text;
}

}  // namespace tessel

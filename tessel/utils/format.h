#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// A size in the largest unit that keeps it above 1, with one decimal and no trailing ".0":
// 1536 gives "1.5 KB".
std::string bytes2Str(double bytes);

// "#rrggbb" of an ARGB colour, the alpha dropped.
std::string toHex(uint32_t argb);

// The opaque ARGB colour of a hexadecimal code with or without "#"s; none when it is not
// a number.
std::optional<uint32_t> hexToColor(std::string_view code);

// The opaque colour of a code of exactly six hexadecimal digits after its leading "#"s, as
// a person types one ("#8b2252"); none for anything else.
std::optional<uint32_t> rgbCodeToColor(std::string_view code);

// `text` with a leading ASCII lower-case letter made upper case.
std::string upperFirst(std::string_view text);

// What follows the last path separator; none for an empty text.
std::optional<std::string> getFileName(std::string_view path);

// Whether `text` names a local file: a "file://" address or an absolute path.
bool isFileUrl(std::string_view text);

}  // namespace tessel

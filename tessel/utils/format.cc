/*
 * Formats sizes, colours and file names as text and parses colour codes; rgbCodeToColor checks a
 * code's shape, then hands it to hexToColor, which adds the opaque alpha.
 */
#include "tessel/utils/format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "tessel/utils/strings.h"

namespace tessel {

std::string bytes2Str(double bytes) {
  static constexpr std::array<const char*, 5> units = {"B", "KB", "MB", "GB", "TB"};
  size_t unit = 0;
  // Divides only while the quotient stays above 1: 1536 gives "1.5 KB", exactly 1024 stays "1024
  // B", and sizes past TB stay in TB.
  while (unit + 1 < units.size() && bytes / 1024 > 1) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", bytes);
  std::string number = text;
  if (number.ends_with(".0")) number.resize(number.size() - 2);
  return number + " " + units[unit];
}

std::string toHex(uint32_t argb) {
  char text[8];
  // The mask drops the alpha, so 0xFF8B2252 gives "#8b2252"; eight chars hold those seven plus the
  // terminator.
  std::snprintf(text, sizeof text, "#%06x", argb & 0xFFFFFFu);
  return text;
}

std::optional<uint32_t> rgbCodeToColor(std::string_view code) {
  // A code made only of "#"s leaves nothing, and the size check then refuses it.
  code.remove_prefix(std::min(code.size(), code.find_first_not_of('#')));
  const auto isHexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (code.size() != 6 || !std::ranges::all_of(code, isHexDigit)) return std::nullopt;
  return hexToColor(code);
}

std::optional<uint32_t> hexToColor(std::string_view code) {
  // Prepending "FF" makes a six-digit code opaque: "#8b2252" reads as 0xFF8B2252. With eight
  // digits the "FF" lands above bit 31, where the mask drops it.
  std::string digits = "FF";
  for (char c : code) {
    if (c != '#') digits += c;
  }
  uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
  if (error != std::errc() || stop != end) return std::nullopt;
  // A code that carries its own alpha keeps it: only the low 32 bits make the colour.
  return static_cast<uint32_t>(value & 0xFFFFFFFFu);
}

std::string upperFirst(std::string_view text) {
  std::string result(text);
  if (!result.empty() && result[0] >= 'a' && result[0] <= 'z') result[0] -= 'a' - 'A';
  return result;
}

std::optional<std::string> getFileName(std::string_view path) {
  if (path.empty()) return std::nullopt;
  const size_t last = path.rfind(seperator);
  // Without a separator the whole path is the name; a path ending in one gives an empty name, not
  // none.
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

bool isFileUrl(std::string_view text) {
  return text.starts_with("file://") || text.starts_with("/");
}

}  // namespace tessel

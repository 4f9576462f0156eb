/*
 * Small helpers that build paths, file names and display text from outside strings, working on raw
 * bytes.
 */
#include "tessel/utils/strings.h"

namespace tessel {

std::string joinPath(std::string_view base, std::string_view name) {
  std::string path(base);
  // e.g. "a" and "a/" joined with "b" both give "a/b".
  if (!path.ends_with(seperator)) path += seperator;
  path += name;
  return path;
}

std::optional<std::string> plainFileName(std::string_view name) {
  // Both slash kinds count, so "x\\..\\y" and "x/y" both yield "y".
  const size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  // A leading dot rules out ".", ".." and hidden names in one test.
  if (name.empty() || name.starts_with('.') || name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(name);
}

std::optional<std::string> joinPlainName(std::string_view directory, std::string_view name) {
  std::optional<std::string> plain = plainFileName(name);
  if (!plain) return std::nullopt;
  return joinPath(directory, *plain);
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view whiteSpace = " \t\n\r\f\v";
  const size_t first = text.find_first_not_of(whiteSpace);
  // Empty text or all white space gives an empty view.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

std::string maskSecret(std::string_view secret, size_t shownTail) {
  std::string masked;
  // Always eight bullet characters, whatever the secret's length.
  for (int i = 0; i < 8; ++i) masked += "\u2022";
  // A tail is at most a quarter of the secret.
  if (shownTail > 0 && secret.size() >= 4 * shownTail)
    masked += secret.substr(secret.size() - shownTail);
  return masked;
}

std::string safeFileName(std::string_view name, size_t maxBytes) {
  std::string safe;
  for (const char each : name) {
    const auto byte = static_cast<unsigned char>(each);
    // Byte tests leave UTF-8 multibyte characters unchanged, as all their bytes are 0x80 or above.
    const bool unsafe = each == '/' || byte < 0x20 || byte == 0x7F;
    safe += unsafe ? '_' : each;
  }
  // Only the first dot is replaced, so "..x" becomes "_.x".
  if (safe.starts_with('.')) safe.front() = '_';
  if (safe.size() > maxBytes) {
    // e.g. with maxBytes 200, if byte 200 continues a character that starts at 198, the cut moves
    // back to 198 and the whole character goes.
    size_t cut = maxBytes;
    // Back off the continuation bytes of a UTF-8 character the cut would split.
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
  }
  return safe;
}

}  // namespace tessel

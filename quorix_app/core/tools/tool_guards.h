#pragma once

// Checks on what a model asks a tool to do and on what a tool hands back. Header-only, so
// that the JavaScript helper program applies the very same rules.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorix::tools {

// What one tool call may hand back to the app and the model.
inline constexpr size_t toolResultLimit = size_t{1} << 20;

// Whether `method` is an HTTP method made of letters only. Anything else (spaces, CR/LF)
// could smuggle more requests onto the wire.
inline bool isMethodToken(std::string_view method) {
  return !method.empty() && method.size() <= 32 && std::ranges::all_of(method, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// `text` cut to the limit on a UTF-8 character boundary, followed by a note saying so.
inline std::string capToolResult(std::string text) {
  if (text.size() <= toolResultLimit) return text;
  size_t end = toolResultLimit;
  // Continuation bytes look like 10xxxxxx; stop before the character they belong to.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  const size_t left = text.size() - end;
  text.resize(end);
  text += "\n\n[result cut: " + std::to_string(left) + " more bytes were left out]";
  return text;
}

}  // namespace quorix::tools

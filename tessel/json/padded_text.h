#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessel::json {

// JSON text followed by the slack the parser reads into with its wide loads, so a large
// document is parsed where it lies instead of being copied first.
class PaddedText {
 public:
  static constexpr size_t padding = 64;

  PaddedText() : PaddedText(std::string_view()) {}
  explicit PaddedText(std::string_view text);
  // The bytes of the file at `path`; fails with an Error naming it.
  static PaddedText readFile(const std::string& path);

  // Replaces the text with `parts` one after another, in the room already taken where it fits.
  void assign(std::initializer_list<std::string_view> parts);

  std::string_view text() const { return {bytes_.data(), size_}; }
  // The text and its padding.
  size_t capacity() const { return bytes_.size(); }

 private:
  std::string bytes_;
  size_t size_ = 0;
};

}  // namespace tessel::json

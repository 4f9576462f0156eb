#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessel::json {

// JSON text followed by the slack the parser reads into with its wide loads, so a large
// document is parsed where it lies instead of being copied first.
class PaddedText {
 public:
  static constexpr size_t padding = 64;

  explicit PaddedText(std::string_view text);
  // The bytes of the file at `path`; fails with an Error naming it.
  static PaddedText readFile(const std::string& path);

  std::string_view text() const { return {bytes_.data(), size_}; }
  // The text and its padding.
  size_t capacity() const { return bytes_.size(); }

 private:
  PaddedText() = default;

  std::string bytes_;
  size_t size_ = 0;
};

}  // namespace tessel::json

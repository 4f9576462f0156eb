#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tessel/store/value.h"

namespace quorix::chat {

// A chat's messages as its stored record encodes them, compressed: what a chat holds while
// nobody has it open. Prose and code pack to about half their size, no message record is
// kept, and a search reads them without building one.
class PackedItems {
 public:
  // Compresses `encoded`, the encoding of `count` messages, the last made at `lastCreatedAt`.
  // None when the encoding is too large to compress.
  static std::shared_ptr<const PackedItems> pack(
      std::string_view encoded, size_t count, std::optional<tessel::store::DateTime> lastCreatedAt);

  size_t count() const { return count_; }
  size_t compressedSize() const { return compressedSize_; }
  std::optional<tessel::store::DateTime> lastCreatedAt() const;
  // Appends the messages' encoding to `out`.
  void appendEncodedTo(std::string& out) const;
  // The messages' encoding, in `buffer`, whose memory the caller keeps for the next one.
  std::string_view encodedIn(std::string& buffer) const;

 private:
  PackedItems() = default;

  std::unique_ptr<char[]> compressed_;
  uint32_t compressedSize_ = 0;
  uint32_t encodedSize_ = 0;
  uint32_t count_ = 0;
  int64_t lastCreatedAtMicros_ = 0;
};

}  // namespace quorix::chat

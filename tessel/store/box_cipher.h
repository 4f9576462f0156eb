#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::store {

// The AES-256-GCM cipher of the encrypted boxes. Sealing and row ids use keys derived from
// the one 32-byte box key, so the row id of a key reveals nothing about the sealed data.
class BoxCipher {
 public:
  static constexpr size_t kKeySize = 32;
  using Key = std::array<uint8_t, kKeySize>;

  explicit BoxCipher(const Key& key);

  // Nonce, ciphertext and tag of `plain`, bound to `associated`. A fresh random nonce
  // each call.
  std::string seal(std::string_view associated, std::string_view plain) const;
  // The plain text, or none when the data was damaged or sealed under another key.
  std::optional<std::string> open(std::string_view associated, std::string_view sealed) const;
  // The same appended to `out`; false (and `out` unchanged) when the data does not open.
  bool appendOpened(std::string_view associated, std::string_view sealed, std::string& out) const;
  // A keyed hash that locates the row of `key` without revealing it.
  std::string rowId(std::string_view key) const;

 private:
  Key sealKey_;
  Key rowKey_;
};

// What a box entry is sealed to: the box's name and the entry's row id. Built in `buffer`.
std::string_view associatedData(std::string_view boxName, std::string_view rowId,
                                std::string& buffer);

// What the summary of a box entry is sealed to: distinct from the entry's own, so that one
// never opens as the other.
std::string_view summaryAssociatedData(std::string_view boxName, std::string_view rowId,
                                       std::string& buffer);

// `count` bytes from the system's cryptographically secure source.
std::string secureRandomBytes(size_t count);

}  // namespace tessel::store

/*
 * Encodes and decodes base64url by streaming bits through a small buffer, six at a time out and
 * eight at a time back in. Random ids are built by encoding eight secure bytes without padding.
 */
#include "tessel/utils/short_id.h"

#include <openssl/rand.h>

#include <array>

#include "tessel/error/error.h"

namespace tessel {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int indexOf(char c) {
  const size_t at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string shortId() {
  std::array<unsigned char, 8> bytes{};
  // RAND_bytes returns 1 only on success; any other value throws.
  if (RAND_bytes(bytes.data(), bytes.size()) != 1) throw Error("No secure random source");
  return base64UrlEncode(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false);
}

std::string base64UrlEncode(std::string_view bytes, bool pad) {
  std::string out;
  // Room for the padded length; e.g. 8 bytes reserve 12.
  out.reserve((bytes.size() + 2) / 3 * 4);
  uint32_t buffer = 0;
  int bits = 0;
  for (const char c : bytes) {
    buffer = (buffer << 8) | static_cast<unsigned char>(c);
    bits += 8;
    while (bits >= 6) {
      // Only the low `bits` bits are still pending, so older high bits may be shifted out of the
      // 32-bit buffer.
      bits -= 6;
      out.push_back(kAlphabet[(buffer >> bits) & 0x3f]);
    }
  }
  // Leftover bits are filled with zeros on the right; 8 bytes leave 4 bits after 10 characters,
  // which make the 11th.
  if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3f]);
  if (pad) {
    while (out.size() % 4 != 0) out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One character carries only six bits, too few for a byte, so a length of 4n+1 is invalid; e.g.
  // 2 characters give 12 bits, one byte, and the 4 spare bits are dropped.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int value = indexOf(c);
    // Characters outside the url alphabet, including '+', '/' and a '=' that is not at the end,
    // reject the text.
    if (value < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

}  // namespace tessel

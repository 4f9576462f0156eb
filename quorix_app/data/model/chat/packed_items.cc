/*
 * Compresses a chat's encoded message list with LZ4 into one shared, unchanging block and unpacks
 * it when the messages are needed. pack compresses into a scratch buffer sized to LZ4's worst
 * case, then keeps only the bytes used, together with the uncompressed length, the message count
 * and the last creation time. appendEncodedTo unpacks into the end of a caller's string, and
 * encodedIn reuses one caller buffer from call to call.
 */
#include "quorix_app/data/model/chat/packed_items.h"

#include <lz4.h>

#include <cstring>

#include "tessel/error/error.h"

namespace quorix::chat {

std::shared_ptr<const PackedItems> PackedItems::pack(
    std::string_view encoded, size_t count, std::optional<tessel::store::DateTime> lastCreatedAt) {
  // LZ4 takes int sizes and refuses inputs above this limit, so returning none here also keeps the
  // int and uint32_t casts below from overflowing.
  if (encoded.size() > LZ4_MAX_INPUT_SIZE) return nullptr;
  const int bound = LZ4_compressBound(static_cast<int>(encoded.size()));
  const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(bound));
  const int compressedSize =
      LZ4_compress_default(encoded.data(), buffer.get(), static_cast<int>(encoded.size()), bound);
  // LZ4 reports failure as zero.
  if (compressedSize <= 0) return nullptr;

  // The constructor is private, so make_shared cannot reach it.
  auto packed = std::shared_ptr<PackedItems>(new PackedItems());
  // Copying into an exact-size block lets the worst-case scratch buffer go when pack returns.
  packed->compressed_ = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(compressedSize));
  std::memcpy(packed->compressed_.get(), buffer.get(), static_cast<size_t>(compressedSize));
  packed->compressedSize_ = static_cast<uint32_t>(compressedSize);
  packed->encodedSize_ = static_cast<uint32_t>(encoded.size());
  packed->count_ = static_cast<uint32_t>(count);
  if (lastCreatedAt) packed->lastCreatedAtMicros_ = lastCreatedAt->micros;
  return packed;
}

std::optional<tessel::store::DateTime> PackedItems::lastCreatedAt() const {
  // With no messages there is no last time, whatever the stored micros hold.
  if (count_ == 0) return std::nullopt;
  return tessel::store::DateTime{lastCreatedAtMicros_};
}

void PackedItems::appendEncodedTo(std::string& out) const {
  const size_t start = out.size();
  out.resize(start + encodedSize_);
  // The safe decoder never writes past encodedSize_, and any other count means the block does not
  // unpack.
  const int written =
      LZ4_decompress_safe(compressed_.get(), out.data() + start, static_cast<int>(compressedSize_),
                          static_cast<int>(encodedSize_));
  if (written != static_cast<int>(encodedSize_)) {
    // Shrinking back leaves `out` with only what it held before the call.
    out.resize(start);
    throw tessel::Error("A chat's packed messages do not unpack");
  }
}

std::string_view PackedItems::encodedIn(std::string& buffer) const {
  buffer.clear();
  appendEncodedTo(buffer);
  return buffer;
}

}  // namespace quorix::chat

/*
 * Builds and splits a row's plain payload: a varint key length, the key bytes, then the value as
 * the value codec writes it.
 */
#include "tessel/store/entry_codec.h"

#include "tessel/store/value_codec.h"

namespace tessel::store {

std::string encodeEntry(std::string_view key, const Value& value) {
  BinaryWriter writer;
  writer.writeVarint(key.size());
  writer.bytes().append(key);
  writer.writeValue(value);
  return writer.take();
}

std::pair<std::string, Value> decodeEntry(std::string_view payload) {
  BinaryReader reader(payload);
  const uint64_t keySize = reader.readVarint();
  const size_t keyStart = reader.position();
  // Checked against the bytes left rather than keyStart + keySize, so a huge length cannot wrap.
  if (keySize > payload.size() - keyStart) throw DecodeError("Key longer than its row");
  std::string key(payload.substr(keyStart, keySize));
  Value value = decodeValue(payload.substr(keyStart + keySize));
  return {std::move(key), std::move(value)};
}

}  // namespace tessel::store

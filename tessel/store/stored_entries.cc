/*
 * Fetches one entry of a box from its file. The key becomes a row id (derived by the cipher when
 * there is one), and the row is read under the mutex from a BoxFile opened on first use. The data
 * is then opened by the cipher, decoded, and checked to hold that same key.
 */
#include "tessel/store/stored_entries.h"

#include "tessel/store/entry_codec.h"
#include "tessel/store/value_codec.h"

namespace tessel::store {

StoredEntries::StoredEntries(std::string path, std::string boxName,
                             std::shared_ptr<const BoxCipher> cipher)
    : path_(std::move(path)), boxName_(std::move(boxName)), cipher_(std::move(cipher)) {}

std::optional<Value> StoredEntries::read(std::string_view key) const {
  const std::string rowId = cipher_ ? cipher_->rowId(key) : std::string(key);
  std::optional<std::string> data;
  {
    std::lock_guard lock(mutex_);
    if (!file_) file_ = std::make_unique<BoxFile>(path_, boxName_, true);
    data = file_->readData(rowId);
  }
  if (!data) return std::nullopt;
  std::string plain;
  if (cipher_) {
    std::string associated;
    auto opened = cipher_->open(associatedData(boxName_, rowId, associated), *data);
    if (!opened) throw DecodeError("Entry \"" + std::string(key) + "\" does not open");
    plain = std::move(*opened);
  } else {
    plain = std::move(*data);
  }
  auto [storedKey, value] = decodeEntry(plain);
  // A row whose decoded key differs from the one asked for is refused, not returned.
  if (storedKey != key) throw DecodeError("Misplaced entry");
  return std::move(value);
}

}  // namespace tessel::store

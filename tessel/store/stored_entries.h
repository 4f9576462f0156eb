#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tessel/store/box_cipher.h"
#include "tessel/store/box_file.h"
#include "tessel/store/value.h"

namespace tessel::store {

// Reads single entries of a box from its file, on a connection of its own: what a box that
// keeps only summaries in memory reads when the rest of an entry is asked for. It sees what
// the box's writer has committed. Any thread.
class StoredEntries {
 public:
  StoredEntries(std::string path, std::string boxName, std::shared_ptr<const BoxCipher> cipher);

  // The value stored under `key`, or none when no row holds it. Throws DecodeError for a row
  // that does not open or decode, and BoxError when the file cannot be read.
  std::optional<Value> read(std::string_view key) const;

 private:
  std::string path_;
  std::string boxName_;
  std::shared_ptr<const BoxCipher> cipher_;
  mutable std::mutex mutex_;
  // Opened on the first read: most entries are never read.
  mutable std::unique_ptr<BoxFile> file_;
};

}  // namespace tessel::store

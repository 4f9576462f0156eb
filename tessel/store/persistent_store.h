#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tessel/async/task.h"
#include "tessel/store/box.h"
#include "tessel/store/box_cipher.h"
#include "tessel/store/store_property.h"

namespace tessel::store {

// The base of the app's stores: one encrypted box named after the store.
class PersistentStore {
 public:
  // A store whose box `stampsEntries` can be merged with another copy entry by entry.
  explicit PersistentStore(std::string boxName, bool stampsEntries = false)
      : boxName_(std::move(boxName)), stampsEntries_(stampsEntries) {}
  PersistentStore(const PersistentStore&) = delete;
  PersistentStore& operator=(const PersistentStore&) = delete;
  virtual ~PersistentStore() = default;

  const std::string& boxName() const { return boxName_; }

  // Opens the store's box in the data directory with the shared cipher, which the first
  // store to need it creates while the others wait for it.
  Task<void> init();
  // Opens the box in `directory` with `cipher`, moving in the store's unencrypted box of
  // earlier versions when one lies there.
  Task<void> init(std::string directory, std::shared_ptr<const BoxCipher> cipher);

  Box& box() const;
  const std::shared_ptr<Box>& sharedBox() const;

  template <class T>
  StoreProperty<T> property(std::string key, T defaultValue, bool updateLastModified = true) const {
    return StoreProperty<T>(sharedBox(), std::move(key), std::move(defaultValue),
                            updateLastModified);
  }
  template <class T>
  StoreListProperty<T> listProperty(std::string key, std::vector<T> defaultValue = {}) const {
    return StoreListProperty<T>(sharedBox(), std::move(key), std::move(defaultValue));
  }

 protected:
  // What keeps the box's large entries out of memory; none keeps every entry in memory.
  virtual std::shared_ptr<const EntrySummaries> entrySummaries() const { return nullptr; }

 private:
  Task<void> migrate(std::string directory);

  std::string boxName_;
  bool stampsEntries_;
  std::shared_ptr<Box> box_;
};

}  // namespace tessel::store

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tessel/async/task.h"
#include "tessel/error/error.h"
#include "tessel/store/box_cipher.h"

namespace tessel::store {

// The keyring holds the storage key but would not give it out: it stayed locked, or its
// unlock prompt was refused or could not be shown.
class KeyringLockedError : public Error {
 public:
  KeyringLockedError();
};

// Owns the box cipher. Its key lives in the desktop keyring (the Secret Service's default
// collection); when no Secret Service answers, in a file only the user can read, outside
// the data directory. Keys left in the preferences by earlier versions move there too.
class SecureStore {
 public:
  struct Options {
    // Where the key file goes when there is no keyring.
    std::string fallbackDirectory;
    // Tells this key apart from others in the keyring.
    std::string keyName = "box";
    // How the keyring lists it.
    std::string label = "Quorix storage key";
  };

  static Options defaultOptions();
  // The store the app's boxes use.
  static SecureStore& shared();

  explicit SecureStore(Options options);
  SecureStore(const SecureStore&) = delete;
  SecureStore& operator=(const SecureStore&) = delete;

  // Finds or creates the key and builds the cipher. Fails with a KeyringLockedError when the
  // keyring holds a key it will not give out, and with "Failed to init SecureStore" when no
  // key can be kept.
  Task<void> init();
  // The stored key text, moved out of the preferences when found there; never creates one.
  Task<std::optional<std::string>> encryptionKey();

  // The secret kept under `keyName`, as the key is kept; for stores that hold another secret
  // than the box key.
  Task<std::optional<std::string>> readSecret() { return lookupStored(); }
  Task<void> writeSecret(std::string secret) { return keep(std::move(secret)); }
  Task<void> removeSecret();

  std::shared_ptr<const BoxCipher> cipher() const { return cipher_; }
  // Whether the key lives in the fallback file because no keyring answered.
  bool usesFallback() const { return usesFallback_; }

  // The preferences key of earlier versions, and the prefix their preferences put first.
  static constexpr const char* kLegacyPrefKey = "hive_key";
  static constexpr const char* kLegacyPrefPrefix = "pref.";

 private:
  class KeyringSecret;
  class FileSecret;

  Task<std::optional<std::string>> lookupStored();
  Task<void> keep(std::string key);
  std::string fallbackPath() const;

  Options options_;
  std::shared_ptr<const BoxCipher> cipher_;
  // Decided by the first keyring lookup.
  std::optional<bool> keyringAvailable_;
  bool usesFallback_ = false;
};

}  // namespace tessel::store

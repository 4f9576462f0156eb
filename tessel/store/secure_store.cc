#include "tessel/store/secure_store.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tessel/async/gio_call.h"
#include "tessel/async/with_timeout.h"
#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/log/logger.h"
#include "tessel/store/atomic_file.h"
#include "tessel/store/pref_store.h"
#include "tessel/utils/short_id.h"
#include "tessel/utils/strings.h"

namespace tessel::store {
namespace {

namespace fs = std::filesystem;

constexpr const char* schemaName = "org.quorix.Quorix.Key";

SecretSchema schemaWith(SecretSchemaFlags flags) {
  return {schemaName,
          flags,
          {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
}

const SecretSchema* schema() {
  static const SecretSchema instance = schemaWith(SECRET_SCHEMA_NONE);
  return &instance;
}

// The same attributes without the schema's name: a locked keyring shows its items' schema
// only hashed, and a search that names it would miss a locked key.
const SecretSchema* lockedSearchSchema() {
  static const SecretSchema instance = schemaWith(SECRET_SCHEMA_DONT_MATCH_NAME);
  return &instance;
}

// A keyring call that shows no prompt answers at once; one that asks the person to unlock
// waits for them. libsecret can leave a call unfinished when its prompt fails, so no call is
// awaited without a limit.
constexpr std::chrono::seconds keyringAnswerLimit(10);
constexpr std::chrono::seconds unlockPromptLimit(60);

Task<ObjectRef<GAsyncResult>> gioTask(GioCall::Start start) {
  co_return co_await gioCall(std::move(start));
}

// One keyring call, failing with a TimeoutError when it has not answered within `limit`.
Task<ObjectRef<GAsyncResult>> keyringCall(GioCall::Start start, std::chrono::seconds limit) {
  return withTimeout(gioTask(std::move(start)), limit);
}

// Errors that mean no Secret Service answers (no bus, nobody owning the name), as opposed to a
// keyring that is there but locked or refused: only the first may fall back to the file, or a
// second key would be made beside the real one.
bool meansNoService(const GError* error) {
  if (error->domain == G_SPAWN_ERROR || error->domain == G_SPAWN_EXIT_ERROR) return true;
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_FILE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        return true;
      default:
        return false;
    }
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_NOT_FOUND:           // the bus socket is missing
      case G_IO_ERROR_CONNECTION_REFUSED:  // nobody listens on it
      case G_IO_ERROR_CLOSED:
      case G_IO_ERROR_FAILED:  // no address and no display to autolaunch from
        return true;
      default:
        return false;
    }
  }
  return false;
}

struct KeyringLookup {
  std::optional<std::string> value;
  bool noService = false;
  // Keys that are there but whose keyring is locked.
  std::vector<ObjectRef<SecretItem>> locked;
};

// Owns a list of items libsecret handed over.
class ItemList {
 public:
  explicit ItemList(GList* items) : items_(items) {}
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(items_, g_object_unref); }
  GList* get() const { return items_; }

 private:
  GList* items_;
};

// The text of an open item of ours; none for another program's item under the same name.
std::optional<std::string> secretOf(SecretItem* item) {
  gchar* itemSchema = secret_item_get_schema_name(item);
  const bool ours = itemSchema && std::string_view(itemSchema) == schemaName;
  g_free(itemSchema);
  SecretValue* secret = ours ? secret_item_get_secret(item) : nullptr;
  if (!secret) return std::nullopt;
  std::optional<std::string> text(secret_value_get_text(secret));
  secret_value_unref(secret);
  return text;
}

// Lists the keys under `name` and reads those whose keyring is open. Never unlocks, so it
// never prompts.
Task<KeyringLookup> keyringLookup(std::string name) {
  auto start = [name](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    secret_password_search(
        lockedSearchSchema(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), cancellable,
        callback, data, "name", name.c_str(), nullptr);
  };
  ObjectRef<GAsyncResult> result = co_await keyringCall(std::move(start), keyringAnswerLimit);
  GError* error = nullptr;
  const ItemList found(secret_password_search_finish(result.get(), &error));
  if (error) {
    if (!meansNoService(error)) throwIfError(error);
    g_error_free(error);
    co_return KeyringLookup{.noService = true};
  }
  KeyringLookup lookup;
  for (GList* each = found.get(); each && !lookup.value; each = each->next) {
    auto* item = static_cast<SecretItem*>(each->data);
    if (secret_item_get_locked(item)) {
      lookup.locked.push_back(ObjectRef<SecretItem>::ref(item));
    } else {
      lookup.value = secretOf(item);
    }
  }
  co_return lookup;
}

// Asks the keyring to unlock `items`, which may prompt the person; whether it did.
Task<bool> keyringUnlock(std::vector<ObjectRef<SecretItem>> items) {
  SecretService* service = secret_item_get_service(items.front().get());
  auto start = [service, &items](GCancellable* cancellable, GAsyncReadyCallback callback,
                                 gpointer data) {
    GList* objects = nullptr;
    for (const auto& item : items) objects = g_list_append(objects, item.get());
    secret_service_unlock(service, objects, cancellable, callback, data);
    g_list_free(objects);
  };
  ObjectRef<GAsyncResult> result = co_await keyringCall(std::move(start), unlockPromptLimit);
  GError* error = nullptr;
  const int unlocked = secret_service_unlock_finish(service, result.get(), nullptr, &error);
  throwIfError(error);
  co_return unlocked > 0;
}

Task<void> keyringClear(std::string name) {
  auto start = [name](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    secret_password_clear(schema(), cancellable, callback, data, "name", name.c_str(), nullptr);
  };
  ObjectRef<GAsyncResult> result = co_await keyringCall(std::move(start), unlockPromptLimit);
  GError* error = nullptr;
  secret_password_clear_finish(result.get(), &error);
  if (error && meansNoService(error)) {
    g_error_free(error);
    co_return;
  }
  throwIfError(error);
}

Task<void> keyringStore(std::string name, std::string label, std::string secret) {
  // The default collection: a collection of our own would prompt, and fail without a display.
  auto start = [name, label, secret](GCancellable* cancellable, GAsyncReadyCallback callback,
                                     gpointer data) {
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                          cancellable, callback, data, "name", name.c_str(), nullptr);
  };
  // Storing into a locked keyring prompts too.
  ObjectRef<GAsyncResult> result = co_await keyringCall(std::move(start), unlockPromptLimit);
  GError* error = nullptr;
  secret_password_store_finish(result.get(), &error);
  throwIfError(error);
}

std::optional<std::string> readKeyFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (text.empty()) return std::nullopt;
  return text;
}

void writeKeyFile(const std::string& path, const std::string& key) {
  const std::string directory = fs::path(path).parent_path().string();
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) throw Error("Cannot create " + directory + ": " + error.message());
  // Only the user may look inside.
  if (::chmod(directory.c_str(), 0700) != 0) throw Error("Cannot protect " + directory);
  writeFileAtomically(path, key, 0600);
}

const log::Logger& logger() { return Loggers::app(); }

}  // namespace

KeyringLockedError::KeyringLockedError()
    : Error("The keyring holds a storage key that could not be read") {}

SecureStore::Options SecureStore::defaultOptions() {
  return Options{joinPath(joinPath(g_get_user_data_dir(), "quorix"), "secrets")};
}

SecureStore& SecureStore::shared() {
  static SecureStore instance(defaultOptions());
  return instance;
}

SecureStore::SecureStore(Options options) : options_(std::move(options)) {}

std::string SecureStore::fallbackPath() const {
  return joinPath(options_.fallbackDirectory, options_.keyName + ".key");
}

Task<std::optional<std::string>> SecureStore::lookupStored() {
  const std::string path = fallbackPath();
  auto readFile = [path] { return readKeyFile(path); };
  if (keyringAvailable_ != false) {
    KeyringLookup found = co_await keyringLookup(options_.keyName);
    if (!found.locked.empty() && !found.value) {
      // A key that cannot be read must never be replaced by a new one: its boxes would be lost.
      if (!co_await keyringUnlock(std::move(found.locked))) throw KeyringLockedError();
      found = co_await keyringLookup(options_.keyName);
      if (!found.value) throw KeyringLockedError();
    }
    keyringAvailable_ = !found.noService;
    if (found.noService) {
      logger().warning("No keyring answered; the storage key is kept in " + path);
    } else {
      if (found.value) co_return found.value;
      // A key kept in the file while there was no keyring moves into the keyring.
      std::optional<std::string> fromFile = co_await onWorker(readFile);
      if (fromFile) {
        bool moved = true;
        try {
          co_await keyringStore(options_.keyName, options_.label, *fromFile);
        } catch (const Error& error) {
          moved = false;
          usesFallback_ = true;
          logger().warning(std::string("The keyring did not take the storage key; it stays in ") +
                           path + ": " + error.what());
        }
        if (moved) {
          std::error_code ignored;
          fs::remove(path, ignored);
        }
      }
      co_return fromFile;
    }
  }
  usesFallback_ = true;
  co_return co_await onWorker(readFile);
}

Task<void> SecureStore::keep(std::string key) {
  if (keyringAvailable_ == true) {
    try {
      co_await keyringStore(options_.keyName, options_.label, key);
      co_return;
    } catch (const Error& error) {
      // A keyring that cannot store (it cannot prompt to create its collection, say) is no
      // keyring for this key.
      keyringAvailable_ = false;
      logger().warning("The keyring did not take the storage key; it is kept in " + fallbackPath() +
                       ": " + error.what());
    }
  }
  usesFallback_ = true;
  auto write = [path = fallbackPath(), key] { writeKeyFile(path, key); };
  co_await onWorker(std::move(write));
}

Task<void> SecureStore::removeSecret() {
  if (keyringAvailable_ != false) co_await keyringClear(options_.keyName);
  std::error_code ignored;
  fs::remove(fallbackPath(), ignored);
}

Task<std::optional<std::string>> SecureStore::encryptionKey() {
  if (std::optional<std::string> stored = co_await lookupStored()) co_return stored;
  if (!PrefStore::isOpen()) co_return std::nullopt;
  const std::string legacyKeys[] = {kLegacyPrefKey,
                                    std::string(kLegacyPrefPrefix) + kLegacyPrefKey};
  for (const std::string& prefKey : legacyKeys) {
    std::optional<std::string> found = PrefStore::get<std::string>(prefKey);
    if (!found) continue;
    // Never left in the clear: kept safely first, then removed from the preferences.
    co_await keep(*found);
    co_await PrefStore::remove(prefKey);
    co_return found;
  }
  co_return std::nullopt;
}

Task<void> SecureStore::init() {
  if (cipher_) co_return;
  std::optional<BoxCipher::Key> key;
  try {
    std::optional<std::string> text = co_await encryptionKey();
    if (!text) {
      co_await keep(base64UrlEncode(secureRandomBytes(BoxCipher::kKeySize)));
      text = co_await encryptionKey();
    }
    if (text) {
      const std::optional<std::string> bytes = base64UrlDecode(*text);
      if (bytes && bytes->size() == BoxCipher::kKeySize) {
        key.emplace();
        std::copy(bytes->begin(), bytes->end(), key->begin());
      } else {
        logger().warning("The stored storage key is not 32 bytes of base64url text");
      }
    }
  } catch (const KeyringLockedError&) {
    logger().warning("The storage key could not be read", std::current_exception());
    throw;
  } catch (...) {
    logger().warning("The storage key could not be read or kept", std::current_exception());
  }
  if (!key) throw Error("Failed to init SecureStore");
  cipher_ = std::make_shared<const BoxCipher>(*key);
}

}  // namespace tessel::store

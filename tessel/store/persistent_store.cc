/*
 * Opens a store's encrypted box, with one cipher created for all stores, and moves in the
 * unencrypted box of earlier versions when its file is still there. sharedCipher lets only the
 * first caller run SecureStore::init, while later callers suspend in JoinCipherInit and resume
 * with its result or error. Migration copies every entry, flushes, closes the old box and deletes
 * its files on a worker.
 */
#include "tessel/store/persistent_store.h"

#include <coroutine>
#include <filesystem>

#include "tessel/async/worker.h"
#include "tessel/log/print.h"
#include "tessel/store/secure_store.h"
#include "tessel/utils/paths.h"

namespace tessel::store {
namespace {

namespace fs = std::filesystem;

// The one cipher initialisation that every store waits for.
struct CipherInit {
  bool running = false;
  std::vector<std::coroutine_handle<>> waiters;
  std::exception_ptr error;
};

CipherInit& cipherInit() {
  static CipherInit instance;
  return instance;
}

struct JoinCipherInit {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) { cipherInit().waiters.push_back(waiter); }
  void await_resume() const {
    if (cipherInit().error) std::rethrow_exception(cipherInit().error);
  }
};

Task<std::shared_ptr<const BoxCipher>> sharedCipher() {
  SecureStore& secure = SecureStore::shared();
  if (secure.cipher()) co_return secure.cipher();
  CipherInit& state = cipherInit();
  // A later caller waits here instead of starting a second init, and gets the first caller's error
  // rethrown.
  if (state.running) {
    co_await JoinCipherInit{};
    co_return secure.cipher();
  }
  state.running = true;
  // Cleared at each attempt, so after a failure the next call tries init again.
  state.error = nullptr;
  try {
    co_await secure.init();
  } catch (...) {
    state.error = std::current_exception();
  }
  // Cleared before the waiters resume, so any of them that call again start a fresh attempt.
  state.running = false;
  for (auto waiter : std::exchange(state.waiters, {})) waiter.resume();
  if (state.error) std::rethrow_exception(state.error);
  co_return secure.cipher();
}

void removeBoxFiles(const std::string& path) {
  // Removes the database together with SQLite's write-ahead log and shared-memory files.
  for (const char* suffix : {"-wal", "-shm", ""}) fs::remove(path + suffix);
}

}  // namespace

Box& PersistentStore::box() const { return *sharedBox(); }

const std::shared_ptr<Box>& PersistentStore::sharedBox() const {
  // Using the store before init has finished throws rather than handing out a null box.
  if (!box_) throw Error("Store \"" + boxName_ + "\" is used before it was opened");
  return box_;
}

Task<void> PersistentStore::init() {
  std::shared_ptr<const BoxCipher> cipher = co_await sharedCipher();
  co_await init(Paths::doc(), std::move(cipher));
}

Task<void> PersistentStore::init(std::string directory, std::shared_ptr<const BoxCipher> cipher) {
  box_ = co_await Box::open(boxName_ + "_enc", directory, std::move(cipher), entrySummaries());
  if (fs::exists(Box::filePath(boxName_, directory))) {
    try {
      co_await migrate(directory);
      dprint("Migrated " + boxName_);
    } catch (...) {
      // A failed migration is only logged; init still completes with the new box open.
      dprint("Failed to migrate " + boxName_ + ": " + describe(std::current_exception()).text);
    }
  }
  // Entries moved in from an earlier version keep no time: they are older than any change.
  if (stampsEntries_) box_->stampEntries();
}

Task<void> PersistentStore::migrate(std::string directory) {
  std::shared_ptr<Box> old = co_await Box::open(boxName_, directory, nullptr);
  // What cannot be read cannot be moved; the old file stays for a later attempt.
  if (old->unreadableCount() > 0) {
    old->close();
    throw Error(std::to_string(old->unreadableCount()) + " unreadable entries in " + old->path());
  }
  for (const auto& [key, value] : old->entries()) {
    Task<void> written = box_->put(key, value);
  }
  // Only once the copies are on disk may the old file go.
  co_await box_->flush();
  old->close();
  std::string path = old->path();
  auto remove = [path] { removeBoxFiles(path); };
  co_await onWorker(std::move(remove));
}

}  // namespace tessel::store

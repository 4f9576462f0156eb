#pragma once

#include <chrono>
#include <concepts>
#include <exception>
#include <string>

#include "tessel/async/spawn.h"
#include "tessel/async/task.h"
#include "tessel/async/timer.h"
#include "tessel/error/error.h"
#include "tessel/log/logger.h"
#include "tessel/node/funcs.h"
#include "tessel/sync/remote_storage.h"
#include "tessel/utils/paths.h"

namespace tessel::sync {

// A record that the server's copy can be merged into the local state from.
template <class T>
concept Mergeable = requires(const T& record) {
  { record.mergeFromRemote() } -> std::same_as<Task<void>>;
};

// Keeps one backup file on a remote storage: download it, merge it into the local state, upload
// the merged state.
template <Mergeable T>
class SyncIface {
 public:
  virtual ~SyncIface() = default;

  // The storage to use, or none when sync is off.
  virtual Task<RemoteStorage*> remoteStorage() const = 0;
  virtual Task<T> fromFile(std::string path) const = 0;
  // Writes the local state to the local backup file.
  virtual Task<void> saveToFile() const = 0;

  // Starts a run unless one started within the last 5 s; nobody waits for it, and how it
  // ended goes to reportRun.
  void sync(RemoteStorage* storage = nullptr) const {
    Funcs::throttle([this, storage] { spawn(runAndReport(storage)); }, "SyncIface.sync", 5000);
  }

  // Told how each run that `sync` started ended: with none when it succeeded.
  virtual void reportRun(std::exception_ptr failure) const {
    if (failure) Loggers::app().warning("Sync failed", failure);
  }

  // Saves the local state and uploads it to `storage`, or to the one the settings choose.
  Task<void> backup(RemoteStorage* storage = nullptr) const {
    if (!storage) storage = co_await remoteStorage();
    if (!storage) co_return;
    co_await saveToFile();
    co_await storage->upload(Paths::bakName());
  }

  // One run of the sync steps, which `sync` starts without waiting. Only a remote file that
  // does not exist yet lets the local state become the first copy; any other failure of the
  // download ends the run with its error before anything changes. A remote backup that cannot
  // be read or merged (damaged, from another version, or a local write failed) ends the run
  // with its error too: uploading the local state over it could drop chats only the remote
  // holds.
  // A run with a `chosen` storage, such as the last one when sync is switched off, uploads to
  // it whatever the settings say by then.
  Task<void> run(RemoteStorage* chosen = nullptr) const {
    // Asked even when the storage is chosen: it readies the storage with the stored login.
    RemoteStorage* storage = co_await remoteStorage();
    if (chosen) storage = chosen;
    if (!storage) co_return;
    bool downloaded = true;
    try {
      co_await storage->download(Paths::bakName());
    } catch (const RemoteFileMissing&) {
      downloaded = false;
    }
    if (!downloaded) {
      co_await backup(storage);
      co_return;
    }
    const T remote = co_await fromFile(Paths::bak());
    co_await remote.mergeFromRemote();
    // Lets the merge's box writes settle before the new backup is taken.
    co_await sleepFor(std::chrono::milliseconds(37));
    co_await backup(storage);
  }

 private:
  Task<void> runAndReport(RemoteStorage* storage) const {
    std::exception_ptr failure;
    try {
      co_await run(storage);
    } catch (...) {
      failure = std::current_exception();
    }
    reportRun(failure);
  }
};

}  // namespace tessel::sync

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

// A record that can be merged into the local state.
template <class T>
concept Mergeable = requires(const T& record) {
  { record.merge(false) } -> std::same_as<Task<void>>;
};

// Keeps one backup file on a remote storage: download it, merge it when newer, upload the
// local state.
template <Mergeable T>
class SyncIface {
 public:
  virtual ~SyncIface() = default;

  // The storage to use, or none when sync is off.
  virtual Task<RemoteStorage*> remoteStorage() const = 0;
  virtual Task<T> fromFile(std::string path) const = 0;
  // Writes the local state to the local backup file.
  virtual Task<void> saveToFile() const = 0;

  // Starts a run unless one started within the last 5 s; nobody waits for it.
  void sync(RemoteStorage* storage = nullptr) const {
    Funcs::throttle([this, storage] { spawn(run(storage)); }, "SyncIface.sync", 5000);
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
  // be read or merged (damaged, from a newer version, or a local write failed) ends the run
  // too: uploading the local state over it could drop chats only the remote holds.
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
    try {
      const T remote = co_await fromFile(Paths::bak());
      co_await remote.merge(false);
    } catch (const Error&) {
      Loggers::app().warning("Sync iCloud backup", std::current_exception());
      co_return;
    }
    // Lets the merge's box writes settle before the new backup is taken.
    co_await sleepFor(std::chrono::milliseconds(37));
    co_await backup(storage);
  }
};

}  // namespace tessel::sync

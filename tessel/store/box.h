#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/async/task.h"
#include "tessel/store/box_cipher.h"
#include "tessel/store/entry_summaries.h"
#include "tessel/store/stored_entries.h"
#include "tessel/store/value.h"

namespace tessel::store {

class BoxWriter;

// A named key-value box held in memory and kept in its own file. Reads are served from
// memory (for a box with summaries, what its summaries hold; see EntrySummaries); a write is
// visible at once, announced to the box's watchers, and committed by a background writer.
// Main thread only.
class Box {
 public:
  using Entries = std::map<std::string, Value, std::less<>>;
  using Watcher = std::function<void(const std::string& key)>;

  // Ends a watch when destroyed.
  class Watch {
   public:
    Watch() = default;
    Watch(Watch&& other) noexcept;
    Watch& operator=(Watch&& other) noexcept;
    ~Watch();
    explicit operator bool() const { return box_ != nullptr; }

   private:
    friend class Box;
    Watch(Box* box, int id) : box_(box), id_(id) {}
    Box* box_ = nullptr;
    int id_ = 0;
  };

  // Opens the box `name` from `<directory>/<name>.hive`, creating it when missing; sealed
  // with `cipher` when given. Rows that do not decrypt or decode are counted, logged and
  // left as they are. Fails with BoxError when the file cannot be opened or read.
  // With `summaries`, only the entries' summaries are read (see EntrySummaries); a file
  // written before summaries were kept is read whole once and gets them.
  static Task<std::shared_ptr<Box>> open(std::string name, std::string directory,
                                         std::shared_ptr<const BoxCipher> cipher,
                                         std::shared_ptr<const EntrySummaries> summaries = nullptr);
  // The file a box of that name lives in.
  static std::string filePath(const std::string& name, const std::string& directory);

  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;
  ~Box();

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  // What the rows are sealed with; none for a plain box.
  const std::shared_ptr<const BoxCipher>& cipher() const { return cipher_; }
  size_t unreadableCount() const { return unreadable_; }
  // Where entries known by their summaries are read from; none for a box without summaries.
  const std::shared_ptr<const StoredEntries>& storedEntries() const { return stored_; }

  const Value* get(std::string_view key) const;
  Value get(std::string_view key, const Value& fallback) const;
  bool containsKey(std::string_view key) const { return entries_.contains(key); }
  // Every entry in key order.
  const Entries& entries() const { return entries_; }
  std::vector<std::string> keys() const;

  // Both apply at once; the task completes when the change is on disk, or fails with the
  // reason it could not be written. Nobody has to await it.
  Task<void> put(std::string key, Value value);
  Task<void> remove(std::string key);
  // Completes when every change made so far is on disk.
  Task<void> flush();
  // Waits for pending changes and releases the file; the box must not be used after.
  void close();

  // For a box with summaries, which reads its rows only when asked: reads every row once on
  // a worker, counts and logs the rows that do not read and takes their entries out of
  // memory (their rows stay untouched), and stores the summaries that are missing or do not
  // match their rows. Completes with the keys of the entries taken out.
  Task<std::vector<std::string>> checkStored();

  // From now on each put and remove of a key that is not internal also stamps the key's change
  // time (see entry_times.h), so that two copies of the box can be merged entry by entry.
  void stampEntries() { stampsEntries_ = true; }

  [[nodiscard]] Watch watch(Watcher watcher);
  size_t watcherCount() const { return watchers_.size(); }

 private:
  struct OpenState;
  struct CheckResult;
  Box(std::string name, std::string path, std::shared_ptr<const BoxCipher> cipher,
      std::shared_ptr<const EntrySummaries> summaries, OpenState state);
  Task<void> write(std::string key, std::optional<Value> value);
  void announce(const std::string& key);
  void unwatch(int id);

  std::string name_;
  std::string path_;
  std::shared_ptr<const BoxCipher> cipher_;
  std::shared_ptr<const EntrySummaries> summaries_;
  std::shared_ptr<const StoredEntries> stored_;
  Entries entries_;
  size_t unreadable_ = 0;
  std::unique_ptr<BoxWriter> writer_;
  bool stampsEntries_ = false;
  // Keys written while a check reads the file: what it found for them is already old.
  std::optional<std::set<std::string, std::less<>>> writtenWhileChecking_;
  std::vector<std::pair<int, std::shared_ptr<const Watcher>>> watchers_;
  int nextWatchId_ = 1;
};

// Blocks until every open box has committed what was written to it. Run before the
// process exits.
void flushAllBoxes();
// Flushes all boxes at normal exit and on SIGTERM, SIGINT and SIGHUP before the process
// ends; needs a running main loop for the signals.
void installExitFlush();

}  // namespace tessel::store

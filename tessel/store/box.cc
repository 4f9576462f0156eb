/*
 * Keeps a named key-value store in memory, loaded from its .hive file on the worker and written
 * back through a queued BoxWriter. Loading decodes rows in chunks on another thread and, with a
 * cipher, decrypts each row with its id sealed in. With summaries configured, the box stores a
 * summary row beside each full row and keeps in memory only what each summary expands to. Writes
 * change memory first, notify watchers and return a task that ends when the writer has stored the
 * change. checkStored later compares full rows with their summaries, queues corrected ones and
 * drops entries whose rows no longer read.
 */
#include "tessel/store/box.h"

#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <variant>

#include "tessel/async/shared_work.h"
#include "tessel/async/spawn.h"
#include "tessel/async/worker.h"
#include "tessel/log/logger.h"
#include "tessel/store/box_file.h"
#include "tessel/store/box_writer.h"
#include "tessel/store/box_x.h"
#include "tessel/store/entry_codec.h"
#include "tessel/store/entry_times.h"
#include "tessel/store/value_codec.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/strings.h"

namespace tessel::store {
namespace {

// Used by flush on a closed box, whose task has nothing to wait for.
Task<void> alreadyDone() { co_return; }

const log::Logger& boxLogger() {
  static const log::Logger logger("Box");
  return logger;
}

// A summary row's plain payload: its kind, then the key and the summary, or the whole value
// for an entry kept whole.
enum class SummaryKind : char { whole = 0, summary = 1 };

// One kind byte, then encodeEntry of the key with the summary, or with the full value when
// summarize returns none; an entry without a summary thus gives byte 0 followed by the encoded key
// and value.
std::string summaryPayload(const EntrySummaries& summaries, std::string_view key,
                           const Value& value) {
  const std::optional<Value> summary = summaries.summarize(value);
  std::string payload(1, static_cast<char>(summary ? SummaryKind::summary : SummaryKind::whole));
  payload += encodeEntry(key, summary ? *summary : value);
  return payload;
}

// The entry a summary row stands for in memory.
std::pair<std::string, Value> entryFromSummary(const EntrySummaries& summaries,
                                               const std::shared_ptr<const StoredEntries>& stored,
                                               std::string_view payload) {
  // Checked first because substr(1) on an empty view would throw std::out_of_range instead of a
  // DecodeError.
  if (payload.empty()) throw DecodeError("Empty summary");
  auto [key, value] = decodeEntry(payload.substr(1));
  // A kind byte outside the enum matches neither case and reaches the throw below.
  switch (static_cast<SummaryKind>(payload[0])) {
    case SummaryKind::whole:
      return {std::move(key), std::move(value)};
    case SummaryKind::summary: {
      // Expansion receives the stored entries, so it can reach the file for what the summary
      // leaves out.
      Value expanded = summaries.expand(key, value, stored);
      return {std::move(key), std::move(expanded)};
    }
  }
  throw DecodeError("Unknown kind of summary");
}

// For example, a count of 1 logs "1 unreadable entry left untouched" and a count of 3 logs "3
// unreadable entries …", followed by `which` when given.
void logUnreadable(const std::string& name, size_t count, const std::string& which = {}) {
  boxLogger().warning("Box \"" + name + "\": " + std::to_string(count) + " unreadable entr" +
                      (count == 1 ? "y" : "ies") + " left untouched" + which);
}

}  // namespace

// Carries what the worker's load produced to the constructor, which hands the file on to the
// writer.
struct Box::OpenState {
  std::unique_ptr<BoxFile> file;
  Entries entries;
  size_t unreadable = 0;
  // Summaries of a file from before they were kept, for the writer to add.
  std::vector<BoxFile::Change> missingSummaries;
};

// A box named "notes" is stored as "notes.hive" in the directory.
std::string Box::filePath(const std::string& name, const std::string& directory) {
  return joinPath(directory, name + ".hive");
}

namespace {

using DecodedEntry = std::pair<std::string, Value>;
using PayloadDecoder = std::function<DecodedEntry(std::string_view payload)>;

struct DecodedRows {
  std::vector<DecodedEntry> entries;
  size_t unreadable = 0;
};

// Plain payloads of a run of rows, kept end to end in one buffer. Rows of an unencrypted box
// also keep their id, which must be the entry's key.
struct RowChunk {
  std::string bytes;
  // Each row's extent inside `bytes`; the rows are never copied out separately.
  std::vector<std::pair<size_t, size_t>> rows;  // offset, size
  // Left empty when the box is encrypted, which makes decodeChunk skip the id check.
  std::vector<std::string> ids;
};

// Decodes a chunk; a row that fails is only counted.
DecodedRows decodeChunk(const RowChunk& chunk, const PayloadDecoder& decode) {
  // A row whose decode throws an Error, or whose key differs from its id, is counted as
  // unreadable; the chunk itself never fails.
  DecodedRows decoded;
  decoded.entries.reserve(chunk.rows.size());
  const std::string_view bytes = chunk.bytes;
  for (size_t i = 0; i < chunk.rows.size(); ++i) {
    try {
      auto [key, value] = decode(bytes.substr(chunk.rows[i].first, chunk.rows[i].second));
      if (!chunk.ids.empty() && key != chunk.ids[i]) throw DecodeError("Misplaced entry");
      decoded.entries.emplace_back(std::move(key), std::move(value));
    } catch (const Error&) {
      ++decoded.unreadable;
    }
  }
  return decoded;
}

using RowReader = std::function<void(const BoxFile::RowVisitor&)>;

// Opens and decodes every row `readRows` gives. Rows are decrypted straight out of the
// database's buffers, and every full chunk is decoded on another thread while the next one
// is read.
void readEntries(const RowReader& readRows, const BoxCipher* cipher,
                 const std::function<std::string_view(std::string_view id, std::string&)>& sealedTo,
                 const PayloadDecoder& decode, Box::Entries& entries, size_t& unreadable) {
  // How many rows make a chunk worth handing to another thread.
  constexpr size_t kChunkRows = 1024;
  // Chunks given to add are decoded by this function elsewhere, and finish returns every decoded
  // part.
  SharedWork<RowChunk, DecodedRows> decoding(
      [&decode](const RowChunk& full, std::monostate&) { return decodeChunk(full, decode); });
  RowChunk chunk;
  // Reused for every row; sealedTo returns a view into it that is valid only until the next call.
  std::string associated;
  readRows([&](std::string_view id, std::string_view data) {
    const size_t offset = chunk.bytes.size();
    // Unencrypted rows are copied as they are, and their ids are kept for the key check.
    if (!cipher) {
      chunk.bytes.append(data);
      chunk.ids.emplace_back(id);
    } else if (!cipher->appendOpened(sealedTo(id, associated), data, chunk.bytes)) {
      // The row id is sealed in too: a row moved under another id does not open either.
      ++unreadable;
      return;
    }
    chunk.rows.emplace_back(offset, chunk.bytes.size() - offset);
    // The exchange leaves an empty chunk, so the next row starts a new one.
    if (chunk.rows.size() == kChunkRows) decoding.add(std::exchange(chunk, {}));
  });
  // The last, partial chunk goes in with finish, even when it holds no rows.
  for (DecodedRows& part : decoding.finish(std::move(chunk))) {
    unreadable += part.unreadable;
    // insert_or_assign lets a part read later replace an earlier value under the same key.
    for (auto& [key, value] : part.entries) entries.insert_or_assign(std::move(key), std::move(value));
  }
}

}  // namespace

Task<std::shared_ptr<Box>> Box::open(std::string name, std::string directory,
                                     std::shared_ptr<const BoxCipher> cipher,
                                     std::shared_ptr<const EntrySummaries> summaries) {
  std::string path = filePath(name, directory);
  // Created only when summaries are used, for their expansion to read full entries back from the
  // file.
  auto stored = summaries ? std::make_shared<const StoredEntries>(path, name, cipher) : nullptr;
  // Everything is captured by value because the lambda runs on the worker after this coroutine has
  // suspended.
  auto load = [name, path, cipher, summaries, stored] {
    OpenState state;
    state.file = std::make_unique<BoxFile>(path, name, summaries != nullptr);
    BoxFile& file = *state.file;
    // When the file reports true from summariesFromBefore, memory is filled from the summary rows
    // alone and no full row is read.
    if (summaries && file.summariesFromBefore()) {
      readEntries([&](const BoxFile::RowVisitor& onRow) { file.readSummaries(onRow); },
                  cipher.get(),
                  [&](std::string_view id, std::string& buffer) {
                    return summaryAssociatedData(name, id, buffer);
                  },
                  [&](std::string_view payload) {
                    return entryFromSummary(*summaries, stored, payload);
                  },
                  state.entries, state.unreadable);
      return state;
    }
    readEntries([&](const BoxFile::RowVisitor& onRow) { file.readAll(onRow); }, cipher.get(),
                [&](std::string_view id, std::string& buffer) {
                  return associatedData(name, id, buffer);
                },
                &decodeEntry, state.entries, state.unreadable);
    // Without summaries the full values stay in memory as they are.
    if (!summaries) return state;
    // Read whole this once; from now on only what the summaries hold stays in memory.
    for (auto& [key, value] : state.entries) {
      std::string payload = summaryPayload(*summaries, key, value);
      std::string rowId = cipher ? cipher->rowId(key) : key;
      // An entry kept whole keeps its full value; only a real summary replaces it with its
      // expansion.
      if (static_cast<SummaryKind>(payload[0]) == SummaryKind::summary) {
        value = entryFromSummary(*summaries, stored, payload).second;
      }
      // A change that carries the summary payload and no data, for the writer to add beside the
      // existing full row.
      state.missingSummaries.push_back(
          BoxFile::Change{std::move(rowId), std::nullopt, std::move(payload), true});
    }
    return state;
  };
  // All file reading and decoding run on the worker.
  OpenState state = co_await onWorker(std::move(load));
  if (state.unreadable > 0) logUnreadable(name, state.unreadable);
  // stored_ is set after construction and before the box is handed to the caller.
  auto box = std::shared_ptr<Box>(new Box(std::move(name), std::move(path), std::move(cipher),
                                          std::move(summaries), std::move(state)));
  box->stored_ = std::move(stored);
  co_return box;
}

Box::Box(std::string name, std::string path, std::shared_ptr<const BoxCipher> cipher,
         std::shared_ptr<const EntrySummaries> summaries, OpenState state)
    : name_(std::move(name)),
      path_(std::move(path)),
      cipher_(std::move(cipher)),
      summaries_(std::move(summaries)),
      entries_(std::move(state.entries)),
      unreadable_(state.unreadable),
      writer_(std::make_unique<BoxWriter>(std::move(state.file), cipher_, name_, name_)) {
  // Nobody waits for these: a failure is logged, and the next start adds them again.
  for (BoxFile::Change& change : state.missingSummaries) writer_->enqueue(std::move(change));
}

Box::~Box() = default;

// Returns null when the key is absent; otherwise a pointer into the in-memory entries.
const Value* Box::get(std::string_view key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

// Returns a copy, either of the stored value or of the fallback.
Value Box::get(std::string_view key, const Value& fallback) const {
  const Value* value = get(key);
  return value ? *value : fallback;
}

std::vector<std::string> Box::keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.first);
  return keys;
}

Task<void> Box::put(std::string key, Value value) {
  return write(std::move(key), std::move(value));
}

Task<void> Box::remove(std::string key) { return write(std::move(key), std::nullopt); }

// Not a coroutine, so a closed box throws at the call itself, before any task exists.
Task<void> Box::write(std::string key, std::optional<Value> value) {
  if (!writer_) throw Error("Box \"" + name_ + "\" is closed");
  // Encrypted boxes store rows under the cipher's row id; plain boxes use the key itself.
  BoxFile::Change change{cipher_ ? cipher_->rowId(key) : key};
  if (value) {
    // Encoded now: the value may be changed by its holders once this returns.
    change.data = encodeEntry(key, *value);
    if (summaries_) change.summary = summaryPayload(*summaries_, key, *value);
    // Memory changes at once, before the writer has stored anything, so get sees the new value
    // immediately.
    entries_.insert_or_assign(key, std::move(*value));
  } else {
    entries_.erase(key);
  }
  std::shared_ptr<WriteTicket> ticket = writer_->enqueue(std::move(change));
  // Recorded while a check runs, so checkStored does not overwrite this key with what it read
  // before.
  if (writtenWhileChecking_) writtenWhileChecking_->insert(key);
  // Internal keys are not stamped; the stamp is itself a put that is spawned and not awaited.
  if (stampsEntries_ && !key.starts_with(kInternalKeyPrefix)) {
    EntryTimes times = entryTimes(*this);
    times[key] = nowMillis();
    spawn(put(std::string(kEntryTimesKey), toValue(times)));
  }
  // Watchers are told after memory has changed, so they read the new value.
  announce(key);
  // The returned task ends when the writer reports this change done.
  return awaitTicket(std::move(ticket));
}

Task<void> Box::flush() {
  // A closed box has nothing left to write.
  if (!writer_) return alreadyDone();
  // The barrier ends once every change queued before it has been handled.
  return awaitTicket(writer_->barrier());
}

// After this, write throws and flush finishes at once.
void Box::close() { writer_.reset(); }

// Built on the worker by checkStored and applied back on the calling side.
struct Box::CheckResult {
  // A summary to store, and what memory holds for its entry from now on.
  struct Repair {
    std::string key;
    Value value;
    BoxFile::Change change;
  };
  std::vector<Repair> repairs;
  // Summaries whose rows are gone, by key when the summary reads.
  std::vector<std::pair<std::optional<std::string>, BoxFile::Change>> orphans;
  size_t unreadable = 0;
  // The keys of unreadable rows, known through their summaries.
  std::vector<std::string> unreadableKeys;
};

Task<std::vector<std::string>> Box::checkStored() {
  // Nothing to compare without summaries, and nothing can be written to a closed box.
  if (!summaries_ || !writer_) co_return std::vector<std::string>{};
  // Flushed first so the file holds every queued change before the check reads it.
  co_await flush();
  auto check = [name = name_, path = path_, cipher = cipher_, summaries = summaries_,
                stored = stored_] {
    CheckResult result;
    // The worker opens its own BoxFile rather than sharing the writer's.
    BoxFile file(path, name, true);
    auto opened = [&](std::string_view sealed, std::string_view associated) {
      // Without a cipher the bytes pass through unchanged.
      return cipher ? cipher->open(associated, sealed) : std::optional<std::string>(sealed);
    };
    // A summary needs its kind byte and at least one more byte to hold a key; one that fails to
    // decode gives none.
    auto keyOf = [](std::string_view summary) -> std::optional<std::string> {
      if (summary.size() < 2) return std::nullopt;
      try {
        return decodeEntry(summary.substr(1)).first;
      } catch (const Error&) {
        return std::nullopt;
      }
    };
    std::string associated;
    // Plain summaries by row id; empty for one that does not open.
    std::unordered_map<std::string, std::string> summaryById;
    // All summaries are read first so each full row can be matched to its summary below.
    file.readSummaries([&](std::string_view id, std::string_view sealed) {
      summaryById.emplace(id, opened(sealed, summaryAssociatedData(name, id, associated))
                                  .value_or(std::string()));
    });
    file.readAll([&](std::string_view id, std::string_view data) {
      std::string summary;
      if (const auto found = summaryById.find(std::string(id)); found != summaryById.end()) {
        summary = std::move(found->second);
        // Matched summaries are removed, so whatever remains afterwards has no full row.
        summaryById.erase(found);
      }
      try {
        const auto plain = opened(data, associatedData(name, id, associated));
        if (!plain) throw DecodeError("Row does not open");
        auto [key, value] = decodeEntry(*plain);
        if (!cipher && key != id) throw DecodeError("Misplaced entry");
        std::string expected = summaryPayload(*summaries, key, value);
        // A stored summary identical to the one the row yields needs no repair.
        if (expected == summary) return;
        // What memory should hold once the corrected summary is stored.
        Value held = entryFromSummary(*summaries, stored, expected).second;
        result.repairs.push_back({std::move(key), std::move(held),
                                  BoxFile::Change{std::string(id), std::nullopt,
                                                  std::move(expected), true}});
      } catch (const Error&) {
        // The row's key is known only when its summary opens and decodes.
        ++result.unreadable;
        if (auto key = keyOf(summary)) result.unreadableKeys.push_back(std::move(*key));
      }
    });
    for (auto& [id, summary] : summaryById) {
      // A change with neither data nor summary under the orphan's row id.
      result.orphans.emplace_back(keyOf(summary), BoxFile::Change{id, std::nullopt, std::nullopt, true});
    }
    return result;
  };
  // From here until the result is applied, write records the keys it touches.
  writtenWhileChecking_.emplace();
  CheckResult result;
  try {
    result = co_await onWorker(std::move(check));
  } catch (...) {
    // Reset on failure too, so write does not keep recording after the check has ended.
    writtenWhileChecking_.reset();
    throw;
  }
  const std::set<std::string, std::less<>> written = std::move(*writtenWhileChecking_);
  writtenWhileChecking_.reset();
  // What was written meanwhile came with its own summary; what the check read of it is old.
  for (CheckResult::Repair& repair : result.repairs) {
    // A key written during the check already has a fresh summary, and a box closed meanwhile takes
    // no more changes.
    if (written.contains(repair.key) || !writer_) continue;
    writer_->enqueue(std::move(repair.change));
    entries_.insert_or_assign(repair.key, std::move(repair.value));
    announce(repair.key);
  }
  for (auto& [key, change] : result.orphans) {
    if ((key && written.contains(*key)) || !writer_) continue;
    writer_->enqueue(std::move(change));
    // Watchers hear only of keys that were actually in memory.
    if (key && entries_.erase(*key) > 0) announce(*key);
  }
  std::vector<std::string> takenOut;
  for (const std::string& key : result.unreadableKeys) {
    // takenOut lists only entries that were really removed and not written during the check.
    if (written.contains(key) || entries_.erase(key) == 0) continue;
    takenOut.push_back(key);
    announce(key);
  }
  // Replaces the count from opening with the one from this check.
  unreadable_ = result.unreadable;
  if (unreadable_ > 0) {
    std::string which;
    // For example, unreadable keys "a" and "b" add ": a, b" to the log line.
    for (const std::string& key : result.unreadableKeys) which += (which.empty() ? ": " : ", ") + key;
    logUnreadable(name_, unreadable_, which);
  }
  co_return takenOut;
}

void Box::announce(const std::string& key) {
  // A copy, so a watcher that ends its own watch does not disturb the walk.
  const auto watchers = watchers_;
  // The shared pointers in the copy keep each watcher alive even if its watch ends during the
  // walk.
  for (const auto& entry : watchers) (*entry.second)(key);
}

Box::Watch Box::watch(Watcher watcher) {
  // Ids only grow, so an ended watch's id is never reused.
  const int id = nextWatchId_++;
  watchers_.emplace_back(id, std::make_shared<const Watcher>(std::move(watcher)));
  // The Watch holds the box by plain pointer, so it must end before the box does.
  return Watch(this, id);
}

void Box::unwatch(int id) {
  std::erase_if(watchers_, [id](const auto& entry) { return entry.first == id; });
}

// The moved-from watch has no box and does nothing when destroyed.
Box::Watch::Watch(Watch&& other) noexcept
    : box_(std::exchange(other.box_, nullptr)), id_(other.id_) {}

Box::Watch& Box::Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    // The watch this one held is ended before it takes over the other's.
    if (box_) box_->unwatch(id_);
    box_ = std::exchange(other.box_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

Box::Watch::~Watch() {
  if (box_) box_->unwatch(id_);
}

namespace {

// Runs from the main loop after a termination signal; it flushes every box, then restores the
// default action and raises the signal again, so the process ends as that signal would have ended
// it.
gboolean flushAndEnd(gpointer signal) {
  flushAllBoxes();
  const int number = GPOINTER_TO_INT(signal);
  std::signal(number, SIG_DFL);
  std::raise(number);
  return G_SOURCE_REMOVE;
}

}  // namespace

void installExitFlush() {
  // A second call does nothing, so handlers are never registered twice.
  static bool installed = false;
  if (installed) return;
  installed = true;
  // A normal exit also flushes every box.
  std::atexit(&flushAllBoxes);
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    // GLib delivers these signals through the main loop rather than in signal context, so the
    // flush runs only while the loop is running.
    g_unix_signal_add(number, &flushAndEnd, GINT_TO_POINTER(number));
  }
}

}  // namespace tessel::store

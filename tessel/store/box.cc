#include "tessel/store/box.h"

#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <utility>
#include <variant>

#include "tessel/async/shared_work.h"
#include "tessel/async/spawn.h"
#include "tessel/async/worker.h"
#include "tessel/log/logger.h"
#include "tessel/store/box_file.h"
#include "tessel/store/box_writer.h"
#include "tessel/store/box_x.h"
#include "tessel/store/entry_times.h"
#include "tessel/store/value_codec.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/strings.h"

namespace tessel::store {
namespace {

// A row's plain payload: the key, then the encoded value.
std::string encodeEntry(std::string_view key, const Value& value) {
  BinaryWriter writer;
  writer.writeVarint(key.size());
  writer.bytes().append(key);
  writer.writeValue(value);
  return writer.take();
}

std::pair<std::string, Value> decodeEntry(std::string_view payload) {
  BinaryReader reader(payload);
  const uint64_t keySize = reader.readVarint();
  const size_t keyStart = reader.position();
  if (keySize > payload.size() - keyStart) throw DecodeError("Key longer than its row");
  std::string key(payload.substr(keyStart, keySize));
  Value value = decodeValue(payload.substr(keyStart + keySize));
  return {std::move(key), std::move(value)};
}

Task<void> alreadyDone() { co_return; }

const log::Logger& boxLogger() {
  static const log::Logger logger("Box");
  return logger;
}

}  // namespace

struct Box::OpenState {
  std::unique_ptr<BoxFile> file;
  Entries entries;
  size_t unreadable = 0;
};

std::string Box::filePath(const std::string& name, const std::string& directory) {
  return joinPath(directory, name + ".hive");
}

namespace {

struct DecodedRows {
  std::vector<std::pair<std::string, Value>> entries;
  size_t unreadable = 0;
};

// Plain payloads of a run of rows, kept end to end in one buffer. Rows of an unencrypted box
// also keep their id, which must be the entry's key.
struct RowChunk {
  std::string bytes;
  std::vector<std::pair<size_t, size_t>> rows;  // offset, size
  std::vector<std::string> ids;
};

// Decodes a chunk; a row that fails is only counted.
DecodedRows decodeChunk(const RowChunk& chunk) {
  DecodedRows decoded;
  decoded.entries.reserve(chunk.rows.size());
  const std::string_view bytes = chunk.bytes;
  for (size_t i = 0; i < chunk.rows.size(); ++i) {
    try {
      auto [key, value] = decodeEntry(bytes.substr(chunk.rows[i].first, chunk.rows[i].second));
      if (!chunk.ids.empty() && key != chunk.ids[i]) throw DecodeError("Misplaced entry");
      decoded.entries.emplace_back(std::move(key), std::move(value));
    } catch (const DecodeError&) {
      ++decoded.unreadable;
    }
  }
  return decoded;
}

}  // namespace

Task<std::shared_ptr<Box>> Box::open(std::string name, std::string directory,
                                     std::shared_ptr<const BoxCipher> cipher) {
  std::string path = filePath(name, directory);
  auto load = [name, path, cipher] {
    OpenState state;
    state.file = std::make_unique<BoxFile>(path, name);
    // Rows are decrypted straight out of the database's buffers, and every full chunk is
    // decoded on another thread while the next one is read.
    constexpr size_t kChunkRows = 1024;
    SharedWork<RowChunk, DecodedRows> decoding(
        [](const RowChunk& full, std::monostate&) { return decodeChunk(full); });
    RowChunk chunk;
    std::string associated;
    size_t undecryptable = 0;
    state.file->readAll([&](std::string_view id, std::string_view data) {
      const size_t offset = chunk.bytes.size();
      if (!cipher) {
        chunk.bytes.append(data);
        chunk.ids.emplace_back(id);
      } else if (!cipher->appendOpened(associatedData(name, id, associated), data, chunk.bytes)) {
        // The row id is sealed in too: a row moved under another id does not open either.
        ++undecryptable;
        return;
      }
      chunk.rows.emplace_back(offset, chunk.bytes.size() - offset);
      if (chunk.rows.size() == kChunkRows) decoding.add(std::exchange(chunk, {}));
    });
    state.unreadable = undecryptable;
    for (DecodedRows& part : decoding.finish(std::move(chunk))) {
      state.unreadable += part.unreadable;
      for (auto& [key, value] : part.entries) {
        state.entries.insert_or_assign(std::move(key), std::move(value));
      }
    }
    return state;
  };
  OpenState state = co_await onWorker(std::move(load));
  if (state.unreadable > 0) {
    boxLogger().warning("Box \"" + name + "\": " + std::to_string(state.unreadable) +
                        " unreadable entr" + (state.unreadable == 1 ? "y" : "ies") +
                        " left untouched");
  }
  co_return std::shared_ptr<Box>(
      new Box(std::move(name), std::move(path), std::move(cipher), std::move(state)));
}

Box::Box(std::string name, std::string path, std::shared_ptr<const BoxCipher> cipher,
         OpenState state)
    : name_(std::move(name)),
      path_(std::move(path)),
      cipher_(std::move(cipher)),
      entries_(std::move(state.entries)),
      unreadable_(state.unreadable),
      writer_(std::make_unique<BoxWriter>(std::move(state.file), cipher_, name_, name_)) {}

Box::~Box() = default;

const Value* Box::get(std::string_view key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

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

Task<void> Box::write(std::string key, std::optional<Value> value) {
  if (!writer_) throw Error("Box \"" + name_ + "\" is closed");
  std::string rowId = cipher_ ? cipher_->rowId(key) : key;
  std::shared_ptr<WriteTicket> ticket;
  if (value) {
    // Encoded now: the value may be changed by its holders once this returns.
    ticket = writer_->enqueue(std::move(rowId), encodeEntry(key, *value));
    entries_.insert_or_assign(key, std::move(*value));
  } else {
    ticket = writer_->enqueue(std::move(rowId), std::nullopt);
    entries_.erase(key);
  }
  if (stampsEntries_ && !key.starts_with(kInternalKeyPrefix)) {
    EntryTimes times = entryTimes(*this);
    times[key] = nowMillis();
    spawn(put(std::string(kEntryTimesKey), toValue(times)));
  }
  announce(key);
  return awaitTicket(std::move(ticket));
}

Task<void> Box::flush() {
  // A closed box has nothing left to write.
  if (!writer_) return alreadyDone();
  return awaitTicket(writer_->barrier());
}

void Box::close() { writer_.reset(); }

void Box::announce(const std::string& key) {
  // A copy, so a watcher that ends its own watch does not disturb the walk.
  const auto watchers = watchers_;
  for (const auto& entry : watchers) (*entry.second)(key);
}

Box::Watch Box::watch(Watcher watcher) {
  const int id = nextWatchId_++;
  watchers_.emplace_back(id, std::make_shared<const Watcher>(std::move(watcher)));
  return Watch(this, id);
}

void Box::unwatch(int id) {
  std::erase_if(watchers_, [id](const auto& entry) { return entry.first == id; });
}

Box::Watch::Watch(Watch&& other) noexcept
    : box_(std::exchange(other.box_, nullptr)), id_(other.id_) {}

Box::Watch& Box::Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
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

gboolean flushAndEnd(gpointer signal) {
  flushAllBoxes();
  const int number = GPOINTER_TO_INT(signal);
  std::signal(number, SIG_DFL);
  std::raise(number);
  return G_SOURCE_REMOVE;
}

}  // namespace

void installExitFlush() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(&flushAllBoxes);
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(number, &flushAndEnd, GINT_TO_POINTER(number));
  }
}

}  // namespace tessel::store

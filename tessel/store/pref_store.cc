/*
 * Keeps the app's preferences in one process-wide map in memory and saves it as a JSON object
 * file. init loads the file on a worker and sets an unreadable one aside. set and remove change
 * the map at once and start a save that writes a snapshot on a worker. Each save carries a rising
 * generation, checked against the SaveOrder shared by the saves of the current path, so a save
 * overtaken by a newer one writes nothing.
 */
#include "tessel/store/pref_store.h"

#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "tessel/async/worker.h"
#include "tessel/json/fields.h"
#include "tessel/json/json.h"
#include "tessel/json/node.h"
#include "tessel/log/logger.h"
#include "tessel/store/atomic_file.h"
#include "tessel/utils/strings.h"

namespace tessel::store {
namespace {

namespace fs = std::filesystem;

// Saves run on workers; the newest snapshot always wins, whatever order they finish in.
struct SaveOrder {
  std::mutex mutex;
  uint64_t written = 0;
};

struct State {
  std::optional<std::string> path;
  std::map<std::string, Value, std::less<>> values;
  uint64_t generation = 0;
  std::shared_ptr<SaveOrder> order = std::make_shared<SaveOrder>();
};

State& state() {
  static State instance;
  return instance;
}

struct Loaded {
  std::map<std::string, Value, std::less<>> values;
  // Why the file was set aside, when it was.
  std::string problem;
};

// Runs on a worker: reads the file, setting an unreadable one aside.
Loaded load(const std::string& path) {
  Loaded loaded;
  std::ifstream in(path, std::ios::binary);
  // A missing or unopenable file yields no values and no problem.
  if (!in) return loaded;
  const std::string text(std::istreambuf_iterator<char>(in), {});
  try {
    const Value parsed = json::parse(text);
    json::requireObject(json::ValueNode(parsed));
    for (const auto& [key, value] : parsed.as<store::Map>()) loaded.values.emplace(key, value);
  } catch (const std::exception& error) {
    // Kept aside rather than overwritten by the next save.
    std::error_code ignored;
    // A failed rename is ignored; the values are dropped either way.
    fs::rename(path, path + ".unreadable", ignored);
    loaded.values.clear();
    loaded.problem = error.what();
  }
  return loaded;
}

}  // namespace

std::string PrefStore::defaultPath() {
  return joinPath(joinPath(g_get_user_data_dir(), "quorix"), "preferences.json");
}

Task<void> PrefStore::init() {
  if (isOpen()) co_return;
  co_await init(defaultPath());
}

Task<void> PrefStore::init(std::string path) {
  State& s = state();
  // Opening the path that is already open leaves the map in memory untouched.
  if (s.path == path) co_return;
  auto open = [path] {
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    if (error) throw Error("Cannot create the preferences directory: " + error.message());
    return load(path);
  };
  Loaded loaded = co_await onWorker(std::move(open));
  if (!loaded.problem.empty()) {
    Loggers::app().warning("Preferences at " + path +
                           " were unreadable and set aside: " + loaded.problem);
  }
  s.values = std::move(loaded.values);
  s.path = std::move(path);
  // The new path gets a fresh SaveOrder and generation, so saves still running for the old path
  // cannot block its writes or be blocked by them.
  s.order = std::make_shared<SaveOrder>();
  s.generation = 0;
}

bool PrefStore::isOpen() { return state().path.has_value(); }

const Value* PrefStore::find(const std::string& key) {
  const State& s = state();
  const auto found = s.values.find(key);
  return found == s.values.end() ? nullptr : &found->second;
}

// The memory changes at once; the returned task writes the file.
Task<bool> PrefStore::set(std::string key, Value value) {
  // Only integers and strings are stored; anything else leaves the map unchanged and yields false.
  if (!value.is<int64_t>() && !value.is<std::string>()) {
    dprint("PrefStore.set(\"" + key + "\") invalid type: " + value.typeName());
    return ready(false);
  }
  state().values.insert_or_assign(std::move(key), std::move(value));
  // set is not a coroutine, so the snapshot is taken at the call and generations follow the order
  // of calls. A failed write rethrows from the task rather than returning false.
  return confirm(save());
}

Task<void> PrefStore::remove(std::string key) {
  state().values.erase(key);
  return save();
}

Task<bool> PrefStore::confirm(Task<void> saved) {
  co_await std::move(saved);
  co_return true;
}

Task<void> PrefStore::save() {
  State& s = state();
  if (!s.path) throw Error("PrefStore is not initialized");
  Map snapshot(s.values.begin(), s.values.end());
  std::function<void()> write = [path = *s.path, text = json::write(Value(std::move(snapshot))),
                                 generation = ++s.generation, order = s.order] {
    std::lock_guard lock(order->mutex);
    // Example: saves 3 and 4 race. If 4 writes first, written becomes 4, and save 3 returns here
    // without overwriting the newer text.
    if (generation <= order->written) return;
    writeFileAtomically(path, text, 0600);
    order->written = generation;
  };
  return runOnWorker(std::move(write));
}

Task<void> PrefStore::runOnWorker(std::function<void()> job) { co_await onWorker(std::move(job)); }

}  // namespace tessel::store

#include "quorix_app/core/backup/backup.h"

#include <set>

#include "quorix_app/core/backup/safety_copy.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "tessel/async/spawn.h"
#include "tessel/async/worker.h"
#include "tessel/json/json.h"
#include "tessel/log/logger.h"
#include "tessel/node/r_nodes.h"
#include "tessel/store/atomic_file.h"
#include "tessel/store/box_x.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/paths.h"

namespace quorix::backup {
namespace {

using tessel::Task;
using tessel::store::Box;
using tessel::store::Map;
using tessel::store::Value;

// The backup holds API keys: only its owner may read the file.
constexpr unsigned backupFileMode = 0600;

const tessel::log::Logger& logger() {
  static const tessel::log::Logger instance("Backup");
  return instance;
}

std::set<std::string> keysOf(const Box& box) {
  const std::vector<std::string> keys = box.keys();
  return {keys.begin(), keys.end()};
}

// Makes `box` hold exactly `wanted` (first value per key), keeping the keys `keep` says to.
// Stamps the box after every change when `stamp` is set.
template <class Keep>
void replaceEntries(Box& box, const std::vector<std::pair<std::string, Value>>& wanted, bool stamp,
                    Keep keep) {
  std::set<std::string> written;
  for (const auto& [key, value] : wanted) {
    if (!written.insert(key).second) continue;
    tessel::spawn(box.put(key, value));
    if (stamp) tessel::spawn(tessel::store::updateLastModified(box));
  }
  for (const std::string& key : keysOf(box)) {
    if (written.contains(key) || keep(key)) continue;
    tessel::spawn(box.remove(key));
    if (stamp) tessel::spawn(tessel::store::updateLastModified(box));
  }
}

}  // namespace

Backup Backup::loadFromStore() {
  Backup snapshot;
  snapshot.lastModTime = store::Stores::lastModTime();
  for (auto& [id, chat] : store::Stores::history().fetchAll()) {
    snapshot.history.push_back(chat->frozen());
  }
  for (auto& [id, config] : store::Stores::config().fetchAll()) snapshot.configs.push_back(config);
  snapshot.tools = tessel::store::toJson(store::Stores::tool().box());
  return snapshot;
}

Task<std::string> Backup::backup() {
  // Written on a worker: the chats are frozen as they are now, and a long history unpacks
  // and writes for a while.
  co_return co_await tessel::onWorker(
      [snapshot = loadFromStore()] { return snapshot.toJsonString(); });
}

Task<void> Backup::backupToFile() {
  std::string document = co_await backup();
  auto write = [path = tessel::Paths::bak(), document = std::move(document)] {
    tessel::store::writeFileAtomically(path, document, backupFileMode);
  };
  co_await tessel::onWorker(std::move(write));
}

Task<std::string> Backup::saveSafetyCopy() {
  std::string document = co_await backup();
  auto write = [directory = tessel::Paths::doc(), document = std::move(document)] {
    return writeSafetyCopy(directory, document, tessel::nowMillis());
  };
  co_return co_await tessel::onWorker(std::move(write));
}

Task<void> Backup::merge(bool force) const {
  const int64_t local = store::Stores::lastModTime();
  if (!force && local >= lastModTime) {
    logger().info("Skip merge, local is newer");
    co_return;
  }
  // A merge replaces the local state wholesale; nothing it replaces may be lost for good.
  const std::string safetyCopy = co_await saveSafetyCopy();
  logger().info("Kept the local state before the merge in " + safetyCopy);

  std::vector<std::pair<std::string, Value>> chats;
  for (const auto& chat : history) {
    chats.emplace_back(chat.id, Value::record(std::make_shared<chat::ChatHistory>(chat)));
  }
  replaceEntries(store::Stores::history().box(), chats, true,
                 [](const std::string&) { return false; });

  std::vector<std::pair<std::string, Value>> profiles;
  for (const auto& config : configs) {
    profiles.emplace_back(config.id, Value::record(std::make_shared<chat::ChatConfig>(config)));
  }
  replaceEntries(store::Stores::config().box(), profiles, false,
                 [](const std::string& key) { return key == chat::ChatConfig::defaultId; });

  replaceEntries(store::Stores::tool().box(), {tools.begin(), tools.end()}, false,
                 [](const std::string&) { return false; });

  tessel::RNodes::app().notify();
  home::afterRestore();
  logger().info("Merge done");
}

}  // namespace quorix::backup

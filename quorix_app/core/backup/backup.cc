#include "quorix_app/core/backup/backup.h"

#include <algorithm>
#include <set>

#include "quorix_app/core/backup/safety_copy.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"
#include "tessel/async/worker.h"
#include "tessel/json/json.h"
#include "tessel/log/logger.h"
#include "tessel/node/r_nodes.h"
#include "tessel/store/atomic_file.h"
#include "tessel/store/box_x.h"
#include "tessel/store/entry_times.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/paths.h"

namespace quorix::backup {
namespace {

using tessel::Task;
using tessel::store::Box;
using tessel::store::EntryMergePlan;
using tessel::store::Map;
using tessel::store::Value;

// The backup holds API keys: only its owner may read the file.
constexpr unsigned backupFileMode = 0600;

const tessel::log::Logger& logger() {
  static const tessel::log::Logger instance("Backup");
  return instance;
}

// Profiles travel as records by id; which one this machine uses stays on it.
bool mergesProfile(std::string_view key) { return key != store::ConfigStore::profileIdKey; }

// The chats in the history box: its entries less the store's own.
size_t chatCount(const Box& box) {
  return std::ranges::count_if(box.entries(), [](const auto& entry) {
    return !entry.first.starts_with(tessel::store::kInternalKeyPrefix);
  });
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
  snapshot.deletedChats = store::Stores::history().tombstones();
  snapshot.configTimes = tessel::store::entryTimes(store::Stores::config().box());
  std::erase_if(snapshot.configTimes,
                [](const auto& entry) { return !mergesProfile(entry.first); });
  return snapshot;
}

Task<std::string> Backup::backup() {
  // Written on a worker: the chats are frozen as they are now, and the messages of those not
  // in memory are read from their rows there, one chat at a time.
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
  auto write = [directory = tessel::Paths::doc(), snapshot = loadFromStore()] {
    return writeSafetyCopy(directory, snapshot.toJsonString(), snapshot.history.size(),
                           tessel::nowMillis());
  };
  co_return co_await tessel::onWorker(std::move(write));
}

namespace {

// A chat that lost a conflict, named after what it was called and when it changed.
std::string conflictName(const chat::ChatHistory& loser) {
  return l10n::l10n.conflictCopyFmt(loser.name.value_or(l10n::l10n.untitled()),
                                    tessel::localDateTimeText(loser.changedAt));
}

// The tool box travels whole, its entry times among its internal entries.
tessel::store::EntryTimes timesAmong(const tessel::store::Map& entries) {
  for (const auto& [key, value] : entries) {
    if (key == tessel::store::kEntryTimesKey) return tessel::store::entryTimesFrom(value);
  }
  return {};
}

tessel::store::Map profilesById(const std::vector<chat::ChatConfig>& configs) {
  tessel::store::Map byId;
  for (const auto& config : configs) {
    byId.emplace_back(config.id, Value::record(std::make_shared<chat::ChatConfig>(config)));
  }
  return byId;
}

void applyChatMerge(const ChatMergePlan& plan) {
  const store::HistoryStore& history = store::Stores::history();
  for (const store::ChatRef& chat : plan.toWrite) tessel::spawn(history.putMerged(chat));
  for (const store::ChatRef& chat : plan.toMarkAgreed) {
    chat->syncedAt = chat->changedAt;
    tessel::spawn(history.putMerged(chat));
  }
  for (const std::string& id : plan.toRemove) tessel::spawn(history.removeMerged(id));
  if (plan.tombstones != history.tombstones()) history.putTombstones(plan.tombstones);
}

}  // namespace

Task<Backup::MergeReport> Backup::merge(MergeMode mode) const {
  const store::HistoryStore& historyStore = store::Stores::history();
  const ChatMergePlan chats =
      planChatMerge(historyStore.fetchAll(), historyStore.tombstones(), history, deletedChats, mode,
                    tessel::nowMillis(), conflictName, home::home().loadingChatIds);
  Box& configBox = store::Stores::config().box();
  const EntryMergePlan profiles =
      planEntryMerge(configBox, profilesById(configs), configTimes, mergesProfile);
  Box& toolBox = store::Stores::tool().box();
  const EntryMergePlan tools = planEntryMerge(toolBox, this->tools, timesAmong(this->tools),
                                              [](std::string_view) { return true; });

  MergeReport report{.added = chats.added,
                     .replaced = chats.replaced,
                     .removed = chats.toRemove.size(),
                     .conflicts = chats.conflicts};
  if (chats.changesLocalChats() || profiles.changesLocalEntries() || tools.changesLocalEntries()) {
    // Nothing a merge replaces or deletes may be lost for good.
    report.safetyCopy = co_await saveSafetyCopy();
    logger().info("Kept the local state before the merge in " + *report.safetyCopy);
  }
  applyChatMerge(chats);
  applyEntryMerge(configBox, profiles);
  applyEntryMerge(toolBox, tools);

  if (!chats.empty()) home::afterMerge();
  // The profile in use may be one the other side changed.
  if (!profiles.empty()) res::OpenAICfg::setToId();
  if (!profiles.empty() || !tools.empty()) tessel::RNodes::app().notify();
  logger().info("Merge done: " + std::to_string(report.added) + " added, " +
                std::to_string(report.replaced) + " replaced, " + std::to_string(report.removed) +
                " deleted, " + std::to_string(report.conflicts) + " conflict(s)");
  co_return report;
}

Task<void> Backup::mergeFromRemote() const {
  // A document of another format could be misread, and the merged state then uploaded over it.
  if (version != currentVersion) throw tessel::Error("Backup version not match");
  co_await merge(MergeMode::sync);
}

Task<Backup::MergeReport> Backup::replaceLocal() const {
  MergeReport report{.safetyCopy = co_await saveSafetyCopy()};
  logger().info("Kept the local state before the restore in " + *report.safetyCopy);

  std::vector<std::pair<std::string, Value>> chats;
  for (const auto& chat : history) {
    chats.emplace_back(chat.id, Value::record(std::make_shared<chat::ChatHistory>(chat)));
  }
  Box& historyBox = store::Stores::history().box();
  report.removed = chatCount(historyBox);
  replaceEntries(historyBox, chats, true, [](const std::string&) { return false; });
  // The box reads as it was written at once; a document with an id twice stored it once.
  report.added = chatCount(historyBox);
  store::Stores::history().putTombstones(deletedChats);

  replaceEntries(store::Stores::config().box(), profilesById(configs), false,
                 [](const std::string& key) {
                   return key == chat::ChatConfig::defaultId || !mergesProfile(key);
                 });
  tessel::spawn(store::Stores::config().box().put(std::string(tessel::store::kEntryTimesKey),
                                                  tessel::store::toValue(configTimes)));
  replaceEntries(store::Stores::tool().box(), {tools.begin(), tools.end()}, false,
                 [](const std::string&) { return false; });

  tessel::RNodes::app().notify();
  home::afterRestore();
  logger().info("Merge done");
  co_return report;
}

}  // namespace quorix::backup

#include "quorix_app/data/store/stores.h"

#include <algorithm>
#include <vector>

#include "tessel/async/when_all.h"
#include "tessel/store/box_x.h"

namespace quorix::store {

SettingStore& Stores::setting() {
  static SettingStore instance;
  return instance;
}

HistoryStore& Stores::history() {
  static HistoryStore instance;
  return instance;
}

ConfigStore& Stores::config() {
  static ConfigStore instance;
  return instance;
}

ToolStore& Stores::tool() {
  static ToolStore instance;
  return instance;
}

std::array<tessel::store::PersistentStore*, 4> Stores::all() {
  return {&setting(), &history(), &config(), &tool()};
}

std::array<tessel::store::PersistentStore*, 3> Stores::backedUp() {
  return {&history(), &config(), &tool()};
}

tessel::Task<void> Stores::init() {
  std::vector<tessel::Task<void>> opening;
  for (tessel::store::PersistentStore* each : all()) opening.push_back(each->init());
  co_await tessel::whenAll(std::move(opening));
}

tessel::Task<void> Stores::init(std::string directory,
                                std::shared_ptr<const tessel::store::BoxCipher> cipher) {
  std::vector<tessel::Task<void>> opening;
  for (tessel::store::PersistentStore* each : all())
    opening.push_back(each->init(directory, cipher));
  co_await tessel::whenAll(std::move(opening));
}

int64_t Stores::lastModTime() {
  // The settings box is left out: a backup does not carry it, so a fresh install whose person
  // only went through the first-run page or resized the window is not newer than any backup.
  int64_t latest = 0;
  for (tessel::store::PersistentStore* each : backedUp()) {
    latest = std::max(latest, tessel::store::lastModified(each->box()));
  }
  return latest;
}

tessel::Task<void> save(ChatRef chat) { return Stores::history().put(std::move(chat)); }

tessel::Task<void> save(const chat::ChatConfig& config) { return Stores::config().put(config); }

}  // namespace quorix::store

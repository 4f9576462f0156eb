#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "quorix_app/data/store/config_store.h"
#include "quorix_app/data/store/history_store.h"
#include "quorix_app/data/store/setting_store.h"
#include "quorix_app/data/store/tool_store.h"
#include "tessel/async/task.h"

namespace quorix::store {

// The four stores of the app, each created on first use.
class Stores {
 public:
  static SettingStore& setting();
  static HistoryStore& history();
  static ConfigStore& config();
  static ToolStore& tool();
  // setting, history, config, tool.
  static std::array<tessel::store::PersistentStore*, 4> all();
  // history, config, tool: the boxes a backup carries.
  static std::array<tessel::store::PersistentStore*, 3> backedUp();

  // Opens the four stores concurrently; fails when any fails.
  static tessel::Task<void> init();
  // The same in `directory` with `cipher`, for tools and tests.
  static tessel::Task<void> init(std::string directory,
                                 std::shared_ptr<const tessel::store::BoxCipher> cipher);
  // The newest stamp of the boxes a backup carries; 0 while nothing was ever written.
  static int64_t lastModTime();
};

// Stores a chat through the history store.
tessel::Task<void> save(ChatRef chat);
// Stores a profile through the profile store.
tessel::Task<void> save(const chat::ChatConfig& config);

}  // namespace quorix::store

/*
 * Reads and writes API profiles in the config box. Records are read as they are, JSON maps from
 * earlier versions go through ChatConfig::fromJson, and anything else is ignored. fetch and
 * fetchAll share readProfile, and only fetchAll reports the maps that fail to read.
 */
#include "quorix_app/data/store/config_store.h"

#include "tessel/log/logger.h"
#include "tessel/store/box_x.h"

namespace quorix::store {

using chat::ChatConfig;
using tessel::store::Value;

namespace {

// A profile record, or a profile kept as a JSON map by earlier versions. `unreadable` is
// set for a map that does not read.
std::optional<ChatConfig> readProfile(const Value& value, bool& unreadable) {
  // Cleared first, so a flag left from an earlier entry never carries over.
  unreadable = false;
  if (const auto record = value.recordAs<ChatConfig>()) return *record;
  if (!value.is<tessel::store::Map>()) return std::nullopt;
  try {
    return ChatConfig::fromJson(value);
  } catch (const tessel::Error&) {
    unreadable = true;
    return std::nullopt;
  }
}

}  // namespace

std::optional<ChatConfig> ConfigStore::fetch(const std::string& id) const {
  const Value* stored = box().get(id);
  if (!stored) {
    // Only the default id is filled in when missing: put is called to store the defaults, and the
    // defaults are returned without waiting on that task.
    if (id != ChatConfig::defaultId) return std::nullopt;
    tessel::Task<void> written = put(ChatConfig::defaults());
    return ChatConfig::defaults();
  }
  bool unreadable = false;
  // A value that is neither a record nor a readable map gives no profile here, with nothing
  // logged.
  return readProfile(*stored, unreadable);
}

std::vector<std::pair<std::string, ChatConfig>> ConfigStore::fetchAll() const {
  std::vector<std::pair<std::string, ChatConfig>> profiles;
  int errors = 0;
  for (const auto& [key, value] : box().entries()) {
    // "selectedKey" and internal keys are not profiles, so they are neither returned nor counted
    // as errors.
    if (key == "selectedKey" || key.starts_with(tessel::store::kInternalKeyPrefix)) continue;
    bool unreadable = false;
    if (auto profile = readProfile(value, unreadable)) {
      profiles.emplace_back(key, std::move(*profile));
    }
    // A value that is neither a record nor a map is skipped without counting.
    errors += unreadable;
  }
  if (errors > 0) {
    tessel::Loggers::app().warning("fetchAll config: " + std::to_string(errors) + " error(s)");
  }
  return profiles;
}

tessel::Task<void> ConfigStore::put(const ChatConfig& config) const {
  return box().put(config.id, Value::record(std::make_shared<ChatConfig>(config)));
}

bool ConfigStore::remove(const std::string& id) const {
  if (id == ChatConfig::defaultId) return false;
  tessel::Task<void> deleted = box().remove(id);
  return true;
}

}  // namespace quorix::store

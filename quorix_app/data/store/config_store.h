#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorix_app/data/model/chat/chat_config.h"
#include "tessel/store/persistent_store.h"

namespace quorix::store {

// The API profiles, in the box "config", each under its id.
class ConfigStore : public tessel::store::PersistentStore {
 public:
  ConfigStore() : PersistentStore("config", true) {}

  static constexpr std::string_view profileIdKey = "profileId";

  // The id of the current profile.
  tessel::store::StoreProperty<std::string> profileId() const {
    return property<std::string>(std::string(profileIdKey),
                                 std::string(chat::ChatConfig::defaultId));
  }

  // The profile under `id`; the default profile is stored the first time it is missing.
  std::optional<chat::ChatConfig> fetch(const std::string& id) const;
  // Every readable profile, in key order; unreadable ones are counted in a warning.
  std::vector<std::pair<std::string, chat::ChatConfig>> fetchAll() const;
  // Does not stamp the box: whoever also changes the current profile does.
  tessel::Task<void> put(const chat::ChatConfig& config) const;
  // The default profile is never deleted (false). Does not stamp the box.
  bool remove(const std::string& id) const;
};

}  // namespace quorix::store

/*
 * Lists and edits the tool box's entries that sit under a key prefix: scripts and tool servers
 * each have their own prefix, which listing strips from the returned names. Each server put or
 * removal also updates the box's modified stamp, which Stores::lastModTime reads when comparing
 * with backups.
 */
#include "quorix_app/data/store/tool_store.h"

#include "tessel/store/box_x.h"

namespace quorix::store {

std::vector<std::pair<std::string, std::string>> ToolStore::jsScripts() const {
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const auto& [key, value] : box().entries()) {
    if (!key.starts_with(kJsScriptPrefix)) continue;
    // A script key whose value is not a string is skipped, not reported.
    if (const auto* source = value.tryAs<std::string>()) {
      scripts.emplace_back(key.substr(kJsScriptPrefix.size()), *source);
    }
  }
  return scripts;
}

std::vector<std::pair<std::string, tessel::store::Value>> ToolStore::toolServers() const {
  std::vector<std::pair<std::string, tessel::store::Value>> servers;
  for (const auto& [key, value] : box().entries()) {
    if (key.starts_with(kToolServerPrefix)) {
      servers.emplace_back(key.substr(kToolServerPrefix.size()), value);
    }
  }
  return servers;
}

tessel::Task<void> ToolStore::putToolServer(const std::string& name, tessel::store::Value entry) {
  // The stamp task is created before the put and awaited only once the put has completed.
  tessel::Task<void> stamped = tessel::store::updateLastModified(box());
  co_await box().put(std::string(kToolServerPrefix) + name, std::move(entry));
  co_await std::move(stamped);
}

tessel::Task<void> ToolStore::removeToolServer(const std::string& name) {
  tessel::Task<void> stamped = tessel::store::updateLastModified(box());
  co_await box().remove(std::string(kToolServerPrefix) + name);
  co_await std::move(stamped);
}

}  // namespace quorix::store

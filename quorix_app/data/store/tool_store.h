#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tessel/async/task.h"
#include "tessel/store/persistent_store.h"
#include "tessel/store/value.h"

namespace quorix::store {

using tessel::store::StoreListProperty;
using tessel::store::StoreProperty;

// What tool calling keeps, in the box "tool".
class ToolStore : public tessel::store::PersistentStore {
 public:
  static constexpr std::string_view kJsScriptPrefix = "_jsScripts_";
  // One entry per tool server, so that a sync merges servers one by one.
  static constexpr std::string_view kToolServerPrefix = "_toolServers_";

  ToolStore() : PersistentStore("tool", true) {}

  StoreProperty<bool> enabled() const { return property("enabled", false); }
  StoreProperty<std::vector<std::string>> disabledTools() const {
    return property<std::vector<std::string>>("disabledTools", {});
  }
  StoreListProperty<std::string> permittedTools() const {
    return listProperty<std::string>("permittedTools");
  }
  StoreListProperty<std::string> memories() const { return listProperty<std::string>("memories"); }
  // Whether the memories go with every request.
  StoreProperty<bool> sendMemories() const { return property("sendMemories", true); }
  // How many tool rounds one message may take before the model must answer.
  StoreProperty<int64_t> maxToolRounds() const { return property<int64_t>("maxToolRounds", 10); }
  StoreProperty<std::string> toolsRegExp() const {
    return property<std::string>("toolsRegExp", "gpt-4o|gpt-4-turbo|gpt-3.5-turbo|deepseek");
  }

  // How long one call of a tool server's tool may run, in seconds.
  StoreProperty<int64_t> toolCallTimeLimit() const {
    return property<int64_t>("toolCallTimeLimit", 120);
  }

  // The JavaScript tool's scripts by name, in key order.
  std::vector<std::pair<std::string, std::string>> jsScripts() const;
  // The tool servers' stored entries by name, in name order.
  std::vector<std::pair<std::string, tessel::store::Value>> toolServers() const;
  tessel::Task<void> putToolServer(const std::string& name, tessel::store::Value entry);
  tessel::Task<void> removeToolServer(const std::string& name);
};

}  // namespace quorix::store

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"
#include "tessel/store/value.h"

namespace quorix::tools {

// What the model is told of a call that has no result of its own. The service refuses a
// request that leaves any call of an assistant message unanswered.
inline constexpr std::string_view refusedToolCall = "The user refused to run this tool call.";
inline constexpr std::string_view emptyToolResult = "The tool call gave no result.";
inline constexpr std::string_view failedToolCall = "The tool call failed: ";

// The tools offered to the model and the running of the calls it makes.
class ToolCalls {
 public:
  using Log = std::function<void(std::string)>;
  virtual ~ToolCalls() = default;

  // The schemas of the tools that may be offered now; empty when none.
  virtual tessel::store::List tools() = 0;
  // Runs one call once the user permits it, telling `log` what it is doing. The pieces of
  // its result, or none when it did not run.
  virtual tessel::Task<std::optional<std::vector<chat::ChatContent>>> handle(chat::ToolCall call,
                                                                             Log log) = 0;

  // The registered tool set, if any.
  static ToolCalls* registered();
  static void registerTools(std::shared_ptr<ToolCalls> tools);
};

}  // namespace quorix::tools

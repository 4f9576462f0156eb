#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorix_app/core/tools/tool_permission.h"
#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"
#include "tessel/store/value.h"

namespace quorix::tools {

// What the model is told of a call that has no result of its own. The service refuses a
// request that leaves any call of an assistant message unanswered.
inline constexpr std::string_view refusedToolCall = "The user refused to run this tool call.";
inline constexpr std::string_view emptyToolResult = "The tool call gave no result.";
inline constexpr std::string_view failedToolCall = "The tool call failed: ";
inline constexpr std::string_view switchedOffTool = "This tool is switched off.";
inline constexpr std::string_view stoppedToolCall = "The user stopped this tool call.";

// What a running call may use besides its arguments.
struct ToolRun {
  using Log = std::function<void(std::string)>;
  // Shows what the call is doing.
  Log log = [](std::string) {};
  // Asks the person about something the call met on its way, such as a redirect elsewhere.
  std::function<tessel::Task<bool>(PermissionRequest)> askAgain;
  // Fires when the person stops the call; the call then ends with CancelledError.
  GCancellable* cancelled = nullptr;
};

// The tools offered to the model and the running of the calls it makes.
class ToolCalls {
 public:
  virtual ~ToolCalls() = default;

  // The schemas of the tools that may be offered now; empty when none.
  virtual tessel::store::List tools() = 0;
  // Runs one call once the person permits it. The pieces of its result, or none when it gave
  // nothing back.
  virtual tessel::Task<std::optional<std::vector<chat::ChatContent>>> handle(chat::ToolCall call,
                                                                             ToolRun run) = 0;

  // The registered tool set, if any.
  static ToolCalls* registered();
  static void registerTools(std::shared_ptr<ToolCalls> tools);
};

}  // namespace quorix::tools

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quorix_app/core/tools/tool_calls.h"
#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"
#include "tessel/store/value.h"

namespace quorix::tools {

// The pieces a tool hands back to the model, or none when nothing goes back.
using ToolResult = std::optional<std::vector<chat::ChatContent>>;

// One built-in tool the model may call.
class ToolFunc {
 public:
  virtual ~ToolFunc() = default;

  // The function name offered to the model and the key of the tool's settings.
  virtual std::string name() const = 0;
  // What the model is told the tool does.
  virtual std::string description() const = 0;
  // The JSON Schema of the arguments.
  virtual tessel::store::Value parameters() const = 0;
  // What the permission question says a call with `args` does, in one sentence.
  virtual std::string summary(const tessel::store::Value& args) const = 0;
  // The call's arguments in full, as the permission question shows them.
  virtual std::vector<CallDetail> details(const tessel::store::Value& args) const = 0;
  // Performs the call.
  virtual tessel::Task<ToolResult> run(tessel::store::Value args, ToolRun run) = 0;
};

// A text piece with a new id.
chat::ChatContent textPiece(std::string text);

}  // namespace quorix::tools

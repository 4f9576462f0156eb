#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quorix_app/core/tools/js_process.h"
#include "quorix_app/core/tools/tf_http_req.h"
#include "quorix_app/core/tools/tool_calls.h"
#include "quorix_app/core/tools/tool_func.h"

namespace quorix::tools {

// The tool set offered to the model: the registry of built-in tools, the dispatch of a
// call to its tool and the person's permission before it runs. A switched-off tool never
// runs, whatever the model asks.
class OpenAIFuncCalls : public ToolCalls {
 public:
  // Asks whether a call may run; the cancellable closes the question as a denial.
  using AskConfirm = std::function<tessel::Task<bool>(PermissionRequest, GCancellable*)>;

  OpenAIFuncCalls(std::vector<std::unique_ptr<ToolFunc>> funcs, AskConfirm askConfirm);
  // The four built-in tools in the order they are offered.
  static std::shared_ptr<OpenAIFuncCalls> builtIn(AskConfirm askConfirm, AccountAccess account,
                                                  JsRunner jsRunner);

  tessel::store::List tools() override;
  tessel::Task<ToolResult> handle(chat::ToolCall call, ToolRun run) override;

 private:
  std::vector<std::unique_ptr<ToolFunc>> funcs_;
  AskConfirm askConfirm_;
};

// The arguments text as a JSON object, decoded on a worker; an empty object for anything
// but a non-empty object.
tessel::Task<tessel::store::Value> parseMap(std::string text);

}  // namespace quorix::tools

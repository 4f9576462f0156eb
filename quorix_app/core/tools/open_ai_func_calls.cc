#include "quorix_app/core/tools/open_ai_func_calls.h"

#include <algorithm>

#include "quorix_app/core/tools/tf_history.h"
#include "quorix_app/core/tools/tf_js.h"
#include "quorix_app/core/tools/tf_memory.h"
#include "quorix_app/core/tools/tool_guards.h"
#include "quorix_app/data/store/stores.h"
#include "tessel/async/worker.h"
#include "tessel/json/json.h"
#include "tessel/utils/short_id.h"

namespace quorix::tools {

using tessel::Task;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

chat::ChatContent textPiece(std::string text) {
  return chat::ChatContent("", std::move(text), chat::ChatContentType::text);
}

OpenAIFuncCalls::OpenAIFuncCalls(std::vector<std::unique_ptr<ToolFunc>> funcs,
                                 AskConfirm askConfirm)
    : funcs_(std::move(funcs)), askConfirm_(std::move(askConfirm)) {}

std::shared_ptr<OpenAIFuncCalls> OpenAIFuncCalls::builtIn(AskConfirm askConfirm,
                                                          AccountAccess account,
                                                          JsRunner jsRunner) {
  std::vector<std::unique_ptr<ToolFunc>> funcs;
  funcs.push_back(std::make_unique<TfMemory>());
  funcs.push_back(std::make_unique<TfHistory>());
  funcs.push_back(std::make_unique<TfJs>(std::move(jsRunner)));
  funcs.push_back(std::make_unique<TfHttpReq>(std::move(account)));
  return std::make_shared<OpenAIFuncCalls>(std::move(funcs), std::move(askConfirm));
}

List OpenAIFuncCalls::tools() {
  const store::ToolStore& settings = store::Stores::tool();
  if (!settings.enabled().fetch()) return {};
  const std::vector<std::string> disabled = settings.disabledTools().fetch();
  List offered;
  for (const auto& func : funcs_) {
    if (std::ranges::find(disabled, func->name()) != disabled.end()) continue;
    offered.push_back(Map{{"type", "function"},
                          {"function", Map{{"name", func->name()},
                                           {"description", func->description()},
                                           {"parameters", func->parameters()},
                                           {"strict", false}}}});
  }
  return offered;
}

Task<ToolResult> OpenAIFuncCalls::handle(chat::ToolCall call, Log log) {
  // A disabled tool was not offered but is still found: the model may name it anyway.
  const auto found = std::ranges::find_if(
      funcs_, [&](const auto& func) { return func->name() == call.function.name; });
  if (found == funcs_.end()) throw tessel::Error("Unknown function " + call.function.name);
  ToolFunc& func = **found;
  Value args = co_await parseMap(call.function.arguments);
  const bool permitted = co_await askConfirm_(func.name(), func.help(args));
  // Every call needs an answer, or the service refuses the request that follows.
  if (!permitted) co_return std::vector{textPiece(std::string(refusedToolCall))};
  ToolResult result = co_await func.run(std::move(args), std::move(log));
  if (result) {
    for (chat::ChatContent& piece : *result) piece.raw = capToolResult(std::move(piece.raw));
  }
  co_return result;
}

Task<Value> parseMap(std::string text) {
  co_return co_await tessel::onWorker([text = std::move(text)]() -> Value {
    try {
      Value parsed = tessel::json::parse(text);
      const Map* object = parsed.tryAs<Map>();
      if (object && !object->empty()) return parsed;
    } catch (const tessel::Error&) {
    }
    return Value(Map{});
  });
}

}  // namespace quorix::tools

/*
 * Holds the built-in tools, offers only those the person has switched on, and runs each call
 * through parsing, confirmation and the tool itself. Both tools() and handle() read the tool
 * settings store every time, so a toggle takes effect on the next request or call. After a
 * permitted call, the tool gets a way to ask the person again for later steps. The raw text of
 * each piece in its result is then capped.
 */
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

namespace {

// Whether the person lets the model use the tool `name` now.
bool switchedOn(const std::string& name) {
  // Both the global switch and the per-tool list are fetched fresh on each check.
  const store::ToolStore& settings = store::Stores::tool();
  return settings.enabled().fetch() &&
         std::ranges::count(settings.disabledTools().fetch(), name) == 0;
}

}  // namespace

List OpenAIFuncCalls::tools() {
  List offered;
  for (const auto& func : funcs_) {
    if (!switchedOn(func->name())) continue;
    offered.push_back(Map{{"type", "function"},
                          {"function", Map{{"name", func->name()},
                                           {"description", func->description()},
                                           {"parameters", func->parameters()},
                                           {"strict", false}}}});
  }
  return offered;
}

Task<ToolResult> OpenAIFuncCalls::handle(chat::ToolCall call, ToolRun run) {
  const auto found = std::ranges::find_if(
      funcs_, [&](const auto& func) { return func->name() == call.function.name; });
  // A name that matches no built-in tool is an error, while a known but switched-off tool gets a
  // text answer.
  if (found == funcs_.end()) throw tessel::Error("Unknown function " + call.function.name);
  ToolFunc& func = **found;
  // The model may name a tool it was not offered, from an earlier turn or on its own.
  if (!switchedOn(func.name())) co_return std::vector{textPiece(std::string(switchedOffTool))};
  Value args = co_await parseMap(call.function.arguments);
  const bool permitted = co_await askConfirm_(
      PermissionRequest{func.name(), displayNameOf(func.name()), func.summary(args),
                        func.details(args)},
      run.cancelled);
  // Every call needs an answer, or the service refuses the request that follows.
  if (!permitted) co_return std::vector{textPiece(std::string(refusedToolCall))};
  // Follow-up questions share this run's cancellable, so cancelling the run closes them as denials
  // as well. The lambda captures `this`, so the tool set must outlive the run.
  run.askAgain = [this, cancelled = run.cancelled](PermissionRequest request) {
    return askConfirm_(std::move(request), cancelled);
  };
  ToolResult result = co_await func.run(std::move(args), std::move(run));
  if (result) {
    // Only a present result is capped, piece by piece. An empty optional passes through unchanged.
    for (chat::ChatContent& piece : *result) piece.raw = capToolResult(std::move(piece.raw));
  }
  co_return result;
}

Task<Value> parseMap(std::string text) {
  // Parsing runs on a worker. Malformed JSON, a non-object and {} all fall back to an empty map,
  // so a tool sees missing arguments rather than a parse error.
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

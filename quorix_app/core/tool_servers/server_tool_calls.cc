/*
 * Turns the hub's ready tools into function schemas for the model and runs the model's calls on
 * them. offered() pairs each ReadyTool with a unique name in the hub's order; tools() and find()
 * both rebuild it, so a name resolves against whatever is ready at that moment. handle() refuses
 * switched-off tools, asks permission when the choice is ask, then calls the server's client with
 * progress logging, the run's cancellable and the stored time limit.
 */
#include "quorix_app/core/tool_servers/server_tool_calls.h"

#include <chrono>
#include <cstdio>

#include "quorix_app/core/tool_servers/call_result.h"
#include "quorix_app/core/tool_servers/server_store.h"
#include "quorix_app/core/tool_servers/tool_names.h"
#include "quorix_app/core/tools/open_ai_func_calls.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/json/json.h"

namespace quorix::tool_servers {
namespace {

using l10n::l10n;
using tessel::Task;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

// A tool without a schema still takes an object.
Value parametersOf(const mcp::Tool& tool) {
  // A map schema is passed on as is; anything else is replaced by an empty object schema.
  if (tool.inputSchema.is<Map>()) return tool.inputSchema;
  return Value(Map{{"type", "object"}, {"properties", Map{}}});
}

std::string shownName(const mcp::Tool& tool) { return tool.title.empty() ? tool.name : tool.title; }

// Each argument in full under its name: text as it stands, anything else as JSON.
std::vector<tools::CallDetail> argumentDetails(const Value& args) {
  std::vector<tools::CallDetail> details;
  for (const auto& [name, value] : args.as<Map>()) {
    const auto* text = value.tryAs<std::string>();
    // Text with a line break, and any non-text value, is marked as code: "hi" shows plain, while 3
    // or {"a":1} appear as JSON code.
    const bool code = !text || text->find('\n') != std::string::npos;
    details.push_back({name, text ? *text : tessel::json::write(value), code});
  }
  return details;
}

std::string number(double value) {
  char text[32];
  // %g drops trailing zeros, so 3.0 shows as "3" and 0.5 as "0.5".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string progressText(const mcp::Progress& progress) {
  // With progress 3 and total 10 the localized progressOf form is used; a message is put in front,
  // joined by " · ".
  std::string text = progress.total
                         ? l10n.progressOf(number(progress.progress), number(*progress.total))
                         : number(progress.progress);
  if (!progress.message.empty()) text = progress.message + " · " + text;
  return text;
}

}  // namespace

ServerToolCalls::ServerToolCalls(ServerHub& hub, AskPermission askPermission)
    : hub_(hub), askPermission_(std::move(askPermission)) {}

bool ServerToolCalls::isServerToolName(const std::string& name) {
  return name.find("__") != std::string::npos;
}

std::vector<ServerToolCalls::Offered> ServerToolCalls::offered() const {
  const std::vector<ReadyTool> ready = hub_.readyTools();
  std::vector<ToolAddress> addresses;
  for (const ReadyTool& each : ready) addresses.push_back({each.server->name, each.tool->name});
  // offeredNames returns one name per address in order, so names[i] belongs to ready[i].
  const std::vector<std::string> names = offeredNames(addresses);
  std::vector<Offered> offered;
  for (size_t i = 0; i < ready.size(); ++i) offered.push_back({names[i], ready[i]});
  return offered;
}

std::optional<ServerToolCalls::Offered> ServerToolCalls::find(const std::string& name) const {
  for (Offered& each : offered()) {
    if (each.name == name) return std::move(each);
  }
  return std::nullopt;
}

List ServerToolCalls::tools() {
  List schemas;
  if (!store::Stores::tool().enabled().fetch()) return schemas;
  for (const Offered& each : offered()) {
    const mcp::Tool& tool = *each.ready.tool;
    // Off tools still take part in naming in offered(), so the names of the others do not shift
    // when one is switched off.
    if (each.ready.server->choiceFor(tool.name) == ToolChoice::off) continue;
    schemas.push_back(Map{{"type", "function"},
                          {"function", Map{{"name", each.name},
                                           {"description", tool.description},
                                           {"parameters", parametersOf(tool)},
                                           {"strict", false}}}});
  }
  return schemas;
}

Task<tools::ToolResult> ServerToolCalls::handle(chat::ToolCall call, tools::ToolRun run) {
  const std::string name = call.function.name;
  std::optional<Offered> found = find(name);
  if (!found) {
    // A name that carries a stored server's prefix gets the "not running" error instead of
    // "unknown function".
    for (const auto& [server, stored] : store::Stores::tool().toolServers()) {
      if (name.starts_with(offeredPrefix(server)))
        throw tessel::Error(l10n.serverNotRunning(server));
    }
    throw tessel::Error("Unknown function " + name);
  }
  // Copied: the server may restart while the person is asked.
  const std::string server = found->ready.server->name;
  const mcp::Tool tool = *found->ready.tool;
  const ToolChoice choice = found->ready.server->choiceFor(tool.name);
  // The model may name a tool it was not offered, from an earlier turn or on its own.
  if (choice == ToolChoice::off || !store::Stores::tool().enabled().fetch()) {
    co_return std::vector{tools::textPiece(std::string(tools::switchedOffTool))};
  }
  Value args = co_await tools::parseMap(call.function.arguments);
  if (choice == ToolChoice::ask) {
    const tools::Permission answer =
        co_await askPermission_({.toolName = name,
                                 .displayName = l10n.toolFromServer(server, shownName(tool)),
                                 .summary = tool.description,
                                 .details = argumentDetails(args)},
                                run.cancelled);
    // Every call needs an answer, or the service refuses the request that follows.
    if (answer == tools::Permission::deny) {
      co_return std::vector{tools::textPiece(std::string(tools::refusedToolCall))};
    }
    // Always allow is stored as the tool's choice so later calls run unasked; this call goes on
    // either way.
    if (answer == tools::Permission::alwaysAllow) {
      co_await setToolChoice(server, tool.name, ToolChoice::alwaysAllow);
    }
    // Looked up again after the wait, since the server may have restarted or gone; the fresh entry
    // carries the client now serving it.
    found = find(name);
    if (!found) throw tessel::Error(l10n.serverNotRunning(server));
  }
  const auto timeLimit =
      std::chrono::seconds(std::max<int64_t>(1, store::Stores::tool().toolCallTimeLimit().fetch()));
  const std::shared_ptr<mcp::Client> client = found->ready.client;
  mcp::CallResult result = co_await client->callTool(
      tool.name, std::move(args),
      [log = run.log](mcp::Progress progress) { log(progressText(progress)); }, run.cancelled,
      timeLimit);
  co_return co_await resultPieces(std::move(result));
}

}  // namespace quorix::tool_servers

/*
 * Merges the built-in tools and the servers' tools into one list and routes each call, by its name
 * alone, to one of the two sets.
 */
#include "quorix_app/core/tool_servers/tool_sources.h"

namespace quorix::tool_servers {

tessel::store::List ToolSources::tools() {
  // Built-in schemas come first, then the servers' schemas in the order the servers give them.
  tessel::store::List offered = builtIn_->tools();
  for (tessel::store::Value& schema : servers_->tools()) offered.push_back(std::move(schema));
  return offered;
}

tessel::Task<tools::ToolResult> ToolSources::handle(chat::ToolCall call, tools::ToolRun run) {
  tools::ToolCalls& source =
      ServerToolCalls::isServerToolName(call.function.name) ? *servers_ : *builtIn_;
  return source.handle(std::move(call), std::move(run));
}

}  // namespace quorix::tool_servers

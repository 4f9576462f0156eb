#pragma once

#include <memory>

#include "quorix_app/core/tool_servers/server_tool_calls.h"
#include "quorix_app/core/tools/tool_calls.h"

namespace quorix::tool_servers {

// The built-in tools and the servers' tools as one set: offered together, each call handed to
// the set that offers its name.
class ToolSources : public tools::ToolCalls {
 public:
  ToolSources(std::shared_ptr<tools::ToolCalls> builtIn, std::shared_ptr<ServerToolCalls> servers)
      : builtIn_(std::move(builtIn)), servers_(std::move(servers)) {}

  tessel::store::List tools() override;
  tessel::Task<tools::ToolResult> handle(chat::ToolCall call, tools::ToolRun run) override;

 private:
  std::shared_ptr<tools::ToolCalls> builtIn_;
  std::shared_ptr<ServerToolCalls> servers_;
};

}  // namespace quorix::tool_servers

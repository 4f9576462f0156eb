#pragma once

#include <gio/gio.h>

#include <functional>

#include "quorix_app/core/tool_servers/server_hub.h"
#include "quorix_app/core/tools/tool_calls.h"
#include "quorix_app/core/tools/tool_func.h"

namespace quorix::tool_servers {

// The ready servers' tools as the model is offered them: each under a name unique across
// servers, asked about as the person chose (Always allow runs at once, Off is neither offered
// nor run), run with progress shown, the stop button and the time limit.
class ServerToolCalls : public tools::ToolCalls {
 public:
  using AskPermission =
      std::function<tessel::Task<tools::Permission>(tools::PermissionRequest, GCancellable*)>;

  ServerToolCalls(ServerHub& hub, AskPermission askPermission);

  tessel::store::List tools() override;
  tessel::Task<tools::ToolResult> handle(chat::ToolCall call, tools::ToolRun run) override;

  // Whether `name` is the name of a server's tool rather than a built-in one.
  static bool isServerToolName(const std::string& name);

 private:
  struct Offered {
    std::string name;
    ReadyTool ready;
  };
  std::vector<Offered> offered() const;
  // The tool offered as `name` now; none when no ready server offers it.
  std::optional<Offered> find(const std::string& name) const;

  ServerHub& hub_;
  AskPermission askPermission_;
};

}  // namespace quorix::tool_servers

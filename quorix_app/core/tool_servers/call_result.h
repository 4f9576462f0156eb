#pragma once

#include "quorix_app/core/mcp/mcp_client.h"
#include "quorix_app/core/tools/tool_func.h"
#include "tessel/async/task.h"

namespace quorix::tool_servers {

// The pieces a server tool's result becomes in the chat: texts as they are, pictures and
// sounds as the app's own files, links and resources as readable text, the structured result
// as JSON when nothing else came. A result the server marks as an error fails with its text,
// which the chat shows as the tool's error while the model goes on.
tessel::Task<tools::ToolResult> resultPieces(mcp::CallResult result);

}  // namespace quorix::tool_servers

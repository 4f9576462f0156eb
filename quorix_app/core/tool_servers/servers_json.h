#pragma once

#include <string_view>
#include <vector>

#include "quorix_app/core/tool_servers/server_entry.h"

namespace quorix::tool_servers {

// The servers of a block in the form server instructions give:
// {"mcpServers": {"name": {"command", "args", "env", "cwd"} or {"url", "type", "headers"}}}.
// The outer braces may be left out, and "servers" stands for "mcpServers" too. Fails with
// an Error that says what is wrong, in the person's language.
std::vector<ServerEntry> parseServersJson(std::string_view text);

}  // namespace quorix::tool_servers

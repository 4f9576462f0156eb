#pragma once

#include <string>
#include <vector>

namespace quorix::tool_servers {

// The longest function name the model services accept.
inline constexpr size_t offeredNameLimit = 64;

struct ToolAddress {
  std::string server;
  std::string tool;
};

// The names the model sees for `tools`, in their order: "server__tool" in the letters,
// digits, "_" and "-" the services accept, within their length limit. A name that had to be
// cut, or that another tool took first, ends in a short hash of the server and tool, so every
// name is unique and stays the same from one request to the next. The built-in tools' names
// never hold "__", so these never meet them.
std::vector<std::string> offeredNames(const std::vector<ToolAddress>& tools);
// How the names of the server `server`'s tools begin.
std::string offeredPrefix(const std::string& server);

}  // namespace quorix::tool_servers

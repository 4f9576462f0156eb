#pragma once

#include <string>
#include <vector>

namespace quorix::tools {

// One part of what a call will do, shown in full before it runs.
struct CallDetail {
  std::string label;
  std::string text;
  // Shown in a monospace, scrollable view: scripts and request bodies.
  bool code = false;
};

// The question put to the person before a tool runs.
struct PermissionRequest {
  // The settings key of the tool, such as "httpReq".
  std::string toolName;
  std::string displayName;
  // One sentence of what the call does.
  std::string summary;
  std::vector<CallDetail> details;
};

enum class Permission { deny, allowOnce, alwaysAllow };

// The built-in tools' settings keys, in the order they are offered.
inline const std::vector<std::string>& builtInToolNames() {
  static const std::vector<std::string> names{"memory", "history", "js", "httpReq"};
  return names;
}

// What the person reads for the tool `name`: its localized name, or `name` itself for a tool
// this build does not know.
std::string displayNameOf(const std::string& name);

}  // namespace quorix::tools

/*
 * Maps each built-in tool's settings key to its localized name; any other key is shown unchanged.
 */
#include "quorix_app/core/tools/tool_permission.h"

#include "quorix_app/l10n/l10n.h"

namespace quorix::tools {

std::string displayNameOf(const std::string& name) {
  using l10n::l10n;
  if (name == "memory") return l10n.memory();
  if (name == "history") return l10n.history();
  if (name == "js") return l10n.toolJsName();
  if (name == "httpReq") return l10n.toolHttpReqName();
  return name;
}

}  // namespace quorix::tools

#include "quorix_app/data/store/tool_store.h"

namespace quorix::store {

std::vector<std::pair<std::string, std::string>> ToolStore::jsScripts() const {
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const auto& [key, value] : box().entries()) {
    if (!key.starts_with(kJsScriptPrefix)) continue;
    if (const auto* source = value.tryAs<std::string>()) {
      scripts.emplace_back(key.substr(kJsScriptPrefix.size()), *source);
    }
  }
  return scripts;
}

}  // namespace quorix::store

/*
 * Holds the registered tool set in a function-local shared pointer. Registering again replaces it,
 * and registered hands out a pointer that does not own it.
 */
#include "quorix_app/core/tools/tool_calls.h"

namespace quorix::tools {
namespace {
std::shared_ptr<ToolCalls>& slot() {
  static std::shared_ptr<ToolCalls> instance;
  return instance;
}
}  // namespace

ToolCalls* ToolCalls::registered() { return slot().get(); }

void ToolCalls::registerTools(std::shared_ptr<ToolCalls> tools) { slot() = std::move(tools); }

}  // namespace quorix::tools

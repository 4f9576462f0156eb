/*
 * Decides whether a tool call may run. A tool already in the stored permitted list passes without
 * asking. Otherwise the screen's answer decides, and always allow adds the tool's name to that
 * list once.
 */
#include "quorix_app/core/home/tool_confirm.h"

#include <algorithm>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"

namespace quorix::home {

tessel::Task<bool> askToolConfirm(tools::PermissionRequest request, GCancellable* cancelled) {
  auto permitted = store::Stores::tool().permittedTools();
  if (std::ranges::count(permitted.fetch(), request.toolName) > 0) co_return true;

  // The name is copied because the request is moved into the question.
  const std::string toolName = request.toolName;
  const tools::Permission answer = co_await ui().askToolPermission(std::move(request), cancelled);
  if (answer == tools::Permission::alwaysAllow) {
    // Read again: other calls may have added names while the question was open.
    std::vector<std::string> names = permitted.fetch();
    if (std::ranges::count(names, toolName) == 0) {
      names.push_back(toolName);
      co_await permitted.put(std::move(names));
    }
  }
  co_return answer != tools::Permission::deny;
}

}  // namespace quorix::home

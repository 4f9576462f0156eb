#include "quorix_app/core/home/tool_confirm.h"

#include <algorithm>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/l10n/lib_l10n.h"

namespace quorix::home {

tessel::Task<bool> askToolConfirm(std::string toolName, std::string helpText) {
  auto permitted = store::Stores::tool().permittedTools();
  if (std::ranges::count(permitted.fetch(), toolName) > 0) co_return true;

  using l10n::l10n;
  const UiPort::ToolConfirmAnswer answer = co_await ui().askToolConfirm(
      l10n.attention(), l10n.toolConfirmFmt(toolName) + "\n\n" + helpText,
      tessel::l10n::LibL10n::current().dontShowAgain());
  if (answer.ok && answer.dontShowAgain) {
    // Read again: other calls may have added names while the question was open.
    std::vector<std::string> names = permitted.fetch();
    if (std::ranges::count(names, toolName) == 0) {
      names.push_back(toolName);
      co_await permitted.put(std::move(names));
    }
  }
  co_return answer.ok;
}

}  // namespace quorix::home

#pragma once

#include <optional>
#include <string>

#include "tessel/async/task.h"
#include "tessel/node/v_node.h"

namespace quorix::chat {

struct ApiBalanceState {
  bool loading = true;
  std::optional<std::string> balance;
};

// The services whose remaining credit the app can ask for.
enum class ApiBalanceProvider { deepseek, chatanywhere };

struct BalanceEndpoints {
  std::string deepseekOrigin;
  std::string chatAnywherePrefix;
};

// The remaining credit of the current profile's key, for the two services that tell it.
class ApiBalance {
 public:
  static tessel::VNode<ApiBalanceState>& balance();
  // Asks the current provider again; never fails.
  static tessel::Task<void> refresh();

  static std::optional<ApiBalanceProvider> fromEndpoint(const std::string& url);
  // The displayed text; fails on any bad reply.
  static tessel::Task<std::string> refresh(ApiBalanceProvider provider);

  // The services' addresses, from the build; tests point them at loopback.
  static BalanceEndpoints& endpoints();
};

}  // namespace quorix::chat

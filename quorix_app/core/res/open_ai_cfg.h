#pragma once

#include <memory>
#include <string>
#include <vector>

#include "quorix_app/core/chat/model_client.h"
#include "quorix_app/data/model/chat/chat_config.h"
#include "tessel/async/task.h"
#include "tessel/node/v_node.h"

namespace quorix::res {

// The profile in force, the one client of its model service, and the service's models.
class OpenAICfg {
 public:
  // The current profile; created on first use from the stored selection.
  static tessel::VNode<chat::ChatConfig>& vn();
  static const chat::ChatConfig& current() { return vn().value(); }
  // The model names the current profile's service offers, in its order.
  static tessel::VNode<std::vector<std::string>>& models();
  // The client built by the last apply(); a request keeps the client it started with.
  static std::shared_ptr<chat::ModelClient> client();

  static void apply();
  static void setTo(chat::ChatConfig config);
  static void setToId();
  static void switchToDefault();
  // Yields whether a list was obtained; never fails.
  static tessel::Task<bool> updateModels(bool diffUrl = false, bool force = false);
  static bool isToolCompatible();

  // How often a 503 reply is retried; tests shorten the waits.
  static void setRetryPolicy(chat::RetryPolicy policy);
};

}  // namespace quorix::res

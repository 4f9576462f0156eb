#pragma once

#include <string>
#include <vector>

#include "tessel/platform/registrar.h"

namespace quorix::engine {

// Hands native plug-ins their registrar, remembering which registered, in order.
class PluginRegistry {
 public:
  explicit PluginRegistry(GtkWidget* view) : view_(view) {}

  tessel::platform::Registrar registrarFor(std::string pluginName) {
    registered_.push_back(std::move(pluginName));
    return {view_};
  }
  const std::vector<std::string>& registered() const { return registered_; }

 private:
  GtkWidget* view_;
  std::vector<std::string> registered_;
};

}  // namespace quorix::engine

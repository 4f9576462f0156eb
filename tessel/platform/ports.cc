/*
 * Keeps the one registry map in a function-local static, created on first use.
 */
#include "tessel/platform/ports.h"

namespace tessel::platform {

std::unordered_map<std::type_index, std::shared_ptr<void>>& Ports::entries() {
  static std::unordered_map<std::type_index, std::shared_ptr<void>> instance;
  return instance;
}

}  // namespace tessel::platform

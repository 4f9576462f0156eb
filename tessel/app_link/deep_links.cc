#include "tessel/app_link/deep_links.h"

namespace tessel::app_link {

std::optional<std::string>& DeepLinks::appId() {
  static std::optional<std::string> instance;
  return instance;
}

}  // namespace tessel::app_link

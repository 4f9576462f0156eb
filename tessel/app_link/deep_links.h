#pragma once

#include <optional>
#include <string>

namespace tessel::app_link {

// Routes the links the desktop delivers to the app to their handlers.
class DeepLinks {
 public:
  // The app's identifier towards the account service: the host of its callback links.
  static std::optional<std::string>& appId();
};

}  // namespace tessel::app_link

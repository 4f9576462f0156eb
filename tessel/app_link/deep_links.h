#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tessel/app_link/link.h"
#include "tessel/async/task.h"

namespace tessel::app_link {

// The screen a link may act on (the home screen); handlers that show or open things need it.
class LinkContext {
 public:
  virtual ~LinkContext() = default;
  // Asks the person; true only when they agreed.
  virtual Task<bool> confirm(std::string title, std::string body, bool destructive) = 0;
};

// Routes the links the desktop delivers to every handler, in the order they were added.
class DeepLinks {
 public:
  // A handler's result is ignored.
  using Handler = Task<bool> (*)(Link link, LinkContext* context);

  // The app's identifier towards the account service: the host of its callback links.
  static std::optional<std::string>& appId();

  // Adds `handler` unless it is there already, so adding again is harmless.
  static void add(Handler handler);

  // Starts every handler with `link`; does not wait for them.
  static void process(const Link& link, LinkContext* context);

  // The account service's sign-in callback: stores the token it carries and refreshes.
  static Task<bool> accountCallback(Link link, LinkContext* context);
  // The scheme of those links, the service's domain name; tests may change it.
  static std::string& accountScheme();

  static const std::vector<Handler>& handlers();
};

}  // namespace tessel::app_link

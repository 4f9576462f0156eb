#pragma once

#include "tessel/app_link/deep_links.h"
#include "tessel/async/task.h"

namespace quorix::links {

// The app's own links: new, open, search, share, go and set.
struct AppLink {
  // Handles `link` by its path and query, whatever its scheme and host; true for the app's
  // paths, false otherwise and when the path needs a screen and there is none.
  static tessel::Task<bool> handle(tessel::app_link::Link link,
                                   tessel::app_link::LinkContext* context);
};

// Adds `AppLink::handle` to the link handlers.
void registerAppLinks();

}  // namespace quorix::links

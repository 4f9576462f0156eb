#pragma once

#include <string>

#include "tessel/async/task.h"

namespace quorix::tool_servers {

// Where a server's sign-in sends the browser back to: a link of the app's own scheme.
std::string signInRedirectUrl();

// Opens `authorizationUrl` in the browser and waits for the sign-in to come back to the app
// through `signInRedirectUrl()`; the whole link it came back with. The link must carry the
// `state` the address sent, so another sign-in's answer is never taken for this one.
// Destroying the waiting task stops the wait.
tessel::Task<std::string> signInThroughBrowser(std::string authorizationUrl);

// Adds the handler that hands sign-in links to the waiting sign-in; adding again is harmless.
void registerSignInLinks();

}  // namespace quorix::tool_servers

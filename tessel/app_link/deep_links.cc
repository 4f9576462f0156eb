/*
 * Keeps process-wide statics for the link handlers, the app id and the account scheme, and runs
 * every handler on each delivered link as its own detached task. The built-in account callback
 * checks the scheme, host and path, then stores a sign-in token, first asking the person when no
 * sign-in was pending.
 */
#include "tessel/app_link/deep_links.h"

#include <algorithm>

#include "build_settings.h"
#include "tessel/async/spawn.h"
#include "tessel/backend/user_api.h"
#include "tessel/error/error.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"

namespace tessel::app_link {
namespace {

std::vector<DeepLinks::Handler>& handlerSet() {
  // A function-local static, so the list is built on first use with the account callback already
  // in it.
  static std::vector<DeepLinks::Handler> instance{&DeepLinks::accountCallback};
  return instance;
}

}  // namespace

std::optional<std::string>& DeepLinks::appId() {
  static std::optional<std::string> instance;
  return instance;
}

std::string& DeepLinks::accountScheme() {
  static std::string instance = build_settings::accountLinkScheme;
  return instance;
}

const std::vector<DeepLinks::Handler>& DeepLinks::handlers() { return handlerSet(); }

void DeepLinks::add(Handler handler) {
  auto& set = handlerSet();
  if (std::find(set.begin(), set.end(), handler) == set.end()) set.push_back(handler);
}

void DeepLinks::process(const Link& link, LinkContext* context) {
  // A copy: a handler may add another while this runs.
  const std::vector<Handler> current = handlerSet();
  // spawn runs each handler up to its first wait, so the handlers then interleave and their errors
  // go to reportUncaught.
  for (Handler handler : current) spawn(handler(link, context));
}

Task<bool> DeepLinks::accountCallback(Link link, LinkContext* context) {
  // appId must be set before links arrive, and this throw ends up in spawn's error report.
  if (!appId()) throw Error("[this.appId] is not set");
  if (link.scheme != accountScheme()) co_return false;
  const log::Logger& logger = Loggers::app();
  if (link.host != *appId()) {
    logger.warning("[AppLinksHandler] Unknown host: " + link.host);
    co_return false;
  }
  if (link.path != "/oauth-callback") {
    logger.warning("[AppLinksHandler] Unknown path: " + link.path);
    co_return false;
  }
  std::optional<std::string> token = link.param("token");
  // A callback without a token is still this handler's link, so it reports true.
  if (!token) co_return true;
  // Any web page can open this link; a token nobody asked for here could sign the person
  // into someone else's account, so then they decide.
  if (!backend::UserApi::takePendingSignIn()) {
    const auto& lib = l10n::LibL10n::current();
    if (!context || !co_await context->confirm(lib.attention(), lib.login() + " ?", false)) {
      logger.warning("[AppLinksHandler] A sign-in not started here was refused");
      co_return true;
    }
  }
  co_await backend::UserApi::storeToken(std::move(*token));
  co_await backend::UserApi::refresh();
  co_return true;
}

}  // namespace tessel::app_link

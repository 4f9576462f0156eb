#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tessel/async/task.h"
#include "tessel/backend/user.h"
#include "tessel/http/http_client.h"
#include "tessel/node/v_node.h"

namespace tessel::store {
class SecureStore;
}

namespace tessel::backend {

// The signed-in account: the token, kept in the desktop's secret storage, and the user the
// service reports for it. The only reader and writer of the token.
class UserApi {
 public:
  // The current user; none while signed out or not yet refreshed.
  static VNode<std::optional<User>>& user();

  // Reads the stored token into memory, moving one left in the preferences by earlier
  // versions into the secret storage.
  static Task<void> loadToken();
  // Replaces the stored token; does not refresh.
  static Task<void> storeToken(std::string token);
  static bool loggedIn();
  static std::optional<std::string> token();
  // The token as the service expects it, when there is one.
  static http::Headers authHeaders();
  // The token's headers for an address of the service itself, and none for any other host,
  // which must never see the token.
  static http::Headers authHeadersFor(const std::string& url);

  // Loads the token and, when signed in, refreshes the user.
  static Task<void> init();
  static Task<void> refresh();
  // Opens the sign-in page in the browser; the service answers through the callback link.
  static Task<void> login();
  // Whether a sign-in started by login() in this run is still awaited; taking it ends it, so
  // one sign-in accepts one callback.
  static bool takePendingSignIn();
  // Forgets the token and the user; an anonymous account is only left after
  // `onAnonyUserLogout` agrees, as its data is lost with it.
  static Task<void> logout(std::function<Task<bool>()> onAnonyUserLogout);
  static Task<void> edit(std::string name);

  // The service's base address, from the build; tests point it at loopback.
  static std::string& baseUrl();
  // Where the token is kept; tests give it a store of their own.
  static store::SecureStore& tokenStore();
  static void setTokenStore(store::SecureStore* store);

  static constexpr const char* kTokenKey = "igei_mfo_dhdoa";
};

}  // namespace tessel::backend

/*
 * Keeps the signed-in account's state in function-local statics: the token cached from the secret
 * store, the current user node, and the time a browser sign-in began. loadToken or storeToken fill
 * the cache, and authHeaders reads it for every request. refresh asks the service for the user and
 * publishes it; logout clears the store, the cache and the user, in that order. login and
 * takePendingSignIn are linked through the recorded start time.
 */
#include "tessel/backend/user_api.h"

#include <glib.h>

#include <chrono>
#include <utility>

#include "build_settings.h"
#include "tessel/app_link/deep_links.h"
#include "tessel/backend/resp_data.h"
#include "tessel/error/error.h"
#include "tessel/json/json.h"
#include "tessel/platform/ports.h"
#include "tessel/platform/url_opener.h"
#include "tessel/store/pref_store.h"
#include "tessel/store/secure_store.h"

namespace tessel::backend {
namespace {

using store::Value;

// How long after login() the account service's callback is taken without a question.
constexpr auto signInWindow = std::chrono::minutes(5);

std::optional<std::chrono::steady_clock::time_point>& signInStarted() {
  static std::optional<std::chrono::steady_clock::time_point> started;
  return started;
}

// Mirrors the stored token; it stays empty until loadToken or storeToken has run.
std::optional<std::string>& cachedToken() {
  static std::optional<std::string> instance;
  return instance;
}

store::SecureStore*& tokenStoreOverride() {
  static store::SecureStore* instance = nullptr;
  return instance;
}

std::string escapeQueryValue(const std::string& value) {
  gchar* escaped = g_uri_escape_string(value.c_str(), nullptr, false);
  std::string text(escaped);
  g_free(escaped);
  return text;
}

}  // namespace

VNode<std::optional<User>>& UserApi::user() {
  static VNode<std::optional<User>> instance(std::nullopt);
  return instance;
}

std::string& UserApi::baseUrl() {
  static std::string instance = build_settings::accountServiceUrl;
  return instance;
}

store::SecureStore& UserApi::tokenStore() {
  if (tokenStoreOverride()) return *tokenStoreOverride();
  // Built once on first use; an override set later takes precedence but does not destroy it.
  static store::SecureStore instance([] {
    store::SecureStore::Options options = store::SecureStore::defaultOptions();
    options.keyName = kTokenKey;
    options.label = "Quorix account token";
    return options;
  }());
  return instance;
}

void UserApi::setTokenStore(store::SecureStore* store) {
  tokenStoreOverride() = store;
  // Clearing the cache leaves no token in use until loadToken reads the new store.
  cachedToken().reset();
}

Task<void> UserApi::loadToken() {
  cachedToken() = co_await tokenStore().readSecret();
  // A token in the secret store wins; the preferences are checked only when the store has none and
  // they are open.
  if (cachedToken() || !store::PrefStore::isOpen()) co_return;
  // The plain key is tried before the prefixed one, and only the first one found is moved.
  const std::string legacyKeys[] = {kTokenKey,
                                    std::string(store::SecureStore::kLegacyPrefPrefix) + kTokenKey};
  for (const std::string& prefKey : legacyKeys) {
    std::optional<std::string> found = store::PrefStore::get<std::string>(prefKey);
    if (!found) continue;
    // Kept safely first, then removed from the preferences, so it is never lost.
    co_await tokenStore().writeSecret(*found);
    co_await store::PrefStore::remove(prefKey);
    cachedToken() = std::move(found);
    co_return;
  }
}

Task<void> UserApi::storeToken(std::string token) {
  co_await tokenStore().writeSecret(token);
  cachedToken() = std::move(token);
}

bool UserApi::loggedIn() { return cachedToken().has_value(); }

std::optional<std::string> UserApi::token() { return cachedToken(); }

http::Headers UserApi::authHeadersFor(const std::string& url) {
  const std::string& base = baseUrl();
  // The trailing slash keeps neighbouring paths out: for base B, both B and B/file get the token,
  // but Bx does not.
  const bool ofService = url == base || url.starts_with(base.ends_with('/') ? base : base + "/");
  return ofService ? authHeaders() : http::Headers{};
}

http::Headers UserApi::authHeaders() {
  // An empty token sends no header; otherwise the token is the header value as it is, with no
  // scheme added.
  if (!cachedToken() || cachedToken()->empty()) return {};
  return {{"Authorization", *cachedToken()}};
}

Task<void> UserApi::init() {
  co_await loadToken();
  if (loggedIn()) co_await refresh();
}

Task<void> UserApi::refresh() {
  const http::Response response =
      co_await http::myDio().send({.url = baseUrl() + "/auth/user", .headers = authHeaders()});
  // A failing reply throws here and leaves the previous user in place.
  const Value data = requireRespData(response, Value::Kind::map);
  user().setValue(User::fromJson(data));
}

Task<void> UserApi::login() {
  const std::optional<std::string>& appId = app_link::DeepLinks::appId();
  if (!appId) throw Error("[DeepLinks.appId] is not set");
  // Recorded before the browser opens, so the window counts from the request; a missing app id
  // fails before anything is recorded.
  signInStarted() = std::chrono::steady_clock::now();
  co_await platform::Ports::get<platform::UrlOpener>().openUrl(
      baseUrl() + "/auth/oauth?app_id=" + escapeQueryValue(*appId));
}

bool UserApi::takePendingSignIn() {
  const auto started = std::exchange(signInStarted(), std::nullopt);
  // A callback six minutes after login is refused, and every later call returns false until login
  // runs again.
  return started && std::chrono::steady_clock::now() - *started < signInWindow;
}

Task<void> UserApi::logout(std::function<Task<bool>()> onAnonyUserLogout) {
  const std::optional<User>& current = user().value();
  if (current && current->isAnonymous()) {
    // A refusal leaves the token and the user untouched.
    if (!co_await onAnonyUserLogout()) co_return;
  }
  // The stored secret is removed first, so a failure there leaves the session as it was.
  co_await tokenStore().removeSecret();
  cachedToken().reset();
  user().setValue(std::nullopt);
}

Task<void> UserApi::edit(std::string name) {
  http::Headers headers = authHeaders();
  headers.emplace_back("Content-Type", "application/json");
  const http::Response response = co_await http::myDio().send(
      {.method = "POST",
       .url = baseUrl() + "/auth/user",
       .headers = std::move(headers),
       .body = json::write(Value(store::Map{{"name", Value(std::move(name))}}))});
  // Only the envelope is checked, since no payload is needed; refresh then picks up the new name.
  checkEnvelope(decodeBody(response));
  co_await refresh();
}

}  // namespace tessel::backend

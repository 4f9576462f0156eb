/*
 * Signs an HTTP tool server's requests in with OAuth and renews that sign-in when the server
 * refuses a request. State keeps the tokens and client registration, reading them from the hooks
 * when constructed and writing them back after each token grant. needsSignIn() recognises a
 * refusal as a 401, or a 403 whose challenge reports insufficient_scope. signIn() then runs
 * renew() through a SharedAttempt, so refusals arriving together share one renewal. A renewal
 * tries the refresh token first and otherwise runs the full flow. That flow discovers the resource
 * and authorization-server metadata, registers a client if needed, sends the browser to authorize
 * with PKCE and a state value, and exchanges the returned code.
 */
#include "quorix_app/core/mcp/sign_in.h"

#include <glib.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "quorix_app/core/mcp/http_transport.h"
#include "quorix_app/core/mcp/json_fields.h"
#include "tessel/error/error.h"
#include "tessel/json/json.h"
#include "tessel/utils/short_id.h"

namespace quorix::mcp {

using tessel::http::Request;
using tessel::http::Response;
using tessel::http::ResponseStream;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

namespace {

std::string randomText(size_t bytes) {
  std::string raw(bytes, '\0');
  // Random bytes come from OpenSSL. A failure to produce them throws rather than falling back to a
  // weaker source.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
    throw tessel::Error("No secure random source");
  }
  return tessel::base64UrlEncode(raw, false);
}

std::string challengeOf(const std::string& verifier) {
  // The PKCE S256 challenge: the SHA-256 digest of the verifier's text, base64url-encoded.
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return tessel::base64UrlEncode(
      std::string_view(reinterpret_cast<const char*>(digest), sizeof digest), false);
}

std::string escaped(const std::string& text) {
  // With no reserved characters allowed, every reserved character is percent-encoded. For example,
  // "a b&c" becomes "a%20b%26c".
  char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string result = escaped;
  g_free(escaped);
  return result;
}

using Params = std::vector<std::pair<std::string, std::string>>;

std::string encoded(const Params& params) {
  // For example, {{"a","1"},{"b","x y"}} becomes "a=1&b=x%20y".
  std::string text;
  for (const auto& [name, value] : params) {
    if (!text.empty()) text += '&';
    text += escaped(name) + "=" + escaped(value);
  }
  return text;
}

// The parameters of a `WWW-Authenticate: Bearer k="v", ...` challenge.
std::map<std::string, std::string> challengeParams(const std::string& header) {
  std::map<std::string, std::string> params;
  // Skips the scheme word up to the first space, so a header with no space gives an empty map. For
  // example, Bearer error="insufficient_scope", scope="a b" gives error=insufficient_scope and
  // scope=a b.
  size_t at = header.find(' ');
  while (at != std::string::npos && at < header.size()) {
    while (at < header.size() && (header[at] == ' ' || header[at] == ',')) ++at;
    const size_t equals = header.find('=', at);
    if (equals == std::string::npos) break;
    std::string name = header.substr(at, equals - at);
    std::string value;
    at = equals + 1;
    if (at < header.size() && header[at] == '"') {
      for (++at; at < header.size() && header[at] != '"'; ++at) {
        // A backslash inside quotes takes the next character literally.
        if (header[at] == '\\' && at + 1 < header.size()) ++at;
        value += header[at];
      }
      // Steps past the closing quote.
      ++at;
    } else {
      const size_t end = header.find_first_of(", ", at);
      value = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
      // npos at the end of the header ends the loop.
      at = end;
    }
    params[std::move(name)] = std::move(value);
  }
  return params;
}

struct UrlParts {
  std::string origin;
  // Without a trailing slash; empty for the root.
  std::string path;
};

UrlParts partsOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) throw tessel::Error("Not a valid address: " + url);
  UrlParts parts;
  parts.origin =
      std::string(g_uri_get_scheme(uri)) + "://" + (g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
  // GLib reports a missing port as -1, so the default port is left out.
  if (g_uri_get_port(uri) > 0) parts.origin += ":" + std::to_string(g_uri_get_port(uri));
  parts.path = g_uri_get_path(uri);
  g_uri_unref(uri);
  while (!parts.path.empty() && parts.path.back() == '/') parts.path.pop_back();
  return parts;
}

// Whether protected-resource metadata that names `resource` may speak for `serverUrl`: the same
// origin, and the server's path at or under the resource's.
bool covers(const std::string& resource, const std::string& serverUrl) {
  const UrlParts named = partsOf(resource);
  const UrlParts server = partsOf(serverUrl);
  // Origins are compared without regard to case.
  if (g_ascii_strcasecmp(named.origin.c_str(), server.origin.c_str()) != 0) return false;
  // For example, a resource path of "/mcp" covers "/mcp" and "/mcp/x" but not "/mcpx". An empty
  // resource path covers every path at the same origin.
  return server.path == named.path || server.path.starts_with(named.path + "/");
}

// The JSON document at `url`, or nothing when the server has none there.
tessel::Task<std::optional<Value>> fetchJson(std::string url) {
  Request get;
  get.url = std::move(url);
  get.headers.emplace_back("Accept", "application/json");
  Response response = co_await toolServerHttp().send(std::move(get));
  // Any status other than 200, text that does not parse and JSON that is not an object all count
  // as having no document.
  if (response.status != 200) co_return std::nullopt;
  try {
    Value document = tessel::json::parse(response.body);
    if (document.is<Map>()) co_return document;
  } catch (const tessel::Error&) {
  }
  co_return std::nullopt;
}

}  // namespace

struct SignIn::State {
  HttpEndpoint endpoint;
  ClientHooks hooks;

  // What the app keeps between runs.
  std::string accessToken;
  std::string refreshToken;
  std::string scope;
  std::string clientId;
  std::string clientSecret;
  // "client_secret_basic", "client_secret_post", or any other value, which sends only the client
  // id in the body.
  std::string authMethod;
  std::string tokenEndpoint;
  // The authorization server the stored client id belongs to. A different one forces a new
  // registration.
  std::string issuer;

  void load();
  void save() const;
  Request tokenRequest(Params params) const;
  tessel::Task<bool> refresh();
  tessel::Task<void> signIn(std::map<std::string, std::string> challenge, bool widerScope);
  tessel::Task<void> takeTokens(Request request);
  // A refresh, or a sign-in where that does not answer.
  tessel::Task<void> renew(std::map<std::string, std::string> challenge, bool widerScope);
};

void SignIn::State::load() {
  if (!hooks.loadTokens) return;
  // Nothing stored, or an empty string, leaves every field empty, so the first refusal leads to a
  // full sign-in.
  const auto stored = hooks.loadTokens();
  if (!stored || stored->empty()) return;
  try {
    const Value saved = tessel::json::parse(*stored);
    accessToken = textAt(saved, "accessToken");
    refreshToken = textAt(saved, "refreshToken");
    scope = textAt(saved, "scope");
    clientId = textAt(saved, "clientId");
    clientSecret = textAt(saved, "clientSecret");
    authMethod = textAt(saved, "authMethod");
    tokenEndpoint = textAt(saved, "tokenEndpoint");
    issuer = textAt(saved, "issuer");
  } catch (const tessel::Error&) {
    // Unreadable tokens only mean signing in again.
  }
}

void SignIn::State::save() const {
  if (!hooks.saveTokens) return;
  // Everything is written on each save, including the client registration, so a later run can
  // refresh without registering again.
  hooks.saveTokens(tessel::json::write(Value(Map{{"accessToken", accessToken},
                                                 {"refreshToken", refreshToken},
                                                 {"scope", scope},
                                                 {"clientId", clientId},
                                                 {"clientSecret", clientSecret},
                                                 {"authMethod", authMethod},
                                                 {"tokenEndpoint", tokenEndpoint},
                                                 {"issuer", issuer}})));
}

Request SignIn::State::tokenRequest(Params params) const {
  Request post;
  post.method = "POST";
  post.url = tokenEndpoint;
  post.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  post.headers.emplace_back("Accept", "application/json");
  // Basic authentication sends the escaped id and secret, joined by a colon and base64-encoded, in
  // the header. Other methods put client_id in the body and add the secret only for
  // client_secret_post.
  if (authMethod == "client_secret_basic") {
    const std::string login = escaped(clientId) + ":" + escaped(clientSecret);
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(login.data()), login.size());
    post.headers.emplace_back("Authorization", std::string("Basic ") + encoded);
    g_free(encoded);
  } else {
    params.emplace_back("client_id", clientId);
    if (authMethod == "client_secret_post") params.emplace_back("client_secret", clientSecret);
  }
  // Every token request names the tool server as the resource.
  params.emplace_back("resource", endpoint.url);
  post.body = encoded(params);
  return post;
}

tessel::Task<void> SignIn::State::takeTokens(Request request) {
  const Response response = co_await toolServerHttp().send(std::move(request));
  Value answer;
  try {
    answer = tessel::json::parse(response.body);
  } catch (const tessel::Error&) {
  }
  // Needs both status 200 and an access_token. The reason shown prefers error_description over
  // error.
  if (response.status != 200 || textAt(answer, "access_token").empty()) {
    const std::string reason = textAt(answer, "error_description").empty()
                                   ? textAt(answer, "error")
                                   : textAt(answer, "error_description");
    throw tessel::Error("Sign-in to the tool server failed: the token was refused (HTTP " +
                        std::to_string(response.status) + (reason.empty() ? "" : ", " + reason) +
                        ").");
  }
  accessToken = textAt(answer, "access_token");
  // An answer without a new refresh token or scope keeps the current one.
  if (const std::string renewed = textAt(answer, "refresh_token"); !renewed.empty()) {
    refreshToken = renewed;
  }
  if (const std::string granted = textAt(answer, "scope"); !granted.empty()) scope = granted;
  // Saved only after a grant succeeds.
  save();
}

tessel::Task<bool> SignIn::State::refresh() {
  // Without a refresh token, or a token endpoint to send it to, there is nothing to try.
  if (refreshToken.empty() || tokenEndpoint.empty()) co_return false;
  try {
    co_await takeTokens(
        tokenRequest({{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}}));
    co_return true;
  } catch (const tessel::Error& refused) {
    if (hooks.log) hooks.log("Refreshing the tool server's sign-in failed: " + refused.message());
  }
  // A refused refresh token is dropped, so the next renewal goes straight to a full sign-in.
  refreshToken.clear();
  co_return false;
}

tessel::Task<void> SignIn::State::signIn(std::map<std::string, std::string> challenge,
                                         bool widerScope) {
  if (!hooks.authorize) {
    throw tessel::Error("The tool server needs sign-in, which this connection cannot offer.");
  }
  // The server's own origin and path drive discovery when its challenge names no metadata.
  const UrlParts server = partsOf(endpoint.url);
  // Where the server says to sign in: its protected-resource metadata, else (older servers)
  // an authorization server at its own origin.
  std::optional<Value> resourceMetadata;
  std::vector<std::string> places;
  if (challenge.contains("resource_metadata")) places.push_back(challenge["resource_metadata"]);
  if (!server.path.empty())
    places.push_back(server.origin + "/.well-known/oauth-protected-resource" + server.path);
  places.push_back(server.origin + "/.well-known/oauth-protected-resource");
  for (const auto& place : places) {
    // The first place that answers with a JSON object wins.
    if ((resourceMetadata = co_await fetchJson(place))) break;
  }
  std::string authServer = server.origin;
  if (resourceMetadata) {
    const std::string resource = textAt(*resourceMetadata, "resource");
    // Metadata for a resource that does not cover this server is refused, so the sign-in cannot be
    // redirected to another server's authorization.
    if (!resource.empty() && !covers(resource, endpoint.url)) {
      throw tessel::Error("The tool server's sign-in metadata names another server (" + resource +
                          "); Quorix did not sign in.");
    }
    const auto servers = textsAt(*resourceMetadata, "authorization_servers");
    // The first listed authorization server is used. Without metadata, the server's own origin is
    // used.
    if (!servers.empty()) authServer = servers.front();
  }
  const UrlParts issuerParts = partsOf(authServer);
  std::vector<std::string> metadataPlaces;
  if (issuerParts.path.empty()) {
    metadataPlaces = {issuerParts.origin + "/.well-known/oauth-authorization-server",
                      issuerParts.origin + "/.well-known/openid-configuration"};
  } else {
    metadataPlaces = {
        issuerParts.origin + "/.well-known/oauth-authorization-server" + issuerParts.path,
        issuerParts.origin + "/.well-known/openid-configuration" + issuerParts.path,
        issuerParts.origin + issuerParts.path + "/.well-known/openid-configuration"};
  }
  std::optional<Value> metadata;
  for (const auto& place : metadataPlaces) {
    if ((metadata = co_await fetchJson(place))) break;
  }
  // These fixed paths at the issuer's origin are used only when no metadata document was found. In
  // that case the PKCE check below does not apply.
  std::string authorizationEndpoint = issuerParts.origin + "/authorize";
  std::string registrationEndpoint = issuerParts.origin + "/register";
  tokenEndpoint = issuerParts.origin + "/token";
  std::vector<std::string> authMethods;
  if (metadata) {
    authorizationEndpoint = textAt(*metadata, "authorization_endpoint");
    tokenEndpoint = textAt(*metadata, "token_endpoint");
    registrationEndpoint = textAt(*metadata, "registration_endpoint");
    authMethods = textsAt(*metadata, "token_endpoint_auth_methods_supported");
    const auto challenges = textsAt(*metadata, "code_challenge_methods_supported");
    // Metadata that does not list S256, including metadata without the list, stops the sign-in.
    if (std::find(challenges.begin(), challenges.end(), "S256") == challenges.end()) {
      throw tessel::Error(
          "The tool server's sign-in does not offer PKCE, so Quorix cannot sign in safely.");
    }
    if (authorizationEndpoint.empty() || tokenEndpoint.empty()) {
      throw tessel::Error("The tool server's sign-in metadata lacks its endpoints.");
    }
  }
  // A client id set in the endpoint always wins over a stored or registered one.
  if (!endpoint.clientId.empty()) {
    clientId = endpoint.clientId;
    clientSecret = endpoint.clientSecret;
    // No secret gives "none". Otherwise the secret is posted only when the server lists
    // client_secret_post and not client_secret_basic, and basic is used in every other case. For
    // example, ["client_secret_post","private_key_jwt"] gives post, while an empty list gives
    // basic.
    const bool postOnly = !authMethods.empty() &&
                          std::find(authMethods.begin(), authMethods.end(),
                                    "client_secret_basic") == authMethods.end() &&
                          std::find(authMethods.begin(), authMethods.end(), "client_secret_post") !=
                              authMethods.end();
    authMethod = clientSecret.empty() ? "none"
                 : postOnly           ? "client_secret_post"
                                      : "client_secret_basic";
  } else if (clientId.empty() || issuer != authServer) {
    if (registrationEndpoint.empty()) {
      throw tessel::Error(
          "The tool server's sign-in needs a client id: enter one in the server's settings.");
    }
    Request registration;
    registration.method = "POST";
    registration.url = registrationEndpoint;
    registration.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    // Registers as a public client with no secret, using the app's redirect URL.
    registration.body =
        tessel::json::write(Value(Map{{"client_name", "Quorix"},
                                      {"redirect_uris", List{hooks.redirectUrl}},
                                      {"grant_types", List{"authorization_code", "refresh_token"}},
                                      {"response_types", List{"code"}},
                                      {"token_endpoint_auth_method", "none"}}));
    const Response registered = co_await toolServerHttp().send(std::move(registration));
    Value answer;
    try {
      answer = tessel::json::parse(registered.body);
    } catch (const tessel::Error&) {
    }
    // Any 2xx status is accepted as long as a client_id comes back.
    if (registered.status / 100 != 2 || textAt(answer, "client_id").empty()) {
      throw tessel::Error("The tool server's sign-in refused to register Quorix (HTTP " +
                          std::to_string(registered.status) + ").");
    }
    clientId = textAt(answer, "client_id");
    clientSecret = textAt(answer, "client_secret");
    authMethod = textAt(answer, "token_endpoint_auth_method");
    // When the server does not name a method, it is "none" without a secret and basic with one.
    if (authMethod.empty()) authMethod = clientSecret.empty() ? "none" : "client_secret_basic";
  }
  // Recorded before the scope and browser steps, so a failed sign-in still keeps the registration
  // for this issuer.
  issuer = authServer;

  // The scope the server asks for; a wider one adds to what was granted.
  std::string wanted = challenge["scope"];
  if (wanted.empty() && resourceMetadata) {
    const auto supported = textsAt(*resourceMetadata, "scopes_supported");
    // For example, scopes_supported ["read","write"] asks for "read write".
    for (const auto& each : supported) wanted += (wanted.empty() ? "" : " ") + each;
  }
  // Words are merged in first-seen order without repeats. For example, a granted "read" plus a
  // wanted "read write" gives "read write".
  if (widerScope && !scope.empty()) {
    std::set<std::string> seen;
    std::string merged;
    std::istringstream words(scope + " " + wanted);
    for (std::string word; words >> word;) {
      if (seen.insert(word).second) merged += (merged.empty() ? "" : " ") + word;
    }
    wanted = merged;
  }

  const std::string verifier = randomText(32);
  // The verifier stays in this coroutine and is sent only to the token endpoint. The state ties
  // the browser's reply to this attempt.
  const std::string state = randomText(16);
  Params query{{"response_type", "code"},           {"client_id", clientId},
               {"redirect_uri", hooks.redirectUrl}, {"code_challenge", challengeOf(verifier)},
               {"code_challenge_method", "S256"},   {"state", state},
               {"resource", endpoint.url}};
  if (!wanted.empty()) query.emplace_back("scope", wanted);
  // Keeps any query the authorization endpoint already has.
  const std::string separator = authorizationEndpoint.find('?') == std::string::npos ? "?" : "&";
  const std::string returned =
      co_await hooks.authorize(authorizationEndpoint + separator + encoded(query));

  // An address that does not parse, or has no query, yields empty values and fails the check
  // below.
  GUri* back = g_uri_parse(returned.c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* backQuery = back ? g_uri_get_query(back) : nullptr;
  GHashTable* params =
      backQuery ? g_uri_parse_params(backQuery, -1, "&", G_URI_PARAMS_NONE, nullptr) : nullptr;
  auto param = [params](const char* name) {
    const char* value =
        params ? static_cast<const char*>(g_hash_table_lookup(params, name)) : nullptr;
    return std::string(value ? value : "");
  };
  const std::string code = param("code");
  const std::string returnedState = param("state");
  const std::string refusal =
      param("error_description").empty() ? param("error") : param("error_description");
  // The values are already copied into strings, so the GLib objects are freed before anything can
  // throw.
  if (params) g_hash_table_unref(params);
  if (back) g_uri_unref(back);
  if (!refusal.empty()) throw tessel::Error("Sign-in to the tool server was refused: " + refusal);
  // A reply that does not carry our state was not started by this sign-in.
  if (code.empty() || returnedState != state) {
    // The request has not been made when this throws, so nothing is saved.
    throw tessel::Error("Sign-in to the tool server did not complete; try again.");
  }
  // The requested scope is recorded first. takeTokens replaces it when the server reports the
  // scope it granted.
  scope = wanted;
  co_await takeTokens(tokenRequest({{"grant_type", "authorization_code"},
                                    {"code", code},
                                    {"redirect_uri", hooks.redirectUrl},
                                    {"code_verifier", verifier}}));
}

tessel::Task<void> SignIn::State::renew(std::map<std::string, std::string> challenge,
                                        bool widerScope) {
  // A 403 for scope skips the refresh and goes straight to a full sign-in. Otherwise the refresh
  // is tried first, and the sign-in runs only when it returns false.
  if (!widerScope && co_await refresh()) co_return;
  co_await signIn(std::move(challenge), widerScope);
}

SignIn::SignIn(HttpEndpoint endpoint, const ClientHooks& hooks)
    : state_(std::make_unique<State>()) {
  state_->endpoint = std::move(endpoint);
  state_->hooks = hooks;
  // Tokens are loaded once, here, so a new token is used only after a renewal on this instance or
  // a new SignIn.
  state_->load();
}
SignIn::~SignIn() = default;

void SignIn::authorize(Request& request) const {
  // Without a token the request goes out unchanged, so the server's refusal can start the sign-in.
  if (state_->accessToken.empty()) return;
  // Any Authorization header is removed first, whatever the case of its name, including one set in
  // the endpoint's headers.
  std::erase_if(request.headers, [](const auto& header) {
    return g_ascii_strcasecmp(header.first.c_str(), "Authorization") == 0;
  });
  request.headers.emplace_back("Authorization", "Bearer " + state_->accessToken);
}

bool SignIn::needsSignIn(const ResponseStream& response) const {
  // Every 401 counts. A 403 counts only when its challenge reports insufficient_scope.
  if (response.status == 401) return true;
  if (response.status != 403) return false;
  const auto header = response.header("WWW-Authenticate");
  return header && challengeParams(*header)["error"] == "insufficient_scope";
}

tessel::Task<void> SignIn::signIn(const ResponseStream& refused) {
  const auto header = refused.header("WWW-Authenticate");
  auto challenge = header ? challengeParams(*header) : std::map<std::string, std::string>();
  // A 403 can only have come from needsSignIn's scope case, so it asks for a wider scope.
  const bool widerScope = refused.status == 403;
  // Callers refused at the same time wait for one renewal and share its outcome. The lambda holds
  // its own copy of the challenge, because a waiter may start the work after this call's frame has
  // ended.
  co_await renewal_.run(
      [this, challenge, widerScope] { return state_->renew(challenge, widerScope); });
}

}  // namespace quorix::mcp

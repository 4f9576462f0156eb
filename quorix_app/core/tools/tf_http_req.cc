/*
 * Implements the HTTP request tool. The arguments are checked and built into a request. The
 * account token is added only when the URL lies below the account's base address, and that same
 * test picks the app's client over a plain one. A redirect to another address goes back to the
 * person through run.askAgain, and a refused redirect ends the call with a refusal text. The body
 * becomes text on a worker: Base64 for binary types, validated UTF-8 otherwise, then optionally
 * cut to a character count.
 */
#include "quorix_app/core/tools/tf_http_req.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>

#include "quorix_app/core/tools/tool_args.h"
#include "quorix_app/core/tools/tool_guards.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/timer.h"
#include "tessel/async/worker.h"
#include "tessel/http/http_client.h"
#include "tessel/json/json.h"
#include "tessel/l10n/lib_l10n.h"

namespace quorix::tools {

using l10n::l10n;
using tessel::Task;
using tessel::store::Map;
using tessel::store::Value;

namespace {

// Bodies of these types go to the model as Base64.
constexpr std::array<std::string_view, 4> binaryTypePrefixes = {"application/octet-stream",
                                                                "image/", "video/", "audio/"};

// Compares byte by byte with ASCII case folding. Strings of different lengths never match.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Keeps the order and any duplicates. Values that are not text are written as JSON, so the number
// 5 is sent as 5 and true as true.
tessel::http::Headers requestHeaders(const Map* headers) {
  tessel::http::Headers out;
  if (!headers) return out;
  for (const auto& [name, value] : *headers) {
    const auto* text = value.tryAs<std::string>();
    out.emplace_back(name, text ? *text : tessel::json::write(value));
  }
  return out;
}

bool hasHeader(const tessel::http::Headers& headers, std::string_view name) {
  return std::ranges::any_of(
      headers, [&](const auto& header) { return equalsIgnoringCase(header.first, name); });
}

// Several Content-Type headers are joined with ";", so the first one's prefix alone decides the
// binary handling in bodyText.
std::optional<std::string> contentType(const tessel::http::Headers& headers) {
  std::optional<std::string> joined;
  for (const auto& [name, value] : headers) {
    if (!equalsIgnoringCase(name, "content-type")) continue;
    joined = joined ? *joined + ";" + value : value;
  }
  return joined;
}

// With no content type, the body is treated as text. The binary test is a prefix match against the
// type as received.
std::string bodyText(const std::string& body, const std::optional<std::string>& type) {
  const bool binary = type && std::ranges::any_of(binaryTypePrefixes, [&](std::string_view prefix) {
                        return type->starts_with(prefix);
                      });
  if (binary) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(body.data()), body.size());
    std::string text(encoded);
    g_free(encoded);
    return text;
  }
  // Text that is not valid UTF-8 throws instead of reaching the model.
  if (!g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) {
    throw tessel::Error("The response body is not valid UTF-8");
  }
  return body;
}

// The first `size` characters of valid UTF-8 text.
std::string truncated(std::string text, int64_t size) {
  // If the byte count is within size, the character count is too. For example, "héllo" is 6 bytes
  // and 5 characters: with size 5 it is kept whole after the strlen check, and with size 2 it is
  // cut to "hé", 3 bytes.
  if (static_cast<uint64_t>(size) >= text.size()) return text;
  if (g_utf8_strlen(text.data(), static_cast<gssize>(text.size())) <= size) return text;
  const char* end = g_utf8_offset_to_pointer(text.data(), static_cast<glong>(size));
  text.resize(static_cast<size_t>(end - text.data()));
  return text;
}

struct UriParts {
  std::string scheme, host, path;
  int port = -1;
};

std::optional<UriParts> uriParts(const std::string& url) {
  // A parse failure gives nullopt. A missing scheme or host becomes an empty string, and the port
  // is -1 when none is written.
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  UriParts parts{g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "",
                 g_uri_get_host(uri) ? g_uri_get_host(uri) : "", g_uri_get_path(uri),
                 g_uri_get_port(uri)};
  g_uri_unref(uri);
  return parts;
}

// A single client, created on first use, serves every request that is not sent to the account.
tessel::http::HttpClient& plainClient() {
  static tessel::http::HttpClient client;
  return client;
}

}  // namespace

bool isBelow(const std::string& url, const std::string& base) {
  const auto target = uriParts(url);
  const auto root = uriParts(base);
  // A base without a host has nothing below it.
  if (!target || !root || root->host.empty()) return false;
  std::string rootPath = root->path;
  // The base path is given a trailing slash, and so is the target path. For example, a base of
  // /api covers /api and /api/x but not /apix, because "/apix/" does not start with "/api/".
  if (!rootPath.ends_with('/')) rootPath += '/';
  // Ports are compared as written, so an explicit port and an omitted one do not match.
  return equalsIgnoringCase(target->scheme, root->scheme) &&
         equalsIgnoringCase(target->host, root->host) && target->port == root->port &&
         (target->path + "/").starts_with(rootPath);
}

std::string TfHttpReq::description() const {
  return "Send an HTTP request. It can be used for searching, downloading, etc.\n\n"
         "If user want to access some content having an json API, use the API directly.\n"
         "You can use all the APIs that you(AI model) know. Such as api.github.com, wikipedia, "
         "github, stackoverflow and etc.\n\n"
         "Both request/response body is String. If json, encode it into String.\n"
         "If blob, encode it into base64 String.";
}

Value TfHttpReq::parameters() const {
  Value schema = objectSchema(Map{
      {"method", schemaProperty("string", "HTTP method, default GET")},
      {"url", schemaProperty("string", "URL")},
      {"headers", schemaProperty("object", "Headers map")},
      {"body", schemaProperty("string", "Request body")},
      {"followRedirects", schemaProperty("integer", "Max redirects to follow")},
      {"truncateSize",
       schemaProperty("integer",
                      "If user wants to save tokens, set it to the max size of the response body")},
  });
  // Appends "required" after the properties that objectSchema built. Only url is mandatory.
  Map object = schema.as<Map>();
  object.emplace_back("required", tessel::store::List{"url"});
  return object;
}

std::string TfHttpReq::summary(const Value& args) const {
  return l10n.toolHttpReqHelp(textIfAny(args, "url").value_or("<?>"));
}

std::vector<CallDetail> TfHttpReq::details(const Value& args) const {
  std::vector<CallDetail> shown{
      {l10n.httpMethod(), upperCase(textIfAny(args, "method").value_or("GET"))},
      {l10n.address(), textIfAny(args, "url").value_or("")}};
  const Value* headers = args.find("headers");
  // Headers are shown as requestHeaders renders them, which is the text that will be sent. The
  // account token that run may add is not listed.
  if (const Map* named = headers ? headers->tryAs<Map>() : nullptr; named && !named->empty()) {
    std::string lines;
    for (const auto& [name, value] : requestHeaders(named)) {
      if (!lines.empty()) lines += "\n";
      lines += name + ": " + value;
    }
    shown.push_back({l10n.headers(), std::move(lines)});
  }
  if (auto body = textIfAny(args, "body"); body && !body->empty()) {
    shown.push_back({l10n.requestBody(), std::move(*body), true});
  }
  return shown;
}

Task<ToolResult> TfHttpReq::run(Value args, ToolRun run) {
  const std::optional<std::string> url = textArg(args, "url");
  // Every check happens before anything is sent. A negative truncateSize is rejected because
  // truncated compares it as unsigned.
  if (!url) throw tessel::Error("Argument \"url\" is required");
  const std::string method = textArg(args, "method").value_or("GET");
  if (!isMethodToken(method)) {
    throw tessel::Error("Argument \"method\" must be an HTTP method such as GET or POST");
  }
  tessel::http::Headers headers = requestHeaders(mapArg(args, "headers"));
  const std::optional<std::string> body = textArg(args, "body");
  const std::optional<int64_t> followRedirects = intArg(args, "followRedirects");
  const std::optional<int64_t> truncateSize = intArg(args, "truncateSize");
  if (truncateSize && *truncateSize < 0) {
    throw tessel::Error("Argument \"truncateSize\" must not be negative");
  }

  // Only the app's own service hears from the app's client; others get a plain request.
  const bool toAccount = isBelow(*url, account_.baseUrl);
  // An Authorization header the caller supplied, in any letter case, is kept. If the token
  // callback is unset or returns nothing, no header is added.
  if (toAccount && !hasHeader(headers, "Authorization") && account_.token) {
    if (auto token = account_.token()) headers.emplace_back("Authorization", std::move(*token));
  }

  run.log("Http " + method + " -> " + *url);
  // The method is upper-cased for sending, while the log lines show it as given.
  tessel::http::Request request{.method = upperCase(method),
                                .url = *url,
                                .headers = headers,
                                .cancellable = run.cancelled};
  if (body) request.body = *body;
  if (followRedirects) request.maxRedirects = static_cast<int>(*followRedirects);
  // The person allowed one address; another one is asked about anew.
  std::optional<std::string> refusedRedirect;
  // Captures run and refusedRedirect by reference, which holds while send is awaited in this
  // frame. Without askAgain, every redirect elsewhere is refused.
  request.confirmRedirectElsewhere = [&](std::string next) -> Task<bool> {
    const bool allowed = run.askAgain && co_await run.askAgain(PermissionRequest{
                                             .toolName = name(),
                                             .displayName = displayNameOf(name()),
                                             .summary = l10n.toolRedirectHelp(next),
                                             .details = {{l10n.address(), next}}});
    if (!allowed) refusedRedirect = next;
    co_return allowed;
  };
  tessel::http::HttpClient& client = toAccount ? tessel::http::myDio() : plainClient();
  tessel::http::Response response = co_await client.send(std::move(request));
  // A refused redirect is answered with the refusal text and the target address instead of the
  // response, so the model learns where the request led.
  if (refusedRedirect) {
    co_return std::vector{textPiece(std::string(refusedToolCall) +
                                    " The server redirected it to " + *refusedRedirect + ".")};
  }
  run.log("Http " + method + " -> " + std::to_string(response.status) + " " + response.reason);

  // The body is moved into the worker together with the joined content type. A UTF-8 failure there
  // propagates as an error.
  std::string text = co_await tessel::onWorker(
      [body = std::move(response.body), type = contentType(response.headers)] {
        return bodyText(body, type);
      });
  // truncateSize counts characters of the final text, which for binary types means characters of
  // the Base64.
  if (truncateSize) text = truncated(std::move(text), *truncateSize);

  // Two short waits surround the success log line, and both are given run.cancelled.
  co_await tessel::sleepFor(std::chrono::milliseconds(150), run.cancelled);
  run.log("Http " + method + " -> " + tessel::l10n::LibL10n::current().success());
  co_await tessel::sleepFor(std::chrono::milliseconds(150), run.cancelled);
  co_return std::vector{textPiece(std::move(text))};
}

}  // namespace quorix::tools

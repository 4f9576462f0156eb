/*
 * Sends HTTP requests through one libsoup session, in layers. open follows redirects itself: it
 * enforces the redirect limit, asks before going to another origin, changes the method where a
 * redirect requires it, and drops credentials once the origin differs from the first one.
 * sendWithLogin answers Basic challenges with a UTF-8 header and remembers, per origin, the logins
 * that worked, so that later requests send them up front. sendOnce builds a single message,
 * attaches the body so that it survives an authentication restart, and waits for the response
 * headers. ResponseStream reads the body in chunks, and send reads all of it.
 */
#include "tessel/http/http_client.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "tessel/async/gio_call.h"
#include "tessel/error/error.h"
#include "tessel/http/display_url.h"
#include "tessel/http/file_body.h"

namespace tessel::http {
namespace {

// This is the most a single read() asks for; it may return fewer bytes.
constexpr gsize readChunkSize = 64 * 1024;
constexpr auto uriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

// Compares byte by byte, ignoring ASCII case; strings of different lengths never match.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// 300 and 304 are not counted, so they come back as responses.
bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Location may be relative. It is resolved against the address just requested, and an address that
// cannot be parsed throws.
std::string resolve(const std::string& base, const std::string& reference) {
  GError* error = nullptr;
  gchar* resolved = g_uri_resolve_relative(base.c_str(), reference.c_str(), uriFlags, &error);
  throwIfError(error);
  std::string text(resolved);
  g_free(resolved);
  return text;
}

// Headers stay in libsoup's order, and a repeated header appears once for each time it occurs.
Headers collectHeaders(SoupMessageHeaders* headers) {
  Headers all;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) all.emplace_back(name, value);
  return all;
}

void setBodyAgain(SoupMessage* message, gpointer body) {
  soup_message_set_request_body_from_bytes(message, nullptr, static_cast<GBytes*>(body));
}

// Attaches the same stream again, which is right only while none of it has been read.
void setFileBodyAgain(SoupMessage* message, gpointer body) {
  const auto* file = static_cast<const FileBody*>(body);
  soup_message_set_request_body(message, nullptr, file->stream.get(), file->size);
}

// A message sent again after an authentication challenge goes without its body unless it is
// set again.
template <class Body>
void keepBodyOnRestart(SoupMessage* message, void (*setAgain)(SoupMessage*, gpointer), Body* body,
                       GClosureNotify release) {
  // The release function frees the body when the connection goes, which happens when the message
  // is finalized, so the body lasts as long as the message.
  g_signal_connect_data(message, "restarted", G_CALLBACK(setAgain), body, release, GConnectFlags{});
}

// Only the first five characters are compared, so a header that lists several schemes counts only
// when Basic comes first.
bool offersBasic(const ResponseStream& response) {
  for (const auto& [name, value] : response.headers) {
    if (equalsIgnoringCase(name, "WWW-Authenticate") &&
        equalsIgnoringCase(std::string_view(value).substr(0, 5), "Basic")) {
      return true;
    }
  }
  return false;
}

// Basic credentials in UTF-8, which servers expect; libsoup would send ISO-8859-1 for
// passwords that fit it.
std::string basicAuthorization(const Credentials& credentials) {
  // Example: user "u" and password "p" encode "u:p" to "dTpw", which gives "Basic dTpw".
  const std::string pair = credentials.user + ":" + credentials.password;
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
  std::string header = std::string("Basic ") + encoded;
  g_free(encoded);
  return header;
}

// Returning FALSE leaves the challenge unanswered, so libsoup finishes with the 401 and
// sendWithLogin can look at it.
gboolean answerChallenge(SoupMessage*, SoupAuth* auth, gboolean retrying, gpointer data) {
  // A second challenge means the login was refused: the 401 becomes the response. Basic
  // challenges are answered by `open` itself.
  if (retrying || soup_auth_is_for_proxy(auth) ||
      g_ascii_strcasecmp(soup_auth_get_scheme_name(auth), "Basic") == 0) {
    return FALSE;
  }
  const auto* credentials = static_cast<const Credentials*>(data);
  soup_auth_authenticate(auth, credentials->user.c_str(), credentials->password.c_str());
  return TRUE;
}

}  // namespace

// Zero or less keeps libsoup's own limits. Otherwise the total is four times the per-host limit: 6
// per host allows 24 connections.
HttpClient::HttpClient(Headers defaultHeaders, int connectionsPerHost)
    : defaultHeaders_(std::move(defaultHeaders)),
      session_(connectionsPerHost > 0
                   ? soup_session_new_with_options("max-conns-per-host", connectionsPerHost,
                                                   "max-conns", 4 * connectionsPerHost, nullptr)
                   : soup_session_new()) {}

HttpClient::~HttpClient() { g_object_unref(session_); }

Task<ResponseStream> HttpClient::sendOnce(const Request& request, const std::string& url,
                                          const std::string& authorization) {
  auto message =
      ObjectRef<SoupMessage>::adopt(soup_message_new(request.method.c_str(), url.c_str()));
  // soup_message_new returns null for an address it cannot parse, and the error shows that address
  // without its user info.
  if (!message) throw Error("Invalid URL: " + displayUrl(url));
  // open follows redirects itself, because it must see each hop to check the origin and drop
  // credentials.
  soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
  // Default headers come first, then the request's own, then the login, and each replaces any
  // earlier header with the same name.
  for (const auto& [name, value] : defaultHeaders_)
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  for (const auto& [name, value] : request.headers)
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  if (!authorization.empty())
    soup_message_headers_replace(headers, "Authorization", authorization.c_str());
  if (!request.bodyFile.empty()) {
    // After release below, the signal connection owns the body, which keeps the stream alive
    // across a restart.
    auto body = std::make_unique<FileBody>(co_await openFileBody(request.bodyFile));
    soup_message_set_request_body(message.get(), nullptr, body->stream.get(), body->size);
    // A refused login is answered before the body is sent, so the file is still unread when
    // the message goes again. An empty body has nothing to hold back, and some servers never
    // answer 100 Continue for it.
    if (body->size > 0) soup_message_headers_set_expectations(headers, SOUP_EXPECTATION_CONTINUE);
    keepBodyOnRestart(message.get(), setFileBodyAgain, body.release(),
                      [](gpointer data, GClosure*) { delete static_cast<FileBody*>(data); });
  } else if (!request.body.empty()) {
    GBytes* body = g_bytes_new(request.body.data(), request.body.size());
    soup_message_set_request_body_from_bytes(message.get(), nullptr, body);
    keepBodyOnRestart(message.get(), setBodyAgain, g_bytes_ref(body),
                      [](gpointer data, GClosure*) { g_bytes_unref(static_cast<GBytes*>(data)); });
    // The message and the restart handler each hold their own reference, so the local one is
    // dropped here.
    g_bytes_unref(body);
  }
  if (request.credentials) {
    // Each message gets its own copy of the credentials, which is deleted when the connection
    // goes.
    g_signal_connect_data(
        message.get(), "authenticate", G_CALLBACK(answerChallenge),
        new Credentials(*request.credentials),
        [](gpointer data, GClosure*) { delete static_cast<Credentials*>(data); }, GConnectFlags{});
  }

  SoupSession* session = session_;
  auto start = [session, &message](GCancellable* cancellable, GAsyncReadyCallback done,
                                   gpointer data) {
    soup_session_send_async(session, message.get(), G_PRIORITY_DEFAULT, cancellable, done, data);
  };
  ObjectRef<GAsyncResult> result = co_await gioCall(std::move(start), request.cancellable);
  GError* error = nullptr;
  GInputStream* body = soup_session_send_finish(session_, result.get(), &error);
  // Failures other than cancellation become ConnectionError, naming the method and the address. A
  // cancellation goes through throwIfError and becomes CancelledError.
  if (error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    const std::string reason = error->message;
    g_error_free(error);
    throw ConnectionError(request.method + " " + displayUrl(url) + " failed: " + reason);
  }
  throwIfError(error);

  ResponseStream response;
  // Error statuses such as 404 or 500 are returned here as responses, not thrown.
  response.status = static_cast<int>(soup_message_get_status(message.get()));
  response.reason = soup_message_get_reason_phrase(message.get())
                        ? soup_message_get_reason_phrase(message.get())
                        : "";
  response.url = url;
  response.headers = collectHeaders(soup_message_get_response_headers(message.get()));
  // The response keeps the message and the body stream alive while its body is read.
  response.message_ = std::move(message);
  response.body_ = ObjectRef<GInputStream>::adopt(body);
  response.cancellable_ = request.cancellable;
  co_return response;
}

// Example: the first request with credentials to an origin goes without Authorization. A 401 that
// offers Basic leads to one retry with the header, and if the retry is not 401 the header is
// remembered. If a remembered header meets a 401, it is forgotten and the 401 is returned without
// a retry.
Task<ResponseStream> HttpClient::sendWithLogin(const Request& request, const std::string& url) {
  if (!request.credentials) co_return co_await sendOnce(request, url, {});
  const std::string origin = originOf(url);
  const std::string authorization = basicAuthorization(*request.credentials);
  const auto known = basicLogins_.find(origin);
  // A header remembered for other credentials does not count, so changed credentials go through
  // the challenge again.
  const bool sentUpFront = known != basicLogins_.end() && known->second == authorization;
  ResponseStream response = co_await sendOnce(request, url, sentUpFront ? authorization : "");
  // Non-Basic challenges were already answered by answerChallenge inside sendOnce.
  if (response.status != 401 || !offersBasic(response)) co_return response;
  if (sentUpFront) {
    basicLogins_.erase(origin);
    co_return response;
  }
  response = co_await sendOnce(request, url, authorization);
  // Any status other than 401, 403 included, counts as an accepted login.
  if (response.status != 401) basicLogins_[origin] = authorization;
  co_return response;
}

Task<ResponseStream> HttpClient::open(Request request) {
  std::string url = request.url;
  const std::string firstOrigin = originOf(url);
  // The limit is checked after sending. With maxRedirects 2, two hops are followed and the third
  // redirect response throws.
  for (int redirects = 0;; ++redirects) {
    ResponseStream response = co_await sendWithLogin(request, url);
    const auto location = response.header("Location");
    if (!request.followRedirects || !isRedirect(response.status) || !location) co_return response;
    if (redirects >= request.maxRedirects) {
      throw Error("Too many redirects (more than " + std::to_string(request.maxRedirects) +
                  ") from " + displayUrl(request.url));
    }
    const std::string next = resolve(url, *location);
    // The confirmer is asked only when the origin differs from the last address and a confirmer is
    // set. A refusal returns the redirect response itself.
    if (originOf(next) != originOf(url) && request.confirmRedirectElsewhere &&
        !co_await request.confirmRedirectElsewhere(next)) {
      co_return response;
    }
    url = next;
    // A redirect that changes the method drops the body with it, as browsers do.
    if (response.status == 303 ||
        ((response.status == 301 || response.status == 302) && request.method == "POST")) {
      request.method = "GET";
      request.body.clear();
    }
    // The address is compared with the first origin, and the request itself is changed, so
    // credentials that were dropped stay dropped even if a later hop goes back.
    if (originOf(url) != firstOrigin) {
      request.credentials.reset();
      // Only the request's own headers are filtered; the client's default headers are still sent.
      std::erase_if(request.headers, [](const auto& header) {
        return equalsIgnoringCase(header.first, "Authorization") ||
               equalsIgnoringCase(header.first, "Cookie");
      });
    }
  }
}

Task<Response> HttpClient::send(Request request) {
  ResponseStream stream = co_await open(std::move(request));
  // Whether the body is JSON is decided from the headers before the body is read.
  Response response{stream.status, stream.reason, stream.url, stream.headers, {}, stream.isJson()};
  response.body = co_await stream.readAll();
  co_return response;
}

// Returns nullopt at the end of the body, which a zero-length block signals.
Task<std::optional<std::string>> ResponseStream::read() {
  GInputStream* body = body_.get();
  auto start = [body](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
    g_input_stream_read_bytes_async(body, readChunkSize, G_PRIORITY_DEFAULT, cancellable, done,
                                    data);
  };
  ObjectRef<GAsyncResult> result = co_await gioCall(std::move(start), cancellable_);
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(body_.get(), result.get(), &error);
  throwIfError(error);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::optional<std::string> piece;
  if (size > 0) piece.emplace(data, size);
  g_bytes_unref(bytes);
  co_return piece;
}

Task<std::string> ResponseStream::readAll() {
  std::string all;
  while (auto piece = co_await read()) all += *piece;
  co_return all;
}

// Returns the first header of that name in any case; later headers with the same name are not
// seen.
std::optional<std::string> ResponseStream::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

bool ResponseStream::isJson() const {
  const auto type = header("Content-Type");
  if (!type) return false;
  // Parameters after ';' are cut off, so "application/json; charset=utf-8" and
  // "application/problem+json" both count. The match is case-sensitive.
  const std::string_view mime = std::string_view(*type).substr(0, type->find(';'));
  return mime.find("application/json") == 0 || mime.ends_with("+json");
}

// One client for the whole process, built on the first call, which adds its header to every
// request.
HttpClient& myDio() {
  static HttpClient instance(Headers{{"zn-app-client", "1"}});
  return instance;
}

}  // namespace tessel::http

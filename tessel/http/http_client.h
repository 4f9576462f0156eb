#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessel/async/task.h"
#include "tessel/error/error.h"
#include "tessel/utils/object_ref.h"

typedef struct _SoupSession SoupSession;
typedef struct _SoupMessage SoupMessage;

namespace tessel::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// No answer arrived: the server was unreachable, refused the connection or failed TLS. Callers
// tell it apart from an answer with a bad status, which a retry does not fix.
class ConnectionError : public Error {
 public:
  using Error::Error;
};

struct Credentials {
  std::string user;
  std::string password;
};

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // When set, the body is this local file instead, read from disk while it is sent.
  std::string bodyFile;
  int maxRedirects = 5;
  // When false, a redirect is handed back as the response.
  bool followRedirects = true;
  // Answer the server's Basic (in UTF-8) or Digest challenge with these; never sent to a
  // proxy or to another origin after a redirect. The client remembers an accepted login for
  // its origin and sends it up front.
  std::optional<Credentials> credentials;
  // When set, asked before a redirect to another origin is followed, with the new address;
  // false hands the redirect back as the response.
  std::function<Task<bool>(std::string url)> confirmRedirectElsewhere;
  GCancellable* cancellable = nullptr;
};

// A response whose body has not been read yet; `read` hands it over as it arrives.
class ResponseStream {
 public:
  int status = 0;
  std::string reason;
  // Where the response came from, after redirects.
  std::string url;
  Headers headers;

  // The next piece of the body, or nothing at its end.
  Task<std::optional<std::string>> read();
  // The rest of the body.
  Task<std::string> readAll();

  std::optional<std::string> header(std::string_view name) const;
  // Whether the content type names JSON ("application/json", "…+json").
  bool isJson() const;

 private:
  friend class HttpClient;
  ObjectRef<SoupMessage> message_;
  ObjectRef<GInputStream> body_;
  GCancellable* cancellable_ = nullptr;
};

struct Response {
  int status = 0;
  std::string reason;
  std::string url;
  Headers headers;
  std::string body;
  bool isJson = false;
};

// An asynchronous HTTP client on one libsoup session. Every status is a response, not an
// error; only a failed connection, a malformed address or too many redirects raise.
// Redirects are followed here, not by libsoup, so the limit holds for every method and
// credentials never follow a redirect to another origin.
class HttpClient {
 public:
  // `connectionsPerHost`: how many requests to one host may be open at once; 0 keeps
  // libsoup's two, too few for clients that hold event streams open.
  explicit HttpClient(Headers defaultHeaders = {}, int connectionsPerHost = 0);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  Task<ResponseStream> open(Request request);
  Task<Response> send(Request request);

 private:
  // `authorization`, when not empty, is sent as the Authorization header.
  Task<ResponseStream> sendOnce(const Request& request, const std::string& url,
                                const std::string& authorization);
  // Sends once, answering a Basic challenge itself; a Basic login the server accepted is sent
  // up front next time, so a body is not sent twice.
  Task<ResponseStream> sendWithLogin(const Request& request, const std::string& url);

  Headers defaultHeaders_;
  // The accepted Basic Authorization header per origin.
  std::map<std::string, std::string> basicLogins_;
  SoupSession* session_;
};

// The one client every request of the app outside the model service goes through.
HttpClient& myDio();

}  // namespace tessel::http

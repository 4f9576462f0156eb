/*
 * Speaks the older event-stream transport. open GETs the server's address and reads events until
 * an "endpoint" event gives the address to POST to, then leaves the rest of the stream to readRest
 * in the background. Both phases pass events through take, which hands messages to the receiver
 * and takes a post address only from the server's own origin. send POSTs each message there;
 * answers come back only on the stream.
 */
#include "quorix_app/core/mcp/legacy_sse_transport.h"

#include <glib.h>

#include "quorix_app/core/mcp/http_transport.h"
#include "quorix_app/core/mcp/sign_in.h"

namespace quorix::mcp {

using tessel::http::Request;
using tessel::http::ResponseStream;

namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriRef = std::unique_ptr<GUri, UriDeleter>;

UriRef parsed(const std::string& url) {
  // A URL that does not parse gives an empty UriRef.
  return UriRef(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
}

bool sameOrigin(GUri* a, GUri* b) {
  const char* hostA = g_uri_get_host(a);
  const char* hostB = g_uri_get_host(b);
  return g_strcmp0(g_uri_get_scheme(a), g_uri_get_scheme(b)) == 0 && hostA && hostB &&
         g_ascii_strcasecmp(hostA, hostB) == 0 && g_uri_get_port(a) == g_uri_get_port(b);
}

// Where messages go, from the server's "endpoint" event. Only an address of the server's own
// origin is taken, so a stream cannot send the conversation elsewhere.
std::string postAddress(const std::string& streamUrl, const std::string& given) {
  GError* error = nullptr;
  char* resolved =
      g_uri_resolve_relative(streamUrl.c_str(), given.c_str(), G_URI_FLAGS_NONE, &error);
  if (error) g_error_free(error);
  // A failed resolution leaves an empty address, which does not parse and so is refused below.
  std::string address = resolved ? resolved : "";
  g_free(resolved);
  const UriRef stream = parsed(streamUrl);
  const UriRef target = parsed(address);
  if (!stream || !target || !sameOrigin(stream.get(), target.get())) {
    throw tessel::Error("The tool server named a message address on another server: " + given);
  }
  return address;
}

}  // namespace

LegacySseTransport::LegacySseTransport(HttpEndpoint endpoint, SignIn* signIn)
    : endpoint_(std::move(endpoint)), signIn_(signIn) {}

Request LegacySseTransport::request(std::string method) const {
  Request request;
  request.method = std::move(method);
  request.url = endpoint_.url;
  for (const auto& [name, value] : endpoint_.headers) request.headers.emplace_back(name, value);
  request.cancellable = cancellable_.get();
  return request;
}

tessel::Task<void> LegacySseTransport::open(TransportReceiver receiver) {
  receiver_ = std::move(receiver);
  Request get = request("GET");
  get.headers.emplace_back("Accept", "text/event-stream");
  ResponseStream stream = co_await openSignedIn(std::move(get), signIn_);
  if (stream.status != 200 || !isEventStream(stream)) {
    throw tessel::Error(refusalText(stream, co_await stream.readAll()));
  }
  std::vector<SseEvent> events;
  // Messages that come before the endpoint event are passed on already; open returns only once
  // there is an address to send to.
  while (postUrl_.empty()) {
    auto piece = co_await stream.read();
    if (!piece) throw tessel::Error("The tool server closed its event stream before it was ready.");
    events.clear();
    reader_.feed(*piece, events);
    take(events);
  }
  // The same reader_ keeps parsing, so an event split across the last piece read here is finished
  // in readRest.
  stream_.start(readRest(std::move(stream)));
}

void LegacySseTransport::take(std::vector<SseEvent>& events) {
  for (auto& event : events) {
    if (event.type == "endpoint") {
      // A later endpoint event replaces the address; one of another origin throws, which fails
      // open, or in readRest closes the receiver as a broken stream.
      postUrl_ = postAddress(endpoint_.url, event.data);
    } else if (event.type == "message" && !event.data.empty()) {
      receiver_.message(std::move(event.data));
    }
  }
}

tessel::Task<void> LegacySseTransport::readRest(ResponseStream stream) {
  std::vector<SseEvent> events;
  try {
    while (auto piece = co_await stream.read()) {
      events.clear();
      reader_.feed(*piece, events);
      take(events);
    }
  } catch (const tessel::CancelledError&) {
    co_return;
  } catch (const tessel::Error& broken) {
    receiver_.closed("The tool server's event stream broke: " + broken.message());
    co_return;
  }
  // The server ended the stream cleanly, and with it every answer to come.
  receiver_.closed("The tool server closed its event stream.");
}

tessel::Task<void> LegacySseTransport::send(std::string message) {
  Request post = request("POST");
  // postUrl_ is set before open returns, so each send goes to the address the server named.
  post.url = postUrl_;
  post.headers.emplace_back("Content-Type", "application/json");
  post.body = std::move(message);
  ResponseStream response = co_await openSignedIn(std::move(post), signIn_);
  // The body is read even on success and dropped; the answer comes on the stream.
  const std::string body = co_await response.readAll();
  if (response.status >= 300) throw tessel::Error(refusalText(response, body));
}

}  // namespace quorix::mcp

/*
 * Carries JSON-RPC messages to a tool server over HTTP. Each message is POSTed; the answer comes
 * back as JSON, as an empty 202 or 204, or as an event stream that readEvents reads in the
 * background. request() adds the session id from the first answer that has one and the protocol
 * version set by initialized to every later request. When a POST in an existing session meets 404,
 * renewSession resends the saved initialize message and restarts listen, the GET stream for the
 * server's own messages. All requests, including the DELETE sent on destruction, go through the
 * one toolServerHttp client.
 */
#include "quorix_app/core/mcp/http_transport.h"

#include "quorix_app/core/mcp/sign_in.h"
#include "tessel/async/timer.h"
#include "tessel/json/json.h"

namespace quorix::mcp {

using tessel::http::Request;
using tessel::http::ResponseStream;
using tessel::store::Map;
using tessel::store::Value;

namespace {

constexpr const char* eventStream = "text/event-stream";
// The wait before resuming a stream when the server sent no retry value.
constexpr std::chrono::milliseconds defaultRetry{1000};
// Resumptions in a row that brought no event before a stream is given up.
constexpr int fruitlessResumptionLimit = 3;

bool isInitialize(const std::string& message) {
  try {
    const Value parsed = tessel::json::parse(message);
    const Value* method = parsed.find("method");
    // Text that does not parse is not an initialize request; the method must be exactly the string
    // "initialize".
    return method && *method == Value("initialize");
  } catch (const tessel::Error&) {
    return false;
  }
}

// The id of a request, or of the answer a message carries.
std::optional<int64_t> idOf(const std::string& message, bool answer) {
  try {
    const Value parsed = tessel::json::parse(message);
    const Value* id = parsed.find("id");
    // A message with a method is a request, one without is an answer; an id that is not an
    // integer, such as a string, yields nothing, so such answers are never matched.
    const bool isAnswer = !parsed.find("method");
    if (!id || isAnswer != answer) return std::nullopt;
    if (const auto* number = id->tryAs<int64_t>()) return *number;
  } catch (const tessel::Error&) {
  }
  return std::nullopt;
}

std::string authorizationOf(const Request& request) {
  for (const auto& [name, value] : request.headers) {
    // Header names compare without case and the first match wins; no such header reads as an empty
    // string.
    if (g_ascii_strcasecmp(name.c_str(), "Authorization") == 0) return value;
  }
  return "";
}

// Ends the session on the server, apart from the transport that is going away.
tessel::Task<void> endSession(Request request) {
  try {
    co_await toolServerHttp().send(std::move(request));
  } catch (const tessel::Error&) {
    // The server may be gone already; there is nothing left to end.
  }
}

}  // namespace

tessel::http::HttpClient& toolServerHttp() {
  static tessel::http::HttpClient client({}, 16);
  return client;
}

bool isEventStream(const ResponseStream& response) {
  const auto type = response.header("Content-Type");
  // A prefix match, so "text/event-stream; charset=utf-8" counts too.
  return type && type->starts_with(eventStream);
}

tessel::Task<ResponseStream> openSignedIn(Request request, SignIn* signIn) {
  // A null signIn sends the request as built and returns whatever comes back.
  if (signIn) signIn->authorize(request);
  ResponseStream response = co_await toolServerHttp().open(request);
  if (!signIn || !signIn->needsSignIn(response)) co_return response;
  // Tokens a sign-in brought while this request was on its way may answer it already.
  const std::string sentWith = authorizationOf(request);
  signIn->authorize(request);
  // Same header as before means no newer token exists, so a sign-in runs; if another request's
  // sign-in already changed it, the request is only sent again with the new header.
  if (authorizationOf(request) == sentWith) {
    co_await signIn->signIn(response);
    signIn->authorize(request);
  }
  // The second answer is returned whatever its status; there is no second sign-in.
  co_return co_await toolServerHttp().open(std::move(request));
}

std::string refusalText(const ResponseStream& response, const std::string& body) {
  std::string text = "The tool server answered HTTP " + std::to_string(response.status);
  if (!response.reason.empty()) text += " " + response.reason;
  // At most the first 200 bytes, e.g. "The tool server answered HTTP 500 Internal Server Error:
  // …"; an empty body ends the text with a period.
  const std::string start = body.substr(0, 200);
  return start.empty() ? text + "." : text + ": " + start;
}

HttpTransport::HttpTransport(HttpEndpoint endpoint, SignIn* signIn)
    : endpoint_(std::move(endpoint)), signIn_(signIn) {}

HttpTransport::~HttpTransport() {
  // Without a session there is nothing on the server to end.
  if (sessionId_.empty()) return;
  Request ending = request("DELETE", "");
  // The DELETE runs after this transport and its cancellable are destroyed, so it must not point
  // at them.
  ending.cancellable = nullptr;
  tessel::spawn(endSession(std::move(ending)));
}

tessel::Task<void> HttpTransport::open(TransportReceiver receiver) {
  // No connection is made here; the first send reaches the server.
  receiver_ = std::move(receiver);
  co_return;
}

Request HttpTransport::request(std::string method, std::string accept) const {
  Request request;
  request.method = std::move(method);
  request.url = endpoint_.url;
  for (const auto& [name, value] : endpoint_.headers) request.headers.emplace_back(name, value);
  // An empty accept adds no Accept header, as for the DELETE.
  if (!accept.empty()) request.headers.emplace_back("Accept", std::move(accept));
  if (!sessionId_.empty()) request.headers.emplace_back("Mcp-Session-Id", sessionId_);
  if (!protocolVersion_.empty()) {
    request.headers.emplace_back("MCP-Protocol-Version", protocolVersion_);
  }
  request.cancellable = cancellable_.get();
  return request;
}

tessel::Task<ResponseStream> HttpTransport::post(std::string message) {
  Request post = request("POST", std::string("application/json, ") + eventStream);
  post.headers.emplace_back("Content-Type", "application/json");
  post.body = std::move(message);
  co_return co_await openSignedIn(std::move(post), signIn_);
}

tessel::Task<void> HttpTransport::send(std::string message) {
  // Read before the message is moved into post, so an answer on an event stream can be matched to
  // this request.
  const auto awaitedId = idOf(message, false);
  if (isInitialize(message)) initialize_ = message;
  // The session this message went out in; after a 404 it tells renewSession which session was
  // dropped.
  const std::string sentIn = sessionId_;
  ResponseStream response = co_await post(message);
  if (response.status == 404 && !sentIn.empty()) {
    // The server dropped the session, as it does when it restarts: a new one, and the message
    // once more in it.
    co_await response.readAll();
    try {
      // renewSession returns at once when the session id no longer equals sentIn, that is, when
      // another sender has already renewed it.
      co_await sessionRenewal_.run([this, sentIn] { return renewSession(sentIn); });
    } catch (const tessel::CancelledError&) {
      // A cancellation passes through without closing the receiver.
      throw;
    } catch (const tessel::Error& refused) {
      receiver_.closed("The tool server ended the session and refused a new one: " +
                       refused.message());
      throw;
    }
    // The message goes once more in the new session; a second 404 is not renewed again but handled
    // below.
    response = co_await post(std::move(message));
  }
  if (response.status >= 400) {
    const std::string body = co_await response.readAll();
    // A 404 that still has a session closes the receiver; a 404 before any session only throws.
    if (response.status == 404 && !sessionId_.empty()) {
      receiver_.closed("The tool server ended the session.");
    }
    // Servers of the older transport take no POST at the address they were given.
    const bool olderTransport =
        !reached_ && response.status < 500 && response.status != 401 && response.status != 403;
    if (olderTransport) throw NotStreamableHttp(refusalText(response, body));
    throw tessel::Error(refusalText(response, body));
  }
  reached_ = true;
  // Only the first id given is kept; a different id on later answers is ignored until renewSession
  // clears it.
  if (auto session = response.header("Mcp-Session-Id"); session && sessionId_.empty()) {
    sessionId_ = *session;
  }
  // A 202 or 204 carries nothing to pass on.
  if (response.status == 202 || response.status == 204) co_return;
  if (isEventStream(response)) {
    // send returns before the answer arrives; readEvents hands it to the receiver.
    streams_.start(readEvents(std::move(response), awaitedId));
    co_return;
  }
  const std::string body = co_await response.readAll();
  // A JSON answer is handed on whole; an empty body is dropped.
  if (!body.empty()) receiver_.message(body);
}

tessel::Task<void> HttpTransport::renewSession(std::string dropped) {
  // Another request renewed it while this one was on its way.
  if (sessionId_ != dropped) co_return;
  // Cleared so the initialize POST goes without the old session header; the old listen loop also
  // sees a changed id and stops.
  sessionId_.clear();
  // The answer repeats what the first initialization agreed; the client has it already.
  ResponseStream answer = co_await post(initialize_);
  const std::string body = co_await answer.readAll();
  const auto session = answer.header("Mcp-Session-Id");
  // The status is checked before the session id, so a refusal is reported with its own text.
  if (answer.status >= 400) throw tessel::Error(refusalText(answer, body));
  if (!session) throw tessel::Error("The tool server gave the new session no id.");
  sessionId_ = *session;
  // Sent with the new session id in place, which completes the handshake before the pending
  // message is sent again.
  ResponseStream ready = co_await post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  co_await ready.readAll();
  streams_.start(listen());
}

void HttpTransport::initialized(const std::string& protocolVersion) {
  protocolVersion_ = protocolVersion;
  // The GET stream starts only after the handshake; it ends at once if the server answers it with
  // no 200 event stream.
  streams_.start(listen());
}

tessel::Task<void> HttpTransport::readEvents(ResponseStream stream,
                                             std::optional<int64_t> awaitedId) {
  SseEventReader reader;
  std::vector<SseEvent> events;
  bool answered = false;
  int fruitless = 0;
  while (true) {
    bool heardAny = false;
    try {
      while (auto piece = co_await stream.read()) {
        events.clear();
        reader.feed(*piece, events);
        for (auto& event : events) {
          heardAny = true;
          if (event.type != "message" || event.data.empty()) continue;
          // Once the awaited answer has passed, the stream is not resumed after it ends.
          if (awaitedId && idOf(event.data, true) == awaitedId) answered = true;
          receiver_.message(std::move(event.data));
        }
      }
    } catch (const tessel::CancelledError&) {
      co_return;
    } catch (const tessel::Error&) {
      // A broken stream is resumed below like one the server closed.
    }
    // A pass that brought any event, even one that is not a message, resets the count.
    fruitless = heardAny ? 0 : fruitless + 1;
    // A stream tied to no request, or whose request was answered, is not resumed.
    if (!awaitedId || answered) co_return;
    // With the limit of 3 the stream is given up after four passes in a row without an event, or
    // at once when the server gave no event id to resume from.
    if (reader.lastEventId().empty() || fruitless > fruitlessResumptionLimit) {
      // The request waiting on this id gets a JSON-RPC error in place of its answer.
      failRequest(*awaitedId, "The tool server closed the answer's stream before answering.");
      co_return;
    }
    // Waits the retry the server sent, in milliseconds, or 1 s without one.
    co_await tessel::sleepFor(
        reader.retryMs() ? std::chrono::milliseconds(*reader.retryMs()) : defaultRetry,
        cancellable_.get());
    Request resume = request("GET", eventStream);
    resume.headers.emplace_back("Last-Event-ID", reader.lastEventId());
    try {
      stream = co_await openSignedIn(std::move(resume), signIn_);
    } catch (const tessel::Error& unreachable) {
      failRequest(*awaitedId, unreachable.message());
      co_return;
    }
    // A resumption that is not a 200 event stream fails the request with its status and body.
    if (stream.status != 200 || !isEventStream(stream)) {
      failRequest(*awaitedId, refusalText(stream, co_await stream.readAll()));
      co_return;
    }
  }
}

tessel::Task<void> HttpTransport::listen() {
  SseEventReader reader;
  std::vector<SseEvent> events;
  int fruitless = 0;
  // A renewed session listens on a stream of its own.
  const std::string session = sessionId_;
  // Ends after more than 3 reconnections in a row without an event, or once renewSession has
  // replaced the session.
  while (fruitless <= fruitlessResumptionLimit && sessionId_ == session) {
    Request get = request("GET", eventStream);
    if (!reader.lastEventId().empty())
      get.headers.emplace_back("Last-Event-ID", reader.lastEventId());
    bool heardAny = false;
    try {
      ResponseStream stream = co_await openSignedIn(std::move(get), signIn_);
      // 405: the server offers no stream of its own.
      if (stream.status != 200 || !isEventStream(stream)) co_return;
      while (auto piece = co_await stream.read()) {
        events.clear();
        reader.feed(*piece, events);
        for (auto& event : events) {
          heardAny = true;
          if (event.type == "message" && !event.data.empty())
            receiver_.message(std::move(event.data));
        }
      }
    } catch (const tessel::CancelledError&) {
      co_return;
    } catch (const tessel::Error& broken) {
      // A broken stream is only logged and reconnected; listen never closes the receiver.
      if (receiver_.log) receiver_.log("The tool server's event stream broke: " + broken.message());
    }
    fruitless = heardAny ? 0 : fruitless + 1;
    // The wait also follows a stream the server closed cleanly, before the next GET.
    co_await tessel::sleepFor(
        reader.retryMs() ? std::chrono::milliseconds(*reader.retryMs()) : defaultRetry,
        cancellable_.get());
  }
}

void HttpTransport::failRequest(int64_t id, const std::string& reason) {
  // A JSON-RPC error with the awaited id and code -32000, fed to the receiver as if the server had
  // sent it.
  receiver_.message(tessel::json::write(Value(
      Map{{"jsonrpc", "2.0"}, {"id", id}, {"error", Map{{"code", -32000}, {"message", reason}}}})));
}

}  // namespace quorix::mcp

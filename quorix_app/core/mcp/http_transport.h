#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quorix_app/core/mcp/mcp_client.h"
#include "quorix_app/core/mcp/shared_attempt.h"
#include "quorix_app/core/mcp/sse_events.h"
#include "quorix_app/core/mcp/task_group.h"
#include "quorix_app/core/mcp/transport.h"
#include "tessel/async/cancellable.h"
#include "tessel/http/http_client.h"

namespace quorix::mcp {

class SignIn;

// The server refused the first message with a status that says it does not take messages by
// POST at this address: it may speak the older event-stream transport instead.
class NotStreamableHttp : public tessel::Error {
 public:
  using Error::Error;
};

// The client every tool server's HTTP traffic goes through, with room for open event streams.
tessel::http::HttpClient& toolServerHttp();

// The text of a failed HTTP answer for a person: the status and the start of its body.
std::string refusalText(const tessel::http::ResponseStream& response, const std::string& body);

// Sends `request` with the access token of `signIn` (may be null); a refusal for want of a
// token is answered by signing in, then the request goes once more.
tessel::Task<tessel::http::ResponseStream> openSignedIn(tessel::http::Request request,
                                                        SignIn* signIn);

bool isEventStream(const tessel::http::ResponseStream& response);

// Messages POSTed to one address, answered with JSON or an event stream; a session id kept
// once the server gives one, and a new session initialized in place of one the server drops;
// the server's own messages on a GET stream; broken streams resumed from their last event id
// after the server's delay; the session ended with DELETE.
class HttpTransport : public Transport {
 public:
  HttpTransport(HttpEndpoint endpoint, SignIn* signIn);
  ~HttpTransport() override;

  tessel::Task<void> open(TransportReceiver receiver) override;
  tessel::Task<void> send(std::string message) override;
  void initialized(const std::string& protocolVersion) override;

 private:
  tessel::http::Request request(std::string method, std::string accept) const;
  tessel::Task<tessel::http::ResponseStream> post(std::string message);
  // Initializes a new session in place of `dropped`, unless that was done already.
  tessel::Task<void> renewSession(std::string dropped);
  // Reads an event stream. For the answer to request `awaitedId`, a stream that breaks first is
  // resumed; without an id to resume from, the request fails.
  tessel::Task<void> readEvents(tessel::http::ResponseStream stream,
                                std::optional<int64_t> awaitedId);
  tessel::Task<void> listen();
  void failRequest(int64_t id, const std::string& reason);

  HttpEndpoint endpoint_;
  SignIn* signIn_;
  TransportReceiver receiver_;
  // A POST was taken: the server speaks this transport.
  bool reached_ = false;
  std::string sessionId_;
  std::string protocolVersion_;
  // The client's initialize request, sent again for a new session.
  std::string initialize_;
  SharedAttempt sessionRenewal_;
  // Cancels what the streams left running once they are gone.
  tessel::Cancellable cancellable_;
  TaskGroup streams_;
};

}  // namespace quorix::mcp

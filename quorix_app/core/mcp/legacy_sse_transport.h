#pragma once

#include <string>
#include <vector>

#include "quorix_app/core/mcp/mcp_client.h"
#include "quorix_app/core/mcp/sse_events.h"
#include "quorix_app/core/mcp/task_group.h"
#include "quorix_app/core/mcp/transport.h"
#include "tessel/async/cancellable.h"
#include "tessel/http/http_client.h"

namespace quorix::mcp {

class SignIn;

// The older HTTP transport: one event stream from the server's address carries every message
// of the server, and its first event names where messages to the server are POSTed.
class LegacySseTransport : public Transport {
 public:
  LegacySseTransport(HttpEndpoint endpoint, SignIn* signIn);

  tessel::Task<void> open(TransportReceiver receiver) override;
  tessel::Task<void> send(std::string message) override;

 private:
  // Hands the messages on and takes the message address from its event.
  void take(std::vector<SseEvent>& events);
  tessel::Task<void> readRest(tessel::http::ResponseStream stream);
  tessel::http::Request request(std::string method) const;

  HttpEndpoint endpoint_;
  SignIn* signIn_;
  TransportReceiver receiver_;
  std::string postUrl_;
  SseEventReader reader_;
  // Cancels what the stream left running once it is gone.
  tessel::Cancellable cancellable_;
  TaskGroup stream_;
};

}  // namespace quorix::mcp

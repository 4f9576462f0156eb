#pragma once

#include <functional>
#include <string>

#include "tessel/async/task.h"

namespace quorix::mcp {

// What a transport hands back: each message the server sent, lines for the log, and the end
// of the link with its reason.
struct TransportReceiver {
  std::function<void(std::string message)> message;
  std::function<void(std::string line)> log;
  std::function<void(std::string reason)> closed;
};

// Carries JSON-RPC messages, one text each, between the client and one server.
class Transport {
 public:
  virtual ~Transport() = default;

  // Starts the server or reaches it; messages arrive through `receiver` from then on.
  virtual tessel::Task<void> open(TransportReceiver receiver) = 0;
  // Sends one message. Failing to deliver it raises; answers arrive through the receiver.
  virtual tessel::Task<void> send(std::string message) = 0;
  // Initialization is done with `protocolVersion`: the link may now open what it offers
  // beyond answers to requests.
  virtual void initialized(const std::string& protocolVersion) { (void)protocolVersion; }
};

}  // namespace quorix::mcp

#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "quorix_app/core/mcp/task_group.h"
#include "quorix_app/core/mcp/transport.h"
#include "tessel/error/error.h"
#include "tessel/store/value.h"
#include "tessel/utils/source_handle.h"

namespace quorix::mcp {

using tessel::store::Value;

// The server answered a request with an error.
class RpcError : public tessel::Error {
 public:
  RpcError(int64_t code, std::string message) : Error(std::move(message)), code_(code) {}
  int64_t code() const { return code_; }

 private:
  int64_t code_;
};

// A request the client waits on past its time limit.
class CallTimeout : public tessel::Error {
 public:
  using Error::Error;
};

// How one request is sent and waited for.
struct RequestOptions {
  // Called with each progress notification's parameters; asks the server for them.
  std::function<void(const Value& params)> onProgress;
  GCancellable* cancelled = nullptr;
  std::chrono::milliseconds timeLimit = std::chrono::seconds(60);
  // What a time-out says; empty: that the server did not answer the method in time.
  std::string timeoutText;
};

// JSON-RPC 2.0 over one transport: requests matched to their answers by id, the server's
// notifications and requests handed to their handlers.
class RpcPeer {
 public:
  using RequestHandler = std::function<tessel::Task<Value>(Value params)>;
  using NotificationHandler = std::function<void(const Value& params)>;

  RpcPeer(std::unique_ptr<Transport> transport, std::function<void(std::string)> log);
  ~RpcPeer();
  RpcPeer(const RpcPeer&) = delete;
  RpcPeer& operator=(const RpcPeer&) = delete;

  void onRequest(std::string method, RequestHandler handler);
  void onNotification(std::string method, NotificationHandler handler);
  // Called once, on a later turn of the loop, when the link ends.
  void onClosed(std::function<void(std::string reason)> handler);

  tessel::Task<void> open();
  // The request's result. Raises RpcError for an error answer, CancelledError or CallTimeout
  // when given up (the server is told), and tessel::Error when the link is lost.
  tessel::Task<Value> request(std::string method, Value params, RequestOptions options);
  tessel::Task<void> notify(std::string method, Value params);
  Transport& transport() { return *transport_; }

 private:
  struct Outstanding;
  struct Registration;
  class Answer;
  using Table = std::map<int64_t, Outstanding*>;

  tessel::Task<void> deliver(int64_t id, std::string text);
  void receive(const std::string& text);
  void answerRequest(Value id, const std::string& method, Value params);
  tessel::Task<void> runHandler(Value id, std::string method, Value params);
  void close(std::string reason);
  void log(const std::string& line) const;

  std::unique_ptr<Transport> transport_;
  std::function<void(std::string)> log_;
  std::map<std::string, RequestHandler> requestHandlers_;
  std::map<std::string, NotificationHandler> notificationHandlers_;
  std::function<void(std::string)> closedHandler_;
  // Shared with the waiting requests, which unregister themselves even after the peer is gone.
  std::shared_ptr<Table> outstanding_ = std::make_shared<Table>();
  int64_t nextId_ = 1;
  std::optional<std::string> closedReason_;
  tessel::SourceHandle closing_;
  TaskGroup handlers_;
};

}  // namespace quorix::mcp

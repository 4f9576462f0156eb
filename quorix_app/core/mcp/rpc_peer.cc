/*
 * Runs JSON-RPC 2.0 over one Transport, matching each outgoing request to its answer by a numeric
 * id and routing the server's own messages to handlers. A request keeps its state in an
 * Outstanding record in its own coroutine frame and lists a pointer to it in a table shared with
 * the peer. receive() finds records there for answers and progress, and close() and the destructor
 * find them to fail everything still waiting. Every ending passes through Outstanding::finish,
 * which wakes the waiter from an idle callback. Incoming messages reach receive() only through the
 * receiver that open() hands to the transport.
 */
#include "quorix_app/core/mcp/rpc_peer.h"

#include <coroutine>

#include "quorix_app/core/mcp/json_fields.h"
#include "tessel/json/json.h"

namespace quorix::mcp {

using tessel::store::Map;

// One request waiting for its answer. It ends once: answered, given up or the link lost.
struct RpcPeer::Outstanding {
  // Set only when the caller asked for progress, and called with the raw params of each matching
  // notifications/progress until the request is done.
  std::function<void(const Value&)> onProgress;
  std::string timeoutText;
  // Stays empty until Answer::await_suspend stores the request() coroutine, so an ending that
  // comes before the co_await only marks done, and await_ready lets request() go straight on.
  std::coroutine_handle<> waiter;
  std::optional<Value> result;
  std::exception_ptr error;
  // done turns every later ending into a no-op. givenUp marks a time-out or user cancel, after
  // which request() tells the server. peerGone holds back that notice while the peer is being
  // destroyed.
  bool done = false;
  bool givenUp = false;
  bool timedOut = false;
  bool peerGone = false;
  // finish() swaps in an empty handle once the request ends. expire() releases it first, because
  // its own G_SOURCE_REMOVE already removes the source.
  tessel::SourceHandle timer;
  tessel::SourceHandle wake;
  GCancellable* cancellable = nullptr;
  gulong cancelHandler = 0;

  // The record lives in request()'s frame, so disconnecting here stops a later cancel on the
  // caller's GCancellable from reaching freed memory.
  ~Outstanding() {
    if (cancelHandler) g_cancellable_disconnect(cancellable, cancelHandler);
  }

  // byUs is true only for time-out and cancel. Server errors, failed sends and a lost link pass
  // false, so no cancel notice is sent for them.
  void fail(std::exception_ptr reason, bool byUs) {
    if (done) return;
    error = std::move(reason);
    givenUp = byUs;
    finish();
  }
  void succeed(Value value) {
    if (done) return;
    result = std::move(value);
    finish();
  }
  // The waiter resumes on a later turn, never inside the code that ended the request.
  void finish() {
    done = true;
    timer = tessel::SourceHandle();
    // Only a suspended waiter needs waking. The resumption runs from the main loop, so the code
    // that ended the request, such as receive() or close(), finishes before request() goes on.
    if (waiter) wake = tessel::SourceHandle(g_idle_add(&resume, this));
  }
  static gboolean resume(gpointer self) {
    auto* pending = static_cast<Outstanding*>(self);
    // Released before resuming because the source removes itself, and resuming can end request()
    // and destroy this record.
    pending->wake.release();
    std::exchange(pending->waiter, {}).resume();
    return G_SOURCE_REMOVE;
  }
  static gboolean expire(gpointer self) {
    auto* pending = static_cast<Outstanding*>(self);
    pending->timer.release();
    pending->timedOut = true;
    // timedOut chooses "Timed out" rather than "Stopped by the user" as the reason in the cancel
    // notice.
    pending->fail(std::make_exception_ptr(CallTimeout(pending->timeoutText)), true);
    return G_SOURCE_REMOVE;
  }
  static void cancel(GCancellable*, gpointer self) {
    static_cast<Outstanding*>(self)->fail(std::make_exception_ptr(tessel::CancelledError()), true);
  }
};

// Removes a request from the table when its waiter ends in any way, the peer gone or not.
struct RpcPeer::Registration {
  // Sharing the table keeps it alive after the peer is gone, so the erase in the destructor stays
  // valid.
  std::shared_ptr<Table> table;
  int64_t id;
  ~Registration() { table->erase(id); }
};

class RpcPeer::Answer {
 public:
  explicit Answer(Outstanding& pending) : pending_(pending) {}
  // Already done: no suspension and no idle wake-up.
  bool await_ready() const noexcept { return pending_.done; }
  void await_suspend(std::coroutine_handle<> waiter) { pending_.waiter = waiter; }
  void await_resume() const noexcept {}

 private:
  Outstanding& pending_;
};

namespace {

std::string frame(Map members) {
  // The version member goes in front; the rest of the message keeps its order.
  members.insert(members.begin(), {"jsonrpc", "2.0"});
  return tessel::json::write(Value(std::move(members)));
}

}  // namespace

RpcPeer::RpcPeer(std::unique_ptr<Transport> transport, std::function<void(std::string)> log)
    : transport_(std::move(transport)), log_(std::move(log)) {}

RpcPeer::~RpcPeer() {
  // Each waiter is failed with peerGone set, so on resuming it skips sending a cancel notice
  // through a peer that no longer exists.
  for (auto& [id, pending] : *outstanding_) {
    Outstanding* waiting = pending;
    waiting->peerGone = true;
    waiting->fail(std::make_exception_ptr(tessel::Error("The tool server connection was closed.")),
                  false);
  }
}

void RpcPeer::onRequest(std::string method, RequestHandler handler) {
  // Registering a method again replaces its earlier handler.
  requestHandlers_[std::move(method)] = std::move(handler);
}

void RpcPeer::onNotification(std::string method, NotificationHandler handler) {
  notificationHandlers_[std::move(method)] = std::move(handler);
}

void RpcPeer::onClosed(std::function<void(std::string)> handler) {
  closedHandler_ = std::move(handler);
}

tessel::Task<void> RpcPeer::open() {
  TransportReceiver receiver;
  receiver.message = [this](std::string text) { receive(text); };
  receiver.log = [this](std::string line) { log(line); };
  receiver.closed = [this](std::string reason) { close(std::move(reason)); };
  co_await transport_->open(std::move(receiver));
}

tessel::Task<Value> RpcPeer::request(std::string method, Value params, RequestOptions options) {
  // A closed link fails at once, before any id is taken or anything is registered.
  if (closedReason_) throw tessel::Error(*closedReason_);
  const int64_t id = nextId_++;
  Outstanding pending;
  // The default text gives the limit in whole seconds by integer division. For example, 60000 ms
  // reads "within 60 s." and 1500 ms reads "within 1 s.".
  pending.timeoutText = !options.timeoutText.empty()
                            ? std::move(options.timeoutText)
                            : "The tool server did not answer \"" + method + "\" within " +
                                  std::to_string(options.timeLimit.count() / 1000) + " s.";
  if (options.onProgress) {
    pending.onProgress = std::move(options.onProgress);
    // The progress token is the request id itself, which receive() looks up in the table. Params
    // that are not a map are replaced by a map that holds only _meta.
    Map members = params.is<Map>() ? params.as<Map>() : Map{};
    members.emplace_back("_meta", Map{{"progressToken", id}});
    params = Value(std::move(members));
  }
  (*outstanding_)[id] = &pending;
  // Declared after pending, so it is destroyed first and the table never holds a pointer to a
  // destroyed record.
  const Registration registration{outstanding_, id};
  if (options.cancelled) {
    // If the cancellable is already cancelled, g_cancellable_connect calls cancel() at once, which
    // is why the timer and the send below both check done.
    pending.cancellable = options.cancelled;
    pending.cancelHandler = g_cancellable_connect(
        options.cancelled, G_CALLBACK(&Outstanding::cancel), &pending, nullptr);
  }
  // A zero or negative limit means no time limit.
  if (options.timeLimit.count() > 0 && !pending.done) {
    pending.timer = tessel::SourceHandle(g_timeout_add(
        static_cast<guint>(options.timeLimit.count()), &Outstanding::expire, &pending));
  }
  Map message{{"id", id}, {"method", method}};
  if (!params.isNull()) message.emplace_back("params", std::move(params));
  // Sent apart from the wait, so a slow send can still be given up.
  if (!pending.done) handlers_.start(deliver(id, frame(std::move(message))));
  co_await Answer(pending);
  // Only endings on the client's side are reported to the server. A failure to send the notice is
  // logged, and the request still ends with its own error.
  if (pending.givenUp && !pending.peerGone) {
    const char* reason = pending.timedOut ? "Timed out" : "Stopped by the user";
    try {
      co_await notify("notifications/cancelled", Map{{"requestId", id}, {"reason", reason}});
    } catch (const tessel::Error& unsent) {
      log("Could not tell the tool server to stop: " + unsent.message());
    }
  }
  if (pending.error) std::rethrow_exception(pending.error);
  // With no error, succeed() has set result.
  co_return std::move(*pending.result);
}

tessel::Task<void> RpcPeer::deliver(int64_t id, std::string text) {
  try {
    co_await transport_->send(std::move(text));
  } catch (...) {
    // If the request has already ended and unregistered, the send failure is dropped.
    const auto found = outstanding_->find(id);
    if (found != outstanding_->end()) {
      found->second->fail(std::current_exception(), false);
    }
  }
}

tessel::Task<void> RpcPeer::notify(std::string method, Value params) {
  if (closedReason_) throw tessel::Error(*closedReason_);
  Map message{{"method", std::move(method)}};
  if (!params.isNull()) message.emplace_back("params", std::move(params));
  co_await transport_->send(frame(std::move(message)));
}

void RpcPeer::receive(const std::string& text) {
  Value message;
  try {
    message = tessel::json::parse(text);
  } catch (const tessel::Error& unreadable) {
    log("The tool server sent something that is not JSON: " + unreadable.message());
    return;
  }
  if (const auto* batch = message.tryAs<tessel::store::List>()) {
    // Each element of a batch is written back to text and handled as a message of its own.
    for (const auto& each : *batch) receive(tessel::json::write(each));
    return;
  }
  const Value* id = message.find("id");
  const Value* params = message.find("params");
  // A message with a method is a server request when it has a non-null id, and a notification
  // otherwise.
  if (const std::string method = textAt(message, "method"); !method.empty()) {
    if (id && !id->isNull()) {
      answerRequest(*id, method, params ? *params : Value());
    } else if (method == "notifications/cancelled") {
      // The server gave up a request of its own, such as a question to the person: its
      // handler ends where it waits and the answer is not sent.
      const Value* requestId = params ? params->find("requestId") : nullptr;
      // The key is the id's JSON text, the same as in answerRequest. For example, id 7 gives "7"
      // and id "7" gives "\"7\"", so the two never collide.
      if (requestId) handlers_.drop(tessel::json::write(*requestId));
    } else if (method == "notifications/progress") {
      const Value* token = params ? params->find("progressToken") : nullptr;
      // Tokens that are not integers, or that match no waiting request, are ignored.
      const auto* number = token ? token->tryAs<int64_t>() : nullptr;
      const auto found = number ? outstanding_->find(*number) : outstanding_->end();
      if (found == outstanding_->end()) return;
      auto* pending = found->second;
      if (pending->onProgress && !pending->done) pending->onProgress(*params);
    } else if (const auto handler = notificationHandlers_.find(method);
               handler != notificationHandlers_.end()) {
      handler->second(params ? *params : Value());
    }
    return;
  }
  // Answers whose id is missing, is not an integer or is no longer waited for are dropped without
  // notice.
  const auto* number = id ? id->tryAs<int64_t>() : nullptr;
  const auto found = number ? outstanding_->find(*number) : outstanding_->end();
  if (found == outstanding_->end()) return;
  auto* pending = found->second;
  if (const Value* error = message.find("error")) {
    const auto* code = error->find("code") ? error->find("code")->tryAs<int64_t>() : nullptr;
    const std::string text = textAt(*error, "message");
    // A missing code becomes 0, and an empty message becomes a generic one.
    pending->fail(
        std::make_exception_ptr(
            RpcError(code ? *code : 0, text.empty() ? "The tool server reported an error." : text)),
        false);
  } else {
    const Value* result = message.find("result");
    // An answer without a result counts as an empty map.
    pending->succeed(result ? *result : Value(Map{}));
  }
}

void RpcPeer::answerRequest(Value id, const std::string& method, Value params) {
  std::string key = tessel::json::write(id);
  // Keyed by id so that notifications/cancelled can drop this handler later.
  handlers_.start(runHandler(std::move(id), method, std::move(params)), std::move(key));
}

tessel::Task<void> RpcPeer::runHandler(Value id, std::string method, Value params) {
  Map answer{{"id", id}};
  const auto handler = requestHandlers_.find(method);
  if (handler == requestHandlers_.end()) {
    // -32601 and -32603 are the JSON-RPC codes for an unknown method and an internal error.
    answer.emplace_back("error", Map{{"code", -32601}, {"message", "Method not found: " + method}});
  } else {
    try {
      answer.emplace_back("result", co_await handler->second(std::move(params)));
    } catch (const RpcError& refused) {
      answer.emplace_back("error", Map{{"code", refused.code()}, {"message", refused.message()}});
    } catch (const std::exception& failed) {
      answer.emplace_back("error", Map{{"code", -32603}, {"message", failed.what()}});
    }
  }
  try {
    co_await transport_->send(frame(std::move(answer)));
  } catch (const tessel::Error& unsent) {
    log("Could not answer the tool server's \"" + method + "\": " + unsent.message());
  }
}

void RpcPeer::close(std::string reason) {
  // Only the first reason counts. Later calls do nothing, so the closed handler runs at most once.
  if (closedReason_) return;
  closedReason_ = reason;
  for (auto& [id, pending] : *outstanding_) {
    pending->fail(std::make_exception_ptr(tessel::Error(reason)), false);
  }
  // Told on a later turn: the handler may end this peer, which must not happen under the
  // transport's own code.
  closing_ = tessel::SourceHandle(g_idle_add(
      [](gpointer self) -> gboolean {
        auto* peer = static_cast<RpcPeer*>(self);
        // Released before the handler runs, because the handler may destroy this peer.
        peer->closing_.release();
        if (peer->closedHandler_) peer->closedHandler_(*peer->closedReason_);
        return G_SOURCE_REMOVE;
      },
      this));
}

void RpcPeer::log(const std::string& line) const {
  if (log_) log_(line);
}

}  // namespace quorix::mcp

#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorix_app/core/chat/think_tag_splitter.h"
#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"
#include "tessel/error/error.h"
#include "tessel/http/http_client.h"
#include "tessel/http/sse_decoder.h"
#include "tessel/store/value.h"

// What the engine asks of a model service, whichever API it speaks: each kind of client
// turns its wire format into the same chunks.
namespace quorix::chat {

// A reply of the model service that was not a success, or a failed connection to it.
class ServiceError : public tessel::Error {
 public:
  ServiceError(std::string url, std::string method, int status, std::string message,
               std::string body);

  // What the failure means to the person who sent the request; `what()` keeps the request
  // and the reply for the details.
  std::string plainMessage() const override;

  const std::string url, method;
  const int status;
  const std::string shortMessage, body;
  // How long the service asked to be left alone, from a 429 reply's retry-after.
  std::optional<int64_t> retryAfterSeconds;
  // Said in place of the connection failure: who should be listening at the address.
  std::optional<std::string> unreachableMessage;
};

// The messages are in the chat-completions form, which every client translates into its
// own; an assistant message may also carry the "thinking" member of thinkingMember().
struct CompletionRequest {
  std::string model;
  tessel::store::List messages;
  std::optional<tessel::store::List> tools;
  // Closes the connection when cancelled; the request then fails with a CancelledError.
  GCancellable* cancellable = nullptr;
};

// The member of an assistant message holding its signed thinking: {"text", "signature"}.
// Only services that check the thinking they were sent back read it.
constexpr std::string_view thinkingMember = "thinking";

// The first choice's message of a complete response, its thinking apart from its answer.
struct CompletionMessage {
  std::optional<std::string> content;
  std::optional<std::string> reasoning;
  std::vector<ToolCall> toolCalls;
  std::optional<TokenUsage> usage;
};

// A fragment of one tool call in a stream: the call at `index` grows by it.
struct ToolCallDelta {
  int64_t index = 0;
  std::string id;
  std::string name;
  std::string arguments;
};

// The tool calls of a streamed answer, put together from their fragments in index order.
class ToolCallAssembler {
 public:
  void add(const ToolCallDelta& delta);
  bool empty() const { return calls_.empty(); }
  // The calls; one the service sent without an id gets one, so its answer can name it.
  std::vector<ToolCall> calls() const;

 private:
  std::map<int64_t, ToolCall> calls_;
};

// One chunk of a streamed response: what it adds to the answer.
struct Chunk {
  // The first choice's delta content.
  std::optional<std::string> content;
  // The first choice's delta thinking, by whichever member the service names it.
  std::optional<std::string> reasoning;
  // What vouches for the thinking when it is sent back; arrives once it is whole.
  std::optional<std::string> thinkingSignature;
  // What the whole answer used; services send it once, near the end.
  std::optional<TokenUsage> usage;
  // Fragments of the tool calls the model makes.
  std::vector<ToolCallDelta> toolCalls;
  // The message of an error object sent in place of a chunk, and the object itself.
  std::optional<std::string> error;
  std::string errorBody;
  // The reply status the error stands for, when it names one (an overloaded service).
  std::optional<int> errorStatus;
  // Why the first choice finished, once it has, in the chat-completions words ("stop",
  // "tool_calls", "length").
  std::optional<std::string> finishReason;
  // The service said the answer is over, without a reason.
  bool done = false;
};

// Turns the bytes of one kind of streamed reply into chunks. Bytes may arrive split anywhere.
class ChunkDecoder {
 public:
  virtual ~ChunkDecoder() = default;
  // Appends the chunks completed by `bytes` to `chunks`.
  virtual void feed(std::string_view bytes, std::vector<Chunk>& chunks) = 0;
  // The body has ended.
  virtual void finish(std::vector<Chunk>& chunks) = 0;
};

// A decoder of a reply sent as an event stream: each event's data becomes chunks.
class EventStreamDecoder : public ChunkDecoder {
 public:
  void feed(std::string_view bytes, std::vector<Chunk>& chunks) final;
  void finish(std::vector<Chunk>& chunks) final;

 private:
  // Appends the chunks of the data of the events completed so far.
  virtual void take(std::vector<std::string>& payloads, std::vector<Chunk>& chunks) = 0;

  tessel::http::SseDecoder events_;
};

// The chunks of a streamed response in arrival order, with thinking sent inside the content
// between think tags moved to the chunks' reasoning.
class ChunkStream {
 public:
  ChunkStream(tessel::http::ResponseStream response, std::unique_ptr<ChunkDecoder> decoder)
      : response_(std::move(response)), decoder_(std::move(decoder)) {}

  // The next chunk, or nothing when the body has ended. An error object sent inside the
  // stream ends it with a ServiceError carrying the object's message.
  tessel::Task<std::optional<Chunk>> next();
  // Whether the service said the answer is finished, by a finish reason or an end mark; an
  // answer whose connection ended before that was cut off.
  bool complete() const { return complete_; }
  // The tool calls the answer made, whole once the stream has ended.
  std::vector<ToolCall> toolCalls() const { return toolCalls_.calls(); }
  // Why the service said the answer finished, such as "stop" or "tool_calls".
  const std::optional<std::string>& finishReason() const { return finishReason_; }

 private:
  tessel::http::ResponseStream response_;
  std::unique_ptr<ChunkDecoder> decoder_;
  ThinkTagSplitter thinking_;
  std::deque<Chunk> chunks_;
  ToolCallAssembler toolCalls_;
  std::optional<std::string> finishReason_;
  bool ended_ = false;
  bool complete_ = false;
};

// How often and after which waits a reply saying the service is busy is sent again.
struct RetryPolicy {
  int maxRetries = 3;
  std::chrono::milliseconds firstDelay{500};
  double factor = 1.5;

  std::chrono::milliseconds delayBefore(int retry) const;
};

// A client of one model service, whichever API it speaks.
class ModelClient {
 public:
  virtual ~ModelClient() = default;
  // One whole answer, for requests nobody watches grow.
  virtual tessel::Task<CompletionMessage> create(CompletionRequest request) = 0;
  virtual tessel::Task<ChunkStream> createStream(CompletionRequest request) = 0;
  // The names of the models the service offers, in its order.
  virtual tessel::Task<std::vector<std::string>> listModels() = 0;
};

// Opens `request`; a failed connection becomes a ServiceError naming it.
tessel::Task<tessel::http::ResponseStream> openRequest(tessel::http::HttpClient& http,
                                                       tessel::http::Request request);
// The ServiceError for a reply that is no success, with the service's own message when its
// body holds an error object.
ServiceError failedReply(const tessel::http::Request& request,
                         const tessel::http::ResponseStream& response, const std::string& body);
// The service's own explanation, when `body` is an error object of either usual shape.
std::optional<std::string> errorObjectMessage(const tessel::store::Value& body);

// The names under `nameKey` of the objects listed under `listKey` in a model list reply;
// none when the reply holds no such list.
std::optional<std::vector<std::string>> modelNamesIn(const std::string& reply,
                                                     std::string_view listKey,
                                                     std::string_view nameKey);

bool isSuccess(int status);
// The text under `key` in a JSON object; none when missing or not text.
const std::string* textOf(const tessel::store::Value& object, std::string_view key);

// Adds `text` to `to`, which an empty text leaves as it was.
void appendText(std::optional<std::string>& to, std::string_view text);

}  // namespace quorix::chat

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

namespace simdjson::dom {
class parser;
}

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
};

struct CompletionRequest {
  std::string model;
  tessel::store::List messages;
  std::optional<tessel::store::List> tools;
  // Closes the connection when cancelled; the request then fails with a CancelledError.
  GCancellable* cancellable = nullptr;
};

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
  // What the whole answer used; services send it once, near the end.
  std::optional<TokenUsage> usage;
  // Fragments of the tool calls the model makes.
  std::vector<ToolCallDelta> toolCalls;
  // The message of an error object sent in place of a chunk.
  std::optional<std::string> error;
  // Why the first choice finished, once it has.
  std::optional<std::string> finishReason;
};

// Reads chunks with one reused parser, so a long answer costs no allocation per chunk
// beyond its text.
class ChunkParser {
 public:
  ChunkParser();
  ChunkParser(ChunkParser&&) noexcept;
  ~ChunkParser();
  // Fails with an Error when `payload` is not JSON.
  Chunk parse(std::string_view payload);

 private:
  std::unique_ptr<simdjson::dom::parser> parser_;
};

// The chunks of a streamed response in arrival order, with thinking sent inside the content
// between think tags moved to the chunks' reasoning.
class ChunkStream {
 public:
  // The next chunk, or nothing when the body has ended. An error object sent inside the
  // stream ends it with a ServiceError carrying the object's message.
  tessel::Task<std::optional<Chunk>> next();
  // Whether the service said the answer is finished, by a finish reason or "[DONE]"; an
  // answer whose connection ended before that was cut off.
  bool complete() const { return complete_; }
  // The tool calls the answer made, whole once the stream has ended.
  std::vector<ToolCall> toolCalls() const { return toolCalls_.calls(); }
  // Why the service said the answer finished, such as "stop" or "tool_calls".
  const std::optional<std::string>& finishReason() const { return finishReason_; }

 private:
  friend class ChatCompletionsClient;
  explicit ChunkStream(tessel::http::ResponseStream response) : response_(std::move(response)) {}

  tessel::http::ResponseStream response_;
  tessel::http::SseDecoder decoder_;
  ChunkParser parser_;
  ThinkTagSplitter thinking_;
  std::deque<std::string> payloads_;
  ToolCallAssembler toolCalls_;
  std::optional<std::string> finishReason_;
  bool ended_ = false;
  bool complete_ = false;
};

// How often and after which waits a 503 reply is sent again.
struct RetryPolicy {
  int maxRetries = 3;
  std::chrono::milliseconds firstDelay{500};
  double factor = 1.5;
};

// What one service was found to refuse, kept for as long as its profile is in use.
struct ServiceQuirks {
  // Answered 400 to the request for usage figures in a stream.
  bool refusesStreamOptions = false;
};

// A client of one model service's chat-completions endpoint.
class ChatCompletionsClient {
 public:
  ChatCompletionsClient(std::string baseUrl, std::string apiKey, RetryPolicy retry = {},
                        std::shared_ptr<ServiceQuirks> quirks = std::make_shared<ServiceQuirks>());

  tessel::Task<CompletionMessage> create(CompletionRequest request);
  tessel::Task<ChunkStream> createStream(CompletionRequest request);

 private:
  // Opens the request; a failed connection becomes a ServiceError naming it.
  tessel::Task<tessel::http::ResponseStream> connect(tessel::http::Request request);
  tessel::Task<tessel::http::ResponseStream> post(CompletionRequest request, bool stream);

  std::string baseUrl_;
  std::string apiKey_;
  RetryPolicy retry_;
  std::shared_ptr<ServiceQuirks> quirks_;
  tessel::http::HttpClient http_;
};

}  // namespace quorix::chat

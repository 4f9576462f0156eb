#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorix_app/core/chat/model_client.h"

namespace simdjson::dom {
class parser;
}

namespace quorix::chat {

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

// The chunks of a chat-completions event stream.
class SseChunkDecoder : public EventStreamDecoder {
 private:
  void take(std::vector<std::string>& payloads, std::vector<Chunk>& chunks) override;

  ChunkParser parser_;
};

// What one service was found to refuse, kept for as long as its profile is in use.
struct ServiceQuirks {
  // Answered 400 to the request for usage figures in a stream.
  bool refusesStreamOptions = false;
};

// A client of one model service's chat-completions endpoint.
class ChatCompletionsClient : public ModelClient {
 public:
  // `extraBody`: members that join every request body, in place of any of the same name.
  ChatCompletionsClient(std::string baseUrl, std::string apiKey, RetryPolicy retry = {},
                        std::shared_ptr<ServiceQuirks> quirks = std::make_shared<ServiceQuirks>(),
                        tessel::store::Map extraBody = {});

  tessel::Task<CompletionMessage> create(CompletionRequest request) override;
  tessel::Task<ChunkStream> createStream(CompletionRequest request) override;
  tessel::Task<std::vector<std::string>> listModels() override;

 private:
  tessel::Task<tessel::http::ResponseStream> post(CompletionRequest request, bool stream);

  std::string baseUrl_;
  std::string apiKey_;
  RetryPolicy retry_;
  std::shared_ptr<ServiceQuirks> quirks_;
  tessel::store::Map extraBody_;
  tessel::http::HttpClient http_;
};

}  // namespace quorix::chat

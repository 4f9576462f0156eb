#pragma once

#include <map>
#include <string>
#include <vector>

#include "quorix_app/core/chat/model_client.h"

namespace quorix::chat {

// The parts of a Messages API request that come from the chat-completions messages: the
// system prompt on its own, and the turns as content blocks, with the prompt and the last
// turn marked for the service's cache.
struct AnthropicMessages {
  tessel::store::List system;
  tessel::store::List messages;
};
AnthropicMessages toAnthropic(const tessel::store::List& messages);

// The chunks of a Messages API event stream.
class AnthropicEventDecoder : public EventStreamDecoder {
 private:
  void take(std::vector<std::string>& payloads, std::vector<Chunk>& chunks) override;
  Chunk read(const std::string& payload);

  TokenUsage usage_;
  // The tool-use blocks by index, and whether their input has begun.
  std::map<int64_t, bool> toolBlocks_;
};

// A client of a service speaking the Anthropic Messages API.
class AnthropicClient : public ModelClient {
 public:
  // `thinkingBudget`: tokens the model may think in; 0 for no extended thinking.
  AnthropicClient(std::string baseUrl, std::string apiKey, int64_t thinkingBudget,
                  RetryPolicy retry = {});

  tessel::Task<CompletionMessage> create(CompletionRequest request) override;
  tessel::Task<ChunkStream> createStream(CompletionRequest request) override;
  tessel::Task<std::vector<std::string>> listModels() override;

 private:
  // A request to `path` with the key and API version the service requires.
  tessel::http::Request requestTo(std::string path) const;
  tessel::Task<tessel::http::ResponseStream> post(CompletionRequest request, bool stream);

  std::string baseUrl_;
  std::string apiKey_;
  int64_t thinkingBudget_;
  RetryPolicy retry_;
  tessel::http::HttpClient http_;
};

}  // namespace quorix::chat

/*
 * Reads a model client's chunk stream to its end and gathers it into one value: text, reasoning
 * and signature pieces are appended in arrival order, while tool calls, finish reason and
 * completeness are read from the stream only after its last chunk.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quorix_app/core/chat/model_client.h"
#include "tessel/async/task.h"

namespace quorix::chat::testing {

// A streamed answer read to its end, its pieces joined.
struct CollectedAnswer {
  std::string answer, reasoning, signature;
  std::optional<TokenUsage> usage;
  std::vector<ToolCall> calls;
  std::optional<std::string> finishReason;
  bool complete = false;
};

inline tessel::Task<CollectedAnswer> collectAnswer(ModelClient& client, CompletionRequest request) {
  ChunkStream stream = co_await client.createStream(std::move(request));
  CollectedAnswer collected;
  while (auto chunk = co_await stream.next()) {
    collected.answer += chunk->content.value_or("");
    collected.reasoning += chunk->reasoning.value_or("");
    collected.signature += chunk->thinkingSignature.value_or("");
    // Only a chunk that carries usage replaces it, so the last usage reported wins.
    if (chunk->usage) collected.usage = chunk->usage;
  }
  collected.calls = stream.toolCalls();
  collected.finishReason = stream.finishReason();
  collected.complete = stream.complete();
  co_return collected;
}

}  // namespace quorix::chat::testing

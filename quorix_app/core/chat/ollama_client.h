#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quorix_app/core/chat/model_client.h"

namespace quorix::chat {

// Chat-completions messages as Ollama's: pictures as bare base64, tool calls with their
// arguments as objects, tool answers naming their tool.
tessel::store::List toOllama(const tessel::store::List& messages);

// The chunks of Ollama's newline-delimited JSON stream.
class OllamaLineDecoder : public ChunkDecoder {
 public:
  void feed(std::string_view bytes, std::vector<Chunk>& chunks) override;
  void finish(std::vector<Chunk>& chunks) override;

 private:
  Chunk read(std::string_view line);

  std::string partial_;
  int64_t calls_ = 0;
};

// A client of Ollama's own API.
class OllamaClient : public ModelClient {
 public:
  // `contextLength`: the context asked for; 0 for the model's own.
  OllamaClient(std::string baseUrl, int64_t contextLength);

  tessel::Task<CompletionMessage> create(CompletionRequest request) override;
  tessel::Task<ChunkStream> createStream(CompletionRequest request) override;
  tessel::Task<std::vector<std::string>> listModels() override;

 private:
  // What the server says of one model.
  struct ModelFacts {
    std::optional<int64_t> contextLength;
    // Whether it can be asked to think apart from its answer; none when the server does not
    // say what models can do.
    std::optional<bool> thinks;
    // Whether it takes tools; none likewise.
    std::optional<bool> usesTools;
  };
  tessel::Task<ModelFacts> factsOf(std::string model, GCancellable* cancellable);
  // Opens `request`; nothing listening at the address is said as such.
  tessel::Task<tessel::http::ResponseStream> open(tessel::http::Request request);
  tessel::Task<tessel::http::ResponseStream> post(CompletionRequest request, bool stream);

  std::string baseUrl_;
  int64_t contextLength_;
  std::map<std::string, ModelFacts> facts_;
  tessel::http::HttpClient http_;
};

}  // namespace quorix::chat

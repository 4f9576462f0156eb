#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace tessel::testing {

// A model service on loopback whose replies each test scripts, in order, per path.
// Every request is recorded.
class FakeModelService {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // When not empty the reply is streamed as these pieces instead of `body`.
    std::vector<std::string> chunks;
    // The pause between two streamed pieces.
    unsigned chunkGapMs = 1;
    // The streamed body stays open after its last piece, as a service still thinking.
    bool holdOpen = false;
    // When not empty, only a request whose body contains this takes the reply; for
    // requests in flight at the same time, whose order of arrival is not fixed.
    std::string whenBodyContains;
    // Headers the reply carries besides its content type.
    std::map<std::string, std::string> headers;
  };
  struct Recorded {
    std::string method;
    std::string path;
    // Header names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;
  };

  FakeModelService();

  // The base address a profile would hold.
  std::string baseUrl() const { return server_.url("/v1"); }
  void enqueue(const std::string& path, Reply reply);
  // The same for a path of the server itself, such as "/api/chat".
  void enqueueAt(const std::string& path, Reply reply);
  // The server's own address, without "/v1".
  std::string rootUrl() const { return server_.url(""); }
  // A streamed answer of SSE events, one per text piece, ending with [DONE].
  static Reply streamOf(const std::vector<std::string>& pieces);
  // The SSE event of one chunk adding `piece` to the answer.
  static std::string chunkEvent(const std::string& piece);
  // A chunk object whose first choice's delta sets `member` (content, reasoning_content, ...)
  // to `text`.
  static std::string deltaChunk(const std::string& member, const std::string& text);
  // A streamed answer of these chunk objects, ending with [DONE] unless `cut`.
  static Reply streamOfChunks(const std::vector<std::string>& chunks, bool cut = false);
  struct StreamedCall {
    std::string id, name, arguments;
  };
  // A streamed reply that says `text`, then makes `calls` as services stream them: each
  // call's id and name first, then its arguments in pieces, the calls interleaved; it ends
  // with the finish reason tool_calls.
  static Reply toolCallStream(const std::vector<StreamedCall>& calls,
                              const std::string& text = "");
  const std::vector<Recorded>& requests() const { return requests_; }
  // How each streamed reply ended, in the order they ended.
  const std::vector<StreamEnd>& streamEnds() const { return streamEnds_; }

 private:
  LoopbackServer server_;
  std::map<std::string, std::deque<Reply>> replies_;
  std::vector<Recorded> requests_;
  std::vector<StreamEnd> streamEnds_;
};

}  // namespace tessel::testing

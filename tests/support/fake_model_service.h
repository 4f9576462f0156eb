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
    // When not empty, only a request whose body contains this takes the reply; for
    // requests in flight at the same time, whose order of arrival is not fixed.
    std::string whenBodyContains;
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
  // A streamed answer of SSE events, one per text piece, ending with [DONE].
  static Reply streamOf(const std::vector<std::string>& pieces);
  const std::vector<Recorded>& requests() const { return requests_; }

 private:
  LoopbackServer server_;
  std::map<std::string, std::deque<Reply>> replies_;
  std::vector<Recorded> requests_;
};

}  // namespace tessel::testing

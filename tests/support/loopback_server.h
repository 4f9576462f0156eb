#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <string>
#include <vector>

namespace tessel::testing {

// A real HTTP server on 127.0.0.1 at a free port, answering on the test's main loop.
class LoopbackServer {
 public:
  using Handler = std::function<void(SoupServerMessage*)>;

  LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  void handle(const std::string& path, Handler handler);
  std::string url(const std::string& path = "") const;
  SoupServer* soupServer() const { return server_; }

  // Answers with `status`, a body and its content type.
  static void reply(SoupServerMessage* message, int status, const std::string& body,
                    const char* contentType = "text/plain");
  static std::string requestHeader(SoupServerMessage* message, const char* name);

 private:
  SoupServer* server_;
  std::string base_;
};

}  // namespace tessel::testing

namespace tessel::testing {

// How a streamed body ended: how many chunks went out, and whether the body was completed
// (false when the client went away first, or the body was held open).
struct StreamEnd {
  size_t sent = 0;
  bool completed = false;
};

// Sends `chunks` as a chunked body, one every `gapMs`, so the client sees them arrive apart.
// With `holdOpen` the body never completes after the last chunk. `onEnd` learns how the
// body ended once the exchange is over.
void streamChunks(SoupServerMessage* message, std::vector<std::string> chunks, unsigned gapMs = 5,
                  bool holdOpen = false, std::function<void(StreamEnd)> onEnd = {});

}  // namespace tessel::testing

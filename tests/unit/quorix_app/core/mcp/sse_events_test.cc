/*
 * Checks that SseEventReader parses a server-sent event stream into events while keeping the retry
 * time and the last event id, which a client needs to resume. Every body is fed in two pieces cut
 * at each possible position, so the reader has to carry partial lines and fields across feed calls
 * and still give the same result.
 */
#include "quorix_app/core/mcp/sse_events.h"

#include <gtest/gtest.h>

namespace quorix::mcp {
namespace {

struct Read {
  std::vector<std::string> events;  // "type|data|last id"
  std::optional<int> retryMs;
  std::string lastEventId;
  friend bool operator==(const Read&, const Read&) = default;
};

// Feeds body in two calls split at split, then flattens each event to its type, data and last id
// so that whole reads compare with a single equality.
Read readSplitAt(std::string_view body, size_t split) {
  SseEventReader reader;
  std::vector<SseEvent> events;
  reader.feed(body.substr(0, split), events);
  reader.feed(body.substr(split), events);
  Read read{{}, reader.retryMs(), reader.lastEventId()};
  for (const auto& event : events)
    read.events.push_back(event.type + "|" + event.data + "|" + event.lastEventId);
  return read;
}

TEST(SseEventReader, KeepsWhatResumingAStreamNeedsWhateverTheSplits) {
  const struct {
    const char* name;
    std::string body;
    Read read;
  } cases[] = {
      {"message with id", "id: 7\ndata: {\"a\":1}\n\n", {{"message|{\"a\":1}|7"}, {}, "7"}},
      {"named event, crlf",
       "event: endpoint\r\ndata: /messages?s=1\r\n\r\n",
       {{"endpoint|/messages?s=1|"}, {}, ""}},
      {"data lines joined", "data: a\ndata:b\n\n", {{"message|a\nb|"}, {}, ""}},
      {"priming event: id and retry, empty data",
       "id: e1\nretry: 500\ndata: \n\n",
       {{"message||e1"}, 500, "e1"}},
      {"id kept across events",
       "id: 1\ndata: x\n\ndata: y\n\n",
       {{"message|x|1", "message|y|1"}, {}, "1"}},
      {"id without data still counts", "id: 9\n\n", {{}, {}, "9"}},
      {"bad retry ignored", "retry: soon\nretry: -1\ndata: x\n\n", {{"message|x|"}, {}, ""}},
      {"comments, unfinished event", ": ping\n\ndata: half", {{}, {}, ""}},
      {"bare cr lines", "data: x\r\r", {{"message|x|"}, {}, ""}},
  };
  for (const auto& c : cases) {
    // split runs from 0 up to and including the body size, so an empty first or second piece is
    // tried too. So is a cut between the CR and LF of the crlf case.
    for (size_t split = 0; split <= c.body.size(); ++split) {
      ASSERT_EQ(readSplitAt(c.body, split), c.read) << c.name << ", split at " << split;
    }
  }
}

}  // namespace
}  // namespace quorix::mcp

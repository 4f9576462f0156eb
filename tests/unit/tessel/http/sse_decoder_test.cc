#include <gtest/gtest.h>

#include "tessel/http/sse_decoder.h"

namespace tessel::http {
namespace {

std::vector<std::string> decodeInPieces(std::string_view body, size_t pieceSize) {
  SseDecoder decoder;
  std::vector<std::string> payloads;
  for (size_t at = 0; at < body.size(); at += pieceSize) {
    decoder.feed(body.substr(at, pieceSize), payloads);
  }
  decoder.finish(payloads);
  return payloads;
}

std::vector<std::string> decodeSplitAt(std::string_view body, size_t split) {
  SseDecoder decoder;
  std::vector<std::string> payloads;
  decoder.feed(body.substr(0, split), payloads);
  decoder.feed(body.substr(split), payloads);
  decoder.finish(payloads);
  return payloads;
}

TEST(SseDecoder, YieldsOneDataPayloadPerLineWhateverTheSplits) {
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> payloads;
  } cases[] = {
      {"plain", "data: {\"a\":1}\n\ndata: {\"a\":2}\n\ndata: [DONE]\n\n",
       {"{\"a\":1}", "{\"a\":2}", "[DONE]"}},
      {"crlf", "data: x\r\n\r\ndata: y\r\n\r\n", {"x", "y"}},
      {"bare cr", "data: x\r\rdata: y\r\r", {"x", "y"}},
      {"no space after the colon", "data:{\"a\":1}\n\n", {"{\"a\":1}"}},
      {"comments and other fields", ": keep-alive\n\nevent: message\nid: 7\nretry: 10\ndata: x\n\n",
       {"x"}},
      {"empty data lines", "data:\n\ndata: \n\ndata: z\n\n", {"z"}},
      {"glued events", "data: {\"a\":1}\ndata: {\"a\":2}\n\n", {"{\"a\":1}", "{\"a\":2}"}},
      {"multi-byte text", "data: {\"c\":\"你好 👋🏽\"}\n\n", {"{\"c\":\"你好 👋🏽\"}"}},
      {"last line without its end", "data: x\n\ndata: tail", {"x", "tail"}},
      {"a line that only looks like data", " data: x\ndatum: y\n\n", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeInPieces(c.body, c.body.size() + 1), c.payloads) << c.name << ", whole";
    EXPECT_EQ(decodeInPieces(c.body, 1), c.payloads) << c.name << ", byte by byte";
    for (size_t split = 0; split <= c.body.size(); ++split) {
      ASSERT_EQ(decodeSplitAt(c.body, split), c.payloads) << c.name << ", split at " << split;
    }
  }
}

}  // namespace
}  // namespace tessel::http

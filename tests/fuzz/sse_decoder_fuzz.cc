#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/http/sse_decoder.h"

// However a body is cut into network reads, the same payloads come out. The first byte
// chooses the cut size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t pieceSize = 1 + data[0] % 17;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  tessel::http::SseDecoder whole;
  std::vector<std::string> expected;
  whole.feed(body, expected);
  whole.finish(expected);

  tessel::http::SseDecoder pieces;
  std::vector<std::string> actual;
  for (size_t at = 0; at < body.size(); at += pieceSize) pieces.feed(body.substr(at, pieceSize), actual);
  pieces.finish(actual);
  if (actual != expected) __builtin_trap();
  return 0;
}

/*
 * Benchmarks the path of a streamed answer using Google Benchmark, over an SSE stream built in
 * memory. recordedStream repeats one identical chunk event until its contents come to about 1 MiB.
 * BM_StreamedAnswer feeds that stream in 16 KiB reads through SseDecoder and ChunkParser, appends
 * each content piece and notifies an RNode. BM_SseDecode times the decoder alone on the same
 * reads. BM_SimdjsonParseChunks parses the already decoded payloads with simdjson as a comparison.
 */
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "quorix_app/core/chat/chat_completions_client.h"
#include "tessel/http/sse_decoder.h"
#include "tessel/json/json.h"
#include "tessel/node/r_node.h"

namespace {

using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

constexpr size_t answerBytes = 1 << 20;

// A recorded stream: `chunks` events whose contents add up to a 1 MiB answer.
std::string recordedStream(size_t chunks) {
  // Integer division truncates the piece, so the content totals 104 × 10,000 = 1,040,000 bytes for
  // 10,000 chunks and 10 × 100,000 = 1,000,000 bytes for 100,000 chunks.
  const size_t pieceSize = answerBytes / chunks;
  const std::string piece(pieceSize, 'x');
  const std::string event =
      "data: " +
      tessel::json::write(
          Value(Map{{"id", Value("chatcmpl-1")},
                    {"choices",
                     Value(List{Value(Map{{"index", Value(0)},
                                          {"delta", Value(Map{{"content", Value(piece)}})}})})}})) +
      "\n\n";
  std::string stream;
  // Every event has the same size, so this reserve covers the whole stream in one allocation.
  stream.reserve(event.size() * chunks);
  for (size_t i = 0; i < chunks; ++i) stream += event;
  return stream;
}

// What the engine does per received network piece: decode, parse, append, notify.
void BM_StreamedAnswer(benchmark::State& state) {
  const std::string stream = recordedStream(static_cast<size_t>(state.range(0)));
  // Fixed 16 KiB slices cut events mid-line, so the decoder has to carry a partial event from one
  // feed to the next; substr clamps the last slice.
  constexpr size_t networkRead = 16 * 1024;
  for (auto _ : state) {
    tessel::http::SseDecoder decoder;
    quorix::chat::ChunkParser parser;
    tessel::RNode node;
    std::string answer;
    std::vector<std::string> payloads;
    for (size_t at = 0; at < stream.size(); at += networkRead) {
      payloads.clear();
      decoder.feed(std::string_view(stream).substr(at, networkRead), payloads);
      for (const auto& payload : payloads) {
        // Only a payload that parses to content text is appended and notified.
        if (auto text = parser.parse(payload).content) {
          answer += *text;
          node.notify();
        }
      }
    }
    benchmark::DoNotOptimize(answer.data());
  }
  // Each iteration is counted as answerBytes of answer, whatever the per-chunk truncation left.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answerBytes));
}
// The argument is the number of chunks the same answer is split into.
BENCHMARK(BM_StreamedAnswer)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_SseDecode(benchmark::State& state) {
  const std::string stream = recordedStream(10'000);
  for (auto _ : state) {
    tessel::http::SseDecoder decoder;
    std::vector<std::string> payloads;
    // The reserve keeps the growth of the payload vector out of the timing.
    payloads.reserve(10'000);
    for (size_t at = 0; at < stream.size(); at += 16 * 1024) {
      decoder.feed(std::string_view(stream).substr(at, 16 * 1024), payloads);
    }
    benchmark::DoNotOptimize(payloads.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_SseDecode)->Unit(benchmark::kMillisecond);

// The yardstick: simdjson parsing the same chunks' JSON.
void BM_SimdjsonParseChunks(benchmark::State& state) {
  const std::string stream = recordedStream(10'000);
  std::vector<std::string> payloads;
  tessel::http::SseDecoder decoder;
  // The stream is decoded once, outside the timed loop, and each payload is copied into simdjson's
  // padded buffers.
  decoder.feed(stream, payloads);
  std::vector<simdjson::padded_string> padded(payloads.begin(), payloads.end());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    // Reading the error forces each parse to complete.
    for (const auto& json : padded) benchmark::DoNotOptimize(parser.parse(json).error());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_SimdjsonParseChunks)->Unit(benchmark::kMillisecond);

}  // namespace

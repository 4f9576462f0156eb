/*
 * Checks the model-server client against a fake service. Each test queues replies by path, runs
 * the client's coroutines to completion with runUntil, and then inspects both what the client
 * produced and the request bodies the fake recorded. The model's facts come from /api/show and its
 * answers from /api/chat as newline-delimited JSON. The tests cover reassembly of streamed lines,
 * the choice of context length, think flag and tools from the model's facts, message translation,
 * plain-word failures, and the model list and whole-answer endpoints.
 */
#include "quorix_app/core/chat/ollama_client.h"

#include <gtest/gtest.h>

#include "quorix_app/l10n/l10n.h"
#include "support/collected_answer.h"
#include "support/fake_model_service.h"
#include "support/weather_round.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"

namespace quorix::chat {
namespace {

using tessel::Task;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;
using tessel::testing::FakeModelService;

// The lines cut into pieces of `size` bytes, so that lines and characters split.
FakeModelService::Reply inPieces(const std::vector<std::string>& lines, size_t size) {
  // Each line gets its newline back before cutting, so a cut can fall anywhere in the joined text,
  // even on a line's terminator.
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  FakeModelService::Reply reply{.contentType = "application/x-ndjson"};
  // The last piece is short when the size does not divide the total: 10 bytes in pieces of 3 give
  // 3, 3, 3 and 1. substr counts bytes, so multi-byte characters such as the emoji and the CJK
  // text can be split between pieces.
  for (size_t at = 0; at < all.size(); at += size) reply.chunks.push_back(all.substr(at, size));
  return reply;
}

// A show reply for a model that reports a context length of 40960 and lists thinking and tools
// among its capabilities. When no profile length is given, the tests below expect that length in
// num_ctx.
const std::string showThinker =
    R"({"model_info":{"general.architecture":"qwen3","qwen3.context_length":40960},)"
    R"("capabilities":["completion","tools","thinking","vision"]})";

// A streamed turn made of two thinking lines, one content line, a line with a tool call whose
// arguments arrive as a JSON object, and a final done line with a stop reason and token counts.
const std::vector<std::string> thinkingToolTurn{
    R"({"model":"qwen3","message":{"role":"assistant","content":"","thinking":"Weather? "},"done":false})",
    R"({"model":"qwen3","message":{"role":"assistant","content":"","thinking":"Ask 🌦"},"done":false})",
    R"({"model":"qwen3","message":{"role":"assistant","content":"Checking 世界"},"done":false})",
    R"({"model":"qwen3","message":{"role":"assistant","content":"","tool_calls":[{"function":)"
    R"({"name":"weather","arguments":{"city":"Köln"}}}]},"done":false})",
    R"({"model":"qwen3","message":{"role":"assistant","content":""},"done":true,)"
    R"("done_reason":"stop","prompt_eval_count":26,"eval_count":298})",
};

using testing::collectAnswer;
using Collected = testing::CollectedAnswer;

// The smallest request: a model name and one user message, with no tools set.
CompletionRequest hello() {
  return {"qwen3", List{Value(Map{{"role", Value("user")}, {"content", Value("Hi")}})}};
}

// The client is built once, outside the loop, so a single queued show reply serves every piece
// size, while each pass queues its own chat reply.
TEST(OllamaClient, StreamedLinesBecomeTheSameChunksHoweverTheyAreCut) {
  FakeModelService service;
  service.enqueueAt("/api/show", {200, showThinker});
  OllamaClient client(service.rootUrl(), 0);
  for (const size_t size : {1u, 3u, 7u, 4096u}) {
    service.enqueueAt("/api/chat", inPieces(thinkingToolTurn, size));
    const Collected got = tessel::runUntil(collectAnswer(client, hello()));
    EXPECT_EQ(got.reasoning, "Weather? Ask 🌦") << size;
    EXPECT_EQ(got.answer, "Checking 世界") << size;
    ASSERT_EQ(got.calls.size(), 1u) << size;
    // The arguments object from the stream comes back as JSON text in the call.
    EXPECT_EQ(got.calls[0].function, (FunctionCall{"weather", R"({"city":"Köln"})"})) << size;
    EXPECT_FALSE(got.calls[0].id.empty()) << "its answer must name it";
    // The done line says stop, but because this turn carried a tool call, the finish reason is
    // expected to be tool_calls.
    EXPECT_EQ(got.finishReason, "tool_calls") << size;
    EXPECT_EQ(got.usage, (TokenUsage{26, 298})) << size;
    EXPECT_TRUE(got.complete) << size;
  }
  // One show request and then four chat requests were made; request 2 being a chat request shows
  // that show was not asked again for the second size.
  EXPECT_EQ(service.requests().at(0).path, "/api/show");
  EXPECT_EQ(service.requests().at(1).path, "/api/chat");
  EXPECT_EQ(service.requests().at(2).path, "/api/chat") << "the model's facts are asked once";
}

TEST(OllamaClient, TheContextLengthIsTheProfilesOrElseTheModelsOwn) {
  struct Case {
    const char* name;
    int64_t profileLength;
    std::string show;
    std::string options;  // empty: none sent
    std::optional<bool> think;
    bool tools;
  };
  // Each case pairs a profile length and a show reply with the options, think flag and tools
  // presence expected in the chat body. In the last case show answers 404, and the body carries
  // neither options nor think but still carries the tools.
  const Case cases[] = {
      {"the model's own", 0, showThinker, R"({"num_ctx":40960})", true, true},
      {"the profile's", 8192, showThinker, R"({"num_ctx":8192})", true, true},
      {"a model that neither thinks nor takes tools", 0,
       R"({"model_info":{"llama.context_length":4096},"capabilities":["completion"]})",
       R"({"num_ctx":4096})", false, false},
      {"a server that says nothing of the model", 0, "", "", std::nullopt, true},
  };
  const List tools{Value(Map{{"type", Value("function")}})};
  for (const Case& c : cases) {
    FakeModelService service;
    // An empty show text stands for a server that answers show with a 404 error.
    service.enqueueAt("/api/show", c.show.empty()
                                       ? FakeModelService::Reply{404, R"({"error":"no"})"}
                                       : FakeModelService::Reply{200, c.show});
    service.enqueueAt("/api/chat", inPieces({R"({"message":{"content":"ok"},"done":true})"}, 64));
    // The root URL gets a /v1/ suffix here, yet the chat request still lands on the fake's
    // /api/chat path.
    OllamaClient client(service.rootUrl() + "/v1/", c.profileLength);
    CompletionRequest request = hello();
    request.tools = tools;
    EXPECT_EQ(tessel::runUntil(collectAnswer(client, request)).answer, "ok") << c.name;
    const Value body = tessel::json::parse(service.requests().back().body);
    const Value* options = body.find("options");
    // A missing options field compares as the empty string, which matches the cases that expect
    // none to be sent.
    EXPECT_EQ(options ? tessel::json::write(*options) : "", c.options) << c.name;
    const Value* think = body.find("think");
    EXPECT_EQ(think ? std::optional(think->as<bool>()) : std::nullopt, c.think) << c.name;
    EXPECT_EQ(body.find("tools") != nullptr, c.tools) << c.name;
  }
}

// toOllama needs no service. Here a picture becomes an images entry, call arguments become an
// object instead of text, and a tool answer names its tool in tool_name.
TEST(OllamaClient, TheRequestCarriesPicturesCallsAndTheirAnswersAsTheServerReadsThem) {
  const List messages = testing::weatherRound("call_1");
  EXPECT_EQ(tessel::json::write(Value(toOllama(messages))),
            R"([{"role":"system","content":"Be brief."},)"
            R"({"role":"user","content":"Weather here?","images":["iVBO"]},)"
            R"({"role":"assistant","content":"","tool_calls":[{"function":{"name":"weather",)"
            R"("arguments":{"city":"Köln"}}}]},)"
            R"({"role":"tool","content":"sunny","tool_name":"weather"}])");
}

TEST(OllamaClient, FailuresAreSaidInPlainWords) {
  FakeModelService service;
  service.enqueueAt("/api/show", {200, showThinker});
  // With pieces of 5 bytes, the error line reaches the client split across chunks, after an
  // ordinary content line.
  service.enqueueAt("/api/chat", inPieces({R"({"message":{"content":"Hal"},"done":false})",
                                           R"({"error":"model runner has unexpectedly stopped"})"},
                                          5));
  service.enqueueAt("/api/chat",
                    {404, R"({"error":"model \"qwen3\" not found, try pulling it first"})"});
  OllamaClient client(service.rootUrl(), 0);
  // The cases run in queue order: the first chat request gets the stream with the error line, and
  // the second gets the 404 reply. Show is queued only once, because the client asks it only once.
  const std::pair<std::string, std::string> cases[] = {
      {"an error line mid-stream",
       l10n::l10n.serviceReportedError("model runner has unexpectedly stopped")},
      {"a missing model",
       l10n::l10n.serviceStatusError("404", "model \"qwen3\" not found, try pulling it first")},
  };
  for (const auto& [name, plain] : cases) {
    try {
      tessel::runUntil(collectAnswer(client, hello()));
      // ADD_FAILURE lets the loop go on to the next case, whereas FAIL would return from the test.
      ADD_FAILURE() << name << " is an error";
    } catch (const ServiceError& error) {
      EXPECT_EQ(error.plainMessage(), plain) << name;
    }
  }

  // Nothing listens on the discard port of loopback.
  const std::string nobody = "http://127.0.0.1:9";
  OllamaClient notRunning(nobody, 0);
  try {
    tessel::runUntil(collectAnswer(notRunning, hello()));
    FAIL() << "nothing listens";
  } catch (const ServiceError& error) {
    // A refused connection is expected to become the not-running message, which names the URL.
    EXPECT_EQ(error.plainMessage(), l10n::l10n.ollamaNotRunning(nobody));
  }
}

TEST(OllamaClient, ModelsAndWholeAnswersComeFromTheirEndpoints) {
  FakeModelService service;
  service.enqueueAt("/api/tags",
                    {200, R"({"models":[{"name":"qwen3:latest","model":"qwen3:latest"},)"
                          R"({"name":"llava:7b","model":"llava:7b"}]})"});
  service.enqueueAt("/api/show", {200, showThinker});
  // A plain JSON body with status 200, not chunked, answers the unstreamed create call.
  service.enqueueAt("/api/chat", {200, R"({"message":{"role":"assistant","content":"A title",)"
                                       R"("thinking":"hm"},"done":true,"done_reason":"stop"})"});
  OllamaClient client(service.rootUrl(), 0);

  // Model names come back in the order the server lists them.
  EXPECT_EQ(tessel::runUntil(client.listModels()),
            (std::vector<std::string>{"qwen3:latest", "llava:7b"}));
  const CompletionMessage whole = tessel::runUntil(client.create(hello()));
  EXPECT_EQ(whole.content, "A title");
  EXPECT_EQ(whole.reasoning, "hm");
  // create must ask for an unstreamed answer.
  EXPECT_EQ(*tessel::json::parse(service.requests().back().body).find("stream"), Value(false));
}

}  // namespace
}  // namespace quorix::chat

/*
 * Tests AnthropicClient against a FakeModelService, which replays the replies queued for a path
 * and records every request it receives. Streamed replies are built as server-sent events and cut
 * into fixed-size pieces, showing that the client's parser gives the same result wherever the cuts
 * fall. collectAnswer gathers what the client yields: reasoning, signature, text, tool calls,
 * finish reason, usage and completeness. Other tests cover the plain messages and statuses of
 * failures, how many requests a two-retry policy makes, the exact JSON body the client sends, and
 * the non-streaming endpoints for models and whole answers.
 */
#include "quorix_app/core/chat/anthropic_client.h"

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

// Two retries with a first delay of 1 ms keep the retry tests quick. The request counts asserted
// below depend on this limit of two.
constexpr RetryPolicy fastRetries{.maxRetries = 2, .firstDelay = std::chrono::milliseconds(1)};

// One server-sent event as the service writes it: its name, then its data.
std::string event(const std::string& data) {
  // The event name is read from the data's own "type" member. For example, {"type":"ping"} becomes
  // "event: ping", then the data line, then a blank line. Every event here has a "type".
  const std::string type = tessel::json::parse(data).find("type")->as<std::string>();
  return "event: " + type + "\ndata: " + data + "\n\n";
}

// The events cut into pieces of `size` bytes, so that events, lines and characters split.
FakeModelService::Reply inPieces(const std::vector<std::string>& events, size_t size) {
  // All events are joined first and then sliced by byte count. For example, 10 bytes with a size
  // of 3 give pieces of 3, 3, 3 and 1, because substr shortens the last piece.
  std::string all;
  for (const std::string& each : events) all += event(each);
  FakeModelService::Reply reply;
  for (size_t at = 0; at < all.size(); at += size) reply.chunks.push_back(all.substr(at, size));
  return reply;
}

// A turn that thinks, says something and calls two tools, one of them without input.
const std::vector<std::string> thinkingToolTurn{
    R"({"type":"message_start","message":{"id":"msg_1","type":"message","role":"assistant",)"
    R"("content":[],"model":"claude-x","stop_reason":null,"usage":{"input_tokens":10,)"
    R"("cache_creation_input_tokens":5,"cache_read_input_tokens":100,"output_tokens":1}}})",
    R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":""}})",
    R"({"type":"ping"})",
    R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"Weather? "}})",
    R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"Ask 🌦"}})",
    R"({"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"sig-abc"}})",
    R"({"type":"content_block_stop","index":0})",
    R"({"type":"content_block_start","index":1,"content_block":{"type":"text","text":""}})",
    R"({"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"Checking 世界"}})",
    R"({"type":"content_block_stop","index":1})",
    R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"toolu_1",)"
    R"("name":"weather","input":{}}})",
    R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":""}})",
    R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"{\"city\":"}})",
    R"({"type":"ping"})",
    R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"\"Köln\"}"}})",
    R"({"type":"content_block_stop","index":2})",
    R"({"type":"content_block_start","index":3,"content_block":{"type":"tool_use","id":"toolu_2",)"
    R"("name":"clock","input":{}}})",
    R"({"type":"content_block_stop","index":3})",
    R"({"type":"message_delta","delta":{"stop_reason":"tool_use","stop_sequence":null},)"
    R"("usage":{"output_tokens":42}})",
    R"({"type":"message_stop"})",
};

using testing::collectAnswer;
using Collected = testing::CollectedAnswer;

// The smallest request: model "claude-x" and one user message.
CompletionRequest hello() {
  return {"claude-x", List{Value(Map{{"role", Value("user")}, {"content", Value("Hi")}})}};
}

// Sizes 1, 3 and 7 split events, lines and the multi-byte characters (the emoji, the CJK text and
// "ö") across pieces. The size of 4096 delivers the whole stream in one piece.
TEST(AnthropicClient, StreamedEventsBecomeTheSameChunksHoweverTheyAreCut) {
  FakeModelService service;
  AnthropicClient client(service.baseUrl(), "key-a", 0, fastRetries);
  for (const size_t size : {1u, 3u, 7u, 4096u}) {
    service.enqueue("/messages", inPieces(thinkingToolTurn, size));
    const Collected got = tessel::runUntil(collectAnswer(client, hello()));
    // The two thinking deltas are concatenated in order.
    EXPECT_EQ(got.reasoning, "Weather? Ask 🌦") << size;
    EXPECT_EQ(got.signature, "sig-abc") << size;
    EXPECT_EQ(got.answer, "Checking 世界") << size;
    // The first tool's partial_json pieces, including the empty one, are joined into its
    // arguments. The second tool gets no deltas, so its arguments are "{}".
    EXPECT_EQ(got.calls, (std::vector<ToolCall>{{"toolu_1", {"weather", R"({"city":"Köln"})"}},
                                                {"toolu_2", {"clock", "{}"}}}))
        << size;
    // The service's "tool_use" stop reason is reported as "tool_calls".
    EXPECT_EQ(got.finishReason, "tool_calls") << size;
    // Expected usage is 115 = 10 input + 5 cache creation + 100 cache read. The completion count
    // is 42 from message_delta, which replaces the 1 from message_start. The third value is the
    // 100 cache reads.
    EXPECT_EQ(got.usage, (TokenUsage{115, 42, 100})) << "cache reads count as prompt, " << size;
    EXPECT_TRUE(got.complete) << size;
  }
  // All four rounds send the same request, so checking the first one covers them.
  const auto& sent = service.requests().front();
  EXPECT_EQ(sent.path, "/v1/messages");
  EXPECT_EQ(sent.headers.at("x-api-key"), "key-a");
  EXPECT_EQ(sent.headers.at("anthropic-version"), "2023-06-01");
  // The key is sent in x-api-key and no authorization header is present.
  EXPECT_FALSE(sent.headers.contains("authorization")) << "the key goes in its own header only";
}

TEST(AnthropicClient, FailuresAreSaidInPlainWords) {
  const std::string start =
      R"({"type":"message_start","message":{"usage":{"input_tokens":1,"output_tokens":1}}})";
  const std::string text =
      R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hal"}})";
  struct Case {
    const char* name;
    FakeModelService::Reply reply;
    std::string plain;
    int status;
  };
  // After part of an answer has streamed, the service sends an error event. The stream is cut into
  // 5-byte pieces.
  FakeModelService::Reply overloadedMidStream =
      inPieces({start, text,
                R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"},
               5);
  FakeModelService::Reply apiErrorMidStream = inPieces(
      {start, text, R"({"type":"error","error":{"type":"api_error","message":"Boom"}})"}, 5);
  // A 429 reply with no retry-after header.
  FakeModelService::Reply limited{
      429, R"({"type":"error","error":{"type":"rate_limit_error","message":"Slow down"}})"};
  const std::string badKey =
      R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})";
  // Each case gives its reply, the expected plain message and the expected status. An overloaded
  // error arriving mid-stream is expected as status 529 even though the stream began with 200,
  // while any other mid-stream error keeps status 200.
  const Case cases[] = {
      {"401", {401, badKey}, l10n::l10n.serviceStatusError("401", "invalid x-api-key"), 401},
      {"429 without retry-after", limited, l10n::l10n.serviceRateLimited(), 429},
      {"overloaded mid-stream", overloadedMidStream, l10n::l10n.serviceOverloaded(), 529},
      {"another error mid-stream", apiErrorMidStream, l10n::l10n.serviceReportedError("Boom"), 200},
  };
  FakeModelService service;
  AnthropicClient client(service.baseUrl(), "k", 0, fastRetries);
  for (const Case& c : cases) {
    service.enqueue("/messages", c.reply);
    try {
      tessel::runUntil(collectAnswer(client, hello()));
      // Reached only if no ServiceError was thrown.
      ADD_FAILURE() << c.name << " is an error";
    } catch (const ServiceError& error) {
      EXPECT_EQ(error.plainMessage(), c.plain) << c.name;
      EXPECT_EQ(error.status, c.status) << c.name;
    }
  }
}

// Queued in order: one overloaded reply, one good stream, then three overloaded replies.
TEST(AnthropicClient, OverloadedRepliesAreRetriedAndTheLastOneSaidPlainly) {
  FakeModelService service;
  const FakeModelService::Reply overloaded{
      529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"};
  service.enqueue("/messages", overloaded);
  service.enqueue("/messages", inPieces({R"({"type":"content_block_delta","index":0,)"
                                         R"("delta":{"type":"text_delta","text":"ok"}})",
                                         R"({"type":"message_stop"})"},
                                        64));
  // The first call meets an overload, retries once and gets "ok", which is two requests. The
  // second call meets three overloads, the first try plus both retries, and then throws. That
  // makes five requests in all.
  for (int i = 0; i < 3; ++i) service.enqueue("/messages", overloaded);
  AnthropicClient client(service.baseUrl(), "k", 0, fastRetries);

  EXPECT_EQ(tessel::runUntil(collectAnswer(client, hello())).answer, "ok");
  try {
    tessel::runUntil(collectAnswer(client, hello()));
    FAIL() << "overloaded past the retries";
  } catch (const ServiceError& error) {
    EXPECT_EQ(error.plainMessage(), l10n::l10n.serviceOverloaded());
  }
  EXPECT_EQ(service.requests().size(), 5u) << "one retry, then two retries and the failure";
}

TEST(AnthropicClient, RateLimitsNameTheWaitTheServiceAsksFor) {
  FakeModelService service;
  FakeModelService::Reply limited{
      429, R"({"type":"error","error":{"type":"rate_limit_error","message":"Slow down"}})"};
  // retry-after of 30 must appear in the message. The test also expects a single request, so the
  // client does not retry a rate limit by itself.
  limited.headers = {{"retry-after", "30"}};
  service.enqueue("/messages", limited);
  AnthropicClient client(service.baseUrl(), "k", 0, fastRetries);
  try {
    tessel::runUntil(collectAnswer(client, hello()));
    FAIL() << "429 is an error";
  } catch (const ServiceError& error) {
    EXPECT_EQ(error.plainMessage(), l10n::l10n.serviceRateLimitedFor("30"));
  }
  EXPECT_EQ(service.requests().size(), 1u) << "a rate limit is not run into again at once";
}

TEST(AnthropicClient, TheRequestCarriesThePromptApartCachedTurnsThinkingAndTools) {
  // The assistant message at index 2 of the weather round is given a thinking member with text and
  // signature. It must then be sent back as a thinking block ahead of its tool_use.
  List messages = testing::weatherRound("toolu_1");
  Map calling = messages[2].as<Map>();
  calling.emplace_back(std::string(thinkingMember),
                       Value(Map{{"text", Value("Ask the tool")}, {"signature", Value("sig-abc")}}));
  messages[2] = Value(std::move(calling));
  // Tools are given in the function-wrapped form. The client must send each one as name,
  // description and input_schema.
  const List tools{
      Value(Map{{"type", Value("function")},
                {"function", Value(Map{{"name", Value("weather")},
                                       {"description", Value("The weather")},
                                       {"parameters", Value(Map{{"type", Value("object")}})}})}})};
  FakeModelService service;
  service.enqueue("/messages", inPieces({R"({"type":"message_stop"})"}, 64));
  // The third argument, 2000, becomes the thinking budget_tokens and feeds max_tokens.
  AnthropicClient client(service.baseUrl(), "k", 2000, fastRetries);
  tessel::runUntil(collectAnswer(client, {"claude-x", messages, tools}));

  const Value body = tessel::json::parse(service.requests().at(0).body);
  // The system prompt is taken out of the messages, placed in "system" as a text block and marked
  // ephemeral for caching.
  EXPECT_EQ(tessel::json::write(*body.find("system")),
            R"([{"type":"text","text":"Be brief.","cache_control":{"type":"ephemeral"}}])");
  // The last message, the tool result, also carries an ephemeral cache_control, as asserted here.
  EXPECT_EQ(
      tessel::json::write(*body.find("messages")),
      R"([{"role":"user","content":[{"type":"text","text":"Weather here?"},)"
      R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":"iVBO"}}]},)"
      R"({"role":"assistant","content":[{"type":"thinking","thinking":"Ask the tool","signature":"sig-abc"},)"
      R"({"type":"tool_use","id":"toolu_1","name":"weather","input":{"city":"Köln"}}]},)"
      R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_1","content":"sunny",)"
      R"("cache_control":{"type":"ephemeral"}}]}])");
  EXPECT_EQ(tessel::json::write(*body.find("thinking")),
            R"({"type":"enabled","budget_tokens":2000})");
  // 2000 + 8192 = 10192, so the thinking budget cannot use up all the room for the answer.
  EXPECT_EQ(*body.find("max_tokens"), Value(int64_t{2000 + 8192}))
      << "the answer has room beside the thinking";
  EXPECT_EQ(tessel::json::write(*body.find("tools")),
            R"([{"name":"weather","description":"The weather","input_schema":{"type":"object"}}])");
  EXPECT_EQ(*body.find("stream"), Value(true));
}

TEST(AnthropicClient, ModelsAndWholeAnswersComeFromTheirEndpoints) {
  FakeModelService service;
  service.enqueue("/models", {200, R"({"data":[{"type":"model","id":"claude-a"},)"
                                   R"({"type":"model","id":"claude-b"}],"has_more":false})"});
  service.enqueue("/messages",
                  {200, R"({"content":[{"type":"thinking","thinking":"hm","signature":"s"},)"
                        R"({"type":"text","text":"A title"}],"stop_reason":"end_turn",)"
                        R"("usage":{"input_tokens":3,"output_tokens":2}})"});
  AnthropicClient client(service.baseUrl(), "k", 0, fastRetries);

  // listModels returns the ids from "data" in the order they came.
  EXPECT_EQ(tessel::runUntil(client.listModels()),
            (std::vector<std::string>{"claude-a", "claude-b"}));
  // The whole reply gives its text block as content and its thinking block as reasoning.
  const CompletionMessage whole = tessel::runUntil(client.create(hello()));
  EXPECT_EQ(whole.content, "A title");
  EXPECT_EQ(whole.reasoning, "hm");
  EXPECT_EQ(whole.usage, (TokenUsage{3, 2}));
  EXPECT_EQ(service.requests().at(0).headers.at("x-api-key"), "k");
  // The second request is the one from create, and it asks for no stream.
  EXPECT_EQ(*tessel::json::parse(service.requests().at(1).body).find("stream"), Value(false));
}

}  // namespace
}  // namespace quorix::chat

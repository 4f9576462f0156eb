/*
 * Drives ChatCompletionsClient against a FakeModelService that replays queued replies per path and
 * records every request it receives, then checks the requests sent and the answers, errors and
 * usage read back. Each test enqueues its replies first, builds a client on the fake's base URL,
 * and runs the client's task to completion with runUntil. Replies for a path are consumed in the
 * order they were queued, so the number of recorded requests shows how many attempts the client
 * made. Streamed answers are gathered through the shared collectAnswer helper, which yields the
 * answer, the reasoning, the usage and whether the stream finished. The last test feeds
 * ChunkParser output straight into ToolCallAssembler, with no service at all.
 */
#include <gtest/gtest.h>

#include "quorix_app/core/chat/chat_completions_client.h"
#include "support/collected_answer.h"
#include "support/fake_model_service.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"

namespace quorix::chat {
namespace {

using tessel::Task;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;
using tessel::testing::FakeModelService;

// Three retries with a one millisecond first delay keep the retry tests fast; the 503 test counts
// on maxRetries being 3, so one request plus three retries makes four attempts.
constexpr RetryPolicy fastRetries{.maxRetries = 3, .firstDelay = std::chrono::milliseconds(1)};

// Builds a one-message user request for gpt-4o; tools stays unset unless given, and the wire test
// expects a tools key in the body only when it is set.
CompletionRequest hello(std::optional<List> tools = std::nullopt) {
  return {"gpt-4o", List{Value(Map{{"role", Value("user")}, {"content", Value("Hi")}})},
          std::move(tools)};
}

// Returns the top-level keys of a JSON object in the parsed Map's iteration order; the wire test
// compares that order against an exact list.
std::vector<std::string> keysOf(const std::string& json) {
  std::vector<std::string> keys;
  const Value parsed = tessel::json::parse(json);
  for (const auto& [key, value] : parsed.as<Map>()) keys.push_back(key);
  return keys;
}

// Wraps one message object in a minimal non-streamed 200 reply with a single choice at index 0.
FakeModelService::Reply completion(const std::string& messageJson) {
  return {200, R"({"id":"x","choices":[{"index":0,"message":)" + messageJson + "}]}"};
}

TEST(ChatCompletionsClient, SendsExactlyTheWireContract) {
  FakeModelService service;
  service.enqueue("/chat/completions", completion(R"({"role":"assistant","content":"Hello"})"));
  service.enqueue("/chat/completions",
                  completion(R"({"role":"assistant","content":null,"tool_calls":[{"id":"call_1",
                     "type":"function","function":{"name":"httpReq","arguments":"{\"url\":\"x\"}"}}]})"));
  // Two clients on the same service: the one with a key is expected to send the authorization
  // header, and the one with an empty key is expected to send none.
  ChatCompletionsClient withKey(service.baseUrl(), "sk-test", fastRetries);
  ChatCompletionsClient withoutKey(service.baseUrl(), "", fastRetries);

  // The first create takes the plain text reply and the second takes the tool-call reply, because
  // the fake serves /chat/completions replies in the order they were queued.
  const CompletionMessage answer = tessel::runUntil(withKey.create(hello()));
  const List tools{Value(Map{{"type", Value("function")}})};
  const CompletionMessage calls = tessel::runUntil(withoutKey.create(hello(tools)));

  EXPECT_EQ(answer.content, "Hello");
  EXPECT_TRUE(answer.toolCalls.empty());
  ASSERT_EQ(calls.toolCalls.size(), 1u);
  // The arguments stay the raw JSON string from the reply rather than being parsed.
  EXPECT_EQ(calls.toolCalls[0], (ToolCall{"call_1", {"httpReq", "{\"url\":\"x\"}"}}));

  ASSERT_EQ(service.requests().size(), 2u);
  const auto& first = service.requests()[0];
  EXPECT_EQ(first.method, "POST");
  // The recorded path includes the /v1 that the base URL supplies, while replies are queued under
  // the path relative to it.
  EXPECT_EQ(first.path, "/v1/chat/completions");
  EXPECT_EQ(first.headers.at("authorization"), "Bearer sk-test");
  EXPECT_EQ(first.headers.at("content-type"), "application/json");
  EXPECT_EQ(first.headers.at("accept"), "application/json");
  EXPECT_EQ(first.headers.at("openai-beta"), "assistants=v2");
  // A non-streamed request without tools holds exactly these keys in this order, with no
  // stream_options and no tools key.
  EXPECT_EQ(keysOf(first.body),
            (std::vector<std::string>{"model", "messages", "frequency_penalty", "n",
                                      "presence_penalty", "stream", "temperature", "top_p"}));
  const Value body = tessel::json::parse(first.body);
  EXPECT_EQ(*body.find("stream"), Value(false));
  EXPECT_EQ(*body.find("model"), Value("gpt-4o"));

  const auto& second = service.requests()[1];
  EXPECT_FALSE(second.headers.contains("authorization")) << "no key, no header";
  // When tools are given they are expected as the last key of the body.
  EXPECT_EQ(keysOf(second.body).back(), "tools");
}

TEST(ChatCompletionsClient, Retries503ThreeTimesAndNothingElse) {
  FakeModelService service;
  const FakeModelService::Reply busy{503, R"({"error":{"message":"busy"}})"};
  // Three 503s, then a success: each 503 is expected to be retried and the fourth reply returned,
  // four requests in all.
  for (int i = 0; i < 3; ++i) service.enqueue("/chat/completions", busy);
  service.enqueue("/chat/completions", completion(R"({"role":"assistant","content":"finally"})"));
  // Four 503s: one request and three retries use up the policy, so the fourth 503 surfaces as a
  // ServiceError and the request count goes from 4 to 8.
  for (int i = 0; i < 4; ++i) service.enqueue("/chat/completions", busy);
  // A 401 is expected not to be retried at all: a single request moves the count from 8 to 9.
  service.enqueue("/chat/completions", {401, R"({"error":{"message":"Incorrect API key"}})"});
  ChatCompletionsClient client(service.baseUrl(), "sk", fastRetries);

  EXPECT_EQ(tessel::runUntil(client.create(hello())).content, "finally");
  EXPECT_EQ(service.requests().size(), 4u);

  try {
    tessel::runUntil(client.create(hello()));
    FAIL() << "a fourth 503 is not retried";
  } catch (const ServiceError& error) {
    EXPECT_EQ(error.status, 503);
  }
  EXPECT_EQ(service.requests().size(), 8u);

  try {
    tessel::runUntil(client.create(hello()));
    FAIL() << "401 is an error";
  } catch (const ServiceError& error) {
    EXPECT_EQ(error.status, 401);
    // shortMessage is the error.message member of the reply body, while message() is expected to
    // carry the method, the URL and the whole body.
    EXPECT_EQ(error.shortMessage, "Incorrect API key");
    EXPECT_EQ(error.url, service.baseUrl() + "/chat/completions");
    EXPECT_NE(error.message().find("POST " + error.url), std::string::npos);
    EXPECT_NE(error.message().find(R"({"error":{"message":"Incorrect API key"}})"),
              std::string::npos)
        << "the reply body is part of the error";
  }
  EXPECT_EQ(service.requests().size(), 9u);
}

// A streamed answer as the engine puts it together.
using Collected = testing::CollectedAnswer;

// Runs the shared collectAnswer helper on a plain hello request, so streaming and assembly follow
// the same path the engine uses.
Task<Collected> collect(ChatCompletionsClient& client) {
  return testing::collectAnswer(client, hello());
}

// Keeps only the answer text, for tests that check nothing else.
Task<std::string> collectAnswer(ChatCompletionsClient& client) {
  co_return (co_await collect(client)).answer;
}

// Short name for FakeModelService::deltaChunk, called below as delta(member, text).
constexpr auto delta = &FakeModelService::deltaChunk;

// A chunk with an empty delta and finish_reason stop, appended by the cases where the stream
// should end normally.
const std::string finishChunk = R"({"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})";

TEST(ChatCompletionsClient, StreamsTheAnswerWhateverTheNetworkDoes) {
  FakeModelService service;
  FakeModelService::Reply reply = FakeModelService::streamOf({"Hel", "lo ", "世界", " 👋"});
  // Re-cut the same bytes awkwardly and add what real services interleave.
  std::string all = ": keep-alive\r\n\r\n";
  for (const auto& chunk : reply.chunks) all += chunk;
  // An event whose choices array is empty goes last and must add nothing to the answer.
  all += "data: {\"choices\":[]}\n\n";
  reply.chunks.clear();
  // Seven-byte pieces cut through event boundaries and through the multi-byte UTF-8 of 世界 and the
  // emoji, so the client has to buffer bytes across chunks before decoding them.
  for (size_t at = 0; at < all.size(); at += 7) reply.chunks.push_back(all.substr(at, 7));
  service.enqueue("/chat/completions", reply);
  ChatCompletionsClient client(service.baseUrl(), "sk", fastRetries);

  EXPECT_EQ(tessel::runUntil(collectAnswer(client)), "Hello 世界 👋");
  // A streamed request is expected to carry stream true, unlike create, which sends false.
  EXPECT_EQ(*tessel::json::parse(service.requests()[0].body).find("stream"), Value(true));
}

TEST(ChatCompletionsClient, ThinkingByEitherMemberArrivesApartFromTheAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    bool cut;
    std::string reasoning, answer;
  };
  // Each case gives its chunks, whether the stream is cut off before its end, and the reasoning
  // and answer expected; a cut stream keeps what arrived and reports complete as false. In the
  // last case, text after an unclosed <think> tag counts as reasoning.
  const Case cases[] = {
      {"reasoning_content, then content beside a null one",
       {delta("reasoning_content", "Six times "), delta("reasoning_content", "seven."),
        R"({"choices":[{"delta":{"content":"42","reasoning_content":null}}]})", finishChunk},
       false,
       "Six times seven.",
       "42"},
      {"reasoning",
       {delta("reasoning", "hm"), delta("content", "ok"), finishChunk},
       false,
       "hm",
       "ok"},
      {"thinking and no answer",
       {delta("reasoning_content", "only this"), finishChunk},
       false,
       "only this",
       ""},
      {"cut while thinking", {delta("reasoning_content", "half a tho")}, true, "half a tho", ""},
      {"think tags cut while thinking", {delta("content", "<think>half")}, true, "half", ""},
  };
  FakeModelService service;
  ChatCompletionsClient client(service.baseUrl(), "sk", fastRetries);
  // One service and one client serve every case in turn, and each case queues its own reply before
  // collecting.
  for (const Case& c : cases) {
    service.enqueue("/chat/completions", FakeModelService::streamOfChunks(c.chunks, c.cut));
    const Collected collected = tessel::runUntil(collect(client));
    EXPECT_EQ(collected.reasoning, c.reasoning) << c.name;
    EXPECT_EQ(collected.answer, c.answer) << c.name;
    EXPECT_EQ(collected.complete, !c.cut) << c.name;
  }
}

TEST(ChatCompletionsClient, ThinkTagsSplitAtEveryByteArriveApartFromTheAnswer) {
  // ASCII: a chunk holds whole characters, so it may be cut after any byte of these.
  const std::string content = "<think>\nSix x seven.\n</think>\n\n42";
  FakeModelService service;
  ChatCompletionsClient client(service.baseUrl(), "sk", fastRetries);
  // split runs from 0 to the full length, so the first chunk may be empty, may hold part of
  // <think> or </think>, or may hold everything; every split must give the same reasoning and
  // answer.
  for (size_t split = 0; split <= content.size(); ++split) {
    service.enqueue(
        "/chat/completions",
        FakeModelService::streamOfChunks({delta("content", content.substr(0, split)),
                                          delta("content", content.substr(split)), finishChunk}));
    const Collected collected = tessel::runUntil(collect(client));
    // The newline after <think> is expected to be dropped and the one before </think> kept, and
    // the blank line before 42 is also dropped.
    EXPECT_EQ(collected.reasoning, "Six x seven.\n") << "split at " << split;
    EXPECT_EQ(collected.answer, "42") << "split at " << split;
  }
}

TEST(ChatCompletionsClient, AsksForUsageAndReadsItFromTheLastChunkWithoutChoices) {
  FakeModelService service;
  // The first stream opens with a chunk that has no choices, has an empty choices chunk between
  // the content and the finish, and ends with usage in a choices-less chunk after the finish
  // chunk.
  service.enqueue(
      "/chat/completions",
      FakeModelService::streamOfChunks({R"({"choices":[],"prompt_filter_results":[]})",
                                        delta("content", "Hi"), R"({"choices":[]})", finishChunk,
                                        R"({"choices":[],"usage":{"prompt_tokens":12,)"
                                        R"("completion_tokens":345,"total_tokens":357}})"}));
  // In the second stream usage is null, which is expected to give no usage rather than an error.
  service.enqueue("/chat/completions",
                  FakeModelService::streamOfChunks(
                      {delta("content", "Hi"), R"({"choices":[],"usage":null})", finishChunk}));
  ChatCompletionsClient client(service.baseUrl(), "sk", fastRetries);

  const Collected reported = tessel::runUntil(collect(client));
  EXPECT_EQ(reported.answer, "Hi") << "chunks without choices neither end nor break the stream";
  // TokenUsage{12, 345} holds the prompt tokens, then the completion tokens; total_tokens is not
  // compared.
  EXPECT_EQ(reported.usage, (TokenUsage{12, 345}));
  EXPECT_TRUE(reported.complete);
  const Value body = tessel::json::parse(service.requests()[0].body);
  // Streamed requests ask for usage through stream_options with include_usage set.
  EXPECT_EQ(tessel::json::write(*body.find("stream_options")), R"({"include_usage":true})");

  const Collected unreported = tessel::runUntil(collect(client));
  EXPECT_EQ(unreported.answer, "Hi");
  EXPECT_EQ(unreported.usage, std::nullopt);
}

TEST(ChatCompletionsClient, AServiceRefusingTheUsageRequestIsAskedAgainWithoutItOnceForGood) {
  FakeModelService service;
  const FakeModelService::Reply refused{
      400, R"({"error":{"message":"Unrecognized request argument supplied: stream_options"}})"};
  // The first request is refused with a 400 that names stream_options; the client is expected to
  // send it once more without the option, and that retry takes the "first" stream.
  service.enqueue("/chat/completions", refused);
  service.enqueue("/chat/completions",
                  FakeModelService::streamOfChunks({delta("content", "first"), finishChunk}));
  service.enqueue("/chat/completions",
                  FakeModelService::streamOfChunks({delta("content", "second"), finishChunk}));
  // A 400 with any other message is expected to be thrown, with no resend.
  service.enqueue("/chat/completions", {400, R"({"error":{"message":"Bad model"}})"});
  // The shared ServiceQuirks keeps what was learned from the refusal, so every client holding it,
  // including one made later, leaves stream_options out from then on.
  const auto quirks = std::make_shared<ServiceQuirks>();
  ChatCompletionsClient client(service.baseUrl(), "sk", fastRetries, quirks);
  // The profile's next client, made after an edit, knows it too.
  ChatCompletionsClient sameProfile(service.baseUrl(), "sk2", fastRetries, quirks);

  EXPECT_EQ(tessel::runUntil(collectAnswer(client)), "first");
  EXPECT_EQ(tessel::runUntil(collectAnswer(sameProfile)), "second");
  try {
    tessel::runUntil(collectAnswer(client));
    FAIL() << "a 400 for anything else is an error";
  } catch (const ServiceError& error) {
    EXPECT_EQ(error.status, 400);
    EXPECT_EQ(error.shortMessage, "Bad model");
  }
  // Four requests: the refused one, its resend, the second client's request and the failing one.
  // Only the first carried stream_options.
  ASSERT_EQ(service.requests().size(), 4u);
  EXPECT_NE(service.requests()[0].body.find("stream_options"), std::string::npos);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(service.requests()[i].body.find("stream_options"), std::string::npos) << i;
  }
}

TEST(ChatCompletionsClient, ACompleteAnswerKeepsItsThinkingAndUsageApart) {
  FakeModelService service;
  // Here the reasoning arrives inside <think> tags in the content, and usage sits at the top level
  // of the reply.
  service.enqueue("/chat/completions",
                  {200, R"({"choices":[{"message":{"role":"assistant",)"
                        R"("content":"<think>Short title.</think>\n\nTitle"}}],)"
                        R"("usage":{"prompt_tokens":3,"completion_tokens":4}})"});
  // Here the reasoning arrives as a reasoning_content member instead, and there is no usage.
  service.enqueue("/chat/completions",
                  completion(R"({"role":"assistant","content":"Title","reasoning_content":"hm"})"));
  ChatCompletionsClient client(service.baseUrl(), "sk", fastRetries);

  const CompletionMessage tagged = tessel::runUntil(client.create(hello()));
  EXPECT_EQ(tagged.content, "Title");
  // The tagged text is expected without its tags, and the blank line after </think> is dropped
  // from the content.
  EXPECT_EQ(tagged.reasoning, "Short title.");
  EXPECT_EQ(tagged.usage, (TokenUsage{3, 4}));
  const CompletionMessage member = tessel::runUntil(client.create(hello()));
  EXPECT_EQ(member.content, "Title");
  EXPECT_EQ(member.reasoning, "hm");
  EXPECT_EQ(member.usage, std::nullopt);
  EXPECT_EQ(tessel::json::parse(service.requests()[0].body).find("stream_options"), nullptr)
      << "only streams are asked for usage";
}

TEST(ChatCompletionsClient, AnErrorObjectInsideTheStreamEndsItWithThatError) {
  FakeModelService service;
  FakeModelService::Reply reply = FakeModelService::streamOf({"partial"});
  // The error event is inserted before the stream's last chunk, after the partial text, so the
  // client sees text first and then the error.
  reply.chunks.insert(
      reply.chunks.end() - 1,
      "data: {\"error\":{\"message\":\"Internal server error\",\"type\":\"internal_error\"}}\n\n");
  service.enqueue("/chat/completions", reply);
  // A 401 on the streamed request is expected to fail on the status before any chunk is read.
  service.enqueue("/chat/completions", {401, R"({"error":{"message":"Bad key"}})"});
  ChatCompletionsClient client(service.baseUrl(), "sk", fastRetries);

  try {
    tessel::runUntil(collectAnswer(client));
    FAIL() << "the error object must not pass as an answer";
  } catch (const ServiceError& error) {
    EXPECT_EQ(error.shortMessage, "Internal server error");
  }
  try {
    tessel::runUntil(collectAnswer(client));
    FAIL() << "a 401 stream fails before any chunk";
  } catch (const ServiceError& error) {
    EXPECT_EQ(error.status, 401);
  }
}

TEST(ChatCompletionsClient, AnUnreachableServiceIsAServiceError) {
  std::string base;
  {
    // The fake goes out of scope here, so its base URL now points at an address with no service
    // behind it.
    FakeModelService gone;
    base = gone.baseUrl();
  }
  ChatCompletionsClient client(base, "sk", fastRetries);
  try {
    tessel::runUntil(client.create(hello()));
    FAIL();
  } catch (const ServiceError& error) {
    // Status 0 marks a failure with no HTTP reply; the error still names the URL that was tried.
    EXPECT_EQ(error.status, 0);
    EXPECT_EQ(error.url, base + "/chat/completions");
  }
}

// Services stream calls in their own ways: in fragments by index, whole without an index,
// with the id and name repeated in every fragment, or without an id at all.
TEST(ToolCallAssembler, PutsEachCallTogetherFromItsFragments) {
  // Each case lists the raw chunks and the names and arguments of the calls expected, in order.
  // The third case checks that a repeated id and name are not added twice while the argument
  // fragments are still joined.
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::pair<std::string, std::string>> calls;  // name, arguments
  } cases[] = {
      {"fragments, two calls interleaved",
       {R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"memory","arguments":""}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":1,"id":"b","function":{"name":"js","arguments":"{\"co"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"{}"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"arguments":"de\":1}"}}]}}]})"},
       {{"memory", "{}"}, {"js", R"({"code":1})"}}},
      {"whole calls without an index",
       {R"({"choices":[{"delta":{"tool_calls":[{"id":"a","function":{"name":"memory","arguments":"{}"}},{"id":"b","function":{"name":"history","arguments":"{}"}}]}}]})"},
       {{"memory", "{}"}, {"history", "{}"}}},
      {"id and name repeated",
       {R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"js","arguments":"{\"a\""}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"js","arguments":":2}"}}]}}]})"},
       {{"js", R"({"a":2})"}}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    ChunkParser parser;
    ToolCallAssembler assembler;
    for (const std::string& chunk : each.chunks) {
      // Each chunk is parsed on its own, and every tool-call delta goes to the assembler, which
      // must join the fragments of one call and keep separate calls apart.
      for (const ToolCallDelta& delta : parser.parse(chunk).toolCalls) assembler.add(delta);
    }
    const std::vector<ToolCall> calls = assembler.calls();
    ASSERT_EQ(calls.size(), each.calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      // Every assembled call is expected to carry a non-empty id, even when the service sent none.
      EXPECT_FALSE(calls[i].id.empty());
      EXPECT_EQ(calls[i].function.name, each.calls[i].first);
      EXPECT_EQ(calls[i].function.arguments, each.calls[i].second);
    }
  }
  // Two deltas with an index and a name but no id: the assembler is expected to give each call a
  // distinct id, so a tool answer can refer to each one.
  ToolCallAssembler withoutId;
  withoutId.add({.index = 0, .name = "js"});
  withoutId.add({.index = 1, .name = "js"});
  EXPECT_NE(withoutId.calls()[0].id, withoutId.calls()[1].id) << "each call can be answered";
}

}  // namespace
}  // namespace quorix::chat

#include <gtest/gtest.h>

#include "quorix_app/core/chat/chat_completions_client.h"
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

constexpr RetryPolicy fastRetries{.maxRetries = 3, .firstDelay = std::chrono::milliseconds(1)};

CompletionRequest hello(std::optional<List> tools = std::nullopt) {
  return {"gpt-4o", List{Value(Map{{"role", Value("user")}, {"content", Value("Hi")}})},
          std::move(tools)};
}

std::vector<std::string> keysOf(const std::string& json) {
  std::vector<std::string> keys;
  const Value parsed = tessel::json::parse(json);
  for (const auto& [key, value] : parsed.as<Map>()) keys.push_back(key);
  return keys;
}

FakeModelService::Reply completion(const std::string& messageJson) {
  return {200, R"({"id":"x","choices":[{"index":0,"message":)" + messageJson + "}]}"};
}

TEST(ChatCompletionsClient, SendsExactlyTheWireContract) {
  FakeModelService service;
  service.enqueue("/chat/completions", completion(R"({"role":"assistant","content":"Hello"})"));
  service.enqueue("/chat/completions",
                  completion(R"({"role":"assistant","content":null,"tool_calls":[{"id":"call_1",
                     "type":"function","function":{"name":"httpReq","arguments":"{\"url\":\"x\"}"}}]})"));
  ChatCompletionsClient withKey(service.baseUrl(), "sk-test", fastRetries);
  ChatCompletionsClient withoutKey(service.baseUrl(), "", fastRetries);

  const CompletionMessage answer = tessel::runUntil(withKey.create(hello()));
  const List tools{Value(Map{{"type", Value("function")}})};
  const CompletionMessage calls = tessel::runUntil(withoutKey.create(hello(tools)));

  EXPECT_EQ(answer.content, "Hello");
  EXPECT_TRUE(answer.toolCalls.empty());
  ASSERT_EQ(calls.toolCalls.size(), 1u);
  EXPECT_EQ(calls.toolCalls[0], (ToolCall{"call_1", {"httpReq", "{\"url\":\"x\"}"}}));

  ASSERT_EQ(service.requests().size(), 2u);
  const auto& first = service.requests()[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.path, "/v1/chat/completions");
  EXPECT_EQ(first.headers.at("authorization"), "Bearer sk-test");
  EXPECT_EQ(first.headers.at("content-type"), "application/json");
  EXPECT_EQ(first.headers.at("accept"), "application/json");
  EXPECT_EQ(first.headers.at("openai-beta"), "assistants=v2");
  EXPECT_EQ(keysOf(first.body),
            (std::vector<std::string>{"model", "messages", "frequency_penalty", "n",
                                      "presence_penalty", "stream", "temperature", "top_p"}));
  const Value body = tessel::json::parse(first.body);
  EXPECT_EQ(*body.find("stream"), Value(false));
  EXPECT_EQ(*body.find("model"), Value("gpt-4o"));

  const auto& second = service.requests()[1];
  EXPECT_FALSE(second.headers.contains("authorization")) << "no key, no header";
  EXPECT_EQ(keysOf(second.body).back(), "tools");
}

TEST(ChatCompletionsClient, Retries503ThreeTimesAndNothingElse) {
  FakeModelService service;
  const FakeModelService::Reply busy{503, R"({"error":{"message":"busy"}})"};
  for (int i = 0; i < 3; ++i) service.enqueue("/chat/completions", busy);
  service.enqueue("/chat/completions", completion(R"({"role":"assistant","content":"finally"})"));
  for (int i = 0; i < 4; ++i) service.enqueue("/chat/completions", busy);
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
    EXPECT_EQ(error.shortMessage, "Incorrect API key");
    EXPECT_EQ(error.url, service.baseUrl() + "/chat/completions");
    EXPECT_NE(error.message().find("POST " + error.url), std::string::npos);
    EXPECT_NE(error.message().find(R"({"error":{"message":"Incorrect API key"}})"),
              std::string::npos)
        << "the reply body is part of the error";
  }
  EXPECT_EQ(service.requests().size(), 9u);
}

Task<std::string> collectAnswer(ChatCompletionsClient& client) {
  ChunkStream stream = co_await client.createStream(hello());
  std::string answer;
  while (auto chunk = co_await stream.next()) answer += chunk->content.value_or("");
  co_return answer;
}

TEST(ChatCompletionsClient, StreamsTheAnswerWhateverTheNetworkDoes) {
  FakeModelService service;
  FakeModelService::Reply reply = FakeModelService::streamOf({"Hel", "lo ", "世界", " 👋"});
  // Re-cut the same bytes awkwardly and add what real services interleave.
  std::string all = ": keep-alive\r\n\r\n";
  for (const auto& chunk : reply.chunks) all += chunk;
  all += "data: {\"choices\":[]}\n\n";
  reply.chunks.clear();
  for (size_t at = 0; at < all.size(); at += 7) reply.chunks.push_back(all.substr(at, 7));
  service.enqueue("/chat/completions", reply);
  ChatCompletionsClient client(service.baseUrl(), "sk", fastRetries);

  EXPECT_EQ(tessel::runUntil(collectAnswer(client)), "Hello 世界 👋");
  EXPECT_EQ(*tessel::json::parse(service.requests()[0].body).find("stream"), Value(true));
}

TEST(ChatCompletionsClient, AnErrorObjectInsideTheStreamEndsItWithThatError) {
  FakeModelService service;
  FakeModelService::Reply reply = FakeModelService::streamOf({"partial"});
  reply.chunks.insert(
      reply.chunks.end() - 1,
      "data: {\"error\":{\"message\":\"Internal server error\",\"type\":\"internal_error\"}}\n\n");
  service.enqueue("/chat/completions", reply);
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
    FakeModelService gone;
    base = gone.baseUrl();
  }
  ChatCompletionsClient client(base, "sk", fastRetries);
  try {
    tessel::runUntil(client.create(hello()));
    FAIL();
  } catch (const ServiceError& error) {
    EXPECT_EQ(error.status, 0);
    EXPECT_EQ(error.url, base + "/chat/completions");
  }
}

}  // namespace
}  // namespace quorix::chat

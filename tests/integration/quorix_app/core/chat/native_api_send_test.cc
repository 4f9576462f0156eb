/*
 * Runs a whole send through onCreateText against a FakeModelService for the native Anthropic and
 * Ollama API kinds, with one registered weather tool. It then checks the chat items stored and the
 * requests sent. SetUp turns off titles and memories, registers the tool, points home at the fake
 * UI and makes a fresh chat current; TearDown unregisters the tool and restores the default
 * config. Each test picks the API kind through use, queues the replies in the order the rounds
 * will ask for them, and sends one question with a picture.
 */
#include <gtest/gtest.h>

#include "quorix_app/core/chat/send.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/core/tools/tool_calls.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "support/fake_model_service.h"
#include "support/fake_ui_port.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"

namespace quorix::chat {
namespace {

using home::home;
using tessel::runUntil;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;
using tessel::testing::FakeModelService;

// One tool, "weather", that answers "sunny in <arguments>".
class WeatherTool : public tools::ToolCalls {
 public:
  // Offers a single function named weather whose parameters are an object with no properties.
  List tools() override {
    return {Value(
        Map{{"type", Value("function")},
            {"function", Value(Map{{"name", Value("weather")},
                                   {"parameters", Value(Map{{"type", Value("object")}})}})}})};
  }
  // Answers with the raw arguments appended, so the tests can see exactly which arguments reached
  // the tool.
  tessel::Task<std::optional<std::vector<ChatContent>>> handle(ToolCall call,
                                                               tools::ToolRun) override {
    co_return std::vector<ChatContent>{
        ChatContent("", "sunny in " + call.function.arguments, ChatContentType::text)};
  }
};

// A data URL whose base64 part is expected to reach each service as the image data, without the
// prefix.
constexpr std::string_view picture = "data:image/png;base64,iVBO";

// A whole send with the profile's kind: the person asks with a picture, the model thinks and
// calls the tool, then answers.
class NativeApiSend : public ::testing::Test {
 protected:
  void SetUp() override {
    runUntil(store::Stores::setting().genTitle().put(false));
    // Ten rounds leave room for the tool round and the answer round.
    runUntil(store::Stores::tool().maxToolRounds().put(10));
    runUntil(store::Stores::tool().sendMemories().put(false));
    tools::ToolCalls::registerTools(std::make_shared<WeatherTool>());
    home().ui = &ui;
    home().loadingChatIds.clear();
    chat = std::make_shared<ChatHistory>(ChatHistory::empty());
    home().allHistories.putFirst(chat);
    home::switchChat(chat->id);
  }
  void TearDown() override {
    home().ui = nullptr;
    tools::ToolCalls::registerTools(nullptr);
    // Config changes take effect only through apply after setValue.
    res::OpenAICfg::vn().setValue(ChatConfig::defaults());
    res::OpenAICfg::apply();
  }
  void use(ChatConfig::Changes profile) {
    res::OpenAICfg::vn().setValue(ChatConfig::defaults().copyWith(profile));
    res::OpenAICfg::apply();
  }
  void send() { runUntil(onCreateText(chat->id, "Weather here?", std::string(picture))); }
  Value body(size_t index) const { return tessel::json::parse(service.requests().at(index).body); }
  const ChatHistoryItem& item(size_t index) const { return chat->items->at(index); }

  FakeModelService service;
  testing::FakeUiPort ui;
  store::ChatRef chat;
};

// Frames each event as a data: line followed by a blank line.
std::string anthropicEvents(const std::vector<std::string>& events) {
  std::string all;
  for (const std::string& each : events) all += "data: " + each + "\n\n";
  return all;
}

// Cuts the whole stream into five-byte chunks, which may split events and the multi-byte
// characters in Köln and °C.
FakeModelService::Reply splitReply(const std::string& all) {
  FakeModelService::Reply reply;
  for (size_t at = 0; at < all.size(); at += 5) reply.chunks.push_back(all.substr(at, 5));
  return reply;
}

TEST_F(NativeApiSend, AnAnthropicConversationSendsTheSignedThinkingBackWithTheToolResult) {
  use({.url = service.baseUrl(),
       .key = "key-a",
       .model = "claude-x",
       .apiKind = ApiKind::anthropic,
       .thinkingBudget = 1024});
  // First round: signed thinking, then a tool_use block whose input arrives as partial JSON and
  // ends with stop_reason tool_use.
  service.enqueue(
      "/messages",
      splitReply(anthropicEvents(
          {R"({"type":"message_start","message":{"usage":{"input_tokens":9,"output_tokens":1}}})",
           R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":""}})",
           R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"Ask the tool"}})",
           R"({"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"sig-abc"}})",
           R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"toolu_1","name":"weather","input":{}}})",
           R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"city\":\"Köln\"}"}})",
           R"({"type":"content_block_stop","index":1})",
           R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":20}})",
           R"({"type":"message_stop"})"})));
  // Second round: 50 tokens are read from the cache. The expected usage adds them to the 3 input
  // tokens, giving 53, with 7 output tokens from message_delta and 50 recorded as cached.
  service.enqueue(
      "/messages",
      splitReply(anthropicEvents(
          {R"({"type":"message_start","message":{"usage":{"input_tokens":3,"cache_read_input_tokens":50,"output_tokens":1}}})",
           R"({"type":"ping"})",
           R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Sunny, 20 °C."}})",
           R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":7}})",
           R"({"type":"message_stop"})"})));
  send();

  ASSERT_EQ(chat->items->size(), 4u) << "question, call, its answer, answer";
  EXPECT_EQ(item(1).reasoning, "Ask the tool");
  EXPECT_EQ(item(1).thinkingSignature, "sig-abc") << "kept with the message";
  EXPECT_EQ(item(2).content.at(0).raw, R"(sunny in {"city":"Köln"})");
  EXPECT_EQ(item(3).content.at(0).raw, "Sunny, 20 °C.");
  EXPECT_EQ(item(3).usage, (TokenUsage{53, 7, 50}));

  ASSERT_EQ(service.requests().size(), 2u);
  // The second request sends the thinking back with its signature ahead of the tool_use, and the
  // tool result goes in a user message marked with cache_control.
  EXPECT_EQ(
      tessel::json::write(*body(1).find("messages")),
      R"([{"role":"user","content":[{"type":"text","text":"Weather here?"},)"
      R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":"iVBO"}}]},)"
      R"({"role":"assistant","content":[{"type":"thinking","thinking":"Ask the tool","signature":"sig-abc"},)"
      R"({"type":"tool_use","id":"toolu_1","name":"weather","input":{"city":"Köln"}}]},)"
      R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_1",)"
      R"("content":"sunny in {\"city\":\"Köln\"}","cache_control":{"type":"ephemeral"}}]}])");
  EXPECT_NE(body(1).find("tools"), nullptr) << "the tool is offered again";
}

TEST_F(NativeApiSend, AnOllamaConversationAsksForTheModelsContextAndThinking) {
  // Ollama is reached at rootUrl rather than baseUrl, and its replies are queued with enqueueAt.
  use({.url = service.rootUrl(), .key = "", .model = "qwen3", .apiKind = ApiKind::ollama});
  // The model is asked about first: its context length is expected as num_ctx and its thinking
  // capability turns think on.
  service.enqueueAt("/api/show",
                    {200, R"({"model_info":{"qwen3.context_length":40960},)"
                          R"("capabilities":["completion","tools","thinking","vision"]})"});
  // Ollama streams newline-separated JSON objects; the tool call carries its arguments as an
  // object and has no id.
  service.enqueueAt(
      "/api/chat",
      splitReply(
          R"({"message":{"role":"assistant","content":"","thinking":"Ask the tool"},"done":false})"
          "\n"
          R"({"message":{"role":"assistant","content":"","tool_calls":[{"function":{"name":"weather","arguments":{"city":"Köln"}}}]},"done":false})"
          "\n"
          R"({"message":{"role":"assistant","content":""},"done":true,"done_reason":"stop","prompt_eval_count":30,"eval_count":12})"
          "\n"));
  service.enqueueAt(
      "/api/chat",
      splitReply(
          R"({"message":{"role":"assistant","content":"Sunny, 20 °C."},"done":false})"
          "\n"
          R"({"message":{"role":"assistant","content":""},"done":true,"done_reason":"stop","prompt_eval_count":60,"eval_count":7})"
          "\n"));
  send();

  ASSERT_EQ(chat->items->size(), 4u) << "question, call, its answer, answer";
  EXPECT_EQ(item(1).reasoning, "Ask the tool");
  EXPECT_EQ(item(3).content.at(0).raw, "Sunny, 20 °C.");
  // Usage is expected from the last done object of the second round: 60 prompt tokens and 7 eval
  // tokens.
  EXPECT_EQ(item(3).usage, (TokenUsage{60, 7}));

  ASSERT_EQ(service.requests().size(), 3u) << "the model's facts once, then two rounds";
  const Value next = body(2);
  EXPECT_EQ(tessel::json::write(*next.find("options")), R"({"num_ctx":40960})");
  EXPECT_EQ(*next.find("think"), Value(true));
  const std::string callId = item(1).toolCalls->at(0).id;
  // The tool message carries tool_name rather than a call id.
  EXPECT_EQ(tessel::json::write(*next.find("messages")),
            R"([{"role":"user","content":"Weather here?","images":["iVBO"]},)"
            R"({"role":"assistant","content":"","tool_calls":[{"function":{"name":"weather",)"
            R"("arguments":{"city":"Köln"}}}]},)"
            R"({"role":"tool","content":"sunny in {\"city\":\"Köln\"}","tool_name":"weather"}])");
  // The stored call still gets a non-empty id, though Ollama's reply had none.
  EXPECT_FALSE(callId.empty());
}

TEST_F(NativeApiSend, NothingListeningAtTheOllamaAddressIsSaidAsSuch) {
  // Nothing is expected to answer at this address, so the send stores one reply item whose text
  // starts with the localized not-running message for that URL.
  use({.url = "http://127.0.0.1:9", .key = "", .model = "qwen3", .apiKind = ApiKind::ollama});
  send();
  ASSERT_EQ(chat->items->size(), 2u);
  EXPECT_TRUE(
      item(1).content.at(0).raw.starts_with(l10n::l10n.ollamaNotRunning("http://127.0.0.1:9")))
      << item(1).content.at(0).raw;
}

}  // namespace
}  // namespace quorix::chat

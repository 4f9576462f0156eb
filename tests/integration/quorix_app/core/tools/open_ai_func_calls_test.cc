/*
 * Tests the built-in function-call layer that offers tools to the model and runs the model's
 * calls. It covers which tool definitions are offered, how arguments are parsed, how unknown or
 * switched-off tools are answered, how permission is asked and remembered, and how large results
 * are cut. ToolsTest resets the tool store and points the home state at a fake UI port whose
 * queued toolAnswers reply to each permission question. ToolPassTest adds a fake model service and
 * a fresh chat, registers the calls object, and sends through the real send path. The chat's items
 * then show the whole round trip.
 */
#include "quorix_app/core/tools/open_ai_func_calls.h"
#include "quorix_app/core/tools/tool_guards.h"

#include <gtest/gtest.h>

#include "quorix_app/core/chat/send.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/home/tool_confirm.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "support/fake_model_service.h"
#include "support/fake_ui_port.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"

namespace quorix::tools {
namespace {

using home::home;
using tessel::runUntil;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;
using tessel::testing::FakeModelService;

store::ToolStore& toolStore() { return store::Stores::tool(); }

// Each offered entry is read as its function.name.
std::vector<std::string> offeredNames(const List& tools) {
  std::vector<std::string> names;
  for (const Value& tool : tools) {
    names.push_back(tool.find("function")->find("name")->as<std::string>());
  }
  return names;
}

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tools on, nothing disabled or permitted, no memories: the store outlives each test, so every
    // test starts from this state.
    runUntil(toolStore().enabled().put(true));
    runUntil(toolStore().disabledTools().put({}));
    runUntil(toolStore().permittedTools().put({}));
    runUntil(toolStore().memories().put({}));
    home().ui = &ui;
  }
  void TearDown() override { home().ui = nullptr; }

  // Questions go through home::askToolConfirm, and the tests read them back from ui.
  std::shared_ptr<OpenAIFuncCalls> calls =
      OpenAIFuncCalls::builtIn(&home::askToolConfirm, {}, JsRunner::ofThisProgram());
  testing::FakeUiPort ui;
};

TEST_F(ToolsTest, OffersTheEnabledToolsInOrder) {
  const List all = calls->tools();
  // Tools are offered in a fixed order: memory, history, js, httpReq.
  EXPECT_EQ(offeredNames(all), (std::vector<std::string>{"memory", "history", "js", "httpReq"}));
  const Value& memory = all.at(0);
  // The memory definition is compared as exact JSON, key order included, with strict false.
  EXPECT_EQ(tessel::json::write(memory),
            R"({"type":"function","function":{"name":"memory","description":"If users want to )"
            R"(memorise something, you(AI models) should call this function.\nOnly call this )"
            R"(func if users explicitly ask to memorise something.","parameters":{"type":)"
            R"("object","properties":{"memory":{"type":"string","description":"What to )"
            R"(memorise, will be persisted in db."}}},"strict":false}})");

  // Disabled names drop out while the rest keep their order, and turning the master switch off
  // offers nothing.
  runUntil(toolStore().disabledTools().put({"js", "httpReq"}));
  EXPECT_EQ(offeredNames(calls->tools()), (std::vector<std::string>{"memory", "history"}));
  runUntil(toolStore().enabled().put(false));
  EXPECT_TRUE(calls->tools().empty());
}

TEST_F(ToolsTest, ParseMapGivesAnEmptyObjectForAnythingButAnObject) {
  const struct {
    const char* text;
    const char* json;
  } cases[] = {
      {R"({"a":1})", R"({"a":1})"}, {"{}", "{}"}, {"not json", "{}"}, {"[1,2]", "{}"}, {"", "{}"},
      {"\"text\"", "{}"},
  };
  // Only a JSON object passes through; invalid text, arrays, empty text and strings all give {}.
  for (const auto& each : cases) {
    EXPECT_EQ(tessel::json::write(runUntil(parseMap(each.text))), each.json) << each.text;
  }
}

TEST_F(ToolsTest, UnknownFunctionsFailAndSwitchedOffToolsNeverRun) {
  try {
    // A call is an id plus a function name and its argument text.
    runUntil(calls->handle({"c1", {"nope", "{}"}}, {}));
    FAIL() << "an unknown function must fail";
  } catch (const tessel::Error& error) {
    EXPECT_STREQ(error.what(), "Unknown function nope");
  }
  // Switched off one by one, or all at once by the master switch.
  for (const bool masterOn : {true, false}) {
    SCOPED_TRACE(masterOn);
    runUntil(toolStore().enabled().put(masterOn));
    // With the master switch on only memory is disabled; with it off the list is empty, and either
    // way the call is answered with switchedOffTool.
    runUntil(toolStore().disabledTools().put(masterOn ? std::vector<std::string>{"memory"}
                                                      : std::vector<std::string>{}));
    const auto result = runUntil(calls->handle({"c2", {"memory", R"({"memory":"tea"})"}}, {}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->at(0).raw, switchedOffTool);
  }
  // The note was never stored, so the tool did not run in either pass.
  EXPECT_TRUE(toolStore().memories().fetch().empty());
  EXPECT_TRUE(ui.dialogs.empty()) << "nothing to ask about";
}

TEST_F(ToolsTest, PermissionIsAskedUntilAlwaysAllowedAndAgainOnceRevoked) {
  const chat::ToolCall call{"c", {"memory", R"({"memory":"tea"})"}};
  // The fake UI port answers questions in queue order.
  ui.toolAnswers = {Permission::deny};
  const ToolResult refused = runUntil(calls->handle(call, {}));
  ASSERT_TRUE(refused);
  // A denied call is answered with refusedToolCall, not with an error.
  EXPECT_EQ(refused->at(0).raw, refusedToolCall);
  EXPECT_TRUE(toolStore().memories().fetch().empty()) << "nothing ran";
  ASSERT_EQ(ui.permissionRequests.size(), 1u);
  const PermissionRequest& asked = ui.permissionRequests[0];
  EXPECT_EQ(asked.toolName, "memory");
  // The question carries the tool name, its localized display name, its summary and the argument
  // as a detail.
  EXPECT_EQ(asked.displayName, l10n::l10n.memory());
  EXPECT_EQ(asked.summary, l10n::l10n.memoryTip("tea"));
  ASSERT_EQ(asked.details.size(), 1u);
  EXPECT_EQ(asked.details[0].text, "tea");

  // allowOnce runs the call without remembering it, while alwaysAllow adds memory to
  // permittedTools.
  ui.toolAnswers = {Permission::allowOnce, Permission::alwaysAllow};
  EXPECT_TRUE(runUntil(calls->handle(call, {})));
  EXPECT_TRUE(toolStore().permittedTools().fetch().empty()) << "once is once";
  EXPECT_TRUE(runUntil(calls->handle(call, {})));
  EXPECT_EQ(toolStore().permittedTools().fetch(), std::vector<std::string>{"memory"});
  // This call runs without a question, so four calls have produced three questions.
  EXPECT_TRUE(runUntil(calls->handle(call, {})));
  EXPECT_EQ(ui.permissionRequests.size(), 3u) << "no question once always allowed";
  EXPECT_EQ(toolStore().memories().fetch(), std::vector<std::string>{"tea"})
      << "the same note is kept once";

  // Clearing permittedTools revokes the lasting permission.
  runUntil(toolStore().permittedTools().put({}));
  ui.toolAnswers = {Permission::deny};
  EXPECT_EQ(runUntil(calls->handle(call, {}))->at(0).raw, refusedToolCall);
  EXPECT_EQ(ui.permissionRequests.size(), 4u) << "asked again once revoked";
}

TEST_F(ToolsTest, TheQuestionShowsEachToolsArgumentsInFull) {
  const struct {
    const char* tool;
    const char* arguments;
    std::vector<CallDetail> details;
  } cases[] = {
      {"httpReq",
       R"({"method":"post","url":"http://127.0.0.1:9/x?q=1","headers":{"X-A":"1"},"body":"{\"k\":2}"})",
       {{l10n::l10n.httpMethod(), "POST"},
        {l10n::l10n.address(), "http://127.0.0.1:9/x?q=1"},
        {l10n::l10n.headers(), "X-A: 1"},
        {l10n::l10n.requestBody(), R"({"k":2})", true}}},
      {"js", R"({"code":"while (true) {}"})", {{l10n::l10n.script(), "while (true) {}", true}}},
      {"history", R"({"keywords":["Paris","tea"]})", {{l10n::l10n.keywords(), "Paris, tea"}}},
  };
  // Each case is denied, so only the question is checked. httpReq shows its method upper-cased,
  // headers as Name: value, and the body unescaped and marked as code. js shows its script as
  // code, and history joins its keywords with a comma and a space.
  for (const auto& each : cases) {
    SCOPED_TRACE(each.tool);
    ui.toolAnswers = {Permission::deny};
    runUntil(calls->handle({"c", {each.tool, each.arguments}}, {}));
    const PermissionRequest& asked = ui.permissionRequests.back();
    EXPECT_EQ(asked.displayName, displayNameOf(each.tool));
    ASSERT_EQ(asked.details.size(), each.details.size());
    for (size_t i = 0; i < each.details.size(); ++i) {
      EXPECT_EQ(asked.details[i].label, each.details[i].label);
      EXPECT_EQ(asked.details[i].text, each.details[i].text);
      EXPECT_EQ(asked.details[i].code, each.details[i].code);
    }
  }
}

TEST_F(ToolsTest, WhatAToolHandsBackIsCutToOneMebibyteWithANote) {
  // 3 << 20 is 3,145,728 bytes, well past toolResultLimit.
  const std::string note(3 << 20, 'n');
  const ToolResult result = runUntil(
      calls->handle({"c", {"memory", tessel::json::write(Value(Map{{"memory", note}}))}}, {}));
  ASSERT_TRUE(result);
  const std::string& text = result->at(0).raw;
  // The cut text plus its note stays within 100 bytes of the limit.
  EXPECT_LT(text.size(), toolResultLimit + 100);
  EXPECT_TRUE(text.ends_with("more bytes were left out]"));
  EXPECT_EQ(toolStore().memories().fetch().at(0), note) << "the tool itself got it whole";
}

// The whole tool pass: the real tools behind the real send path and a scripted model.
class ToolPassTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    // Points the current profile at the fake service and applies it, so the send path talks to
    // that service.
    res::OpenAICfg::vn().setValue(chat::ChatConfig::defaults().copyWith(
        {.id = "tools", .url = service.baseUrl(), .key = "sk", .model = "gpt-4o"}));
    res::OpenAICfg::apply();
    // Title generation and saving error chats are off so they add no requests or chats beside the
    // ones checked.
    runUntil(store::Stores::setting().genTitle().put(false));
    runUntil(store::Stores::setting().saveErrChat().put(false));
    // Makes the send path use this test's calls object, and TearDown clears it again.
    ToolCalls::registerTools(calls);
    chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
    // The new chat is put first and selected so onCreateText writes into it.
    home().allHistories.putFirst(chat);
    home::switchChat(chat->id);
  }
  void TearDown() override {
    ToolCalls::registerTools(nullptr);
    ToolsTest::TearDown();
  }

  // Sends a message; the model streams `calls`, then answers "done".
  void send(const std::vector<FakeModelService::StreamedCall>& calls) {
    // The first reply streams the tool calls, and the second streams the text done after the tool
    // answers are sent.
    service.enqueue("/chat/completions", FakeModelService::toolCallStream(calls));
    service.enqueue("/chat/completions", FakeModelService::streamOf({"done"}));
    runUntil(chat::onCreateText(chat->id, "Hi", std::nullopt));
  }
  std::vector<std::string> roles() const {
    std::vector<std::string> out;
    // Lists roles by their JSON names, so the expected lists read user, assist, tool and system.
    for (const auto& item : *chat->items) out.push_back(std::string(jsonName(item.role)));
    return out;
  }

  FakeModelService service;
  store::ChatRef chat;
};

TEST_F(ToolPassTest, CallsRunInOrderEachAfterItsQuestion) {
  // Answers for calls a, b and c in that order, so only b is denied.
  ui.toolAnswers = {Permission::allowOnce, Permission::deny, Permission::allowOnce};
  send({{"a", "memory", R"({"memory":"one"})"},
        {"b", "memory", R"({"memory":"two"})"},
        {"c", "memory", R"({"memory":"three"})"}});

  EXPECT_EQ(ui.dialogs.size(), 3u);
  // Only one and three are stored.
  EXPECT_EQ(toolStore().memories().fetch(), (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist", "tool", "tool", "tool", "assist"}))
      << "the call message stays and every call is answered";
  // The assist message keeps all three calls, and each one is answered by a tool message carrying
  // its id.
  EXPECT_EQ(chat->items->at(1).toolCalls->size(), 3u);
  EXPECT_EQ(chat->items->at(2).toolCallId, "a");
  EXPECT_EQ(chat->items->at(3).toolCallId, "b");
  EXPECT_EQ(chat->items->at(3).content.at(0).raw, refusedToolCall);
  EXPECT_EQ(chat->items->at(4).toolCallId, "c");
  EXPECT_EQ(chat->items->at(4).content.at(0).raw, l10n::l10n.memoryAdded("three"));
}

TEST_F(ToolPassTest, ACallThatFailsOrLacksItsArgumentIsAnsweredAndThePassGoesOn) {
  // a passes a number where a string is needed, b gives js no code, and c is well formed.
  send({{"a", "memory", R"({"memory":5})"},
        {"b", "js", "{}"},
        {"c", "memory", R"({"memory":"ok"})"}});
  EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist", "tool", "tool", "tool", "system",
                                               "assist"}))
      << "the calls, their answers, then the failure's error block";
  // The failing call's answer starts with failedToolCall, and the missing code gives
  // emptyToolResult.
  EXPECT_TRUE(chat->items->at(2).content.at(0).raw.starts_with(failedToolCall));
  EXPECT_EQ(chat->items->at(3).content.at(0).raw, emptyToolResult);
  // The error block after the answers names the failing tool.
  EXPECT_NE(chat->items->at(5).content.at(0).raw.find("memory"), std::string::npos);
  EXPECT_EQ(chat->items->back().content.at(0).raw, "done");

  // The second request to the model carries one tool answer per call id, in call order.
  const Value streamed = tessel::json::parse(service.requests().at(1).body);
  std::vector<std::string> answered;
  for (const Value& message : streamed.find("messages")->as<List>()) {
    if (const Value* id = message.find("tool_call_id")) answered.push_back(id->as<std::string>());
  }
  EXPECT_EQ(answered, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ToolPassTest, AThrowingScriptAnswersWithItsErrorText) {
  // The script's thrown error becomes the tool's answer text, and the pass goes on to the model's
  // reply.
  send({{"j", "js", R"js({"code":"throw new Error('x')"})js"}});
  EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist", "tool", "assist"}));
  EXPECT_EQ(chat->items->at(2).content.at(0).raw, "Error: x");
  EXPECT_EQ(chat->items->back().content.at(0).raw, "done");
}

TEST_F(ToolPassTest, NoRequestOffersToolsWhenTheyAreOff) {
  runUntil(toolStore().enabled().put(false));
  service.enqueue("/chat/completions", FakeModelService::streamOf({"plain"}));
  runUntil(chat::onCreateText(chat->id, "Hi", std::nullopt));
  // With tools off, one request is made and it has no tools field.
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(tessel::json::parse(service.requests()[0].body).find("tools"), nullptr);
}

}  // namespace
}  // namespace quorix::tools

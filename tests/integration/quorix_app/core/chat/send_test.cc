/*
 * Drives the whole send path of a chat against a fake model service that answers /chat/completions
 * from a queue. SendTest wires a fake UI port into the shared home state, points the chat profile
 * at the fake, turns off title generation and saving of failed chats, allows ten tool rounds,
 * clears the registered tools and makes a fresh empty chat current. Each test queues streamed or
 * whole replies, runs a send handler, then checks the chat's items and roles, the history store,
 * the loading set and the recorded request bodies. ScriptedTools stands in for the tools so that
 * rounds, failures, empty results and stopping can be scripted. Two free tests cover error blocks
 * and title cleanup.
 */
#include "quorix_app/core/chat/send.h"

#include <gtest/gtest.h>

#include "quorix_app/core/chat/chat_title.h"
#include "quorix_app/core/chat/error_block.h"
#include "quorix_app/core/home/history_actions.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/core/tools/tool_calls.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "support/fake_model_service.h"
#include "support/fake_ui_port.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/async/spawn.h"
#include "tessel/async/timer.h"
#include "tessel/json/json.h"

namespace quorix::chat {
namespace {

using home::home;
using tessel::runUntil;
using tessel::store::List;
using tessel::store::Value;
using tessel::testing::FakeModelService;

// Tools that answer from a script: per call, the pieces to return; "broken" fails, "noArgs"
// finds its main argument missing, "blank" returns an empty text and "slow" runs until it is
// stopped.
class ScriptedTools : public tools::ToolCalls {
 public:
  // A single entry is enough for requests to offer tools; its content is not inspected by these
  // tests.
  List tools() override { return {Value(tessel::store::Map{{"type", Value("function")}})}; }
  tessel::Task<std::optional<std::vector<ChatContent>>> handle(ToolCall call,
                                                               tools::ToolRun run) override {
    // Every call is recorded before anything can throw, so a failing or stopped call still shows
    // up in handled.
    handled.push_back(call.function.name);
    arguments.push_back(call.function.arguments);
    run.log("running " + call.function.name);
    // The send answers a throwing call with failedToolCall followed by the message, as the
    // tool-round test checks.
    if (call.function.name == "broken") throw tessel::Error("tool exploded");
    // A nullopt result is answered with emptyToolResult in the tool-round test.
    if (call.function.name == "noArgs") co_return std::nullopt;
    if (call.function.name == "slow") {
      try {
        // Waits thirty seconds unless run.cancelled fires first. The stop-and-delete test relies
        // on that cancellation, which is counted in stopped and rethrown so that the send sees the
        // call as stopped.
        co_await tessel::sleepFor(std::chrono::seconds(30), run.cancelled);
      } catch (const tessel::CancelledError&) {
        ++stopped;
        throw;
      }
    }
    // A call with id 1-httpReq yields the text "result of 1-httpReq".
    const std::string text = call.function.name == "blank" ? "" : "result of " + call.id;
    co_return std::vector<ChatContent>{ChatContent("", text, ChatContentType::text)};
  }
  // Tool names in call order, which tests read to see which calls ran.
  std::vector<std::string> handled;
  std::vector<std::string> arguments;
  // Counts how often slow was cancelled.
  int stopped = 0;
};

class SendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A first delay of 1 ms keeps any retry of a failed request short.
    res::OpenAICfg::setRetryPolicy({.firstDelay = std::chrono::milliseconds(1)});
    // The profile points at the fake's base URL and carries a key and a model, so a send has the
    // fields it needs.
    res::OpenAICfg::vn().setValue(ChatConfig::defaults().copyWith(
        {.id = "send", .url = service.baseUrl(), .key = "sk", .model = "gpt-4o"}));
    res::OpenAICfg::apply();
    // Titles and saving of failed chats stay off unless a test turns them on. Ten rounds is more
    // than any test uses, except the round-limit test, which lowers it.
    runUntil(settings().genTitle().put(false));
    runUntil(settings().saveErrChat().put(false));
    runUntil(store::Stores::tool().maxToolRounds().put(10));
    // Tests that want tools register their own. nullptr leaves none, and TearDown clears them
    // again so that one test's tools never reach the next.
    tools::ToolCalls::registerTools(nullptr);
    // The home state is shared across tests, so the UI port, the loading set and the current chat
    // are reset here.
    home().ui = &ui;
    home().loadingChatIds.clear();
    chat = std::make_shared<ChatHistory>(ChatHistory::empty());
    home().allHistories.putFirst(chat);
    home::switchChat(chat->id);
  }
  void TearDown() override {
    home().ui = nullptr;
    tools::ToolCalls::registerTools(nullptr);
  }

  static const store::SettingStore& settings() { return store::Stores::setting(); }

  void enqueueAnswer(const std::vector<std::string>& pieces) {
    // streamOf turns the text pieces into a streamed reply for the next /chat/completions request.
    service.enqueue("/chat/completions", FakeModelService::streamOf(pieces));
  }
  // A round in which the model streams calls of the named tools, with ids "<round>-<name>".
  void enqueueCalls(const std::string& round, const std::vector<std::string>& names,
                    const std::string& text = "") {
    // Each call's arguments name its round; round 1 gives {"round":"1"}, which the tool-round test
    // reads back from the tool.
    std::vector<FakeModelService::StreamedCall> calls;
    for (const std::string& name : names)
      calls.push_back({round + "-" + name, name, R"({"round":")" + round + R"("})"});
    service.enqueue("/chat/completions", FakeModelService::toolCallStream(calls, text));
  }
  std::vector<std::string> roles() const {
    std::vector<std::string> out;
    for (const auto& item : *chat->items) out.push_back(std::string(jsonName(item.role)));
    return out;
  }
  // Returns the raw text of the first content part of item `index`; at() throws when either is
  // missing.
  std::string text(size_t index) const { return chat->items->at(index).content.at(0).raw; }
  Value requestBody(size_t index) const {
    return tessel::json::parse(service.requests().at(index).body);
  }
  // The ids of the tool messages of request `index`, after checking that they answer, in
  // order, the calls of the assistant message right before them.
  std::vector<std::string> answeredCalls(size_t index) const {
    // A message with tool_calls starts a new group, so the ids answered since the previous group
    // must equal the ids called in it before both are cleared. For calls a and b answered by a and
    // b, the checks pass and the last group's answers, a and b, are returned.
    std::vector<std::string> called, answered;
    const Value body = requestBody(index);
    for (const Value& message : body.find("messages")->as<List>()) {
      if (const Value* calls = message.find("tool_calls")) {
        EXPECT_EQ(called, answered) << "request " << index;
        called.clear(), answered.clear();
        for (const Value& call : calls->as<List>())
          called.push_back(call.find("id")->as<std::string>());
      } else if (const Value* id = message.find("tool_call_id")) {
        answered.push_back(id->as<std::string>());
      }
    }
    // Checks the last group, which no later tool_calls message closes.
    EXPECT_EQ(called, answered) << "request " << index;
    return answered;
  }
  // True only when the history store holds this chat and its record has exactly `items` items.
  bool storedWith(size_t items) const {
    const auto stored = store::Stores::history().box().get(chat->id);
    if (!stored) return false;
    const auto record = stored->recordAs<ChatHistory>();
    return record && record->items->size() == items;
  }

  FakeModelService service;
  testing::FakeUiPort ui;
  // Replaced by a new empty chat in SetUp, and again per case where a test needs a fresh one.
  store::ChatRef chat;
};

TEST_F(SendTest, StreamsTheAnswerIntoTheChatAndStoresItOnce) {
  enqueueAnswer({"Hel", "lo", "!"});
  runUntil(onCreateText(chat->id, "Hi", std::nullopt));

  EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist"}));
  EXPECT_EQ(text(1), "Hello!");
  EXPECT_TRUE(home().loadingChatIds.empty());
  EXPECT_TRUE(storedWith(2));
  ASSERT_EQ(service.requests().size(), 1u) << "no tools, one streamed request";
  const Value body = requestBody(0);
  EXPECT_EQ(*body.find("stream"), Value(true));
  // The request sends a new user message as a list of typed parts.
  EXPECT_EQ(tessel::json::write(*body.find("messages")),
            R"([{"role":"user","content":[{"type":"text","text":"Hi"}]}])");
  EXPECT_TRUE(ui.fabAutoHide);
}

TEST_F(SendTest, OnlyTheAnswersNodeRedrawsPerChunk) {
  enqueueAnswer({"a", "b", "c"});
  // Kept apart to show that chunk updates reach the answer item's node and not the list node.
  int answerRedraws = 0;
  int listRedraws = 0;
  const auto onList = tessel::RNode::listener([&] {
    ++listRedraws;
    // The view creates the node of each message it shows.
    if (chat->items->size() == 2) {
      home().chatItemRN(chat->items->back().id).addListener(tessel::RNode::listener([&] {
        ++answerRedraws;
      }));
    }
  });
  home().chatRN.addListener(onList);
  runUntil(onCreateText(chat->id, "Hi", std::nullopt));
  home().chatRN.removeListener(onList);
  EXPECT_EQ(answerRedraws, 4) << "each chunk, and the end that drops the cut-off mark";
  EXPECT_EQ(listRedraws, 2) << "the user message and the answer item";
}

TEST_F(SendTest, AFailedStreamLeavesAnErrorBlockAndStoresTheChat) {
  // A 401 reply with an error body instead of a stream.
  service.enqueue("/chat/completions", {401, R"({"error":{"message":"Incorrect API key"}})"});
  runUntil(onCreateText(chat->id, "Hi", std::nullopt));

  EXPECT_EQ(roles(), (std::vector<std::string>{"user", "system"})) << "the empty answer is gone";
  const std::string block = text(1);
  // The block opens with the plain message and then a fenced details section that starts with the
  // method and the URL.
  EXPECT_TRUE(block.starts_with(l10n::l10n.serviceStatusError("401", "Incorrect API key") +
                                "\n\n```\nPOST " + service.baseUrl() + "/chat/completions"))
      << block;
  EXPECT_EQ(block.find("#0 "), std::string::npos) << "the program's trace stays in the log";
  EXPECT_TRUE(block.ends_with("\n```"));
  EXPECT_TRUE(storedWith(2)) << "the stream's end stores the chat even with saveErrChat off";
  EXPECT_TRUE(home().loadingChatIds.empty());
}

TEST_F(SendTest, AnErrorInsideASuccessfulStreamIsTheServicesOwnWord) {
  FakeModelService::Reply reply = FakeModelService::streamOf({"Hal"});
  // The error event goes in before the last chunk of a reply whose status is 200, so the stream
  // still has its end after the error.
  reply.chunks.insert(
      reply.chunks.end() - 1,
      R"(data: {"error":{"message":"Internal server error","type":"internal_error"}})"
      "\n\n");
  service.enqueue("/chat/completions", reply);
  runUntil(onCreateText(chat->id, "Hi", std::nullopt));
  EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist", "system"}));
  EXPECT_EQ(chat->items->at(1).answerEnd, AnswerEnd::cutOff) << "what came before the error";
  const auto block = splitErrorBlock(text(2));
  ASSERT_TRUE(block) << text(2);
  EXPECT_EQ(block->message, l10n::l10n.serviceReportedError("Internal server error"));
  // The 200 status of the reply must not appear in the message.
  EXPECT_EQ(block->message.find("200"), std::string::npos);
}

TEST_F(SendTest, ThinkingAndUsageAreStoredWithTheAnswerAndNeverSentBack) {
  // Reasoning arrives in its own delta field, and usage arrives in a final chunk with no choices.
  service.enqueue("/chat/completions",
                  FakeModelService::streamOfChunks(
                      {FakeModelService::deltaChunk("reasoning_content", "Secret thought."),
                       FakeModelService::deltaChunk("content", "42"),
                       R"({"choices":[],"usage":{"prompt_tokens":9,"completion_tokens":21}})"}));
  runUntil(onCreateText(chat->id, "Six times seven?", std::nullopt));
  enqueueAnswer({"Yes."});
  runUntil(onCreateText(chat->id, "Sure?", std::nullopt));

  const ChatHistoryItem& answer = chat->items->at(1);
  EXPECT_EQ(answer.content.at(0).raw, "42");
  EXPECT_EQ(answer.reasoning, "Secret thought.");
  EXPECT_EQ(answer.usage, (TokenUsage{9, 21}));
  EXPECT_TRUE(answer.thinkingSeconds);
  EXPECT_FALSE(chat->items->at(3).reasoning) << "an answer without thinking has none";
  const auto stored = store::Stores::history().box().get(chat->id)->recordAs<ChatHistory>();
  EXPECT_EQ(stored->items->at(1), answer);
  // The second request resends the earlier turn: the first user message as plain text, then the
  // answer without its reasoning, then the new message as typed parts.
  EXPECT_EQ(tessel::json::write(*requestBody(1).find("messages")),
            R"([{"role":"user","content":"Six times seven?"},)"
            R"({"role":"assistant","content":"42"},)"
            R"({"role":"user","content":[{"type":"text","text":"Sure?"}]}])");
}

TEST_F(SendTest, AStreamCutWhileThinkingKeepsTheThinkingBeforeItsErrorBlock) {
  // A content delta opens a think tag and never closes it; the checks below expect the answer to
  // end cut off.
  service.enqueue("/chat/completions",
                  FakeModelService::streamOfChunks(
                      {FakeModelService::deltaChunk("content", "<think>Let me see")}, true));
  runUntil(onCreateText(chat->id, "Hi", std::nullopt));
  EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist", "system"}));
  const ChatHistoryItem& answer = chat->items->at(1);
  // The text after the opening tag counts as reasoning, which leaves the content empty.
  EXPECT_EQ(answer.reasoning, "Let me see");
  EXPECT_EQ(answer.content.at(0).raw, "");
  EXPECT_EQ(answer.answerEnd, AnswerEnd::cutOff);
  EXPECT_TRUE(answer.thinkingSeconds) << "the thinking is over";
  EXPECT_TRUE(storedWith(3));
}

TEST(ErrorBlock, DetailsKeepTheirFencesWhateverTheReplyHolds) {
  // Bodies holding a triple and a quadruple backtick run check that the details survive
  // errorBlockText followed by splitErrorBlock unchanged.
  for (const std::string body : {"plain", "a ``` fence", "````"}) {
    const std::string text = errorBlockText(
        std::make_exception_ptr(ServiceError("http://x/v1", "POST", 400, "bad", body)));
    const auto parts = splitErrorBlock(text);
    ASSERT_TRUE(parts) << text;
    EXPECT_EQ(parts->message, l10n::l10n.serviceStatusError("400", "bad"));
    EXPECT_TRUE(parts->details.ends_with("\n" + body)) << parts->details;
  }
  EXPECT_FALSE(splitErrorBlock("### Help\n- a tip")) << "another system message";
}

TEST_F(SendTest, ToolRoundsStreamUntilTheModelAnswersAndEveryCallIsAnswered) {
  auto scripted = std::make_shared<ScriptedTools>();
  tools::ToolCalls::registerTools(scripted);
  // Round 1 streams five calls plus text. They run in order, and each one gets a tool message even
  // when it throws, returns nothing or returns empty text.
  enqueueCalls("1", {"httpReq", "noArgs", "broken", "blank", "memory"}, "Let me look.");
  enqueueCalls("2", {"history"});
  enqueueAnswer({"done"});
  runUntil(onCreateText(chat->id, "Fetch it", std::nullopt));

  EXPECT_EQ(scripted->handled, (std::vector<std::string>{"httpReq", "noArgs", "broken", "blank",
                                                         "memory", "history"}));
  EXPECT_EQ(scripted->arguments.front(), R"({"round":"1"})") << "the fragments put together";
  EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist", "tool", "tool", "tool", "tool",
                                               "tool", "system", "assist", "tool", "assist"}))
      << "each round's calls answered, then the failure's error block, then the next round";
  EXPECT_EQ(text(1), "Let me look.") << "a round's text stays with its calls";
  EXPECT_EQ(chat->items->at(1).toolCalls->size(), 5u);
  EXPECT_EQ(text(2), "result of 1-httpReq");
  // Both noArgs's nullopt and blank's empty text become emptyToolResult.
  EXPECT_EQ(text(3), tools::emptyToolResult);
  EXPECT_EQ(text(4), std::string(tools::failedToolCall) + "tool exploded");
  EXPECT_EQ(text(5), tools::emptyToolResult);
  // Item 7 is the system error block for the broken call. It comes after all five tool answers and
  // before round 2.
  EXPECT_NE(text(7).find("tool exploded"), std::string::npos);
  EXPECT_EQ(text(10), "done");
  EXPECT_TRUE(home().loadingChatIds.empty());
  EXPECT_TRUE(storedWith(11));

  ASSERT_EQ(service.requests().size(), 3u) << "one streamed request per round";
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(*requestBody(i).find("stream"), Value(true));
    EXPECT_NE(requestBody(i).find("tools"), nullptr) << "every round offers the tools";
  }
  // Request 1 carries round 1's calls with their answers in call order.
  EXPECT_EQ(answeredCalls(1),
            (std::vector<std::string>{"1-httpReq", "1-noArgs", "1-broken", "1-blank", "1-memory"}));
  EXPECT_EQ(answeredCalls(2), std::vector<std::string>{"2-history"});

  // The next message carries the exchange again, every call still answered.
  enqueueAnswer({"again"});
  runUntil(onCreateText(chat->id, "And now?", std::nullopt));
  ASSERT_EQ(service.requests().size(), 4u);
  // The fourth request repeats the whole exchange, so its last group of answers equals request
  // 2's.
  EXPECT_EQ(answeredCalls(3), answeredCalls(2));
}

TEST_F(SendTest, TheRoundLimitEndsTheRunAndSaysSoInTheChat) {
  tools::ToolCalls::registerTools(std::make_shared<ScriptedTools>());
  // With two rounds allowed, the second round's call is run and answered, but no third request
  // follows. The limit is then stated in a system message.
  runUntil(store::Stores::tool().maxToolRounds().put(2));
  enqueueCalls("1", {"memory"});
  enqueueCalls("2", {"memory"});
  runUntil(onCreateText(chat->id, "Loop", std::nullopt));

  EXPECT_EQ(service.requests().size(), 2u);
  EXPECT_EQ(roles(),
            (std::vector<std::string>{"user", "assist", "tool", "assist", "tool", "system"}));
  EXPECT_EQ(text(5), l10n::l10n.toolRoundLimitReached(2));
  EXPECT_TRUE(home().loadingChatIds.empty());
  EXPECT_TRUE(storedWith(6));
}

TEST_F(SendTest, AServiceThatGivesToolCallsOnlyUnstreamedStillGetsThemRun) {
  auto scripted = std::make_shared<ScriptedTools>();
  tools::ToolCalls::registerTools(scripted);
  // The first request gets an empty stream. The test expects the send to ask again, unstreamed,
  // and the whole reply carries the call.
  enqueueAnswer({});
  service.enqueue(
      "/chat/completions",
      {200, R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[)"
            R"({"id":"u","type":"function","function":{"name":"memory","arguments":"{}"}}]}}]})"});
  enqueueAnswer({"done"});
  runUntil(onCreateText(chat->id, "Hi", std::nullopt));

  EXPECT_EQ(scripted->handled, std::vector<std::string>{"memory"});
  EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist", "tool", "assist"}));
  ASSERT_EQ(service.requests().size(), 3u);
  EXPECT_EQ(*requestBody(1).find("stream"), Value(false)) << "asked again, unstreamed";
  EXPECT_EQ(answeredCalls(2), std::vector<std::string>{"u"});
  EXPECT_EQ(text(3), "done");
}

TEST_F(SendTest, NoToolsAreOfferedWhenTheChatOrTheModelSaysNo) {
  tools::ToolCalls::registerTools(std::make_shared<ScriptedTools>());
  // The chat's settings switch tools off for the first send. The second send clears them but
  // switches the profile's model, and again no tools are expected.
  chat->settings = ChatSettings{.useTools = false};
  enqueueAnswer({"a"});
  runUntil(onCreateText(chat->id, "Hi", std::nullopt));
  chat->settings.reset();
  res::OpenAICfg::vn().setValue(res::OpenAICfg::current().copyWith({.model = "o1-mini"}));
  enqueueAnswer({"b"});
  runUntil(onCreateText(chat->id, "Hi", std::nullopt));
  ASSERT_EQ(service.requests().size(), 2u);
  EXPECT_EQ(requestBody(0).find("tools"), nullptr);
  EXPECT_EQ(requestBody(1).find("tools"), nullptr);
}

// Stopping, deleting the chat or sending again while a tool runs: the tool is stopped or
// left alone, every call is answered, and nothing more goes to the model.
TEST_F(SendTest, WhileAToolRunsStopAndDeleteEndTheRunAndASendIsRefused) {
  enum class Action { stop, deleteChat };
  for (const Action action : {Action::stop, Action::deleteChat}) {
    SCOPED_TRACE(static_cast<int>(action));
    auto scripted = std::make_shared<ScriptedTools>();
    tools::ToolCalls::registerTools(scripted);
    chat = std::make_shared<ChatHistory>(ChatHistory::empty());
    home().allHistories.putFirst(chat);
    home::switchChat(chat->id);
    const size_t requestsBefore = service.requests().size();
    enqueueCalls("1", {"slow", "memory"});
    // spawn starts the send without waiting for it, so the test can act while slow runs; waitUntil
    // returns once the first call has begun.
    tessel::spawn(onCreateText(chat->id, "Run it", std::nullopt));
    tessel::testing::waitUntil([&] { return !scripted->handled.empty(); });

    // A second send on the same chat while it is loading adds nothing, so the roles stay as they
    // were.
    runUntil(onCreateText(chat->id, "Meanwhile", std::nullopt));
    EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist", "tool"})) << "refused";
    EXPECT_TRUE(home().loadingChatIds.contains(chat->id)) << "the send button stops";

    // Either action must cancel slow through run.cancelled and keep memory from starting. Both
    // calls then get stoppedToolCall answers.
    if (action == Action::stop) onStopStreamSub(chat->id);
    if (action == Action::deleteChat) home::onDeleteChat(chat->id);
    tessel::testing::waitUntil([&] { return home().loadingChatIds.empty(); });

    EXPECT_EQ(scripted->stopped, 1);
    EXPECT_EQ(scripted->handled, std::vector<std::string>{"slow"}) << "the next call never ran";
    EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist", "tool", "tool"}));
    EXPECT_EQ(text(2), tools::stoppedToolCall);
    EXPECT_EQ(text(3), tools::stoppedToolCall);
    EXPECT_EQ(service.requests().size(), requestsBefore + 1) << "nothing more was sent";
    EXPECT_TRUE(home().loadingChatIds.empty());
  }
}

TEST_F(SendTest, ReplayRemovesTheMessageAndWhatFollowsThenSendsItAgain) {
  // Five items alternate between user and assistant, holding m0 to m4.
  for (int i = 0; i < 5; ++i) {
    chat->items.edit().push_back(ChatHistoryItem::single(i % 2 ? ChatRole::assist : ChatRole::user,
                                                         "m" + std::to_string(i)));
  }
  const ChatHistoryItem second = chat->items->at(2);
  enqueueAnswer({"again"});
  // Replaying m2, a user item, drops it along with m3 and m4 and then sends m2 again. The fake UI
  // records one dialog along the way.
  runUntil(onTapReplay(chat->id, second));
  // The send goes on after onTapReplay returns, so the test waits for four items and no loading
  // chat.
  tessel::testing::waitUntil(
      [&] { return chat->items->size() == 4 && home().loadingChatIds.empty(); });

  EXPECT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist", "user", "assist"}));
  EXPECT_EQ(text(2), "m2");
  EXPECT_EQ(text(3), "again");
}

// Calls `onFirstChunk` once, when the answer first grows.
tessel::RNode::Listener onFirstChunk(store::ChatRef chat, std::function<void()> action) {
  // Held in a shared pointer so that both listeners see it. exchange empties it on the first run,
  // after which later redraws do nothing and the outer listener stops adding listeners.
  auto pending = std::make_shared<std::function<void()>>(std::move(action));
  return tessel::RNode::listener([chat, pending] {
    if (chat->items->size() != 2 || !*pending) return;
    home().chatItemRN(chat->items->back().id).addListener(tessel::RNode::listener([pending] {
      if (auto run = std::exchange(*pending, nullptr)) run();
    }));
  });
}

TEST_F(SendTest, StopClosesTheConnectionAndKeepsWhatArrived) {
  FakeModelService::Reply slow;
  // 200 chunks sent 5 ms apart take about a second, long enough for a stop at the first chunk to
  // land mid-stream.
  for (int i = 0; i < 200; ++i) slow.chunks.push_back(FakeModelService::chunkEvent("w "));
  slow.chunkGapMs = 5;
  service.enqueue("/chat/completions", slow);
  const auto stopAtFirstChunk = onFirstChunk(chat, [&] { onStopStreamSub(chat->id); });
  home().chatRN.addListener(stopAtFirstChunk);
  runUntil(onCreateText(chat->id, "Count", std::nullopt));
  home().chatRN.removeListener(stopAtFirstChunk);
  // The fake records how the stream ended once the connection closes, which may happen after
  // runUntil returns.
  tessel::testing::waitUntil([&] { return !service.streamEnds().empty(); });

  EXPECT_FALSE(service.streamEnds().front().completed) << "the service saw the client go";
  // Fewer than half of the chunks went out before the client closed the connection.
  EXPECT_LT(service.streamEnds().front().sent, 100u);
  EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist"}));
  EXPECT_TRUE(text(1).starts_with("w ")) << text(1);
  EXPECT_EQ(chat->items->at(1).answerEnd, AnswerEnd::stopped);
  EXPECT_TRUE(home().loadingChatIds.empty());
  EXPECT_TRUE(storedWith(2));
  const auto stored = store::Stores::history().box().get(chat->id)->recordAs<ChatHistory>();
  EXPECT_EQ(stored->items->at(1).answerEnd, AnswerEnd::stopped);

  enqueueAnswer({"next"});
  runUntil(onCreateText(chat->id, "Again", std::nullopt));
  EXPECT_EQ(text(3), "next") << "the chat takes the next send";
}

// A stream is whole when the service says so, by a finish reason or by [DONE]; a body that
// ends before either was cut off and says so.
TEST_F(SendTest, AnAnswerWithoutItsEndIsMarkedCutOff) {
  const std::string finish = R"(data: {"choices":[{"delta":{},"finish_reason":"stop"}]})"
                             "\n\n";
  const std::string done = "data: [DONE]\n\n";
  const struct {
    const char* name;
    std::vector<std::string> ending;
    bool whole;
  } cases[] = {
      {"finish reason and [DONE]", {finish, done}, true},
      {"finish reason only", {finish}, true},
      {"[DONE] only", {done}, true},
      {"cut after three chunks", {}, false},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty chat, so the user message and the answer sit at indexes 0 and
    // 1.
    chat->items.edit().clear();
    FakeModelService::Reply reply;
    for (const char* piece : {"a", "b", "c"})
      reply.chunks.push_back(FakeModelService::chunkEvent(piece));
    reply.chunks.insert(reply.chunks.end(), c.ending.begin(), c.ending.end());
    service.enqueue("/chat/completions", reply);
    runUntil(onCreateText(chat->id, "Hi", std::nullopt));

    EXPECT_EQ(text(1), "abc") << c.name;
    if (c.whole) {
      EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist"})) << c.name;
      EXPECT_EQ(chat->items->at(1).answerEnd, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(roles(), (std::vector<std::string>{"user", "assist", "system"})) << c.name;
      EXPECT_EQ(chat->items->at(1).answerEnd, AnswerEnd::cutOff) << c.name;
      EXPECT_EQ(text(2), l10n::l10n.answerCutOffTip()) << "plain words, nothing folded";
    }
    EXPECT_TRUE(storedWith(c.whole ? 2 : 3)) << c.name;
  }
}

TEST_F(SendTest, TheGrowingAnswerIsStoredMarkedCutOffUntilItEnds) {
  enqueueAnswer({"part", "ial"});
  std::vector<std::optional<AnswerEnd>> storedEnds;
  // Records the answer's end mark on every store write while the chat holds the user message and
  // the answer.
  const auto watch = store::Stores::history().box().watch([&](const std::string& key) {
    if (key == chat->id && chat->items->size() == 2)
      storedEnds.push_back(chat->items->at(1).answerEnd);
  });
  runUntil(onCreateText(chat->id, "Hi", std::nullopt));

  ASSERT_GE(storedEnds.size(), 2u);
  EXPECT_EQ(storedEnds.front(), AnswerEnd::cutOff) << "stored as the answer starts";
  EXPECT_EQ(storedEnds.back(), std::nullopt) << "whole once it ended";
}

TEST_F(SendTest, NothingIsSentWithoutAProfileOrText) {
  // The default profile lacks a key and a URL, and the snack bar names both.
  res::OpenAICfg::vn().setValue(ChatConfig::defaults());
  ui.input = "Hi";
  runUntil(onCreateRequest(chat->id));
  EXPECT_EQ(ui.snackBars, std::vector<std::string>{
                              l10n::l10n.emptyFields(l10n::l10n.secretKey() + " | URL")});

  res::OpenAICfg::vn().setValue(ChatConfig::defaults().copyWith({.url = service.baseUrl()}));
  ui.input = "";
  // With an empty input and a picked file, nothing is sent and no items are added.
  home().filePicked.setValue(home::FilePicked{.local = "/tmp/a.png"});
  runUntil(onCreateRequest(chat->id));
  home().filePicked.setValue(std::nullopt);
  EXPECT_TRUE(service.requests().empty());
  EXPECT_TRUE(chat->items->empty());
}

TEST_F(SendTest, TheFirstMessageNamesTheChat) {
  runUntil(settings().genTitle().put(true));
  FakeModelService::Reply title{
      200, R"({"choices":[{"message":{"role":"assistant","content":"《Weather in Oslo》"}}]})"};
  // This reply answers only a request whose body contains the marker, so the title request and the
  // answer each get their own reply.
  title.whenBodyContains = "QUORIX>>>";
  service.enqueue("/chat/completions", title);
  enqueueAnswer({"Sunny"});
  runUntil(onCreateText(chat->id, "How is the weather in Oslo?", std::nullopt));
  // The title arrives after the send has finished, so the test waits for the name to appear.
  tessel::testing::waitUntil([&] { return home().allHistories.find(chat->id)->name.has_value(); });

  EXPECT_EQ(home().allHistories.find(chat->id)->name, "Weather in Oslo");
  const auto titleRequest = *std::find_if(
      service.requests().begin(), service.requests().end(),
      [](const auto& request) { return request.body.find("QUORIX>>>") != std::string::npos; });
  const Value messages = *tessel::json::parse(titleRequest.body).find("messages");
  EXPECT_EQ(messages.as<List>().at(0).find("content")->as<std::string>(),
            ChatTitleUtil::defaultPrompt());
}

TEST(ChatTitleUtil, Prettify) {
  const struct {
    std::string answer;
    std::string title;
  } cases[] = {
      {"《标题》", "标题"},
      {"QUORIX>>>Title", "Title"},
      {"“Quoted”", "Quoted"},
      {"“”", ""},
      {"line\nbreak", "line break"},
      {"blank\n\nline", "blank line"},
      {"two  spaces\tand a tab", "two spaces and a tab"},
      // The cut counts single-spaced text and leaves no blank at its end.
      {"A  title that is far too long to keep", "A title that is far"},
      {"Hi[](ID:12|UUID:ab-cd", "Hi"},
      {"😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀"},
      {" spaced \n", "spaced"},
      {"## Result", "Result"},
      {"# **Bold** _plan_", "Bold plan"},
      {"> `code` and ~~old~~", "code and old"},
      {"[Oslo](https://x.org/o) ![map](m.png)", "Oslo map"},
      {"snake_case_name", "snake_case_name"},
      {"#hashtag", "#hashtag"},
  };
  // The cases show a limit of twenty characters after runs of spaces collapse: single-spaced, the
  // long title's first twenty are "A title that is far " and the trailing blank is dropped. Eleven
  // emoji keep ten, so characters are counted, not bytes. Markdown marks are removed, while
  // underscores inside a word and a hash with no space after it stay.
  for (const auto& c : cases) EXPECT_EQ(ChatTitleUtil::prettify(c.answer), c.title) << c.answer;
}

}  // namespace
}  // namespace quorix::chat

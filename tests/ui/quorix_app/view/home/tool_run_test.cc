/*
 * Drives the model's tool calls through the real window. Each test queues streamed rounds on a
 * loopback service, sends a message, answers each permission dialog by its button label, and then
 * reads back the requests the service saw to learn what the model was told. Rounds are queued
 * before the message is sent, one for each request the model will make, so the order of the
 * enqueue calls is the order of the model's turns. ToolRunTest adds helpers that queue rounds and
 * answers, answer the permission dialog and list the tools a request offered.
 */
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/messagedialog.h>
#include <handy.h>

#include "quorix_app/core/chat/send.h"
#include "quorix_app/core/home/history_actions.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/home/tool_confirm.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/core/tools/open_ai_func_calls.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/settings/tool_page.h"
#include "support/dialog_driver.h"
#include "support/fake_model_service.h"
#include "tessel/json/json.h"
#include "ui/quorix_app/view/settings/tools_test.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::runUntil;
using tessel::store::List;
using tessel::store::Value;
using tessel::testing::buttonLabelled;
using tessel::testing::FakeModelService;
using tessel::testing::openDialogTitled;
using tessel::testing::waitUntil;

// The model calling tools in a real window: each call asked about, shown, answered and
// stoppable, against a loopback service that streams its calls in fragments.
class ToolRunTest : public testing::ToolsTest {
 protected:
  // The js tool's scripts, such as 6 * 7 below, are run by the runner made from this program.
  ToolRunTest() : ToolsTest(true, tools::JsRunner::ofThisProgram()) {}
  void SetUp() override {
    ToolsTest::SetUp();
    // The fake service must be in use before any test queues rounds on service_.
    useFakeService();
  }

  // A round in which the model streams `calls`.
  void enqueueRound(const std::vector<FakeModelService::StreamedCall>& calls) {
    // Each StreamedCall is written as an id, a tool name and its JSON arguments, as in {"m",
    // "memory", ...} below.
    service_.enqueue("/chat/completions", FakeModelService::toolCallStream(calls));
  }
  void enqueueAnswer(const std::string& text) {
    // A turn with text and no calls: the tests expect no request after it.
    service_.enqueue("/chat/completions", FakeModelService::streamOf({text}));
  }
  // Answers the question about `tool` with the button labelled `choice`.
  void answer(const std::string& tool, const std::string& choice) {
    // The dialog title uses the tool's display name, so the raw tool name is mapped before the
    // dialog is looked up.
    Gtk::MessageDialog& dialog =
        openDialogTitled(l10n.toolPermissionTitle(tools::displayNameOf(tool)));
    buttonLabelled(dialog, choice).clicked();
    // Waiting for the dialog to close keeps the next answer() from finding this same dialog still
    // open.
    tessel::testing::waitUntilDialogsClosed();
  }
  // The tool names request `index` offered.
  std::vector<std::string> offeredBy(size_t index) const {
    std::vector<std::string> names;
    // `index` counts requests from zero in the order they were sent, and at() throws if there were
    // fewer. Each entry of the body's tools array carries its name under function.name.
    const Value request = tessel::json::parse(service_.requests().at(index).body);
    for (const Value& tool : request.find("tools")->as<List>())
      names.push_back(tool.find("function")->find("name")->as<std::string>());
    return names;
  }
};

TEST_F(ToolRunTest, ThePersonDecidesEachCallAndTheModelHearsEveryAnswer) {
  // Two calls in the first round, one in the second, then the answer.
  enqueueRound({{"m", "memory", R"({"memory":"likes green tea"})"},
                {"h", "history", R"({"keywords":["tea"]})"}});
  // The second round is fetched only after both calls of the first have been answered, so its js
  // call is the third question.
  enqueueRound({{"j", "js", R"({"code":"6 * 7"})"}});
  enqueueAnswer("All done.");
  sendInNewChat("Remember my tea, then count");
  // Always allow records memory as a permitted tool, which the second chat and the revoke step
  // below depend on.
  answer("memory", l10n.alwaysAllow());
  answer("history", l10n.deny());
  answer("js", l10n.allowOnce());
  waitUntilIdle();
  // Three requests: the question, the first round's answers and the second round's answers. The
  // closing text asks nothing more.
  ASSERT_EQ(service_.requests().size(), 3u);
  // Request 1 carries the first round's results in call order: the memory tool's confirmation and
  // the refusal for history.
  EXPECT_EQ(toolAnswersOf(1), (std::vector<std::string>{l10n.memoryAdded("likes green tea"),
                                                        std::string(tools::refusedToolCall)}));
  // The js tool returns the script's value as text, so 6 * 7 gives 42.
  EXPECT_EQ(toolAnswersOf(2).back(), "42");
  EXPECT_EQ(home::home().curChat()->items->back().content.at(0).raw, "All done.");
  // Gives streaming and layout time to settle before the screenshot.
  tessel::testing::runFor(std::chrono::milliseconds(300));
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::saveScreenshot(window_, "tool_run_answered");

  // Always allowed runs without a question; once was once.
  enqueueRound(
      {{"m2", "memory", R"({"memory":"lives in Oslo"})"}, {"j2", "js", R"({"code":"1"})"}});
  enqueueAnswer("ok");
  sendInNewChat("Again");
  // Memory was always allowed, so only js asks here. Allow once from the first chat did not carry
  // over, so it asks again and is denied.
  answer("js", l10n.deny());
  waitUntilIdle();
  // Requests 3 and 4 belong to this chat. Index 4 holds this round's results, and the memory was
  // stored without a question.
  EXPECT_EQ(toolAnswersOf(4), (std::vector<std::string>{l10n.memoryAdded("lives in Oslo"),
                                                        std::string(tools::refusedToolCall)}));

  // Revoked on the tool page, the memory tool asks again.
  openSettings(SettingsTab::tool);
  auto& tools = dynamic_cast<ToolPage&>(tab(SettingsTab::tool));
  // Revoking the only permitted tool empties permittedTools, which the next wait checks.
  tessel::testing::buttonNamed(tools, l10n.revokeToolFmt(l10n.memory())).clicked();
  waitUntil([] { return toolStore().permittedTools().fetch().empty(); });
  settings().bar().backButton().clicked();
  enqueueRound({{"m3", "memory", R"({"memory":"walks"})"}});
  enqueueAnswer("ok");
  sendInNewChat("Once more");
  answer("memory", l10n.deny());
  waitUntilIdle();
  EXPECT_EQ(toolAnswersOf(6), std::vector<std::string>{std::string(tools::refusedToolCall)});
  // "walks" was denied, so only the first two memories are stored, in the order they were added.
  EXPECT_EQ(toolStore().memories().fetch(),
            (std::vector<std::string>{"likes green tea", "lives in Oslo"}));
}

TEST_F(ToolRunTest, ASwitchedOffToolIsNeitherOfferedNorRun) {
  // Putting httpReq in disabledTools before the send is what keeps it out of the offered list.
  runUntil(toolStore().disabledTools().put({"httpReq"}));
  // The URL points at the loopback service, so a run of the tool would appear among its requests.
  enqueueRound({{"x", "httpReq", R"({"url":")" + service_.baseUrl() + R"(/page"})"}});
  enqueueAnswer("ok");
  sendInNewChat("Fetch the page");
  waitUntilIdle();
  // Request 0 offers only the three tools still switched on, in this order.
  EXPECT_EQ(offeredBy(0), (std::vector<std::string>{"memory", "history", "js"}));
  // The model still asked for httpReq, and its call was answered with switchedOffTool.
  EXPECT_EQ(toolAnswersOf(1), std::vector<std::string>{std::string(tools::switchedOffTool)});
  // A run of the tool would have reached the loopback service at /v1/page, and no request did.
  for (const auto& request : service_.requests()) EXPECT_NE(request.path, "/v1/page");
}

// A script that never ends: the send button stops it, a message waits in the input, and
// deleting the chat stops it too. Nothing more goes to the model either way.
TEST_F(ToolRunTest, AnEndlessScriptIsStoppedByStopOrByDeletingItsChat) {
  enum class End { stopButton, deleteChat };
  for (const End end : {End::stopButton, End::deleteChat}) {
    // The trace prints 0 for the stop button pass and 1 for the delete pass.
    SCOPED_TRACE(static_cast<int>(end));
    // Counting from here lets the final check hold in the second pass, when the first pass's
    // requests are already listed.
    const size_t before = service_.requests().size();
    // No answer is queued after this round, because the script never ends.
    enqueueRound({{"s", "js", R"({"code":"for (;;) {}"})"}});
    sendInNewChat("Spin");
    answer("js", l10n.allowOnce());
    HomePage& home = *HomePage::shown();
    const std::string chatId = *home::home().curChatId;
    // Stops are tried only once the chat ends in a tool item whose text contains JavaScript.
    waitUntil([] {
      const auto& items = *home::home().curChat()->items;
      return items.back().role == chat::ChatRole::tool &&
             items.back().content.at(0).raw.find("JavaScript") != std::string::npos;
    });
    EXPECT_TRUE(home.inputBar().showsStop()) << "the send button stops the run";
    home.inputBar().input().setText("Are you there?");
    // Runs the send path for this chat while the script is still going. The typed text stays in
    // the input, as the next check shows.
    runUntil(chat::onCreateRequest(chatId));
    EXPECT_EQ(home.inputBar().input().text(), "Are you there?") << "kept for later";
    if (end == End::stopButton) {
      // The longer wait and the screenshot happen in the first pass only.
      tessel::testing::runFor(std::chrono::milliseconds(1000));
      tessel::testing::waitUntilDrawn(window_);
      tessel::testing::saveScreenshot(window_, "tool_run_script");
    }

    // Held before stopping because deleting the chat takes it off screen, and its last item is
    // still checked afterwards.
    const store::ChatRef chat = home::home().curChat();
    if (end == End::stopButton) home.inputBar().sendButton().clicked();
    if (end == End::deleteChat) home::onDeleteChat(chatId);
    waitUntilIdle();
    // Both ways end the tool call with stoppedToolCall as its result.
    EXPECT_EQ(chat->items->back().content.at(0).raw, tools::stoppedToolCall);
    tessel::testing::runFor(std::chrono::milliseconds(300));
    // Only the one round went out: neither the stopped result nor the waiting text reached the
    // model.
    EXPECT_EQ(service_.requests().size(), before + 1) << "nothing went to the model";
    // Clears the input so the next pass starts empty.
    home.inputBar().input().setText("");
  }
}

}  // namespace
}  // namespace quorix::view

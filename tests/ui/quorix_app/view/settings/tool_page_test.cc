#include "quorix_app/view/settings/tool_page.h"

#include <gtest/gtest.h>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/home/tool_confirm.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/core/tools/open_ai_func_calls.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "support/dialog_driver.h"
#include "support/fake_model_service.h"
#include "support/pref_rows_driver.h"
#include "tessel/json/json.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/kv_editor.h"
#include "tessel/view/snack_bar.h"
#include "ui/quorix_app/view/settings/settings_test.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::runUntil;
using tessel::store::Value;
using tessel::testing::activate;
using tessel::testing::answerInput;
using tessel::testing::buttonLabelled;
using tessel::testing::FakeModelService;
using tessel::testing::openDialogTitled;
using tessel::testing::rowTitled;
using tessel::testing::waitUntil;
using tessel::testing::waitUntilDialogsClosed;

store::ToolStore& toolStore() { return store::Stores::tool(); }

// The names of the tools a request body offers.
std::vector<std::string> offeredTools(const std::string& body) {
  std::vector<std::string> names;
  const Value request = tessel::json::parse(body);
  if (const Value* tools = request.find("tools")) {
    for (const Value& tool : tools->as<tessel::store::List>()) {
      names.push_back(tool.find("function")->find("name")->as<std::string>());
    }
  }
  return names;
}

class ToolPageTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    runUntil(toolStore().enabled().put(false));
    runUntil(toolStore().disabledTools().put({}));
    runUntil(toolStore().permittedTools().put({}));
    runUntil(toolStore().memories().put({}));
    runUntil(toolStore().toolsRegExp().put("gpt-4o"));
    tools::JsRunner quickScripts = tools::JsRunner::ofThisProgram();
    quickScripts.timeLimit = std::chrono::seconds(2);
    tools::ToolCalls::registerTools(
        tools::OpenAIFuncCalls::builtIn(&home::askToolConfirm, {}, quickScripts));
    SettingsTest::SetUp();
  }
  void TearDown() override {
    SettingsTest::TearDown();
    tools::ToolCalls::registerTools(nullptr);
  }
  ToolPage& page() {
    openSettings(SettingsTab::tool);
    return dynamic_cast<ToolPage&>(tab(SettingsTab::tool));
  }
  Gtk::ListBoxRow& row(const std::string& title) {
    return rowTitled(tab(SettingsTab::tool), title);
  }
  void useFakeService() {
    res::OpenAICfg::vn().setValue(chat::ChatConfig::defaults().copyWith(
        {.id = "tools", .url = service_.baseUrl(), .key = "sk", .model = "gpt-4o"}));
    res::OpenAICfg::apply();
    runUntil(store::Stores::setting().genTitle().put(false));
  }
  // Sends `text` in a new chat; the model calls `tool` with `arguments`, then answers "ok".
  void sendCalling(const std::string& tool, const std::string& arguments) {
    service_.enqueue(
        "/chat/completions",
        {200, R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[)"
              R"({"id":"call-)" +
                  tool + R"(","type":"function","function":{"name":")" + tool +
                  R"(","arguments":)" + tessel::json::write(Value(arguments)) + "}}]}}]}"});
    service_.enqueue("/chat/completions", FakeModelService::streamOf({"ok"}));
    HomePage& home = *HomePage::shown();
    // The button stops a running answer until the end of the last one is drawn.
    waitUntil([&home] { return !home.inputBar().showsStop(); });
    home.inputBar().newChatButton().clicked();
    home.inputBar().input().setText("Please use " + tool);
    home.inputBar().sendButton().clicked();
  }
  // Answers the permission question with OK, or closes it.
  void answerPermission(bool allow) {
    Gtk::MessageDialog& dialog = openDialogTitled(l10n.attention());
    if (allow) {
      buttonLabelled(dialog, lib().ok()).clicked();
    } else {
      dialog.close();
    }
  }
  // The tool message the request after the tool pass carried for the last call.
  std::string toolResultSent() {
    waitUntil([] { return home::home().loadingChatIds.empty(); }, std::chrono::seconds(15));
    const Value request = tessel::json::parse(service_.requests().back().body);
    for (const Value& message : request.find("messages")->as<tessel::store::List>()) {
      if (message.find("role")->as<std::string>() == "tool") {
        return message.find("content")->as<std::string>();
      }
    }
    return "";
  }

  FakeModelService service_;
};

TEST_F(ToolPageTest, EachToolSwitchWritesDisabledToolsAndFollowsIt) {
  ToolPage& tools = page();
  for (const char* name : {"history", "httpReq", "memory"}) {
    SCOPED_TRACE(name);
    Gtk::Switch& toggle = tools.toolSwitch(name);
    EXPECT_TRUE(toggle.get_active());
    toggle.set_active(false);
    EXPECT_EQ(toolStore().disabledTools().get(), std::vector<std::string>{name});
    toggle.set_active(true);
    EXPECT_TRUE(toolStore().disabledTools().get().empty());
  }
  // A change from elsewhere, such as a restore, moves the switches.
  runUntil(toolStore().disabledTools().put({"memory", "js"}));
  EXPECT_FALSE(tools.toolSwitch("memory").get_active());
  EXPECT_TRUE(tools.toolSwitch("history").get_active());
  EXPECT_EQ(toolStore().disabledTools().get(), (std::vector<std::string>{"memory", "js"}));
}

TEST_F(ToolPageTest, ThePatternPicksToolModelsAndAnInvalidOneSaysSoUnderTheRow) {
  ToolPage& tools = page();
  struct Case {
    std::string pattern;
    bool valid;
    bool offeredToGpt4o;
  };
  for (const Case& c : {Case{"(gpt", false, false}, Case{"", true, true},
                        Case{"deepseek", true, false}, Case{"gpt-4o|deepseek", true, true}}) {
    SCOPED_TRACE(c.pattern);
    activate(tools.patternRow().widget());
    answerInput(openDialogTitled(l10n.regExp()), c.pattern);
    waitUntilDialogsClosed();
    EXPECT_EQ(toolStore().toolsRegExp().get(), c.pattern);
    EXPECT_EQ(tessel::testing::valueOf(tools.patternRow().widget()), c.pattern);
    EXPECT_EQ(tools.patternError().get_visible(), !c.valid);
    res::OpenAICfg::vn().setValue(
        chat::ChatConfig::defaults().copyWith({.id = "tools", .model = "gpt-4o"}));
    EXPECT_EQ(res::OpenAICfg::isToolCompatible(), c.offeredToGpt4o);
    if (!c.valid) {
      EXPECT_NE(std::string(tools.patternError().get_text()).find("(gpt"), std::string::npos);
      tessel::testing::waitUntilDrawn(window_);
      tessel::testing::saveScreenshot(window_, "settings_tool_invalid_pattern");
    }
  }
}

TEST_F(ToolPageTest, TheMemoryEditorKeepsTheEditedNotesOnlyWhenSaved) {
  runUntil(toolStore().memories().put({"likes tea", "lives in Oslo"}));
  ToolPage& tools = page();
  auto openEditor = [&]() -> tessel::view::KvEditor& {
    activate(tools.memoryEditRow().widget());
    tessel::view::KvEditor* editor = nullptr;
    waitUntil([&] {
      editor = dynamic_cast<tessel::view::KvEditor*>(app_->navigator().get_visible_child());
      return editor != nullptr;
    });
    return *editor;
  };

  tessel::view::KvEditor& leftAlone = openEditor();
  EXPECT_EQ(leftAlone.shownKeys(), (std::vector<std::string>{"0", "1"}));
  leftAlone.bar().backButton().clicked();
  waitUntil([&] { return app_->navigator().get_visible_child() == &settings(); });
  EXPECT_EQ(toolStore().memories().fetch(),
            (std::vector<std::string>{"likes tea", "lives in Oslo"}));

  tessel::view::KvEditor& edited = openEditor();
  edited.deleteButton("0").clicked();
  waitUntil([&] { return edited.data().size() == 1; });
  edited.saveButton().clicked();
  waitUntil([&] { return toolStore().memories().fetch().size() == 1; });
  EXPECT_EQ(toolStore().memories().fetch(), std::vector<std::string>{"lives in Oslo"});
  auto* snackBars = tessel::view::SnackBarHost::of(tools);
  ASSERT_NE(snackBars, nullptr);
  waitUntil([&] { return snackBars->shown(); });
}

TEST_F(ToolPageTest, ToolsSwitchedOnRunWithPermissionAndARefusalIsAnswered) {
  useFakeService();
  service_.enqueue("/page", {200, "<p>loopback page</p>", "text/html"});
  page();
  tessel::testing::findAll<Gtk::Switch>(row(l10n.switcher())).at(0)->set_active(true);
  waitUntil([] { return toolStore().enabled().get(); });
  page().toolSwitch("history").set_active(false);
  tessel::testing::saveScreenshot(window_, "settings_tool");
  settings().bar().backButton().clicked();

  // The memory tool runs once allowed and its note shows in the memory editor later.
  sendCalling("memory", R"({"memory":"likes green tea"})");
  answerPermission(true);
  EXPECT_EQ(toolResultSent(), l10n.memoryAdded("likes green tea"));
  EXPECT_EQ(offeredTools(service_.requests().at(service_.requests().size() - 2).body),
            (std::vector<std::string>{"memory", "js", "httpReq"}))
      << "the switched-off history tool is left out";

  sendCalling("httpReq", R"({"url":")" + service_.baseUrl() + R"(/page"})");
  answerPermission(true);
  EXPECT_EQ(toolResultSent(), "<p>loopback page</p>");

  sendCalling("js", R"({"code":"6 * 7"})");
  answerPermission(true);
  EXPECT_EQ(toolResultSent(), "42");

  sendCalling("js", R"({"code":"for (;;) {}"})");
  answerPermission(true);
  EXPECT_TRUE(toolResultSent().starts_with(tools::failedToolCall))
      << "an endless script is answered with its failure: " << toolResultSent();
  const auto& items = *home::home().curChat()->items;
  const auto errorBlock =
      std::ranges::find(items, chat::ChatRole::system, &chat::ChatHistoryItem::role);
  ASSERT_NE(errorBlock, items.end());
  EXPECT_NE(errorBlock->content.at(0).raw.find("time limit of 2 s"), std::string::npos)
      << errorBlock->content.at(0).raw;

  // A refusal runs nothing, yet the call is answered so that the service takes the request.
  sendCalling("history", R"({"keywords":[]})");
  answerPermission(false);
  EXPECT_EQ(toolResultSent(), tools::refusedToolCall);

  HomePage::shown()->titleBar().settingsButton().clicked();
  showTab(SettingsTab::tool);
  activate(page().memoryEditRow().widget());
  waitUntil([&] {
    auto* editor = dynamic_cast<tessel::view::KvEditor*>(app_->navigator().get_visible_child());
    return editor && editor->data() == tessel::view::KvMap{{"0", "likes green tea"}};
  });
}

}  // namespace
}  // namespace quorix::view

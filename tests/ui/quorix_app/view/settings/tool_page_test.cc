/*
 * Drives the tool settings tab in a real window and checks that its widgets and the tool store
 * follow each other both ways: tool switches, the tool-model pattern, the memory editor, the
 * round-limit spin and the always-allowed list. The fixture opens the tab through page() and finds
 * rows by title. It also runs whole chats against a fake model service: sendCalling queues a
 * streamed tool call and then a plain answer, answerPermission answers the question dialog that
 * follows, and toolResultSent reads the tool message from the last request once no chat is
 * loading. Scripts get a two-second limit so the endless-script case ends quickly.
 */
#include "quorix_app/view/settings/tool_page.h"

#include <atkmm/object.h>
#include <gtest/gtest.h>
#include <gtkmm/spinbutton.h>
#include <handy.h>

#include <algorithm>
#include <functional>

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
#include "ui/quorix_app/view/settings/tools_test.h"

namespace quorix::view {
namespace {

using l10n::l10n;
using tessel::runUntil;
using tessel::store::Value;
using tessel::testing::activate;
using tessel::testing::answerInput;
using tessel::testing::buttonLabelled;
using tessel::testing::buttonNamed;
using tessel::testing::FakeModelService;
using tessel::testing::findEvery;
using tessel::testing::openDialogTitled;
using tessel::testing::rowTitled;
using tessel::testing::waitUntil;
using tessel::testing::waitUntilDialogsClosed;

// The names of the tools a request body offers.
std::vector<std::string> offeredTools(const std::string& body) {
  std::vector<std::string> names;
  const Value request = tessel::json::parse(body);
  // A body without a tools key gives an empty list; each listed tool is read from function.name.
  if (const Value* tools = request.find("tools")) {
    for (const Value& tool : tools->as<tessel::store::List>()) {
      names.push_back(tool.find("function")->find("name")->as<std::string>());
    }
  }
  return names;
}

// Scripts that run away end soon, so a test of one does not wait long.
tools::JsRunner quickScripts() {
  tools::JsRunner scripts = tools::JsRunner::ofThisProgram();
  // The error text the endless-script case checks for names this two-second limit.
  scripts.timeLimit = std::chrono::seconds(2);
  return scripts;
}

class ToolPageTest : public testing::ToolsTest {
 protected:
  ToolPageTest() : ToolsTest(false, quickScripts()) {}
  ToolPage& page() {
    // Each call goes through openSettings, which clicks the home page's settings button and then
    // shows the tool tab.
    openSettings(SettingsTab::tool);
    return dynamic_cast<ToolPage&>(tab(SettingsTab::tool));
  }
  Gtk::ListBoxRow& row(const std::string& title) {
    return rowTitled(tab(SettingsTab::tool), title);
  }
  // Sends a message in a new chat; the model streams a call of `tool` with `arguments`,
  // then answers "ok".
  void sendCalling(const std::string& tool, const std::string& arguments) {
    // Two answers are queued in order: the first request gets the tool call, and the request sent
    // after the tool pass gets plain text, so the chat ends after one round.
    service_.enqueue("/chat/completions",
                     FakeModelService::toolCallStream({{"call-" + tool, tool, arguments}}));
    service_.enqueue("/chat/completions", FakeModelService::streamOf({"ok"}));
    HomePage& home = *HomePage::shown();
    // The button stops a running answer until the end of the last one is drawn.
    waitUntil([&home] { return !home.inputBar().showsStop(); });
    home.inputBar().newChatButton().clicked();
    home.inputBar().input().setText("Please use " + tool);
    home.inputBar().sendButton().clicked();
  }
  // Answers the permission question about `tool` with Allow once or Deny.
  void answerPermission(const std::string& tool, bool allow) {
    Gtk::MessageDialog& dialog =
        openDialogTitled(l10n.toolPermissionTitle(tools::displayNameOf(tool)));
    buttonLabelled(dialog, allow ? l10n.allowOnce() : l10n.deny()).clicked();
  }
  // The tool message the request after the tool pass carried for the last call.
  std::string toolResultSent() {
    // Fifteen seconds covers the endless script, which runs until its two-second limit before the
    // next request goes out.
    waitUntil([] { return home::home().loadingChatIds.empty(); }, std::chrono::seconds(15));
    // Only the last request is read and only its first tool message is returned; each call starts
    // a new chat, so earlier calls are not in it.
    const Value request = tessel::json::parse(service_.requests().back().body);
    for (const Value& message : request.find("messages")->as<tessel::store::List>()) {
      if (message.find("role")->as<std::string>() == "tool") {
        return message.find("content")->as<std::string>();
      }
    }
    // An empty string means the last request carried no tool message.
    return "";
  }
};

TEST_F(ToolPageTest, EachToolSwitchWritesDisabledToolsAndFollowsIt) {
  ToolPage& tools = page();
  // Each tool is switched off and back on alone, so between the two steps the stored list holds
  // exactly that one name, and afterwards it is empty.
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
  // Both names stay stored, including js, which has no switch in the loop above.
  EXPECT_EQ(toolStore().disabledTools().get(), (std::vector<std::string>{"memory", "js"}));
}

TEST_F(ToolPageTest, ThePatternPicksToolModelsAndAnInvalidOneSaysSoUnderTheRow) {
  ToolPage& tools = page();
  struct Case {
    std::string pattern;
    bool valid;
    bool offeredToGpt4o;
  };
  // An unbalanced parenthesis is invalid and offers tools to no model; an empty pattern matches
  // every model; deepseek leaves gpt-4o out; the alternation lets it in.
  for (const Case& c : {Case{"(gpt", false, false}, Case{"", true, true},
                        Case{"deepseek", true, false}, Case{"gpt-4o|deepseek", true, true}}) {
    SCOPED_TRACE(c.pattern);
    activate(tools.patternRow().widget());
    answerInput(openDialogTitled(l10n.regExp()), c.pattern);
    waitUntilDialogsClosed();
    // Even an invalid pattern is stored and shown as typed; only the error label and the model
    // check react to its validity.
    EXPECT_EQ(toolStore().toolsRegExp().get(), c.pattern);
    EXPECT_EQ(tessel::testing::valueOf(tools.patternRow().widget()), c.pattern);
    EXPECT_EQ(tools.patternError().get_visible(), !c.valid);
    // Makes gpt-4o the current model, so isToolCompatible tests the stored pattern against that
    // name.
    res::OpenAICfg::vn().setValue(
        chat::ChatConfig::defaults().copyWith({.id = "tools", .model = "gpt-4o"}));
    EXPECT_EQ(res::OpenAICfg::isToolCompatible(), c.offeredToGpt4o);
    if (!c.valid) {
      // The error label quotes the pattern that failed.
      EXPECT_NE(std::string(tools.patternError().get_text()).find("(gpt"), std::string::npos);
      tessel::testing::waitUntilDrawn(window_);
      tessel::testing::saveScreenshot(window_, "settings_tool_invalid_pattern");
    }
  }
}

TEST_F(ToolPageTest, TheMemoryEditorKeepsTheEditedNotesOnlyWhenSaved) {
  // The two stored notes show in the editor under keys 0 and 1, their positions in the list.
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
  // Going back without saving leaves both notes stored.
  leftAlone.bar().backButton().clicked();
  waitUntil([&] { return app_->navigator().get_visible_child() == &settings(); });
  EXPECT_EQ(toolStore().memories().fetch(),
            (std::vector<std::string>{"likes tea", "lives in Oslo"}));

  tessel::view::KvEditor& edited = openEditor();
  // Deleting key 0 changes only the editor's data; Save then writes the one remaining note to the
  // store.
  edited.deleteButton("0").clicked();
  waitUntil([&] { return edited.data().size() == 1; });
  edited.saveButton().clicked();
  waitUntil([&] { return toolStore().memories().fetch().size() == 1; });
  EXPECT_EQ(toolStore().memories().fetch(), std::vector<std::string>{"lives in Oslo"});
  // Saving also shows a snack bar on the host above the tool page.
  auto* snackBars = tessel::view::SnackBarHost::of(tools);
  ASSERT_NE(snackBars, nullptr);
  waitUntil([&] { return snackBars->shown(); });
}

TEST_F(ToolPageTest, ToolsSwitchedOnRunWithPermissionAndARefusalIsAnswered) {
  useFakeService();
  // The page the httpReq call fetches, served by the fake service under /page.
  service_.enqueue("/page", {200, "<p>loopback page</p>", "text/html"});
  page();
  // The first switch in that row turns tools on as a whole; the test waits for the store before
  // switching history off.
  tessel::testing::findAll<Gtk::Switch>(row(l10n.switcher())).at(0)->set_active(true);
  waitUntil([] { return toolStore().enabled().get(); });
  page().toolSwitch("history").set_active(false);
  tessel::testing::saveScreenshot(window_, "settings_tool");
  settings().bar().backButton().clicked();

  // The memory tool runs once allowed and its note shows in the memory editor later.
  sendCalling("memory", R"({"memory":"likes green tea"})");
  answerPermission("memory", true);
  EXPECT_EQ(toolResultSent(), l10n.memoryAdded("likes green tea"));
  // The request before the last is the one that drew the tool call, so its tools list shows what
  // was offered.
  EXPECT_EQ(offeredTools(service_.requests().at(service_.requests().size() - 2).body),
            (std::vector<std::string>{"memory", "js", "httpReq"}))
      << "the switched-off history tool is left out";

  sendCalling("httpReq", R"({"url":")" + service_.baseUrl() + R"(/page"})");
  answerPermission("httpReq", true);
  EXPECT_EQ(toolResultSent(), "<p>loopback page</p>");

  sendCalling("js", R"({"code":"6 * 7"})");
  answerPermission("js", true);
  EXPECT_EQ(toolResultSent(), "42");

  // The endless loop runs until the two-second limit; the failure text goes to the model and a
  // system item in the chat names the limit.
  sendCalling("js", R"({"code":"for (;;) {}"})");
  answerPermission("js", true);
  EXPECT_TRUE(toolResultSent().starts_with(tools::failedToolCall))
      << "an endless script is answered with its failure: " << toolResultSent();
  const auto& items = *home::home().curChat()->items;
  // The chat's system-role item holds the error shown to the person.
  const auto errorBlock =
      std::ranges::find(items, chat::ChatRole::system, &chat::ChatHistoryItem::role);
  ASSERT_NE(errorBlock, items.end());
  EXPECT_NE(errorBlock->content.at(0).raw.find("time limit of 2 s"), std::string::npos)
      << errorBlock->content.at(0).raw;

  // A refusal runs nothing, yet the call is answered so that the service takes the request.
  sendCalling("httpReq", R"({"url":")" + service_.baseUrl() + R"(/page"})");
  answerPermission("httpReq", false);
  EXPECT_EQ(toolResultSent(), tools::refusedToolCall);

  // The switched-off history tool is answered without a question.
  sendCalling("history", R"({"keywords":[]})");
  EXPECT_EQ(toolResultSent(), tools::switchedOffTool);

  // Reopens settings from the home page and waits until the memory editor holds the one note the
  // memory tool saved, under key 0.
  HomePage::shown()->titleBar().settingsButton().clicked();
  showTab(SettingsTab::tool);
  activate(page().memoryEditRow().widget());
  waitUntil([&] {
    auto* editor = dynamic_cast<tessel::view::KvEditor*>(app_->navigator().get_visible_child());
    return editor && editor->data() == tessel::view::KvMap{{"0", "likes green tea"}};
  });
}

// The title of the settings row that holds `widget`.
std::string rowTitleOf(Gtk::Widget& widget) {
  // Walks up through the parents to the nearest preferences row; a widget outside any such row
  // gets an empty title.
  for (Gtk::Widget* up = &widget; up; up = up->get_parent()) {
    if (HDY_IS_PREFERENCES_ROW(up->gobj())) {
      return hdy_preferences_row_get_title(HDY_PREFERENCES_ROW(up->gobj()));
    }
  }
  return "";
}

// The titles of the rows of the always-allowed group, in order.
std::vector<std::string> allowedRowTitles(ToolPage& page) {
  std::vector<std::string> titles;
  // Every list-box row in the group counts, including the placeholder row shown when no tool is
  // allowed.
  for (Gtk::ListBoxRow* row : findEvery<Gtk::ListBoxRow>(page.allowedToolsGroup())) {
    titles.push_back(rowTitleOf(*row));
  }
  return titles;
}

TEST_F(ToolPageTest, TheJavaScriptAndSendMemoriesSwitchesWriteTheirSettings) {
  runUntil(toolStore().sendMemories().put(true));
  page();
  // A person opens the memory row before reaching its switch.
  hdy_expander_row_set_expanded(HDY_EXPANDER_ROW(row(l10n.memory()).gobj()), TRUE);
  struct Case {
    std::string title;
    std::function<bool()> storedOn;
  };
  // JavaScript has no setting of its own: it counts as on while js is absent from the disabled
  // tools.
  const auto jsEnabled = [] {
    return std::ranges::count(toolStore().disabledTools().get(), "js") == 0;
  };
  for (const Case& each :
       {Case{l10n.toolJsName(), jsEnabled},
        Case{l10n.sendMemories(), [] { return toolStore().sendMemories().get(); }}}) {
    SCOPED_TRACE(each.title);
    Gtk::Switch& toggle = *findEvery<Gtk::Switch>(row(each.title)).at(0);
    // The switch sits inside the expanded row and is read only once it is mapped.
    waitUntil([&toggle] { return toggle.get_mapped(); });
    EXPECT_TRUE(toggle.get_active());
    // Each switch goes off and then on again, so both settings end as they began, which the final
    // check relies on for js.
    for (const bool on : {false, true}) {
      // As a click on the row does.
      activate(row(each.title));
      waitUntil([&] { return each.storedOn() == on; });
      EXPECT_EQ(toggle.get_active(), on);
    }
  }
  EXPECT_TRUE(toolStore().disabledTools().get().empty());
}

TEST_F(ToolPageTest, TheRoundLimitWritesAtOnceWithinItsRangeAndFollowsTheStore) {
  runUntil(toolStore().maxToolRounds().put(10));
  page();
  Gtk::SpinButton& spin = *findEvery<Gtk::SpinButton>(row(l10n.toolRoundLimit())).at(0);
  EXPECT_EQ(spin.get_value_as_int(), 10);
  EXPECT_EQ(spin.get_accessible()->get_name(), l10n.toolRoundLimit());
  struct Case {
    const char* change;
    std::function<void()> act;
    int64_t stored;
  };
  const auto typeIn = [&spin](const char* text) {
    spin.set_text(text);
    // update() makes the spin parse the typed text at once, as leaving the field would.
    spin.update();
  };
  // The range is 1 to 50: a step from 10 gives 11, typing 3 stores 3, typing 80 is cut to 50, and
  // setting 0 is raised to 1, each stored at once.
  for (const Case& each : {Case{"a step up", [&] { spin.spin(Gtk::SPIN_STEP_FORWARD, 1); }, 11},
                           Case{"typed", [&] { typeIn("3"); }, 3},
                           Case{"typed past the top", [&] { typeIn("80"); }, 50},
                           Case{"below the bottom", [&] { spin.set_value(0); }, 1}}) {
    SCOPED_TRACE(each.change);
    each.act();
    EXPECT_EQ(toolStore().maxToolRounds().get(), each.stored);
  }

  // A restore or a sync moves the spin; showing a value out of range writes nothing.
  runUntil(toolStore().maxToolRounds().put(25));
  EXPECT_EQ(spin.get_value_as_int(), 25);
  // A stored 99 is shown as 50, yet the store keeps 99 because showing a value does not write it.
  runUntil(toolStore().maxToolRounds().put(99));
  EXPECT_EQ(spin.get_value_as_int(), 50);
  EXPECT_EQ(toolStore().maxToolRounds().get(), 99);
}

TEST_F(ToolPageTest, AlwaysAllowedToolsAreListedAndEachRevokeButtonRemovesOnlyItsTool) {
  ToolPage& tools = page();
  // With nothing allowed, the group holds a single row with the placeholder title.
  EXPECT_EQ(allowedRowTitles(tools), std::vector<std::string>{l10n.noAlwaysAllowedTools()});

  // The permission question adds to the list while the page is open.
  runUntil(toolStore().permittedTools().put({"js", "weather", "httpReq"}));
  // Known tools are listed by their display names and the unknown weather by its stored name, in
  // stored order.
  EXPECT_EQ(allowedRowTitles(tools),
            (std::vector<std::string>{l10n.toolJsName(), "weather", l10n.toolHttpReqName()}));

  // Each revoke button's accessible name names its tool, so the button is found by that name.
  buttonNamed(tools.allowedToolsGroup(), l10n.revokeToolFmt("weather")).clicked();
  waitUntil([] { return toolStore().permittedTools().fetch().size() == 2; });
  EXPECT_EQ(toolStore().permittedTools().fetch(), (std::vector<std::string>{"js", "httpReq"}));
  EXPECT_EQ(allowedRowTitles(tools),
            (std::vector<std::string>{l10n.toolJsName(), l10n.toolHttpReqName()}));

  // A narrow, tall window and then a wide one, for screenshots of the list with the memory row
  // open.
  resize(480, 1000);
  hdy_expander_row_set_expanded(HDY_EXPANDER_ROW(row(l10n.memory()).gobj()), TRUE);
  tessel::testing::waitUntilDrawn(window_);
  tessel::testing::runFor(std::chrono::milliseconds(300));
  tessel::testing::saveScreenshot(window_, "settings_tool_always_allowed");
  resize(1200, 800);
  tessel::testing::runFor(std::chrono::milliseconds(300));
  tessel::testing::saveScreenshot(window_, "settings_tool_always_allowed_wide");

  // Revokes the rest by display name; the store ends empty and the placeholder row comes back.
  for (const std::string& name : {l10n.toolJsName(), l10n.toolHttpReqName()}) {
    buttonNamed(tools.allowedToolsGroup(), l10n.revokeToolFmt(name)).clicked();
  }
  waitUntil([] { return toolStore().permittedTools().fetch().empty(); });
  EXPECT_EQ(allowedRowTitles(tools), std::vector<std::string>{l10n.noAlwaysAllowedTools()});
}

TEST_F(ToolPageTest, EverySwitchIsNamedAfterItsRow) {
  std::vector<Gtk::Switch*> switches = findEvery<Gtk::Switch>(page());
  // An expander row keeps a switch of its own, hidden unless asked for.
  std::erase_if(switches, [](Gtk::Switch* toggle) { return !toggle->get_visible(); });
  ASSERT_FALSE(switches.empty());
  for (Gtk::Switch* toggle : switches) {
    const std::string title = rowTitleOf(*toggle);
    SCOPED_TRACE(title);
    EXPECT_FALSE(title.empty());
    // Each visible switch's accessible name must equal the title of the row around it.
    EXPECT_EQ(toggle->get_accessible()->get_name(), title);
  }
}

}  // namespace
}  // namespace quorix::view

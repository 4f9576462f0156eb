#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/home/tool_confirm.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/core/tools/js_process.h"
#include "quorix_app/core/tools/open_ai_func_calls.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_model_service.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"
#include "ui/quorix_app/view/settings/settings_test.h"

namespace quorix::testing {

// The app in a window with the tool settings as a new user has them and the built-in tools
// registered, beside a loopback model service that can call them.
class ToolsTest : public SettingsTest {
 protected:
  // `toolsOn` is where the tools' main switch starts; `scripts` runs the JavaScript tool.
  ToolsTest(bool toolsOn, tools::JsRunner scripts)
      : toolsOn_(toolsOn), scripts_(std::move(scripts)) {}

  static store::ToolStore& toolStore() { return store::Stores::tool(); }

  void SetUp() override {
    tessel::runUntil(toolStore().enabled().put(toolsOn_));
    tessel::runUntil(toolStore().disabledTools().put({}));
    tessel::runUntil(toolStore().permittedTools().put({}));
    tessel::runUntil(toolStore().memories().put({}));
    tessel::runUntil(toolStore().maxToolRounds().put(10));
    tessel::runUntil(toolStore().toolsRegExp().put("gpt-4o"));
    tools::ToolCalls::registerTools(
        tools::OpenAIFuncCalls::builtIn(&home::askToolConfirm, {}, scripts_));
    SettingsTest::SetUp();
  }
  void TearDown() override {
    SettingsTest::TearDown();
    tools::ToolCalls::registerTools(nullptr);
  }

  // Sends the chats to `service_` with a model the tools are offered to.
  void useFakeService() {
    res::OpenAICfg::vn().setValue(chat::ChatConfig::defaults().copyWith(
        {.id = "tools", .url = service_.baseUrl(), .key = "sk", .model = "gpt-4o"}));
    res::OpenAICfg::apply();
    tessel::runUntil(store::Stores::setting().genTitle().put(false));
  }

  // Types `text` in a new chat and sends it.
  void sendInNewChat(const std::string& text) {
    view::HomePage& home = *view::HomePage::shown();
    tessel::testing::waitUntil([&home] { return !home.inputBar().showsStop(); });
    home.inputBar().newChatButton().clicked();
    home.inputBar().input().setText(text);
    home.inputBar().sendButton().clicked();
  }
  // Waits until no answer is streaming.
  void waitUntilIdle(std::chrono::seconds limit = std::chrono::seconds(15)) {
    tessel::testing::waitUntil([] { return home::home().loadingChatIds.empty(); }, limit);
  }
  // What request `index` told the model of each call it answered, in order.
  std::vector<std::string> toolAnswersOf(size_t index) const {
    using tessel::store::List;
    using tessel::store::Value;
    std::vector<std::string> answers;
    const Value request = tessel::json::parse(service_.requests().at(index).body);
    for (const Value& message : request.find("messages")->as<List>()) {
      if (message.find("role")->as<std::string>() == "tool")
        answers.push_back(message.find("content")->as<std::string>());
    }
    return answers;
  }

  tessel::testing::FakeModelService service_;

 private:
  bool toolsOn_;
  tools::JsRunner scripts_;
};

}  // namespace quorix::testing

/*
 * Checks that ChatSettingsEditor, opened on a chat held in the shared home state, starts from
 * default settings and that each toggle updates the editor, the chat in the home map and, after a
 * short wait, the history store. The fixture empties the home chat map and puts one empty chat
 * first. stored() lets queued writes run before it reads the chat back from the store.
 */
#include "quorix_app/core/home/chat_settings_editor.h"

#include <gtest/gtest.h>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "support/wait_until.h"

namespace quorix::home {
namespace {

using Switch = ChatSettingsEditor::Switch;

class ChatSettingsEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home().allHistories = ChatMap();
    chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
    home().allHistories.putFirst(chat);
  }
  // What the store holds for the chat, once its writes are through.
  std::optional<chat::ChatSettings> stored() {
    // Runs the event loop for 20 ms so that queued store writes land before the read. A chat
    // missing from the store is reported as a test failure and gives no value.
    tessel::testing::runFor(std::chrono::milliseconds(20));
    for (const auto& entry : store::Stores::history().fetchAll()) {
      if (entry.first == chat->id) return entry.second->settings;
    }
    ADD_FAILURE() << "the chat was not stored";
    return std::nullopt;
  }

  std::shared_ptr<chat::ChatHistory> chat;
};

TEST_F(ChatSettingsEditorTest, OpeningStoresTheChatWithTheDefaults) {
  ChatSettingsEditor editor(chat->id);
  EXPECT_EQ(editor.settings().value(), chat::ChatSettings{});
  // The chat itself must be in the store, or stored() fails the test, but it is expected to carry
  // no settings value while only the defaults apply.
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(ChatSettingsEditorTest, HeadTailAndIgnoringTheLimitExcludeEachOtherAndToolsStandAlone) {
  struct Step {
    Switch toggled;
    chat::ChatSettings after;
  };
  ChatSettingsEditor editor(chat->id);
  // Trace: turning head-tail on, then ignoring the limit, turns head-tail off. Turning tools off
  // keeps the limit ignored. Head-tail on then clears the ignored limit but leaves tools off, and
  // toggling head-tail again leaves only tools off.
  for (const Step& step : {
           Step{Switch::headTailMode, {.headTailMode = true}},
           Step{Switch::ignoreContextConstraint, {.ignoreContextConstraint = true}},
           Step{Switch::useTools, {.useTools = false, .ignoreContextConstraint = true}},
           Step{Switch::headTailMode, {.headTailMode = true, .useTools = false}},
           Step{Switch::headTailMode, {.useTools = false}},
       }) {
    editor.toggle(step.toggled);
    EXPECT_EQ(editor.settings().value(), step.after);
    // Each toggle must also reach the chat in the home map, not just the editor's own value.
    EXPECT_EQ(home().allHistories.find(chat->id)->settings, step.after);
  }
  EXPECT_EQ(stored(), chat::ChatSettings{.useTools = false});
  // Replacing the chat's settings must keep the same message list object, so the chat in the map
  // shares its items with the original.
  EXPECT_EQ(&*home().allHistories.find(chat->id)->items, &*chat->items) << "messages are shared";
}

}  // namespace
}  // namespace quorix::home

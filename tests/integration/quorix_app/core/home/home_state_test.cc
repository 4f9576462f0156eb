/*
 * Covers the home state's chat bookkeeping: the help chat shown when no chats exist, moving to
 * neighbouring chats in display order, warnings for unknown ids, reloading after a restore, and
 * the model picker. SetUp empties the chat map and the current id, marks the help chat as not yet
 * shown, and routes dialogs to a fake UI port that TearDown detaches.
 */
#include "quorix_app/core/home/home_state.h"

#include <gtest/gtest.h>

#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "support/fake_ui_port.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/log/logger.h"

namespace quorix::home {
namespace {

using tessel::runUntil;

class HomeStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home().allHistories = ChatMap();
    home().curChatId.reset();
    home().ui = &ui;
    runUntil(store::Stores::setting().initHelpShown().put(false));
  }
  void TearDown() override { home().ui = nullptr; }

  // Chats "a" (newest) to "c" (oldest) in display order.
  static void threeChats() {
    // putFirst puts each chat ahead of the earlier ones, so inserting c, b and then a leaves a at
    // the front.
    for (const char* id : {"c", "b", "a"}) {
      auto chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
      chat->id = id;
      home().allHistories.putFirst(chat);
    }
  }

  testing::FakeUiPort ui;
};

TEST_F(HomeStateTest, WithoutChatsTheHelpChatIsShownOnceAndKeptForTheNextStart) {
  // With an empty map, switching without an id creates the help chat and makes it current.
  // Recording that help was shown and storing the chat happen asynchronously, hence the waits.
  switchChat();
  ASSERT_TRUE(home().curChat());
  const std::string help = *home().curChatId;
  EXPECT_TRUE(home().curChat()->isInitHelp(l10n::l10n.help()));
  EXPECT_EQ(home().allHistories.size(), 1u);
  tessel::testing::waitUntil([] { return store::Stores::setting().initHelpShown().get(); });
  tessel::testing::waitUntil(
      [&help] { return store::Stores::history().box().containsKey(help); });

  // The next start reads it back; with no chats left later, a plain chat is made.
  loadAllHistories();
  EXPECT_TRUE(home().allHistories.contains(help));
  // With the map emptied, newChat makes an unnamed chat with no messages and puts it at the front.
  home().allHistories = ChatMap();
  const auto plain = newChat();
  EXPECT_FALSE(plain->name);
  EXPECT_TRUE(plain->items->empty());
  EXPECT_EQ(home().allHistories.entries().front().first, plain->id) << "new chats go first";
  // Removes the stored help chat so later tests do not load it.
  runUntil(store::Stores::history().remove(help));
}

TEST_F(HomeStateTest, NeighboursFollowTheDisplayOrderAndStopAtTheEnds) {
  threeChats();
  // Next moves toward the front (a) and previous toward the back (c). At either end the current
  // chat stays put: next from a stays at a, and previous from c stays at c.
  const struct {
    const char* from;
    bool next;
    const char* to;
  } steps[] = {{"a", true, "a"},  {"a", false, "b"}, {"b", false, "c"},
               {"c", false, "c"}, {"c", true, "b"},  {"b", true, "a"}};
  for (const auto& step : steps) {
    switchChat(step.from);
    step.next ? switchNextChat() : switchPreviousChat();
    EXPECT_EQ(home().curChatId, step.to) << step.from << (step.next ? " next" : " previous");
  }
}

TEST_F(HomeStateTest, UnknownIdsOnlyLogAWarning) {
  threeChats();
  switchChat("a");
  std::vector<std::string> warnings;
  const auto subscription = tessel::log::Logger::onRecord(
      [&](const tessel::log::Record& r) { warnings.push_back(r.message); });
  switchChat("zz");
  storeChat("zz");
  // Neither call changes the current chat. Each logs one warning naming the id, in call order.
  EXPECT_EQ(home().curChatId, "a");
  EXPECT_EQ(warnings,
            (std::vector<std::string>{"Switch Chat(zz) not found", "Store Chat(zz) not found"}));
}

TEST_F(HomeStateTest, AfterRestoreReloadsTheStoredChats) {
  auto stored = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
  stored->items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::user, "kept"));
  runUntil(store::Stores::history().put(stored));
  threeChats();
  // afterRestore drops the in-memory chats, reloads the map from the store and picks a current
  // chat.
  afterRestore();
  EXPECT_TRUE(home().allHistories.contains(stored->id));
  EXPECT_FALSE(home().allHistories.contains("a"));
  EXPECT_TRUE(home().curChatId);
  runUntil(store::Stores::history().remove(stored->id));
}

TEST_F(HomeStateTest, TheModelSwitchNeedsAKeyAndChangesTheChosenTypesModel) {
  res::OpenAICfg::vn().setValue(chat::ChatConfig::defaults());
  // The default config has no key, so the switch only shows the attention dialog.
  runUntil(onSwitchModel());
  EXPECT_EQ(ui.dialogs,
            std::vector<std::string>{l10n::l10n.attention() + "|" + l10n::l10n.needOpenAIKey()});

  res::OpenAICfg::vn().setValue(chat::ChatConfig::defaults().copyWith(
      {.url = "http://127.0.0.1:9", .key = "sk", .model = "gpt-4o", .imgModel = "dall-e-3"}));
  res::OpenAICfg::models().setValue({"gpt-4o", "gpt-4o-mini"});
  // Picks the second listed model. The dialog opened with index 0, the configured model,
  // preselected.
  ui.nextPick = 1;
  runUntil(onSwitchModel());
  EXPECT_EQ(ui.preselected, 0u);
  EXPECT_EQ(res::OpenAICfg::current().model, "gpt-4o-mini");

  // In image chat type the pick sets the image model and leaves the text model unchanged.
  home().chatType.setValue(chat::ChatType::img);
  ui.nextPick = 0;
  runUntil(onSwitchModel());
  home().chatType.setValue(chat::ChatType::text);
  EXPECT_EQ(res::OpenAICfg::current().imgModel, "gpt-4o");
  EXPECT_EQ(res::OpenAICfg::current().model, "gpt-4o-mini");
}

}  // namespace
}  // namespace quorix::home

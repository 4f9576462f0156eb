/*
 * Exercises the chat-list actions on the shared home state: switching chats, renaming, deleting
 * behind a confirmation that can be remembered, and removing a deleted chat's files. SetUp stores
 * two chats, "older" and then "newer", each with one user message whose text is its id, both in
 * the map and in the history store. putFirst leaves "newer" first, and "newer" is shown. Store
 * writes are asynchronous, so checks against the store come after settle().
 */
#include "quorix_app/core/home/history_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "support/fake_ui_port.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/utils/paths.h"

namespace quorix::home {
namespace {

using tessel::runUntil;

class HistoryActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home().allHistories = ChatMap();
    home().ui = &ui;
    // Clearing the remembered time and turning confirmation on makes the first delete in each test
    // ask.
    home().delRememberedAt = 0;
    runUntil(store::Stores::setting().confrimDel().put(true));
    for (const char* id : {"older", "newer"}) {
      auto chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
      chat->id = id;
      chat->items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::user, id));
      home().allHistories.putFirst(chat);
      // Writing each chat to the store makes its messages count as being on disk, which switching
      // away relies on to unload them.
      runUntil(store::Stores::history().put(chat));
    }
    switchChat("newer");
  }
  void TearDown() override { home().ui = nullptr; }

  static void settle() { tessel::testing::runFor(std::chrono::milliseconds(20)); }

  testing::FakeUiPort ui;
};

TEST_F(HistoryActionsTest, TheChatLeftLetsGoOfItsMessagesAndReadsThemBack) {
  const store::ChatRef newer = home().allHistories.find("newer");
  ASSERT_EQ(newer->items->size(), 1u);
  switchChat("older");
  // Leaving a chat whose messages match the store unloads them. The list is read back when the
  // chat is shown again.
  EXPECT_FALSE(newer->items.loaded());
  EXPECT_EQ(newer->items.size(), 1u) << "the list knows the count without reading";
  EXPECT_EQ(home().curChat()->items->front().content.front().raw, "older");
  switchChat("newer");
  EXPECT_EQ(home().curChat()->items->front().content.front().raw, "newer");
}

TEST_F(HistoryActionsTest, AChatChangedAfterItsLastWriteKeepsItsMessagesWhenLeft) {
  const store::ChatRef newer = home().allHistories.find("newer");
  newer->items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::assist, "unsaved"));
  switchChat("older");
  // The unsaved message makes the in-memory list newer than the store, so switching away keeps it
  // loaded.
  ASSERT_TRUE(newer->items.loaded()) << "nothing that is not on disk is let go";
  EXPECT_EQ(newer->items->back().content.front().raw, "unsaved");
}

TEST_F(HistoryActionsTest, RenameKeepsThePositionAndIgnoresAnEmptyName) {
  ui.nextText = "Trip plans";
  runUntil(onTapRenameChat("older"));
  // An empty answer leaves the name unset rather than storing an empty one.
  ui.nextText = "";
  runUntil(onTapRenameChat("newer"));

  EXPECT_EQ(home().allHistories.find("older")->name, "Trip plans");
  // Renaming must not move the chat, so "older" stays last in display order.
  EXPECT_EQ(home().allHistories.entries().back().first, "older");
  EXPECT_FALSE(home().allHistories.find("newer")->name);
  settle();
  EXPECT_EQ(store::Stores::history().box().get("older")->recordAs<chat::ChatHistory>()->name,
            "Trip plans");
}

TEST_F(HistoryActionsTest, DeletingAsksUnlessRememberedAndShowsTheOlderChat) {
  ui.nextAnswer = std::nullopt;
  runUntil(onTapDeleteChat("newer"));
  EXPECT_TRUE(home().allHistories.contains("newer")) << "dismissing deletes nothing";

  // Answer 0 confirms the delete and remembers the choice. The nullopt answer above is a dismissed
  // dialog.
  ui.nextAnswer = 0;  // remember for 30 s
  runUntil(onTapDeleteChat("newer"));
  EXPECT_FALSE(home().allHistories.contains("newer"));
  EXPECT_EQ(home().curChatId, "older");
  // Two dialogs were shown: the dismissed one and the remembered one.
  EXPECT_EQ(ui.dialogs.size(), 2u);

  runUntil(onTapDeleteChat("older"));
  EXPECT_EQ(ui.dialogs.size(), 2u) << "no question within 30 s of remembering";
  EXPECT_TRUE(home().allHistories.empty());
  settle();
  EXPECT_FALSE(store::Stores::history().box().containsKey("older"));
}

// A chat from a backup or an import may name any file of the person's; only the app's own
// files go with it.
TEST_F(HistoryActionsTest, DeletingAChatDeletesItsOwnFilesAndNothingElse) {
  tessel::testing::TempDir outside;
  const std::string picked = tessel::Paths::file() + "/picked.png";
  const std::string voice = tessel::Paths::audio() + "/voice.ogg";
  const std::string precious = outside / "precious.png";
  const std::string beside = tessel::Paths::doc() + "/beside.png";
  for (const std::string& path : {picked, voice, precious, beside}) std::ofstream(path) << "x";
  const std::string kept[] = {
      precious,
      "file://" + precious,
      tessel::Paths::img() + "/../beside.png",
      tessel::Paths::img() + "/../../" + std::filesystem::path(precious).filename().string(),
      "https://files.example/x.png",
  };
  std::vector<chat::ChatContent> pieces{chat::ChatContent("", picked, chat::ChatContentType::image),
                                        chat::ChatContent("", voice, chat::ChatContentType::audio)};
  for (const std::string& raw : kept) pieces.emplace_back("", raw, chat::ChatContentType::image);
  home().allHistories.find("older")->items.edit().push_back(
      chat::ChatHistoryItem::gen(std::move(pieces), chat::ChatRole::user));
  // Goes straight to the deletion, with no dialog answer set up.
  onDeleteChat("older");
  settle();
  EXPECT_FALSE(std::filesystem::exists(picked));
  EXPECT_FALSE(std::filesystem::exists(voice));
  EXPECT_TRUE(std::filesystem::exists(precious));
  EXPECT_TRUE(std::filesystem::exists(beside));
  // beside.png lies outside the temporary folder, so the test removes it itself.
  std::filesystem::remove(beside);
}

}  // namespace
}  // namespace quorix::home

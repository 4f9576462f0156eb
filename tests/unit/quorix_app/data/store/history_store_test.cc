#include "quorix_app/data/store/history_store.h"

#include <gtest/gtest.h>

#include "quorix_app/data/model/chat/record_adapters.h"
#include "support/box_fixture.h"
#include "tessel/async/spawn.h"
#include "tessel/json/json.h"
#include "tessel/log/logger.h"
#include "tessel/store/box_x.h"
#include "tessel/utils/iso_time.h"

namespace quorix::store {
namespace {

using chat::ChatHistory;
using chat::ChatHistoryItem;
using chat::ChatRole;
using tessel::runUntil;
using tessel::store::DateTime;
using tessel::testing::TempDir;

constexpr int64_t kHour = 3600LL * 1000000;

ChatRef chatAt(std::string id, std::vector<int64_t> hours, std::string text = "") {
  auto chat = std::make_shared<ChatHistory>(ChatHistory::empty());
  chat->id = std::move(id);
  for (int64_t hour : hours) {
    chat->items.edit().push_back(
        ChatHistoryItem::single(ChatRole::user, text, DateTime{hour * kHour}));
  }
  return chat;
}

std::vector<std::string> idsOf(const ChatList& chats) {
  std::vector<std::string> ids;
  for (const auto& entry : chats) ids.push_back(entry.first);
  return ids;
}

std::vector<std::string> idsOf(const std::vector<ChatRef>& chats) {
  std::vector<std::string> ids;
  for (const auto& chat : chats) ids.push_back(chat->id);
  return ids;
}

class HistoryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chat::registerRecordAdapters();
    tessel::testing::openIn(history, dir);
  }
  void TearDown() override { runUntil(history.box().flush()); }
  TempDir dir;
  HistoryStore history;
};

TEST_F(HistoryStoreTest, FetchAllListsEmptyChatsFirstThenNewestLastMessage) {
  tessel::spawn(history.put(chatAt("ten", {9, 10})));
  tessel::spawn(history.put(chatAt("twelve", {12})));
  tessel::spawn(history.put(chatAt("eleven", {11})));
  tessel::spawn(history.put(chatAt("empty", {})));
  EXPECT_EQ(idsOf(history.fetchAll()),
            (std::vector<std::string>{"empty", "twelve", "eleven", "ten"}));
}

TEST_F(HistoryStoreTest, TakeSkipsTheFirstChatAndFiltersByKeywords) {
  for (int i = 1; i <= 4; ++i) {
    tessel::spawn(history.put(chatAt("c" + std::to_string(i), {10 - i}, i % 2 ? "abc" : "x")));
  }
  EXPECT_EQ(idsOf(history.take(0, {})), (std::vector<std::string>{"c1", "c2", "c3", "c4"}));
  EXPECT_EQ(idsOf(history.take(2, {})), (std::vector<std::string>{"c2", "c3"}));
  EXPECT_EQ(idsOf(history.take(5, {"abc"})), (std::vector<std::string>{"c3"}));
}

TEST_F(HistoryStoreTest, JsonChatsReadAndUnreadableOnesAreCountedAndKept) {
  std::vector<std::string> warnings;
  const auto subscription = tessel::log::Logger::onRecord(
      [&](const tessel::log::Record& record) { warnings.push_back(record.message); });
  tessel::spawn(history.put(chatAt("record", {1})));
  tessel::spawn(history.box().put("json", chatAt("json", {2})->toJson()));
  tessel::spawn(history.box().put("bad", tessel::json::parse(R"({"id":"bad","items":3})")));
  EXPECT_EQ(idsOf(history.fetchAll()), (std::vector<std::string>{"json", "record"}));
  EXPECT_EQ(warnings, std::vector<std::string>{"Init history: 1 error(s)"});
  EXPECT_TRUE(history.box().containsKey("bad"));
}

TEST_F(HistoryStoreTest, PutAndDeleteStampTheBoxAndShowAtOnce) {
  const auto chat = chatAt("new", {1});
  const int64_t before = tessel::nowMillis();
  tessel::Task<void> written = history.put(chat);
  EXPECT_EQ(history.fetchAll().front().second, chat);
  const int64_t stamp = tessel::store::lastModified(history.box());
  EXPECT_GE(stamp, before);
  runUntil(std::move(written));

  tessel::spawn(history.remove("missing"));
  EXPECT_EQ(history.fetchAll().size(), 1u);
  EXPECT_GE(tessel::store::lastModified(history.box()), stamp);
  tessel::spawn(history.remove("new"));
  EXPECT_TRUE(history.fetchAll().empty());
}

TEST_F(HistoryStoreTest, ChatsSurviveReopeningWithEveryField) {
  auto chat = chatAt("full", {3}, "text with ```code``` and 数学 $x^2$ 🎉");
  chat->name = "Title";
  chat->settings = chat::ChatSettings{true, false, true};
  runUntil(history.put(chat));
  history.box().close();

  HistoryStore reopened;
  tessel::testing::openIn(reopened, dir);
  const auto all = reopened.fetchAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(*all.front().second->items, *chat->items);
  EXPECT_EQ(all.front().second->name, "Title");
  EXPECT_EQ(all.front().second->settings, chat->settings);
  runUntil(reopened.box().flush());
}

}  // namespace
}  // namespace quorix::store

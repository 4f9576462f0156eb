/*
 * Tests HistoryStore, which keeps chats in a box and lists them by recency, at two levels.
 * HistoryStoreTest drives the store's own calls: the order of fetchAll, paging and keyword
 * filtering through take, chats stored as JSON, the count of unreadable rows, the box stamp on
 * writes, and reopening. HistoryFileTest opens the underlying file with the test cipher, writes it
 * through a plain box that keeps no summaries, and edits rows straight through SQLite. This shows
 * how the list comes from summaries, how messages load later, and how checkStored brings the list
 * back in line with the rows.
 */
#include "quorix_app/data/store/history_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "quorix_app/data/model/chat/record_adapters.h"
#include "support/box_fixture.h"
#include "tessel/async/spawn.h"
#include "tessel/json/json.h"
#include "tessel/log/logger.h"
#include "tessel/store/box_file.h"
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

// An hour as 3600 × 1,000,000 ticks; chatAt scales each hour by it, so hour 2 stamps a message at
// 7,200,000,000.
constexpr int64_t kHour = 3600LL * 1000000;

// Builds a chat with one user message per entry of hours, each carrying the same text; an empty
// hours list gives a chat with no messages.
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
  // Flushes pending writes before the fixture and its directory are torn down.
  void TearDown() override { runUntil(history.box().flush()); }
  TempDir dir;
  HistoryStore history;
};

// The chat with no messages comes first; the rest are ordered by their last message, so ten, whose
// last message is at hour 10, follows eleven and twelve even though its first is at hour 9.
TEST_F(HistoryStoreTest, FetchAllListsEmptyChatsFirstThenNewestLastMessage) {
  tessel::spawn(history.put(chatAt("ten", {9, 10})));
  tessel::spawn(history.put(chatAt("twelve", {12})));
  tessel::spawn(history.put(chatAt("eleven", {11})));
  tessel::spawn(history.put(chatAt("empty", {})));
  EXPECT_EQ(idsOf(history.fetchAll()),
            (std::vector<std::string>{"empty", "twelve", "eleven", "ten"}));
}

TEST_F(HistoryStoreTest, TakeSkipsTheFirstChatAndFiltersByKeywords) {
  // c1 to c4 get hours 9, 8, 7 and 6, so newest first they run c1 to c4; odd ones hold abc, even
  // ones x.
  for (int i = 1; i <= 4; ++i) {
    tessel::spawn(history.put(chatAt("c" + std::to_string(i), {10 - i}, i % 2 ? "abc" : "x")));
  }
  // A count of 0 returns all four; a count of 2 skips c1 and returns the next two; with keyword
  // abc, c1 is skipped and c3 is the only later match.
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
  // items holds a number, not a list, so this entry cannot be read: it is counted in the warning,
  // left out of the list and still kept in the box.
  tessel::spawn(history.box().put("bad", tessel::json::parse(R"({"id":"bad","items":3})")));
  EXPECT_EQ(idsOf(history.fetchAll()), (std::vector<std::string>{"json", "record"}));
  EXPECT_EQ(warnings, std::vector<std::string>{"Init history: 1 error(s)"});
  EXPECT_TRUE(history.box().containsKey("bad"));
}

TEST_F(HistoryStoreTest, PutAndDeleteStampTheBoxAndShowAtOnce) {
  const auto chat = chatAt("new", {1});
  const int64_t before = tessel::nowMillis();
  // The task is not awaited yet, but the chat is already listed and the box already stamped.
  tessel::Task<void> written = history.put(chat);
  EXPECT_EQ(history.fetchAll().front().second, chat);
  const int64_t stamp = tessel::store::lastModified(history.box());
  EXPECT_GE(stamp, before);
  runUntil(std::move(written));

  // Removing an id that is not stored leaves the list as it was, and the stamp does not go
  // backwards.
  tessel::spawn(history.remove("missing"));
  EXPECT_EQ(history.fetchAll().size(), 1u);
  EXPECT_GE(tessel::store::lastModified(history.box()), stamp);
  tessel::spawn(history.remove("new"));
  EXPECT_TRUE(history.fetchAll().empty());
}

TEST_F(HistoryStoreTest, ChatsSurviveReopeningWithEveryField) {
  // Code fences, CJK text, LaTeX and emoji check that message text survives the file unchanged.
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

// What the history box reads of a chat's row and its summary, and what other writers of the
// same file leave behind.
class HistoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override { chat::registerRecordAdapters(); }

  // The file the store writes inside the temporary directory; damageRow and rowData open it
  // directly.
  std::string path() const { return (dir.path() / "history_enc.hive").string(); }
  // Rows are keyed by the cipher's row id for a chat key, not by the key itself, so direct reads
  // and SQL updates must translate it first.
  std::string rowId(const std::string& key) const { return cipher->rowId(key); }

  // A box of the same file that keeps no summaries, as versions before them wrote it.
  std::shared_ptr<tessel::store::Box> openWithoutSummaries() {
    return runUntil(tessel::store::Box::open("history_enc", dir.path().string(), cipher));
  }
  std::unique_ptr<HistoryStore> openHistory() {
    auto history = std::make_unique<HistoryStore>();
    // Uses the same directory and cipher each time, so every open sees the rows that earlier opens
    // wrote.
    runUntil(history->init(dir.path().string(), cipher));
    return history;
  }
  void closeHistory(HistoryStore& history) {
    // Flushing before close lets spawned writes reach the file before it is inspected or reopened.
    runUntil(history.box().flush());
    history.box().close();
  }
  // Overwrites the sealed data of a chat's row with bytes that do not open.
  void damageRow(const std::string& key) {
    // Goes around the box to SQLite, replacing the data column of the row whose id matches the
    // chat's row id.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE entries SET data = x'00112233' WHERE id = ?1", -1, &update,
                       nullptr);
    const std::string id = rowId(key);
    sqlite3_bind_blob(update, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
    sqlite3_finalize(update);
    sqlite3_close(db);
  }
  std::optional<std::string> rowData(const std::string& key) {
    // Raw stored bytes of a row, used to show that a later step left the row as it was.
    return tessel::store::BoxFile(path(), "inspect").readData(rowId(key));
  }
  // Name and message count of each chat fetchAll lists, keyed by id.
  static std::map<std::string, std::pair<std::optional<std::string>, size_t>> listed(
      const HistoryStore& history) {
    std::map<std::string, std::pair<std::optional<std::string>, size_t>> shown;
    for (const auto& [id, chat] : history.fetchAll()) shown[id] = {chat->name, chat->items.size()};
    return shown;
  }

  TempDir dir;
  std::shared_ptr<const tessel::store::BoxCipher> cipher = tessel::testing::testCipher();
};

// The first start after the update reads every row and stores the summaries; later starts
// read only those, so a row damaged since is still listed until the check after the list
// finds it, reports it with its chat and takes it out, leaving the row as it is.
TEST_F(HistoryFileTest, AFileFromBeforeGetsSummariesAndTheCheckFindsBadRowsLater) {
  {
    auto old = openWithoutSummaries();
    auto named = chatAt("kept", {1, 2}, "hello");
    named->name = "Trip";
    tessel::spawn(old->put("kept", tessel::store::Value::record(named)));
    runUntil(old->put("hurt", tessel::store::Value::record(chatAt("hurt", {3}))));
    old->close();
  }
  using Shown = std::map<std::string, std::pair<std::optional<std::string>, size_t>>;
  const Shown all = {{"hurt", {std::nullopt, 1}}, {"kept", {"Trip", 2}}};
  {
    auto history = openHistory();
    EXPECT_EQ(listed(*history), all);
    // Listing leaves the messages unloaded.
    EXPECT_FALSE(history->fetchAll().front().second->items.loaded());
    closeHistory(*history);
  }
  damageRow("hurt");
  const std::optional<std::string> damaged = rowData("hurt");

  std::vector<std::string> warnings;
  const auto subscription = tessel::log::Logger::onRecord(
      [&](const tessel::log::Record& record) { warnings.push_back(record.message); });
  auto history = openHistory();
  // The damaged row still lists with its old name and count, and the box has not yet met an
  // unreadable row.
  EXPECT_EQ(listed(*history), all) << "only the summaries were read";
  EXPECT_EQ(history->box().unreadableCount(), 0u);

  // checkStored returns the ids of rows that did not read; afterwards that chat is gone from the
  // list and the box counts one unreadable row.
  EXPECT_EQ(runUntil(history->checkStored()), std::vector<std::string>{"hurt"});
  EXPECT_EQ(listed(*history), (Shown{{"kept", {"Trip", 2}}}));
  EXPECT_EQ(history->box().unreadableCount(), 1u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("hurt"), std::string::npos) << warnings[0];
  EXPECT_EQ(rowData("hurt"), damaged) << "left untouched";
  const ChatRef kept = history->fetchAll().front().second;
  // Messages of a healthy chat still load on demand after the check.
  EXPECT_EQ(kept->items->back().content.front().raw, "hello");
  closeHistory(*history);
}

// A version without summaries may write the file after this one did: the check brings the
// list back in line with the rows, for changed, new and deleted chats alike.
TEST_F(HistoryFileTest, TheCheckRepairsSummariesAnotherWriterLeftBehind) {
  {
    auto history = openHistory();
    for (const char* id : {"changed", "deleted"}) runUntil(history->put(chatAt(id, {1})));
    closeHistory(*history);
  }
  {
    auto old = openWithoutSummaries();
    auto changed = chatAt("changed", {1, 2});
    changed->name = "Renamed";
    tessel::spawn(old->put("changed", tessel::store::Value::record(changed)));
    tessel::spawn(old->put("added", tessel::store::Value::record(chatAt("added", {5}))));
    runUntil(old->remove("deleted"));
    old->close();
  }
  using Shown = std::map<std::string, std::pair<std::optional<std::string>, size_t>>;
  auto history = openHistory();
  // Before the check the list follows the summaries this store wrote: changed with one message and
  // no name, deleted still present, added missing.
  EXPECT_EQ(listed(*history), (Shown{{"changed", {std::nullopt, 1}}, {"deleted", {std::nullopt, 1}}}))
      << "what the summaries said";
  // No row is unreadable, so checkStored returns nothing, yet it rebuilds the list from the rows.
  EXPECT_TRUE(runUntil(history->checkStored()).empty());
  const Shown rows = {{"added", {std::nullopt, 1}}, {"changed", {"Renamed", 2}}};
  EXPECT_EQ(listed(*history), rows);
  closeHistory(*history);

  auto again = openHistory();
  EXPECT_EQ(listed(*again), rows) << "the repaired summaries were stored";
  closeHistory(*again);
}

// A chat whose row went bad after the list showed it opens empty; writing it then would
// replace the messages in its row with none, so it is not written.
TEST_F(HistoryFileTest, AChatWhoseMessagesDidNotReadIsNotWrittenOverItsRow) {
  {
    auto history = openHistory();
    runUntil(history->put(chatAt("chat", {1}, "precious")));
    closeHistory(*history);
  }
  auto history = openHistory();
  // The chat is listed before its row is damaged, and its messages are read only afterwards, so
  // they come back empty.
  const ChatRef chat = history->fetchAll().front().second;
  damageRow("chat");
  const std::optional<std::string> damaged = rowData("chat");
  EXPECT_TRUE(chat->items->empty());
  chat->items.edit().push_back(ChatHistoryItem::single(ChatRole::user, "new"));
  // Putting the chat with its new message must leave the damaged row untouched.
  runUntil(history->put(chat));
  closeHistory(*history);
  EXPECT_EQ(rowData("chat"), damaged);
}

// A chat's row and its summary are written in one transaction: the file never holds one
// without the other.
TEST_F(HistoryFileTest, EveryRowHasItsSummaryAfterPutsAndRemoves) {
  auto history = openHistory();
  // The puts and the remove are spawned, not awaited; closeHistory flushes them all before the
  // file is inspected.
  for (const char* id : {"a", "b", "c"}) tessel::spawn(history->put(chatAt(id, {1})));
  tessel::spawn(history->remove("b"));
  closeHistory(*history);
  tessel::store::BoxFile file(path(), "inspect", true);
  std::set<std::string> rows, summaries;
  // Row ids from the entries and from the summaries are collected separately, and the two sets
  // must match.
  file.readAll([&](std::string_view id, std::string_view) { rows.emplace(id); });
  file.readSummaries([&](std::string_view id, std::string_view) { summaries.emplace(id); });
  EXPECT_EQ(rows, summaries);
  EXPECT_TRUE(rows.contains(rowId("a")));
  EXPECT_FALSE(rows.contains(rowId("b")));
}

}  // namespace
}  // namespace quorix::store

#include "quorix_app/core/home/chat_search.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "quorix_app/data/model/chat/record_adapters.h"
#include "support/box_fixture.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/async/spawn.h"
#include "tessel/async/task_slot.h"

namespace quorix::home {
namespace {

using chat::ChatContentType;
using chat::ChatHistory;
using chat::ChatHistoryItem;
using chat::ChatRole;
using tessel::store::Box;
using tessel::store::Value;

// A hit as one text: the line with the match in brackets, after the message's id.
std::string shown(const SearchHit& hit) {
  return hit.itemId + ": " + hit.line.substr(0, hit.markBegin) + "[" +
         hit.line.substr(hit.markBegin, hit.markEnd - hit.markBegin) + "]" +
         hit.line.substr(hit.markEnd);
}

// One found chat as one text: its id, "(name)" when found by its name, then its hits.
std::vector<std::string> shown(const std::vector<ChatFound>& found) {
  std::vector<std::string> texts;
  for (const ChatFound& chat : found) {
    std::string text = chat.chat->id + (chat.byName ? " (name)" : "");
    for (const SearchHit& hit : chat.hits) text += " | " + shown(hit);
    texts.push_back(text);
  }
  return texts;
}

// A history box in a fresh directory, and the list of its chats.
class ChatSearchTest : public ::testing::Test {
 protected:
  ChatSearchTest()
      : adapters_((chat::registerRecordAdapters(), true)),
        box_(tessel::runUntil(
            Box::open("history", dir_.path().string(), tessel::testing::testCipher()))) {}
  ~ChatSearchTest() override { box_->close(); }

  store::ChatRef add(const std::string& id, std::optional<std::string> name,
                     std::vector<std::string> messages = {}) {
    auto made = std::make_shared<ChatHistory>(ChatHistory{id});
    made->name = std::move(name);
    for (size_t index = 0; index < messages.size(); ++index) {
      ChatHistoryItem item = ChatHistoryItem::single(ChatRole::user, messages[index]);
      item.id = id + "." + std::to_string(index);
      made->items.edit().push_back(std::move(item));
    }
    put(made);
    return made;
  }
  void put(const store::ChatRef& chat) {
    tessel::spawn(box_->put(chat->id, Value::record(chat)));
    list_.replace(chat);
  }

  // Every call, in order, merged: each chat as it was last told.
  std::vector<ChatFound> search(const std::string& query) {
    std::vector<ChatFound> found;
    double progress = -1;
    tessel::runUntil(
        searchChats(searchScope(list_, *box_), query, [&](std::vector<ChatFound> more, double now) {
          EXPECT_GE(now, progress);
          progress = now;
          for (ChatFound& each : more) found.push_back(std::move(each));
        }));
    if (!query.empty()) EXPECT_EQ(progress, 1.0) << query;
    // Name first, then message hits of the same chat: keep the list's order, merged.
    std::stable_sort(found.begin(), found.end(),
                     [](const ChatFound& a, const ChatFound& b) { return a.order < b.order; });
    std::vector<ChatFound> merged;
    for (ChatFound& each : found) {
      if (!merged.empty() && merged.back().chat->id == each.chat->id) {
        merged.back().byName |= each.byName;
        for (SearchHit& hit : each.hits) merged.back().hits.push_back(std::move(hit));
      } else {
        merged.push_back(std::move(each));
      }
    }
    return merged;
  }

  bool adapters_;
  tessel::testing::TempDir dir_;
  std::shared_ptr<Box> box_;
  ChatMap list_;
};

TEST_F(ChatSearchTest, FindsNamesAndMessageLinesIgnoringCaseInListOrder) {
  const store::ChatRef withImage = add("image", std::nullopt, {"look"});
  withImage->items.edit().front().content.emplace_back("", "/home/u/Photos/Sunset.png",
                                                       ChatContentType::image);
  put(withImage);
  add("many", std::nullopt, {"hello 1", "hello 2", "nothing", "hello 3", "hello 4"});
  add("split", std::nullopt, {"hel", "lo"});
  add("german", "Straßenbahn", {"GRÜẞE"});
  add("cyrillic", std::nullopt, {"Привет, МИР"});
  add("accents", "Über uns", {"ÉCOLE"});
  add("caps-name", "HELLO WORLD");
  add("other", "Greetings", {"goodbye"});
  add("lower-text", std::nullopt, {"first line\nwell, hello there\nlast line"});
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  };
  // The list shows the chat added last first. Messages are joined by a line break for a
  // query that holds one, and an image counts as its Markdown link.
  const Case cases[] = {
      {"Hello",
       {"lower-text | lower-text.0: well, [hello] there", "caps-name (name)",
        "many | many.0: [hello] 1 | many.1: [hello] 2 | many.3: [hello] 3"}},
      {"", {}},
      {"école", {"accents | accents.0: [ÉCOLE]"}},
      {"ÜBER", {"accents (name)"}},
      {"привет, мир", {"cyrillic | cyrillic.0: [Привет, МИР]"}},
      {"STRASSENBAHN", {}},
      {"grüße", {"german | german.0: [GRÜẞE]"}},
      {"hel\nLO", {"split | split.0: [hel lo]"}},
      {"sunset.png", {"image | image.0: ![image.0](/home/u/Photos/[Sunset.png])"}},
      {"nowhere", {}},
  };
  for (const Case& each : cases) {
    EXPECT_THAT(shown(search(each.query)), ::testing::ElementsAreArray(each.expected))
        << each.query;
  }
}

// A write not yet committed when the search starts, a chat no longer listed, rows that do
// not open or decode, and internal entries.
TEST_F(ChatSearchTest, ReadsWhatWasJustWrittenAndSkipsWhatItCannotRead) {
  add("listed", std::nullopt, {"needle one"});
  tessel::runUntil(box_->flush());
  const store::ChatRef unlisted = add("unlisted", std::nullopt, {"needle two"});
  list_.erase(unlisted->id);
  tessel::runUntil(box_->flush());
  // Listed, but its row decodes as no chat.
  list_.replace(std::make_shared<ChatHistory>(ChatHistory{"undecodable"}));
  {
    const auto cipher = box_->cipher();
    const std::string rowId = cipher->rowId("undecodable");
    std::string associated;
    // The key, then a chat record whose list of messages claims more than it holds.
    const std::string payload = std::string("\x0B") + "undecodable" + "\x08\x05\x01\x01\x06\x7F";
    const std::string sealed =
        cipher->seal(tessel::store::associatedData("history", rowId, associated), payload);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(box_->path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO entries VALUES (?1, ?2)", -1, &insert, nullptr);
    // Damaged, sealed under another key, and the undecodable chat.
    const std::pair<std::string, std::string> rows[] = {
        {"\x01", std::string(40, 'a')},
        {"\x02", tessel::testing::testCipher(2)->seal("history", "x")},
        {rowId, sealed},
    };
    for (const auto& [id, data] : rows) {
      sqlite3_reset(insert);
      sqlite3_bind_blob(insert, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
      sqlite3_bind_blob(insert, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  tessel::spawn(box_->put("_sbi_internal", Value(std::string("needle"))));
  add("fresh", std::nullopt, {"a NEEDLE just written"});

  EXPECT_THAT(shown(search("needle")),
              ::testing::ElementsAre("fresh | fresh.0: a [NEEDLE] just written",
                                     "listed | listed.0: [needle] one"));
}

// A newer query drops the older search: the dropped one reports nothing more.
TEST_F(ChatSearchTest, ADroppedSearchReportsNothingMore) {
  for (int index = 0; index < 3000; ++index) {
    add(std::to_string(index), std::nullopt, {"a needle in some text"});
  }
  tessel::runUntil(box_->flush());
  bool reportedAfterDrop = false;
  bool dropped = false;
  tessel::TaskSlot slot;
  bool firstSeen = false;
  slot.start(searchChats(searchScope(list_, *box_), "needle", [&](std::vector<ChatFound>, double) {
    reportedAfterDrop |= dropped;
    firstSeen = true;
  }));
  tessel::testing::waitUntil([&] { return firstSeen; });
  slot.reset();
  dropped = true;
  // The next search runs to its end after the dropped one's workers gave up.
  EXPECT_EQ(search("needle").size(), 3000u);
  EXPECT_FALSE(reportedAfterDrop);
}

TEST(SearchHitLine, CutsLongLinesAroundTheMatch) {
  const std::string longBefore = std::string(30, 'x') + " " + std::string(30, 'y') + " ";
  const std::string longAfter = " " + std::string(200, 'z');
  const struct {
    std::string text;
    std::string query;
    std::string expected;
  } cases[] = {
      {"first\n  indented match here\nlast", "match", "indented [match] here"},
      {longBefore + "match end", "match", "…" + std::string(30, 'y') + " [match] end"},
      {"start match" + longAfter, "match", "start [match] " + std::string(148, 'z') + "…"},
      {"ab\nmatch\ncd", "ab\nmatch", "[ab match]"},
      {"тест " + std::string(38, 'x') + "ё match", "match",
       "…" + std::string(37, 'x') + "ё [match]"},
      {"bad \xFF byte match", "match", "bad \xEF\xBF\xBD byte [match]"},
  };
  for (const auto& each : cases) {
    const tessel::CaseInsensitiveFinder finder(each.query);
    const auto match = finder.find(each.text);
    ASSERT_TRUE(match) << each.text;
    EXPECT_EQ(shown(hitAround("m", each.text, *match)), "m: " + each.expected) << each.text;
  }
}

}  // namespace
}  // namespace quorix::home

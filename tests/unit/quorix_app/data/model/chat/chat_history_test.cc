/*
 * Checks ChatHistory, its items and their JSON form, mostly how the message list is shared, pinned
 * and loaded. Copies of a chat share one list, and a pin is a snapshot that later edits leave
 * alone. A chat read back from the history box knows only its summary until its messages are read.
 * StoredChats writes a chat into a box and reopens it to give such chats. Smaller tests cover
 * settings, timestamps, ids, keyword search and the enum and colour helpers.
 */
#include "quorix_app/data/model/chat/chat_history.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "quorix_app/data/model/chat/record_adapters.h"
#include "quorix_app/data/store/chat_summaries.h"
#include "support/box_fixture.h"
#include "tessel/json/json.h"
#include "tessel/utils/iso_time.h"

namespace quorix::chat {
namespace {

using tessel::store::DateTime;
using tessel::store::Value;

Value parse(const char* text) { return tessel::json::parse(text); }

// Builds a chat with one user message per piece, in the given order.
ChatHistory chatWith(std::vector<std::string> pieces) {
  ChatHistory chat = ChatHistory::empty();
  for (auto& raw : pieces)
    chat.items.edit().push_back(ChatHistoryItem::single(ChatRole::user, raw));
  return chat;
}

// Chats as the history box reads them back when it opens again: known by their summaries,
// their messages left in their rows. Outlives the chats it gives.
class StoredChats {
 public:
  // The record adapters must be registered before a box can hold ChatHistory records.
  StoredChats() { registerRecordAdapters(); }

  ChatHistory stored(const ChatHistory& chat) {
    auto box = open();
    tessel::runUntil(box->put(chat.id, Value::record(std::make_shared<ChatHistory>(chat))));
    box->close();
    // Reopening, rather than reading from the box that wrote, gives a chat in the state a fresh
    // start gives: its summary known, its messages still in the row.
    auto reopened = open();
    const auto read = reopened->get(chat.id)->recordAs<ChatHistory>();
    reopened->close();
    return *read;
  }
  void removeRow(const std::string& id) {
    auto box = open();
    tessel::runUntil(box->remove(id));
    box->close();
  }

 private:
  std::shared_ptr<tessel::store::Box> open() {
    // Every open uses the same folder, name and cipher, so each call sees rows written by earlier
    // ones.
    return tessel::runUntil(tessel::store::Box::open("history_enc", dir_.path().string(),
                                                     tessel::testing::testCipher(),
                                                     std::make_shared<store::ChatSummaries>()));
  }
  tessel::testing::TempDir dir_;
};

TEST(ChatHistoryTest, SettingsJsonTakesDefaultsForMissingAndNullKeys) {
  // Only htm is given, so ut and icc take their defaults, true and false. On the next line a null
  // htm also falls back to false.
  EXPECT_EQ(ChatSettings::fromJson(parse(R"({"htm": true})")), (ChatSettings{true, true, false}));
  EXPECT_EQ(ChatSettings::fromJson(parse(R"({"htm": null, "ut": false, "icc": true})")),
            (ChatSettings{false, false, true}));
  EXPECT_EQ(tessel::json::write(ChatSettings{}.toJson()), R"({"htm":false,"ut":true,"icc":false})");
}

TEST(ChatHistoryTest, CreatedAtWritesMillisecondsAndMicrosecondsOnlyWhenSet) {
  const int64_t base = *tessel::parseIso8601("2024-05-01T09:05:07.250");
  const std::pair<int64_t, const char*> cases[] = {
      {base, "2024-05-01T09:05:07.250"},
      {base + 1, "2024-05-01T09:05:07.250001"},
      {base - 250000, "2024-05-01T09:05:07.000"},
  };
  // base has 250000 microseconds within its second. Milliseconds are always written as three
  // digits, and the six-digit form appears only when the microseconds are not a whole millisecond,
  // as base plus 1 shows. Base minus 250000 lands on .000.
  for (const auto& [micros, text] : cases) {
    ChatHistoryItem item = ChatHistoryItem::single(ChatRole::user, "x", DateTime{micros});
    EXPECT_EQ(item.toJson().find("createdAt")->as<std::string>(), text);
    EXPECT_EQ(ChatHistoryItem::fromJson(item.toJson()).createdAt.micros, micros);
  }
  // A zone suffix is read as well.
  EXPECT_EQ(*tessel::parseIso8601("1970-01-01T00:00:01.5Z"), 1500000);
}

TEST(ChatHistoryTest, JsonLeavesOutAbsentOptionalKeysAndRoundTrips) {
  ChatHistory chat = chatWith({"hello"});
  // A new chat has no name or settings and its item has no toolCallId, so those keys are left out
  // rather than written as null.
  EXPECT_EQ(chat.toJson().find("name"), nullptr);
  EXPECT_EQ(chat.toJson().find("settings"), nullptr);
  EXPECT_EQ(chat.items->front().toJson().find("toolCallId"), nullptr);

  chat.name = "n";
  chat.settings = ChatSettings{true, false, true};
  // This image item with a tool call, and the tool reply after it, give the optional keys values
  // for the round trip below.
  chat.items.edit().push_back(
      ChatHistoryItem::gen({ChatContent("", "img.png", ChatContentType::image)}, ChatRole::assist,
                           std::nullopt, std::vector<ToolCall>{{"c1", {"fn", "{}"}}}));
  chat.items.edit().push_back(ChatHistoryItem::gen({}, ChatRole::tool, "c1"));
  chat.items.edit().push_back(ChatHistoryItem::single(ChatRole::assist, "part"));
  chat.items.edit().back().answerEnd = AnswerEnd::cutOff;
  EXPECT_EQ(chat.items->front().toJson().find("answerEnd"), nullptr);
  EXPECT_EQ(*chat.items->back().toJson().find("answerEnd"), tessel::store::Value("cutOff"));
  chat.items.edit().back().reasoning = "Think first.";
  chat.items.edit().back().thinkingSeconds = 2;
  chat.items.edit().back().usage = TokenUsage{7, 8};
  EXPECT_EQ(chat.items->front().toJson().find("reasoning"), nullptr);
  EXPECT_EQ(chat.items->front().toJson().find("usage"), nullptr);
  EXPECT_EQ(tessel::json::write(*chat.items->back().toJson().find("usage")),
            R"({"promptTokens":7,"completionTokens":8})");
  const ChatHistory back =
      ChatHistory::fromJson(tessel::json::parse(tessel::json::write(chat.toJson())));
  EXPECT_EQ(back.id, chat.id);
  EXPECT_EQ(back.name, chat.name);
  EXPECT_EQ(back.settings, chat.settings);
  EXPECT_EQ(*back.items, *chat.items);
}

TEST(ChatHistoryTest, UnreadableJsonIsRejectedWhole) {
  // Each text fails in one way: the role name assistant, an unknown content type, an unreadable
  // createdAt, a missing createdAt, content that is not a list, and a value that is not an object.
  const char* cases[] = {
      R"({"role":"assistant","content":[],"createdAt":"2024-05-01T09:05:07.250","id":"a"})",
      R"({"role":"user","content":[{"type":"video","raw":"","id":"x"}],"createdAt":"2024-05-01T09:05:07.250","id":"a"})",
      R"({"role":"user","content":[],"createdAt":"yesterday","id":"a"})",
      R"({"role":"user","content":[],"id":"a"})",
      R"({"role":"user","content":"x","createdAt":"2024-05-01T09:05:07.250","id":"a"})",
      R"([1,2])",
  };
  for (const char* text : cases) {
    EXPECT_THROW(ChatHistoryItem::fromJson(parse(text)), tessel::Error) << text;
  }
  EXPECT_THROW(ChatHistory::fromJson(parse(R"({"id":"a"})")), tessel::Error);
}

TEST(ChatHistoryTest, ContentGetsANewIdOnlyWhenGivenNone) {
  EXPECT_EQ(ChatContent("kept", "x", ChatContentType::text).id, "kept");
  const ChatContent a("", "x", ChatContentType::text), b("", "x", ChatContentType::text);
  EXPECT_FALSE(a.id.empty());
  EXPECT_NE(a.id, b.id);
  for (const char c : a.id)
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
  EXPECT_EQ(a.copyWith("y").id, a.id);
}

TEST(ChatHistoryTest, ContainsKeywordsIsCaseSensitiveSubstringSearch) {
  ChatHistory thought = chatWith({"answer"});
  thought.items.edit().front().reasoning = "abc";
  struct Case {
    ChatHistory chat;
    std::vector<std::string> keywords;
    bool found;
  };
  // An empty chat or an empty keyword list finds nothing, and one matching keyword among several
  // is enough.
  Case cases[] = {
      {chatWith({"xxabcxx"}), {"abc"}, true},
      {chatWith({"ABC"}), {"abc"}, false},
      {chatWith({}), {"abc"}, false},
      {chatWith({"abc"}), {}, false},
      {chatWith({"one", "two"}), {"zzz", "tw"}, true},
      {thought, {"abc"}, false},  // the thinking is not searched
  };
  // A chat nobody has open is read from its row.
  StoredChats box;
  // Each case runs once on the chat in memory and once on its stored copy. The stored copy must
  // give the same answer without loading the messages.
  for (const bool stored : {false, true}) {
    for (const Case& each : cases) {
      const ChatHistory chat = stored ? box.stored(each.chat) : each.chat;
      EXPECT_EQ(chat.containsKeywords(each.keywords), each.found)
          << (each.chat.items.empty() ? "" : each.chat.items->front().content.front().raw)
          << (stored ? ", stored" : "");
      EXPECT_FALSE(stored && chat.items.loaded()) << "a search keeps nothing in memory";
    }
  }
}

TEST(ChatHistoryTest, CopiesShareTheMessageListAndKeepToolCalls) {
  ChatHistory chat = chatWith({"a"});
  // copyWith shares the item list, so the push below shows up in renamed as a second item.
  const ChatHistory renamed = chat.copyWith("new", std::nullopt);
  chat.items.edit().push_back(ChatHistoryItem::single(ChatRole::user));
  EXPECT_EQ(renamed.items->size(), 2u);
  EXPECT_EQ(renamed.name, "new");

  const ChatHistoryItem call = ChatHistoryItem::gen({}, ChatRole::assist, std::nullopt,
                                                    std::vector<ToolCall>{{"c", {"f", "{}"}}});
  const ChatHistoryItem copy = call.copyWith({ChatContent("", "t", ChatContentType::text)});
  EXPECT_EQ(copy.toolCalls, call.toolCalls);
  EXPECT_EQ(copy.id, call.id);
  EXPECT_EQ(copy.content.size(), 1u);
}

// A reader's pinned version keeps its messages while the chat changes; copies of the chat
// see the change; without a reader, the list is changed where it is.
TEST(ChatHistoryTest, PinnedMessagesStayAsTheyWere) {
  ChatHistory chat = chatWith({"a"});
  const ChatHistory renamed = chat.copyWith("new", std::nullopt);
  // The pin is taken before the edits, so the edits below must copy the list rather than change
  // the pinned one.
  const std::shared_ptr<const ChatItems> pinned = chat.items.pin();
  chat.items.edit().front().content.front().raw = "changed";
  chat.items.edit().push_back(ChatHistoryItem::single(ChatRole::assist, "b"));
  ASSERT_EQ(pinned->size(), 1u);
  EXPECT_EQ(pinned->front().content.front().raw, "a");
  // renamed shares the list with chat, not with the pin, so it sees both the new text and the new
  // item.
  EXPECT_EQ(renamed.items->size(), 2u);
  EXPECT_EQ(renamed.items->front().content.front().raw, "changed");

  // No pin is held now, so edit must change the same list and its address stays the same.
  const ChatItems* unpinned = &*chat.items;
  chat.items.edit().push_back(ChatHistoryItem::single(ChatRole::user, "c"));
  EXPECT_EQ(&*chat.items, unpinned);
}

// A stored chat nobody has open keeps its messages in its row: the list reads its count and
// last time from its summary, a reader on another thread gets them read for itself alone,
// and the chat reads them for good only when read or changed on its own thread. They are let
// go again only while they are on disk as they are.
TEST(ChatHistoryTest, StoredMessagesAreReadOnlyWhenTheChatReadsThem) {
  StoredChats box;
  ChatHistory written = chatWith({"a", "b"});
  written.items.edit().back().createdAt = DateTime{9};
  const ChatItems before = *written.items;
  ChatHistory chat = box.stored(written);

  EXPECT_FALSE(chat.items.loaded());
  // The count and last time come from the summary: two items, the last with DateTime{9}.
  EXPECT_EQ(chat.items.size(), 2u);
  EXPECT_EQ(chat.items.lastCreatedAt(), DateTime{9});
  EXPECT_EQ(*chat.items.pin(), before);
  EXPECT_FALSE(chat.items.loaded()) << "pinning for a reader leaves the messages in the row";

  // Dereferencing inside the lambda reads the messages on this thread, which loads them into the
  // chat for good. The pin taken after that shares the loaded list.
  const std::shared_ptr<const ChatItems> readerPin = [&] {
    EXPECT_EQ(*chat.items, before);
    return chat.items.pin();
  }();
  EXPECT_TRUE(chat.items.loaded());
  // Nothing was edited since the read, so release may drop the list while the reader's pin still
  // holds it.
  chat.items.release();
  EXPECT_FALSE(chat.items.loaded()) << "unchanged messages are let go";
  EXPECT_EQ(*readerPin, before) << "a reader keeps its pin";

  // editCount is taken before the edit, so markStored below reports only the state before the push
  // as written.
  const uint64_t editsWritten = chat.items.editCount();
  chat.items.edit().push_back(ChatHistoryItem::single(ChatRole::assist, "c"));
  chat.items.release();
  ASSERT_TRUE(chat.items.loaded()) << "a change not on disk is kept";
  // Only the earlier count is marked as stored, so the push is still unsaved and release must keep
  // the list.
  chat.items.markStored(editsWritten, nullptr);
  chat.items.release();
  ASSERT_EQ(chat.items->size(), 3u) << "what was written before the change is not the change";
  EXPECT_EQ(chat.items->back().content.front().raw, "c");

  const ChatHistory empty = box.stored(ChatHistory::empty());
  EXPECT_TRUE(empty.items.empty());
  EXPECT_EQ(empty.items.lastCreatedAt(), std::nullopt);
  EXPECT_FALSE(empty.items.loaded());
}

// Reading ahead on a worker gives what reading on the spot would. A row that is gone by then
// gives an error there and no messages here, and marks the chat as one not to write.
TEST(ChatHistoryTest, StoredMessagesLoadOnAWorkerAndAMissingRowIsMarked) {
  StoredChats box;
  const ChatHistory chat = box.stored(chatWith({"a"}));
  tessel::runUntil(chat.items.load());
  ASSERT_TRUE(chat.items.loaded());
  EXPECT_EQ(chat.items->front().content.front().raw, "a");

  // The same missing row is tried once by reading on the spot and once through load on a worker.
  for (const bool onWorker : {false, true}) {
    const ChatHistory gone = box.stored(chatWith({"b"}));
    box.removeRow(gone.id);
    if (onWorker) {
      // On a worker the missing row is an error, while reading on the spot gives an empty list.
      // Both mark the chat unreadable, and the other chat from the same box stays readable.
      EXPECT_THROW(tessel::runUntil(gone.items.load()), tessel::Error);
    } else {
      EXPECT_TRUE(gone.items->empty());
    }
    EXPECT_TRUE(gone.items.unreadable()) << onWorker;
    EXPECT_FALSE(chat.items.unreadable());
  }
}

// What a backup writes on a worker: the chat as it was, whatever the chat does after.
TEST(ChatHistoryTest, AFrozenCopyKeepsItsMessagesWhileTheChatChanges) {
  StoredChats box;
  ChatHistory chat = chatWith({"a"});
  const ChatHistory frozen = chat.frozen();
  chat.items.edit().front().content.front().raw = "changed";
  chat = box.stored(chat);
  // One frozen copy is taken from a chat in memory before its edit, and this one from a chat read
  // back from the box before another item is pushed.
  const ChatHistory frozenStored = chat.frozen();
  chat.items.edit().push_back(ChatHistoryItem::single(ChatRole::assist, "b"));

  EXPECT_EQ(frozen.items.pin()->front().content.front().raw, "a");
  ASSERT_EQ(frozenStored.items.pin()->size(), 1u);
  EXPECT_EQ(frozenStored.items.pin()->front().content.front().raw, "changed");
  EXPECT_EQ(chat.items->size(), 2u);
}

TEST(ChatHistoryTest, HelpChatStopsBeingTheHelpOnceTheUserWrites) {
  // A chat built by example with the help title counts as the initial help only for that same
  // title, and only until the user adds a message.
  ChatHistory help =
      ChatHistory::example("Help", std::string("Report issues at ") + build_settings::issueUrl);
  EXPECT_TRUE(help.isInitHelp("Help"));
  EXPECT_FALSE(help.isInitHelp("Hilfe"));
  help.items.edit().push_back(ChatHistoryItem::single(ChatRole::user, "hi"));
  EXPECT_FALSE(help.isInitHelp("Help"));
}

TEST(ChatHistoryTest, EnumHelpers) {
  EXPECT_EQ(chatRoleFromString("assist"), ChatRole::assist);
  EXPECT_EQ(chatRoleFromString("assistant"), std::nullopt);
  EXPECT_EQ(chatRoleFromByte(7), ChatRole::user);
  EXPECT_EQ(chatContentTypeFromByte(9), ChatContentType::text);
  EXPECT_EQ(chatTypeFromByte(1), ChatType::img);
  // localized returns the given text for the user role, and a gear emoji for system when the text
  // is empty.
  EXPECT_EQ(localized(ChatRole::user, "🐱"), "🐱");
  EXPECT_EQ(localized(ChatRole::system, ""), "⚙\uFE0F");
}

TEST(ChatHistoryTest, RoleColoursSetOneChannelOfThePrimaryAtHalfOpacity) {
  constexpr uint32_t primary = 0xFF102030;
  // The alpha byte goes from FF to 80 for every role. User keeps its colour bytes, assist sets the
  // last byte to E9, system sets the top colour byte to E9, and tool sets the last byte to 21.
  EXPECT_EQ(color(ChatRole::user, primary), 0x80102030u);
  EXPECT_EQ(color(ChatRole::assist, primary), 0x801020E9u);
  EXPECT_EQ(color(ChatRole::system, primary), 0x80E92030u);
  EXPECT_EQ(color(ChatRole::tool, primary), 0x80102021u);
}

}  // namespace
}  // namespace quorix::chat

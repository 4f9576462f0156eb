/*
 * Covers the chat markdown export and two built-in tools, memory and history. toMarkdown writes
 * each message under a role marker, using the stored avatar for the user and leaving out
 * reasoning. TfMemory appends a note to the stored memories once and confirms it. TfHistory
 * searches stored chats by keywords and returns titles or whole chats as markdown. The history
 * fixture replaces all stored chats with five whose newest activity comes first.
 */
#include <gtest/gtest.h>

#include "quorix_app/core/chat/chat_markdown.h"
#include "quorix_app/core/tools/tf_history.h"
#include "quorix_app/core/tools/tf_memory.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"

namespace quorix::tools {
namespace {

using chat::ChatContent;
using chat::ChatContentType;
using chat::ChatHistory;
using chat::ChatHistoryItem;
using chat::ChatRole;
using tessel::runUntil;
using tessel::store::DateTime;
using tessel::store::Value;

Value args(const char* json) { return tessel::json::parse(json); }

std::vector<std::string> texts(const ToolResult& result) {
  std::vector<std::string> out;
  // Calls value() on the result, so it is used only on results that hold pieces.
  for (const ChatContent& piece : result.value()) out.push_back(piece.raw);
  return out;
}

TEST(ChatMarkdown, MessagesAndChats) {
  runUntil(store::Stores::setting().avatar().put("🧐"));
  ChatHistory chat = ChatHistory::empty();
  chat.items.edit().push_back(ChatHistoryItem::single(ChatRole::user, "Hi"));
  chat.items.edit().push_back(ChatHistoryItem::single(ChatRole::assist, "Hello"));
  chat.items.edit().back().reasoning = "The thinking stays out.";
  // The user's marker is the avatar, each message ends in a newline, and reasoning is left out.
  EXPECT_EQ(chat::toMarkdown(chat), "🧐\nHi\n🤖\nHello\n");
  EXPECT_EQ(chat::toMarkdown(ChatHistory::empty()), "");

  ChatHistoryItem look =
      ChatHistoryItem::gen({ChatContent("", "Look", ChatContentType::text),
                            ChatContent("", "file:///tmp/a.png", ChatContentType::image),
                            ChatContent("", "/data/a.m4a", ChatContentType::audio)},
                           ChatRole::tool);
  look.id = "x1";
  // A single message gets no marker; an image becomes ![id](path) and audio [id](path), joined by
  // newlines with no trailing one.
  EXPECT_EQ(chat::toMarkdown(look), "Look\n![x1](file:///tmp/a.png)\n[x1](/data/a.m4a)");
  chat.items.edit().assign({look, ChatHistoryItem::single(ChatRole::system, "s")});
  // Tool and system messages get their own markers.
  EXPECT_EQ(chat::toMarkdown(chat),
            "🛠️\nLook\n![x1](file:///tmp/a.png)\n[x1](/data/a.m4a)\n⚙️\ns\n");
}

TEST(TfMemory, AppendsTheNoteAndConfirmsIt) {
  auto memories = store::Stores::tool().memories();
  runUntil(memories.put({"first"}));
  TfMemory memory;
  EXPECT_EQ(texts(runUntil(memory.run(args(R"({"memory":"Paris"})"), {}))),
            std::vector<std::string>{l10n::l10n.memoryAdded("Paris")});
  EXPECT_EQ(memories.fetch(), (std::vector<std::string>{"first", "Paris"}));
  // A missing memory argument gives an empty result rather than an error, while a non-string one
  // throws.
  EXPECT_FALSE(runUntil(memory.run(args("{}"), {})));
  EXPECT_THROW(runUntil(memory.run(args(R"({"memory":[1]})"), {})), tessel::Error);
  // The summary shows <?> when no memory is given.
  EXPECT_EQ(memory.summary(args("{}")), l10n::l10n.memoryTip("<?>"));
  runUntil(memory.run(args(R"({"memory":"Paris"})"), {}));
  // Adding the same note again leaves a single copy.
  EXPECT_EQ(memories.fetch(), (std::vector<std::string>{"first", "Paris"})) << "kept once";
}

class TfHistoryTest : public ::testing::Test {
 protected:
  // Five chats, newest activity first: c0 .. c4.
  void SetUp() override {
    const auto& history = store::Stores::history();
    for (const std::string& key : history.box().keys()) runUntil(history.remove(key));
    const std::vector<std::string> texts = {"now", "about Paris", "about paris", "ok", "Paris"};
    for (int i = 0; i < 5; ++i) {
      auto chat = std::make_shared<ChatHistory>(ChatHistory::empty());
      chat->id = "c" + std::to_string(i);
      // c3 gets no name, so its title comes back as the untitled label.
      if (i != 3) chat->name = "t" + std::to_string(i);
      chat->items.edit().push_back(
          ChatHistoryItem::single(ChatRole::user, texts[i], DateTime{(10 - i) * 1'000'000}));
      runUntil(history.put(chat));
    }
  }

  std::vector<std::string> titles(const char* json) {
    return texts(runUntil(tool.run(args(json), {})));
  }

  TfHistory tool;
};

TEST_F(TfHistoryTest, TakesChatsByKeywordsAndCount) {
  const std::string untitled = l10n::l10n.untitled();
  const struct {
    const char* args;
    std::vector<std::string> titles;
  } cases[] = {
      {R"({"keywords":[],"onlyTitles":true})", {"t1", "t2", untitled}},
      {R"({"keywords":[],"onlyTitles":true,"count":-1})", {"t0", "t1", "t2", untitled, "t4"}},
      {R"({"keywords":["nope"],"onlyTitles":true,"count":-1})", {"t0", "t1", "t2", untitled, "t4"}},
      {R"({"keywords":["Paris",7],"onlyTitles":true,"count":5})", {"t1", "t4"}},
      {R"({"keywords":["paris"],"onlyTitles":true,"count":1})", {"t2"}},
  };
  // Without a count the expected titles are t1, t2 and untitled c3, and count -1 returns all five.
  // A keyword that matches nothing also returns all five. Matching is case-sensitive and skips the
  // non-string 7, so Paris finds t1 and t4, while paris with count 1 finds t2.
  for (const auto& each : cases) EXPECT_EQ(titles(each.args), each.titles) << each.args;
}

TEST_F(TfHistoryTest, SendsWholeChatsOrNothingWithoutKeywords) {
  runUntil(store::Stores::setting().avatar().put("🧐"));
  // Without onlyTitles, a match comes back as the chat's markdown.
  EXPECT_EQ(titles(R"({"keywords":["paris"]})"), std::vector<std::string>{"🧐\nabout paris\n"});
  // Keywords missing altogether give an empty result.
  EXPECT_FALSE(runUntil(tool.run(args(R"({"count":3})"), {})));
  // keywords given as a string, or count given as a string, throws.
  EXPECT_THROW(runUntil(tool.run(args(R"({"keywords":"Paris"})"), {})), tessel::Error);
  EXPECT_THROW(runUntil(tool.run(args(R"({"keywords":[],"count":"2"})"), {})), tessel::Error);
  EXPECT_EQ(tool.summary(args(R"({"keywords":["a","b"]})")), l10n::l10n.historyToolHelp({"a", "b"}));
}

}  // namespace
}  // namespace quorix::tools

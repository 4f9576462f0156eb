#include "quorix_app/core/home/chat_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorix::home {
namespace {

using chat::ChatContent;
using chat::ChatContentType;
using chat::ChatHistory;
using chat::ChatHistoryItem;
using chat::ChatRole;

ChatHistory chat(const char* id, std::optional<std::string> name,
                 std::vector<std::string> messages = {}) {
  ChatHistory made{id};
  made.name = std::move(name);
  for (auto& text : messages) made.items->push_back(ChatHistoryItem::single(ChatRole::user, text));
  return made;
}

std::vector<std::string> idsFound(const std::vector<ChatHistory>& chats, const std::string& query) {
  std::vector<std::string> ids;
  for (const ChatHistory& found : searchChats(chats, query)) ids.push_back(found.id);
  return ids;
}

TEST(ChatSearch, FindsNamesAndMessageTextIgnoringCaseInListOrder) {
  const std::vector<ChatHistory> chats = {
      chat("lower-text", std::nullopt, {"first", "well, hello there"}),
      chat("other", "Greetings", {"goodbye"}),
      chat("caps-name", "HELLO WORLD"),
      chat("accents", "Über uns", {"ÉCOLE"}),
      chat("split", std::nullopt, {"hel", "lo"}),
  };
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  };
  // "split" never matches "hello": its messages are joined by a line break.
  const Case cases[] = {
      {"Hello", {"lower-text", "caps-name"}},
      {"hello", {"lower-text", "caps-name"}},
      {"", {}},
      {"école", {"accents"}},
      {"ÜBER", {"accents"}},
      {"nowhere", {}},
  };
  for (const Case& each : cases) {
    EXPECT_THAT(idsFound(chats, each.query), ::testing::ElementsAreArray(each.expected))
        << each.query;
  }
}

TEST(ChatSearch, MatchesImagesByTheirMarkdownLink) {
  ChatHistory withImage = chat("image", std::nullopt);
  ChatHistoryItem item = ChatHistoryItem::single(ChatRole::user, "look");
  item.content.emplace_back("", "/home/u/Photos/Sunset.png", ChatContentType::image);
  withImage.items->push_back(item);
  EXPECT_THAT(idsFound({withImage}, "sunset.png"), ::testing::ElementsAre("image"));
}

TEST(ChatSearch, SnapshotKeepsItsOwnMessages) {
  ChatMap chats({{"a", std::make_shared<ChatHistory>(chat("a", "A", {"one"}))}});
  const std::vector<ChatHistory> copies = snapshotChats(chats);
  chats.find("a")->items->push_back(ChatHistoryItem::single(ChatRole::assist, "two"));
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].items->size(), 1u);
  EXPECT_EQ(copies[0].name, "A");
}

}  // namespace
}  // namespace quorix::home

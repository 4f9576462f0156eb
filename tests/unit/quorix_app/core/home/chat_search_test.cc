#include "quorix_app/core/home/chat_search.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tessel/async/run_until.h"

namespace quorix::home {
namespace {

using chat::ChatContent;
using chat::ChatContentType;
using chat::ChatHistory;
using chat::ChatHistoryItem;
using chat::ChatRole;

store::ChatRef chat(const std::string& id, std::optional<std::string> name,
                    std::vector<std::string> messages = {}) {
  auto made = std::make_shared<ChatHistory>(ChatHistory{id});
  made->name = std::move(name);
  for (auto& text : messages) {
    made->items.edit().push_back(ChatHistoryItem::single(ChatRole::user, text));
  }
  return made;
}

ChatMap mapOf(const std::vector<store::ChatRef>& chats) {
  std::vector<ChatMap::Entry> entries;
  for (const store::ChatRef& each : chats) entries.emplace_back(each->id, each);
  return ChatMap(std::move(entries));
}

std::vector<std::string> idsFound(const ChatMap& chats, const std::string& query) {
  std::vector<std::string> ids;
  for (const store::ChatRef& found : tessel::runUntil(searchChats(snapshotChats(chats), query))) {
    ids.push_back(found->id);
  }
  return ids;
}

TEST(ChatSearch, FindsNamesAndMessageTextIgnoringCaseInListOrder) {
  const store::ChatRef withImage = chat("image", std::nullopt);
  ChatHistoryItem look = ChatHistoryItem::single(ChatRole::user, "look");
  look.id = "look-id";
  look.content.emplace_back("", "/home/u/Photos/Sunset.png", ChatContentType::image);
  withImage->items.edit().push_back(look);
  const ChatMap chats = mapOf({
      chat("lower-text", std::nullopt, {"first", "well, hello there"}),
      chat("other", "Greetings", {"goodbye"}),
      chat("caps-name", "HELLO WORLD"),
      chat("accents", "Über uns", {"ÉCOLE"}),
      chat("split", std::nullopt, {"hel", "lo"}),
      chat("cyrillic", std::nullopt, {"Привет, МИР"}),
      chat("german", "Straßenbahn", {"GRÜẞE"}),
      withImage,
  });
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  };
  // Messages are joined by a line break, and an image counts as its Markdown link.
  const Case cases[] = {
      {"Hello", {"lower-text", "caps-name"}},
      {"hello", {"lower-text", "caps-name"}},
      {"", {}},
      {"école", {"accents"}},
      {"ÜBER", {"accents"}},
      {"мир", {"cyrillic"}},
      {"привет, мир", {"cyrillic"}},
      {"STRASSENBAHN", {}},
      {"STRAẞEN", {"german"}},
      {"grüße", {"german"}},
      {"hel\nLO", {"split"}},
      {"sunset.png", {"image"}},
      {"look\n![look-id](", {"image"}},
      {"nowhere", {}},
  };
  // Open chats are read as they are; the others from their packed messages.
  for (const bool packed : {false, true}) {
    if (packed) {
      for (const auto& [id, each] : chats.entries()) each->items.pack();
    }
    for (const Case& each : cases) {
      EXPECT_THAT(idsFound(chats, each.query), ::testing::ElementsAreArray(each.expected))
          << each.query << (packed ? ", packed" : "");
    }
  }
}

// Messages appended on the loop while the workers read: the search answers for the chats as
// they were when it started, and the next search sees the new messages.
TEST(ChatSearch, SeesTheChatsAsTheyWereWhenItStarted) {
  std::vector<store::ChatRef> many;
  for (int index = 0; index < 2000; ++index) {
    many.push_back(chat(std::to_string(index), std::nullopt, {"some plain words", "and more"}));
  }
  const ChatMap chats = mapOf(many);
  ChatSnapshot snapshot = snapshotChats(chats);
  struct Appender {
    store::ChatRef chat;
    int left = 300;
  } appender{many.front()};
  const guint source = g_idle_add(
      [](gpointer data) -> gboolean {
        auto& appending = *static_cast<Appender*>(data);
        appending.chat->items.edit().push_back(ChatHistoryItem::single(ChatRole::assist, "needle"));
        return --appending.left > 0;
      },
      &appender);
  const auto found = tessel::runUntil(searchChats(std::move(snapshot), "NEEDLE"));
  if (appender.left > 0) g_source_remove(source);

  EXPECT_TRUE(found.empty());
  EXPECT_THAT(idsFound(chats, "needle"), ::testing::ElementsAre("0"));
  EXPECT_EQ(many.front()->items->size(), 2u + 300u - static_cast<size_t>(appender.left));
}

}  // namespace
}  // namespace quorix::home

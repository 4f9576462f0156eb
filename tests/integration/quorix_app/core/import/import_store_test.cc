/*
 * Tests storeImported, which writes the chats and images of an ImportReport into the history
 * store. With skipping on, a chat is skipped when its id is already stored or when a stored chat
 * has the same messages; matching titles alone do not count. When an image write fails, the call
 * throws and leaves no chat stored and no image behind. SetUp empties the history store and stores
 * one empty chat named Trip.
 */
#include "quorix_app/core/import/import_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quorix_app/core/import/openai_convertor.h"
#include "quorix_app/data/store/stores.h"
#include "support/temp_dir.h"
#include "tessel/async/run_until.h"
#include "tessel/utils/file_bytes.h"

namespace quorix::import {
namespace {

using chat::ChatHistory;
using tessel::runUntil;

class ImportStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& box = store::Stores::history().box();
    for (const auto& key : box.keys()) runUntil(box.remove(key));
    runUntil(store::Stores::history().put(named("Trip")));
  }
  static std::shared_ptr<ChatHistory> named(std::string name) {
    auto chat = std::make_shared<ChatHistory>(ChatHistory::empty());
    chat->name = std::move(name);
    return chat;
  }
  static std::vector<std::string> storedNames() {
    std::vector<std::string> names;
    // Sorting makes the comparison independent of the order the store returns chats in.
    for (const auto& [id, chat] : store::Stores::history().fetchAll()) names.push_back(*chat->name);
    std::sort(names.begin(), names.end());
    return names;
  }
  ImportReport twoChats() const {
    ImportReport report;
    report.chats = {*named("Trip"), *named("Recipes")};
    // An image path inside the temporary folder, with its bytes.
    report.images = {{(dir.path() / "picture.png").string(), "bytes"}};
    return report;
  }
  tessel::testing::TempDir dir;
};

// One conversation of an OpenAI export: a root and one user message.
std::string conversation(const std::string& title, const std::string& text, double time) {
  // Builds the JSON with a root node and one user message. Title and text are inserted unescaped,
  // so they must not contain quotes.
  return R"({"title": ")" + title + R"(", "mapping": {"r": {"parent": null, "children": ["m"]},
    "m": {"parent": "r", "children": [], "message": {"author": {"role": "user"},
      "content": {"parts": [")" +
         text + R"("]}, "create_time": )" + std::to_string(time) + "}}}}";
}

TEST_F(ImportStoreTest, ChatsAlreadyHereAreKnownByTheirMessagesNotTheirTitles) {
  const std::string path = (dir.path() / "conversations.json").string();
  // Three conversations: two titled New Chat with different texts, and one titled Trip whose text
  // and time match the first.
  std::ofstream(path) << "[" << conversation("New Chat", "Plan a trip", 1700000000.5) << ","
                      << conversation("New Chat", "Bake bread", 1700000100.5) << ","
                      << conversation("Trip", "Plan a trip", 1700000000.5) << "]";
  auto importFile = [&](bool skipPresent) {
    return runUntil(storeImported(runUntil(OpenAIConvertor::fromFileOnWorker(path)), skipPresent));
  };
  // A stored "New Chat" with other words holds back none of the file's chats.
  runUntil(store::Stores::history().put(named("New Chat")));

  // On the first run the stored Trip and New Chat have no messages, so none of the three matches
  // and all are added.
  ImportStored first = importFile(true);
  EXPECT_EQ(first.added, 3u);
  EXPECT_EQ(first.skipped, 0u);
  ImportStored again = importFile(true);
  EXPECT_EQ(again.added, 0u) << "the same file twice adds nothing";
  EXPECT_EQ(again.skipped, 3u);
  // The store holds the initial Trip and New Chat plus the three added, because the second run
  // added none.
  EXPECT_EQ(storedNames(),
            (std::vector<std::string>{"New Chat", "New Chat", "New Chat", "Trip", "Trip"}));

  // Without skipping, the same three are added again.
  ImportStored everything = importFile(false);
  EXPECT_EQ(everything.added, 3u);
  EXPECT_EQ(everything.skipped, 0u);
}

TEST_F(ImportStoreTest, AChatWithAStoredChatsIdIsAlreadyHere) {
  ImportReport report = twoChats();
  for (ChatHistory& chat : report.chats) {
    chat.items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::user, chat.id));
  }
  // Gives the second chat the id of the one stored chat, so only that chat counts as present. The
  // report's image is still written.
  report.chats[1].id = store::Stores::history().fetchAll().at(0).first;
  const ImportStored stored = runUntil(storeImported(std::move(report), true));
  EXPECT_EQ(stored.added, 1u);
  EXPECT_EQ(stored.skipped, 1u);
  EXPECT_EQ(tessel::readFileBytes((dir.path() / "picture.png").string()), "bytes");
}

TEST_F(ImportStoreTest, APictureThatCannotBeWrittenStoresNothing) {
  ImportReport report = twoChats();
  report.images.push_back({(dir.path() / "no/such/dir/x.png").string(), "bytes"});
  EXPECT_THROW(runUntil(storeImported(std::move(report), false)), tessel::Error);
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"Trip"}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "picture.png"));
}

}  // namespace
}  // namespace quorix::import

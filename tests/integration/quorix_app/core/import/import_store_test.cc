#include "quorix_app/core/import/import_store.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    for (const auto& [id, chat] : store::Stores::history().fetchAll()) names.push_back(*chat->name);
    std::sort(names.begin(), names.end());
    return names;
  }
  ImportReport twoChats() const {
    ImportReport report;
    report.chats = {*named("Trip"), *named("Recipes")};
    report.images = {{(dir.path() / "picture.png").string(), "bytes"}};
    return report;
  }
  tessel::testing::TempDir dir;
};

TEST_F(ImportStoreTest, SkipSameTitleLeavesOutChatsNamedLikeStoredOnes) {
  EXPECT_EQ(runUntil(storeImported(twoChats(), true)), 1u);
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"Recipes", "Trip"}));
  EXPECT_EQ(tessel::readFileBytes((dir.path() / "picture.png").string()), "bytes");

  EXPECT_EQ(runUntil(storeImported(twoChats(), false)), 2u);
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"Recipes", "Recipes", "Trip", "Trip"}))
      << "the stored chat stays beside the imported one";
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

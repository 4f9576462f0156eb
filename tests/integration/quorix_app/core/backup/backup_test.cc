#include "quorix_app/core/backup/backup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quorix_app/core/backup/safety_copy.h"
#include "quorix_app/data/store/stores.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"
#include "tessel/log/logger.h"
#include "tessel/store/box_x.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/paths.h"

namespace quorix::backup {
namespace {

using chat::ChatConfig;
using chat::ChatHistory;
using tessel::runUntil;
using tessel::store::Box;
using tessel::store::Value;

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto* store : store::Stores::all()) clear(store->box());
    subscription = tessel::log::Logger::onRecord([this](const tessel::log::Record& record) {
      if (record.loggerName == "Backup") logged.push_back(record.message);
    });
  }

  static void clear(Box& box) {
    for (const auto& key : box.keys()) runUntil(box.remove(key));
  }
  static void stampAll(int64_t millis) {
    for (auto* store : store::Stores::all()) {
      runUntil(store->box().put(std::string(tessel::store::kLastModifiedKey), Value(millis)));
    }
  }
  static std::shared_ptr<ChatHistory> chatWith(const std::string& id, const std::string& text) {
    auto chat = std::make_shared<ChatHistory>(ChatHistory::empty());
    chat->id = id;
    chat->items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::user, text));
    return chat;
  }
  static void settle() { tessel::testing::runFor(std::chrono::milliseconds(20)); }

  std::vector<std::string> logged;
  tessel::log::Subscription subscription;
};

TEST_F(BackupTest, AnOlderOrEqualBackupIsSkippedUnlessForced) {
  runUntil(store::Stores::history().put(chatWith("local", "mine")));
  stampAll(1000);
  Backup backup;
  backup.lastModTime = 1000;
  runUntil(backup.merge());
  EXPECT_TRUE(store::Stores::history().box().containsKey("local"));
  EXPECT_EQ(logged, std::vector<std::string>{"Skip merge, local is newer"});

  backup.lastModTime = 999;
  runUntil(backup.merge(true));
  settle();
  EXPECT_FALSE(store::Stores::history().box().containsKey("local"));
  EXPECT_EQ(logged.back(), "Merge done");
}

TEST_F(BackupTest, MergeReplacesChatsProfilesAndToolsButKeepsTheDefaultProfile) {
  runUntil(store::Stores::history().put(chatWith("b", "local b")));
  runUntil(store::Stores::history().put(chatWith("c", "local c")));
  runUntil(store::Stores::config().put(ChatConfig::defaults()));
  runUntil(store::Stores::config().put(ChatConfig::defaults().copyWith({.id = "p1"})));
  runUntil(store::Stores::tool().enabled().put(true));
  stampAll(1000);

  Backup backup;
  backup.lastModTime = 2000;
  backup.history = {*chatWith("a", "remote a"), *chatWith("b", "remote b"), *chatWith("a", "dup")};
  backup.configs = {ChatConfig::defaults().copyWith({.id = "p2"})};
  backup.tools = {{"memories", Value(tessel::store::List{Value("likes tea")})}};
  const int64_t before = tessel::nowMillis();
  runUntil(backup.merge());
  settle();

  auto& history = store::Stores::history();
  EXPECT_EQ(history.box().get("a")->recordAs<ChatHistory>()->items->front().content[0].raw,
            "remote a");
  EXPECT_EQ(history.box().get("b")->recordAs<ChatHistory>()->items->front().content[0].raw,
            "remote b");
  EXPECT_FALSE(history.box().containsKey("c"));
  EXPECT_GE(tessel::store::lastModified(history.box()), before);

  const Box& configs = store::Stores::config().box();
  EXPECT_TRUE(configs.containsKey("defaultId")) << "the default profile stays";
  EXPECT_TRUE(configs.containsKey("p2"));
  EXPECT_FALSE(configs.containsKey("p1"));
  EXPECT_EQ(store::Stores::tool().box().keys(), std::vector<std::string>{"memories"});
  EXPECT_EQ(store::Stores::tool().memories().fetch(), std::vector<std::string>{"likes tea"});
}

std::vector<std::filesystem::path> safetyCopies() {
  std::vector<std::filesystem::path> copies;
  for (const auto& entry : std::filesystem::directory_iterator(tessel::Paths::doc())) {
    if (entry.path().filename().string().starts_with(safetyCopyPrefix)) {
      copies.push_back(entry.path());
    }
  }
  std::ranges::sort(copies);
  return copies;
}

TEST_F(BackupTest, EveryMergeFirstKeepsWhatItReplacesInASafetyCopyOfWhichTheNewestStay) {
  for (const auto& copy : safetyCopies()) std::filesystem::remove(copy);
  Backup backup;
  backup.lastModTime = 1;
  runUntil(store::Stores::history().put(chatWith("kept", "mine")));
  runUntil(backup.merge());
  EXPECT_TRUE(safetyCopies().empty()) << "a skipped merge replaces nothing";

  for (size_t i = 0; i < safetyCopiesKept + 2; ++i) {
    runUntil(store::Stores::history().put(chatWith("local" + std::to_string(i), "mine")));
    runUntil(backup.merge(true));
    settle();
  }
  const auto copies = safetyCopies();
  ASSERT_EQ(copies.size(), safetyCopiesKept);
  std::stringstream newest;
  newest << std::ifstream(copies.back()).rdbuf();
  const Backup replaced = Backup::fromJsonString(newest.str());
  ASSERT_EQ(replaced.history.size(), 1u);
  EXPECT_EQ(replaced.history[0].id, "local" + std::to_string(safetyCopiesKept + 1));
  struct stat info {};
  ASSERT_EQ(stat(copies.back().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the copy holds API keys";
  EXPECT_THAT(logged, ::testing::Contains("Kept the local state before the merge in " +
                                          copies.back().string()));
}

TEST_F(BackupTest, ReadingRulesTakeWhatDecodesAndDefaultTheRest) {
  const Backup loose = Backup::fromJsonString(R"({"version":"2"})");
  EXPECT_EQ(loose.version, 1);
  EXPECT_EQ(loose.lastModTime, 0);
  EXPECT_TRUE(loose.history.empty() && loose.configs.empty() && loose.tools.empty());

  const std::string valid = tessel::json::write(chatWith("ok", "hi")->toJson());
  const Backup mixed = Backup::fromJsonString(R"({"version":2,"lastModTime":5,"history":[7,)" +
                                              valid + R"(,{"id":3}],"tools":[1]})");
  ASSERT_EQ(mixed.history.size(), 1u);
  EXPECT_EQ(mixed.history[0].id, "ok");
  EXPECT_EQ(mixed.lastModTime, 5);
  EXPECT_TRUE(mixed.tools.empty());

  for (const char* bad : {"", "[1,2]", "{\"version\":", "not json"}) {
    EXPECT_THROW(Backup::fromJsonString(bad), tessel::Error) << bad;
  }
}

TEST_F(BackupTest, TheBackupFileRoundTripsAndOnlyItsOwnerReadsIt) {
  runUntil(store::Stores::history().put(chatWith("x", "你好 👋")));
  runUntil(store::Stores::config().put(ChatConfig::defaults().copyWith({.key = "sk-secret"})));
  runUntil(Backup::backupToFile());

  struct stat info {};
  ASSERT_EQ(stat(tessel::Paths::bak().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::stringstream text;
  text << std::ifstream(tessel::Paths::bak()).rdbuf();
  EXPECT_TRUE(text.str().starts_with(R"({"version":2,"history":[)")) << text.str().substr(0, 40);
  const Backup read = Backup::fromJsonString(text.str());
  ASSERT_EQ(read.history.size(), 1u);
  EXPECT_TRUE(read.history[0].items.pinAsIs().packed) << "read for the store, not for the screen";
  EXPECT_EQ(read.history[0].items->front().content[0].raw, "你好 👋");
  EXPECT_EQ(read.configs.at(0).key, "sk-secret");
  EXPECT_EQ(read.lastModTime, store::Stores::lastModTime());
}

}  // namespace
}  // namespace quorix::backup

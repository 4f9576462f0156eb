/*
 * Exercises backups against the program's real stores: restoring and replacing local data, merging
 * chats, profiles and tool settings by change time, carrying deletions, keeping safety copies
 * before a merge that overwrites, decoding loose JSON, and writing the backup file. The stores
 * live for the whole process, so every test starts by emptying each store's box in SetUp. Each
 * test also records the messages of the "Backup" logger, so it can check what a merge reported.
 * After a merge or replace, a test calls settle before reading boxes back.
 */
#include "quorix_app/core/backup/backup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quorix_app/core/backup/safety_copy.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/store/stores.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"
#include "tessel/log/logger.h"
#include "tessel/store/box_x.h"
#include "tessel/store/entry_times.h"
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
  // Empties every store first, because the stores outlive a single test; only records from the
  // "Backup" logger are kept.
  void SetUp() override {
    for (auto* store : store::Stores::all()) clear(store->box());
    subscription = tessel::log::Logger::onRecord([this](const tessel::log::Record& record) {
      if (record.loggerName == "Backup") logged.push_back(record.message);
    });
  }

  // Waits on each removal in turn, so the box is empty when the call returns.
  static void clear(Box& box) {
    for (const auto& key : box.keys()) runUntil(box.remove(key));
  }
  // One user message whose first content piece carries `text`; the tests read it back through
  // items->front().content[0].raw.
  static std::shared_ptr<ChatHistory> chatWith(const std::string& id, const std::string& text) {
    auto chat = std::make_shared<ChatHistory>(ChatHistory::empty());
    chat->id = id;
    chat->items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::user, text));
    return chat;
  }
  // Runs the event loop for 20 ms after a merge, before the boxes are read back.
  static void settle() { tessel::testing::runFor(std::chrono::milliseconds(20)); }

  // Logged messages in arrival order; a test may check the last one or search all of them.
  std::vector<std::string> logged;
  tessel::log::Subscription subscription;
};

// The backup has no change times: lastModTime is 1 and its chat has no changedAt. A restore only
// adds "old" next to "local", so added is 1 and no safety copy is made; replaceLocal then drops
// "local".
TEST_F(BackupTest, ARestoreJoinsTheBackupsChatsWithTheLocalOnesAndReplaceEmptiesTheRest) {
  runUntil(store::Stores::history().put(chatWith("local", "mine")));
  // A backup written before chats carried change times.
  const Backup old = Backup::fromJsonString(
      R"({"version":2,"history":[{"id":"old","items":[]}],"configs":[],"tools":{},"lastModTime":1})");
  const Backup::MergeReport merged = runUntil(old.merge(MergeMode::restore));
  settle();
  EXPECT_TRUE(store::Stores::history().box().containsKey("local"));
  EXPECT_TRUE(store::Stores::history().box().containsKey("old"));
  EXPECT_EQ(merged.added, 1u);
  EXPECT_FALSE(merged.safetyCopy) << "a merge that only adds replaces nothing";

  runUntil(old.replaceLocal());
  settle();
  EXPECT_FALSE(store::Stores::history().box().containsKey("local"));
  EXPECT_TRUE(store::Stores::history().box().containsKey("old"));
  EXPECT_EQ(logged.back(), "Merge done");
}

TEST_F(BackupTest, ReplaceLocalReplacesChatsProfilesAndToolsButKeepsTheDefaultProfile) {
  runUntil(store::Stores::history().put(chatWith("b", "local b")));
  runUntil(store::Stores::history().put(chatWith("c", "local c")));
  runUntil(store::Stores::config().put(ChatConfig::defaults()));
  runUntil(store::Stores::config().put(ChatConfig::defaults().copyWith({.id = "p1"})));
  runUntil(store::Stores::tool().enabled().put(true));

  Backup backup;
  // Chat "a" appears twice, yet added is 2, so a duplicate id is stored once; removed is 2 for the
  // local chats "b" and "c".
  backup.history = {*chatWith("a", "remote a"), *chatWith("b", "remote b"), *chatWith("a", "dup")};
  backup.configs = {ChatConfig::defaults().copyWith({.id = "p2"})};
  backup.tools = {{"memories", Value(tessel::store::List{Value("likes tea")})}};
  // Taken before the replace, so the history box's last-modified time must not fall behind it.
  const int64_t before = tessel::nowMillis();
  const Backup::MergeReport report = runUntil(backup.replaceLocal());
  settle();
  EXPECT_EQ(report.removed, 2u) << "the local chats, not the store's own entries";
  EXPECT_EQ(report.added, 2u) << "a chat listed twice is stored once";

  auto& history = store::Stores::history();
  EXPECT_EQ(history.box().get("a")->recordAs<ChatHistory>()->items->front().content[0].raw,
            "remote a");
  EXPECT_EQ(history.box().get("b")->recordAs<ChatHistory>()->items->front().content[0].raw,
            "remote b");
  EXPECT_FALSE(history.box().containsKey("c"));
  EXPECT_GE(tessel::store::lastModified(history.box()), before);

  const Box& configs = store::Stores::config().box();
  // The config box keeps its "defaultId" entry through a replace, while local profile "p1" is
  // gone.
  EXPECT_TRUE(configs.containsKey("defaultId")) << "the default profile stays";
  EXPECT_TRUE(configs.containsKey("p2"));
  EXPECT_FALSE(configs.containsKey("p1"));
  // After the replace, the tool box's JSON holds only "memories"; the locally set "enabled" did
  // not survive.
  EXPECT_EQ(tessel::store::toJson(store::Stores::tool().box(), false).size(), 1u);
  EXPECT_EQ(store::Stores::tool().memories().fetch(), std::vector<std::string>{"likes tea"});
}

TEST_F(BackupTest, ProfilesAndToolSettingsMergeEntryByEntryWhileTheChosenProfileStays) {
  runUntil(store::Stores::config().put(ChatConfig::defaults().copyWith({.id = "mine"})));
  runUntil(store::Stores::config().put(ChatConfig::defaults().copyWith({.id = "deleted"})));
  runUntil(store::Stores::config().profileId().put("mine"));
  runUntil(store::Stores::tool().enabled().put(true));
  // `later` is a minute ahead, so the backup's entry wins; `earlier` is 1, so the local change of
  // "enabled" wins.
  const int64_t later = tessel::nowMillis() + 60'000, earlier = 1;

  Backup backup;
  backup.configs = {ChatConfig::defaults().copyWith({.id = "theirs"}),
                    ChatConfig::defaults().copyWith({.id = "mine", .key = "sk-changed-there"})};
  // "deleted" has a time but no profile in the backup, which reads as deleted there later. A later
  // "profileId" time still leaves "mine" chosen, because that profile exists on both sides.
  backup.configTimes = {
      {"theirs", later}, {"mine", later}, {"deleted", later}, {"profileId", later}};
  tessel::store::EntryTimes toolTimes{{"memories", later}, {"enabled", earlier}};
  // Tool change times travel inside the tools map itself, under kEntryTimesKey.
  backup.tools = {{"memories", Value(tessel::store::List{Value("likes tea")})},
                  {"enabled", Value(false)},
                  {std::string(tessel::store::kEntryTimesKey), tessel::store::toValue(toolTimes)}};
  const Backup::MergeReport report = runUntil(backup.merge(MergeMode::sync));
  settle();

  const Box& configs = store::Stores::config().box();
  EXPECT_TRUE(configs.containsKey("mine") && configs.containsKey("theirs"));
  EXPECT_FALSE(configs.containsKey("deleted")) << "deleted on the other side later";
  EXPECT_EQ(store::Stores::config().profileId().fetch(), "mine");
  EXPECT_EQ(res::OpenAICfg::current().key, "sk-changed-there") << "the profile in use follows";
  EXPECT_TRUE(store::Stores::tool().enabled().fetch()) << "changed here later";
  EXPECT_EQ(store::Stores::tool().memories().fetch(), std::vector<std::string>{"likes tea"});
  // Removing a local profile counts as replacing, so a safety copy is kept.
  EXPECT_TRUE(report.safetyCopy) << "a profile was deleted";
  EXPECT_EQ(tessel::store::entryTimes(configs).at("theirs"), later);
}

TEST_F(BackupTest, ADeletionTravelsAndTheDocumentCarriesChangeTimes) {
  runUntil(store::Stores::history().put(chatWith("gone", "soon deleted")));
  runUntil(store::Stores::history().put(chatWith("kept", "stays")));
  // Snapshot holding both chats, which stands for the other machine's state. `after` goes through
  // JSON, so the deletion record and changedAt must survive writing and reading.
  const Backup before = Backup::loadFromStore();
  runUntil(store::Stores::history().remove("gone"));
  const Backup after = Backup::fromJsonString(Backup::loadFromStore().toJsonString());
  EXPECT_TRUE(after.deletedChats.contains("gone"));
  ASSERT_EQ(after.history.size(), 1u);
  EXPECT_GT(after.history[0].changedAt, 0);

  // The other machine still has both chats.
  clear(store::Stores::history().box());
  // Local state becomes the other machine's, with both chats; a sync merge of `after` must then
  // delete "gone".
  runUntil(before.replaceLocal());
  runUntil(after.merge(MergeMode::sync));
  settle();
  EXPECT_FALSE(store::Stores::history().box().containsKey("gone"));
  EXPECT_TRUE(store::Stores::history().box().containsKey("kept"));
}

std::vector<SafetyCopy> safetyCopies() { return listSafetyCopies(tessel::Paths::doc()); }

TEST_F(BackupTest, AMergeThatReplacesKeepsASafetyCopyForThirtyDays) {
  // Starts with no copies, so the copy count afterwards is exact.
  for (const auto& copy : safetyCopies()) std::filesystem::remove(copy.path);
  const std::string old = writeSafetyCopy(tessel::Paths::doc(), "{}", 3, 1000);
  // Backdates the file 31 days so it falls past the thirty-day limit.
  std::filesystem::last_write_time(
      old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 31));
  runUntil(store::Stores::history().put(chatWith("local", "mine")));
  Backup backup;
  backup.history = {*chatWith("local", "theirs")};
  // A minute in the future, so the backup's chat replaces the local "mine", and that replacement
  // makes the merge keep a safety copy.
  backup.history[0].changedAt = tessel::nowMillis() + 60'000;
  runUntil(backup.merge(MergeMode::sync));
  settle();

  const auto copies = safetyCopies();
  ASSERT_EQ(copies.size(), 1u) << "the copy older than 30 days is gone";
  EXPECT_EQ(copies[0].chatCount, 1u);
  std::stringstream text;
  text << std::ifstream(copies[0].path).rdbuf();
  const Backup replaced = Backup::fromJsonString(text.str());
  ASSERT_EQ(replaced.history.size(), 1u);
  // The copy holds the local state from before the merge, not the merged result.
  EXPECT_EQ(replaced.history[0].items->front().content[0].raw, "mine");
  struct stat info {};
  ASSERT_EQ(stat(copies[0].path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the copy holds API keys";
  EXPECT_THAT(logged,
              ::testing::Contains("Kept the local state before the merge in " + copies[0].path));
}

TEST_F(BackupTest, ReadingRulesTakeWhatDecodesAndDefaultTheRest) {
  // A version given as a string does not decode, so it falls back to 1, and absent fields default.
  const Backup loose = Backup::fromJsonString(R"({"version":"2"})");
  EXPECT_EQ(loose.version, 1);
  EXPECT_EQ(loose.lastModTime, 0);
  EXPECT_TRUE(loose.history.empty() && loose.configs.empty() && loose.tools.empty());

  const std::string valid = tessel::json::write(chatWith("ok", "hi")->toJson());
  // The history entries 7 and {"id":3} are skipped while the valid chat is kept; tools given as an
  // array read as empty.
  const Backup mixed = Backup::fromJsonString(R"({"version":2,"lastModTime":5,"history":[7,)" +
                                              valid + R"(,{"id":3}],"tools":[1]})");
  ASSERT_EQ(mixed.history.size(), 1u);
  EXPECT_EQ(mixed.history[0].id, "ok");
  EXPECT_EQ(mixed.lastModTime, 5);
  EXPECT_TRUE(mixed.tools.empty());

  // Empty text, a non-object, truncated JSON and non-JSON are refused rather than defaulted.
  for (const char* bad : {"", "[1,2]", "{\"version\":", "not json"}) {
    EXPECT_THROW(Backup::fromJsonString(bad), tessel::Error) << bad;
  }
}

TEST_F(BackupTest, TheBackupFileRoundTripsAndOnlyItsOwnerReadsIt) {
  // Chinese text and an emoji check that multi-byte UTF-8 survives the file round trip.
  runUntil(store::Stores::history().put(chatWith("x", "你好 👋")));
  runUntil(store::Stores::config().put(ChatConfig::defaults().copyWith({.key = "sk-secret"})));
  runUntil(Backup::backupToFile());

  struct stat info {};
  ASSERT_EQ(stat(tessel::Paths::bak().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::stringstream text;
  text << std::ifstream(tessel::Paths::bak()).rdbuf();
  // Pins the document's start: the version key first, then history.
  EXPECT_TRUE(text.str().starts_with(R"({"version":2,"history":[)")) << text.str().substr(0, 40);
  const Backup read = Backup::fromJsonString(text.str());
  ASSERT_EQ(read.history.size(), 1u);
  EXPECT_EQ(read.history[0].items->front().content[0].raw, "你好 👋");
  EXPECT_EQ(read.configs.at(0).key, "sk-secret");
  // The file carries the stores' own last-modified time.
  EXPECT_EQ(read.lastModTime, store::Stores::lastModTime());
}

}  // namespace
}  // namespace quorix::backup

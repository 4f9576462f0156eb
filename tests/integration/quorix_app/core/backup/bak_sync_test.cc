/*
 * Integration tests for BakSync against a local rclone WebDAV server. Each test starts with empty
 * stores, WebDAV settings that point at that server and no remote backup file. It then puts chats
 * into the history store, triggers a sync and reads the uploaded JSON back through
 * Backup::fromJsonString. Before each sync the fixture erases the "SyncIface.sync" entry of the
 * start time map, because the last test shows that a sync is skipped when another started less
 * than five seconds before. syncAndWait watches the remote file's write time, so it returns only
 * after a new upload has landed.
 */
#include "quorix_app/core/backup/bak_sync.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "support/wait_until.h"
#include "support/webdav_server.h"
#include "tessel/async/run_until.h"
#include "tessel/json/json.h"
#include "tessel/node/funcs.h"
#include "tessel/store/box_x.h"

namespace quorix::backup {
namespace {

using tessel::runUntil;
using tessel::store::Value;
using tessel::testing::WebdavServer;

class BakSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this, the first sync of a test could be skipped because a previous test synced
    // moments ago.
    tessel::Funcs::startTimeMap().erase("SyncIface.sync");
    // Every store is emptied key by key, and runUntil waits for each removal, so no chats or
    // settings carry over from one test into the next.
    for (auto* store : store::Stores::all()) {
      for (const auto& key : store->box().keys()) runUntil(store->box().remove(key));
    }
    auto& settings = store::Stores::setting();
    // The WebDAV settings are written only after the stores are cleared, because the clearing loop
    // would otherwise erase them too.
    runUntil(settings.webdavUrl().put(server->url()));
    runUntil(settings.webdavUser().put(WebdavServer::user));
    runUntil(settings.webdavPwd().put(WebdavServer::password));
    runUntil(settings.webdavSync().put(true));
    // The remote file is removed so that the first sync finds no backup on the server.
    std::filesystem::remove(remoteFile());
  }

  std::filesystem::path remoteFile() const {
    return server->davDir() / "quorix" / "Quorix_bak.json";
  }
  std::string remoteText() const {
    std::stringstream text;
    text << std::ifstream(remoteFile()).rdbuf();
    return text.str();
  }
  // Runs a sync and waits until the remote file has been written again.
  void syncAndWait() {
    // When the file is absent, the minimum time stands in for the old write time, so any first
    // write counts as a change.
    const auto before = std::filesystem::exists(remoteFile())
                            ? std::filesystem::last_write_time(remoteFile())
                            : std::filesystem::file_time_type::min();
    tessel::Funcs::startTimeMap().erase("SyncIface.sync");
    // sync() does not wait for the run, so the polling below is what waits for its upload.
    BakSync::shared().sync();
    // The non-empty check keeps the test from parsing a file that exists but has not been filled
    // yet.
    tessel::testing::waitUntil([&] {
      return std::filesystem::exists(remoteFile()) &&
             std::filesystem::last_write_time(remoteFile()) != before && !remoteText().empty();
    });
    // Runs the event loop for 50 ms more, so that work the sync does after the upload can finish
    // before the test checks the stores.
    tessel::testing::runFor(std::chrono::milliseconds(50));
  }
  // Builds a chat with one user message whose text is the id, so each chat can be told apart by
  // its id alone.
  static std::shared_ptr<chat::ChatHistory> chatWith(const std::string& id) {
    auto chat = std::make_shared<chat::ChatHistory>(chat::ChatHistory::empty());
    chat->id = id;
    chat->items.edit().push_back(chat::ChatHistoryItem::single(chat::ChatRole::user, id));
    return chat;
  }
  // Writes a backup straight into the server's directory in the JSON form that Backup::toJson
  // gives, without going through a sync.
  static void writeRemote(const std::filesystem::path& file, const Backup& backup) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << tessel::json::write(backup.toJson());
  }

  // Each fixture instance starts its own server.
  std::unique_ptr<WebdavServer> server =
      WebdavServer::start(tessel::testing::WebdavServerKind::rclone);
};

TEST_F(BakSyncTest, TheFirstSyncUploadsTheLocalState) {
  runUntil(store::Stores::history().put(chatWith("local")));
  syncAndWait();
  const Backup uploaded = Backup::fromJsonString(remoteText());
  ASSERT_EQ(uploaded.history.size(), 1u);
  EXPECT_EQ(uploaded.history[0].id, "local");
}

TEST_F(BakSyncTest, TheRemoteChatsAreJoinedWithTheLocalOnesAndTheJoinUploaded) {
  runUntil(store::Stores::history().put(chatWith("local")));
  // However old its stamps, a remote chat this side never had is taken, not dropped.
  for (const int64_t remoteTime : {store::Stores::lastModTime() + 60'000, int64_t{1}}) {
    Backup remote;
    remote.history = {*chatWith("remote" + std::to_string(remoteTime))};
    remote.lastModTime = remoteTime;
    writeRemote(remoteFile(), remote);
    syncAndWait();
    EXPECT_TRUE(store::Stores::history().box().containsKey(remote.history[0].id));
    EXPECT_TRUE(store::Stores::history().box().containsKey("local"));
    std::set<std::string> uploaded;
    for (const auto& chat : Backup::fromJsonString(remoteText()).history) uploaded.insert(chat.id);
    EXPECT_TRUE(uploaded.contains("local") && uploaded.contains(remote.history[0].id));
  }
  // After both merges no failure is recorded.
  EXPECT_FALSE(BakSync::lastFailure().value());
}

TEST_F(BakSyncTest, ARemoteBackupThatCannotBeReadIsLeftAsItIsAndTheFailureKept) {
  runUntil(store::Stores::history().put(chatWith("local")));
  const std::vector<std::string> unreadable = {
      "{\"version\":2,\"history\":[{\"id\":",  // cut off
      "<html>Service unavailable</html>",
      "{\"version\":3,\"history\":[]}",  // written by a later version
  };
  for (const auto& text : unreadable) {
    SCOPED_TRACE(text);
    std::filesystem::create_directories(remoteFile().parent_path());
    std::ofstream(remoteFile()) << text;
    // run() is awaited directly so that its tessel::Error reaches the test; sync() does not hand
    // the error back to its caller.
    EXPECT_THROW(runUntil(BakSync::shared().run()), tessel::Error);
    // An unchanged remote text shows that the run stopped before it uploaded anything.
    EXPECT_EQ(remoteText(), text) << "nothing uploaded over it";
    EXPECT_TRUE(store::Stores::history().box().containsKey("local"));
  }
  // Through sync(), the same failure is kept in lastFailure instead of being thrown. The remote
  // file still holds the last unreadable text.
  tessel::Funcs::startTimeMap().erase("SyncIface.sync");
  BakSync::shared().sync();
  tessel::testing::waitUntil([] { return BakSync::lastFailure().value() != nullptr; });
  // With the file gone, the next sync is a plain upload, and its success must reset lastFailure.
  std::filesystem::remove(remoteFile());
  syncAndWait();
  EXPECT_FALSE(BakSync::lastFailure().value()) << "a run that succeeds clears it";
}

// Counts runs; with no storage each run ends at once.
class CountingSync : public tessel::sync::SyncIface<Backup> {
 public:
  tessel::Task<tessel::sync::RemoteStorage*> remoteStorage() const override {
    ++runs;
    co_return nullptr;
  }
  tessel::Task<Backup> fromFile(std::string) const override { co_return Backup{}; }
  tessel::Task<void> saveToFile() const override { co_return; }
  // It is mutable because the overrides it is counted in are const.
  mutable int runs = 0;
};

// The clock is fixed at 1 700 000 000 000 ms. The calls come at +0, +1000 and +5001 ms. The second
// call is skipped, and the third runs because 5001 ms have passed since the first start, even
// though only 4001 ms have passed since the skipped call. That gives two runs.
TEST(SyncIface, RunsAtMostOnceEveryFiveSeconds) {
  int64_t now = 1'700'000'000'000;
  tessel::Funcs::startTimeMap().erase("SyncIface.sync");
  tessel::Funcs::setClock([&] { return now; });
  CountingSync counting;
  counting.sync();
  now += 1000;
  counting.sync();
  now += 4001;
  counting.sync();
  // The clock and the start entry are global, so both are restored for the tests that follow.
  tessel::Funcs::setClock(nullptr);
  tessel::Funcs::startTimeMap().erase("SyncIface.sync");
  EXPECT_EQ(counting.runs, 2);
}

}  // namespace
}  // namespace quorix::backup

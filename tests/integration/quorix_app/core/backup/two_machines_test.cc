// Two installations of the app, each with a data directory of its own, syncing through a
// real WebDAV server: no order of syncs, fresh installs or failed downloads may lose a chat.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/sync_machine.h"
#include "support/webdav_server.h"
#include "tessel/utils/file_bytes.h"

namespace {

using tessel::testing::SyncMachine;
using tessel::testing::WebdavServer;
using tessel::testing::WebdavServerKind;
using ::testing::HasSubstr;
using ::testing::Not;

// Parameterised over the server kind, so every scenario runs against rclone and against Apache
// with basic and with digest authentication.
class TwoMachinesTest : public ::testing::TestWithParam<WebdavServerKind> {
 protected:
  // Each test gets a fresh server, so the machines begin with an empty remote.
  std::unique_ptr<WebdavServer> server = WebdavServer::start(GetParam());
};

TEST_P(TwoMachinesTest, AFreshInstallTakesTheChatsOfTheFirstMachine) {
  const SyncMachine a(server->url());
  const SyncMachine b(server->url());
  // A run prints the machine's chat ids in order, each followed by a space, with a newline at the
  // end.
  EXPECT_EQ(a.run("add:a1 add:a2 sync"), "a1 a2 \n");
  // first-run makes b act as a fresh install, which must take a's chats rather than upload an
  // empty state over them.
  EXPECT_EQ(b.run("first-run sync"), "a1 a2 \n");
  EXPECT_EQ(a.run("sync"), "a1 a2 \n");
}

TEST_P(TwoMachinesTest, MachinesTakingTurnsEndWithEveryChat) {
  const SyncMachine a(server->url());
  const SyncMachine b(server->url());
  a.run("add:a1 sync");
  EXPECT_EQ(b.run("sync add:b1 sync"), "a1 b1 \n");
  EXPECT_EQ(a.run("sync add:a2 sync"), "a1 a2 b1 \n");
  EXPECT_EQ(b.run("sync"), "a1 a2 b1 \n");
}

TEST_P(TwoMachinesTest, ARefusedDownloadEndsTheSyncWithoutTouchingEitherCopy) {
  const std::string refusing = server->refusingDownloadsUrl();
  // Server kinds that give an empty refusing URL skip this test.
  if (refusing.empty()) GTEST_SKIP() << "this server cannot refuse downloads alone";
  // A minimal backup is placed under the refusing path, so a download is attempted and then
  // refused.
  server->putFile("refusing/quorix/Quorix_bak.json", R"({"version":2,"lastModTime":1})");
  const SyncMachine b(refusing);
  const std::string output = b.run("add:b1 sync");
  // The output names the failed GET and its 401 status, and it still lists b's local chat.
  EXPECT_THAT(output, HasSubstr("failed: WebDAV GET " + refusing + "quorix/Quorix_bak.json"));
  EXPECT_THAT(output, HasSubstr("401"));
  EXPECT_THAT(output, HasSubstr("b1 \n"));
  // The remote file is byte for byte what was put there, so nothing was uploaded after the
  // refusal.
  EXPECT_EQ(tessel::readFileBytes(server->davDir() / "refusing/quorix/Quorix_bak.json"),
            R"({"version":2,"lastModTime":1})");
}

TEST_P(TwoMachinesTest, ChatsMadeApartAreJoinedWhateverTheOrderOfSyncs) {
  const SyncMachine a(server->url());
  const SyncMachine b(server->url());
  a.run("add:a1 add:a2 add:a3 sync");
  b.run("first-run sync add:b1 sync");
  EXPECT_EQ(a.run("sync"), "a1 a2 a3 b1 \n");
  a.run("add:a4");
  b.run("add:b2");
  a.run("sync");
  EXPECT_EQ(b.run("sync"), "a1 a2 a3 a4 b1 b2 \n");
  EXPECT_EQ(a.run("sync"), "a1 a2 a3 a4 b1 b2 \n");
}

TEST_P(TwoMachinesTest, ADeletionTravelsAndAChangeMadeOnBothSidesKeepsBoth) {
  const SyncMachine a(server->url());
  const SyncMachine b(server->url());
  a.run("add:gone add:both sync");
  b.run("sync");
  // a deletes one chat and edits the other, and then b edits that same chat before it has seen a's
  // change.
  a.run("del:gone edit:both:from-a sync");
  const std::string joined = b.run("edit:both:from-b sync dump");
  EXPECT_THAT(joined, Not(HasSubstr("gone|")));
  // In a dump each line reads id|name|texts, with the texts separated by commas. b's edit keeps
  // the original id, and a's edit survives as a copy whose id has "~" and digits and whose name
  // marks a conflict.
  EXPECT_THAT(joined, HasSubstr("both|both|both,from-b,\n"));
  EXPECT_THAT(joined,
              ::testing::ContainsRegex("both~[0-9]+\\|both \\(conflict [^|]*\\)\\|both,from-a,"));
  // After a syncs again, its dump equals b's, so both machines end in the same state.
  EXPECT_EQ(a.run("sync dump"), joined);
}

// nameOf turns each server kind into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Servers, TwoMachinesTest,
                         ::testing::Values(WebdavServerKind::rclone, WebdavServerKind::apacheBasic,
                                           WebdavServerKind::apacheDigest),
                         [](const auto& info) { return tessel::testing::nameOf(info.param); });

}  // namespace

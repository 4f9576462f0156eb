/*
 * Runs the tool-server hub against real shell programs to check its lifecycle. A program starts on
 * save, is retried after a pause when it exits, and waits while its command is unconfirmed. It
 * stops when disabled, is forgotten when removed, and every program ends when a GApplication shuts
 * down. The fixture starts the hub for each test and, on teardown, removes every listed server
 * before stopping the hub. program() builds an sh -c entry and, unless told otherwise, marks its
 * current command line as confirmed.
 */
#include "quorix_app/core/tool_servers/server_hub.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "quorix_app/core/tool_servers/server_store.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "tessel/async/run_until.h"
#include "tessel/log/logger.h"

namespace quorix::tool_servers {
namespace {

using tessel::runUntil;
using tessel::testing::waitUntil;

class ServerHubTest : public ::testing::Test {
 protected:
  void SetUp() override { hub_.start(); }
  void TearDown() override {
    // Servers are removed from the stored list, not only from the hub, so the next test starts
    // with none stored.
    for (const std::string& name : hub_.names()) runUntil(removeServer(name));
    hub_.stop();
  }
  ServerStatus statusOf(const std::string& name) {
    tessel::VNode<ServerStatus>* status = hub_.statusOf(name);
    // A server the hub does not know reads as a default-constructed status.
    return status ? status->value() : ServerStatus{};
  }

  ServerHub hub_;
};

ServerEntry program(std::string name, std::string script, bool confirmed = true) {
  ServerEntry entry{
      .name = std::move(name),
      .endpoint = mcp::StdioEndpoint{.command = "sh", .args = {"-c", std::move(script)}}};
  // ServerStoreTest shows that a confirmation differing from commandLine(entry) leaves the entry
  // needing confirmation.
  if (confirmed) entry.confirmedCommand = commandLine(entry);
  return entry;
}

// A server that ends is tried again after a pause, its reason shown and its words logged.
TEST_F(ServerHubTest, AServerThatEndsIsTriedAgainWithItsReasonShownAndLogged) {
  std::vector<std::string> logged;
  const tessel::log::Subscription subscription =
      tessel::log::Logger::onRecord([&logged](const tessel::log::Record& record) {
        // Keeps only records from the logger named for this server.
        if (record.loggerName == "Tool server broken") logged.push_back(record.message);
      });
  // The script writes its reason to stderr and exits with status 3.
  runUntil(saveServer(program("broken", "echo 'cannot find my data' >&2; exit 3")));
  waitUntil([this] { return statusOf("broken").state == ServerState::retrying; });
  const ServerStatus status = statusOf("broken");
  EXPECT_FALSE(status.reason.empty());
  // The first wait before a retry is the first entry of retryPausesSeconds.
  EXPECT_EQ(status.retryInSeconds, ServerHub::retryPausesSeconds[0]);
  bool toldWhy = false;
  for (const std::string& line : logged)
    toldWhy |= line.find("cannot find my data") != std::string::npos;
  EXPECT_TRUE(toldWhy);
  // A retrying server contributes no tools.
  EXPECT_TRUE(hub_.readyTools().empty());
}

// A program waits for the person's yes, switched off it stops, and removed it is gone.
TEST_F(ServerHubTest, FollowsTheStoredList) {
  runUntil(saveServer(program("unasked", "sleep 60", false)));
  // Saved without a confirmation, the program is held back instead of started.
  waitUntil([this] { return statusOf("unasked").state == ServerState::needsConfirmation; });
  // Confirming with the entry's own command line lets it move on to starting.
  runUntil(confirmCommand("unasked", commandLine(program("unasked", "sleep 60"))));
  waitUntil([this] { return statusOf("unasked").state == ServerState::starting; });
  runUntil(setEnabled("unasked", false));
  waitUntil([this] { return statusOf("unasked").state == ServerState::off; });
  runUntil(removeServer("unasked"));
  waitUntil([this] { return hub_.statusOf("unasked") == nullptr; });
  EXPECT_TRUE(hub_.names().empty());
}

// The servers' programs end with the app's main loop.
TEST_F(ServerHubTest, ProgramsEndWhenTheAppShutsDown) {
  tessel::testing::TempDir dir;
  const std::string pidFile = dir / "pid";
  // The shell writes its own pid and then exec replaces it with sleep, so the pid in the file is
  // the running program's.
  runUntil(saveServer(program("lingering", "echo $$ > " + pidFile + "; exec sleep 60")));
  waitUntil([&pidFile] {
    std::error_code missing;
    // Waits until the file exists and is non-empty; a missing file sets the error code instead of
    // throwing.
    return std::filesystem::file_size(pidFile, missing) > 0 && !missing;
  });
  pid_t child = 0;
  std::ifstream(pidFile) >> child;
  ASSERT_GT(child, 0);

  GApplication* app = g_application_new("org.quorix.HubTest", G_APPLICATION_NON_UNIQUE);
  // Ties the hub's shutdown to the app, so running the app below stops the servers.
  hub_.stopWith(app);
  // Activated, with nothing holding it, the app ends its loop at once and shuts down.
  g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*) {}), nullptr);
  // Returns once the app has shut down.
  g_application_run(app, 0, nullptr);
  g_object_unref(app);

  EXPECT_TRUE(hub_.names().empty());
  // kill with signal 0 only tests whether the process exists, and fails once the child has ended.
  waitUntil([child] { return kill(child, 0) != 0; });
}

}  // namespace
}  // namespace quorix::tool_servers

/*
 * Checks how server entries are split between the tool settings and the keyring. Header and
 * environment values are kept apart from the stored entry, so backups and storedServers() show
 * them blank while withSecrets() fills them back in. Removing a server also drops its secrets and
 * saved tokens. Changes to a single setting, such as tool choices, confirmations and enabling,
 * leave the secrets in place. TearDown removes every stored server so tests start empty.
 */
#include "quorix_app/core/tool_servers/server_store.h"

#include <gtest/gtest.h>

#include "quorix_app/core/backup/backup.h"
#include "quorix_app/data/store/stores.h"
#include "tessel/async/run_until.h"

namespace quorix::tool_servers {
namespace {

using tessel::runUntil;

ServerEntry withToken(std::string name, std::string token) {
  return {.name = std::move(name),
          .endpoint = mcp::HttpEndpoint{.url = "https://example.com/mcp",
                                        .headers = {{"Authorization", std::move(token)}}}};
}

class ServerStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const ServerEntry& entry : storedServers()) runUntil(removeServer(entry.name));
  }
};

// Secrets stay in the keyring: not in the tool settings, so in no backup, and they are gone
// with their server.
TEST_F(ServerStoreTest, KeepsSecretsInTheKeyringOnlyAndForgetsThemWithTheServer) {
  // A name with a slash and a dot-dot part is stored and backed up as given.
  runUntil(saveServer(withToken("work/../remote", "Bearer s3cret-1")));
  runUntil(saveServer(withToken("home", "Bearer s3cret-2")));

  const std::string backup = runUntil(backup::Backup::backup());
  EXPECT_NE(backup.find("work/../remote"), std::string::npos) << "the server is backed up";
  EXPECT_EQ(backup.find("s3cret"), std::string::npos) << "its secret is not";

  const std::vector<ServerEntry> stored = storedServers();
  ASSERT_EQ(stored.size(), 2u);
  // The second entry here is work/../remote, as its filled-in secret below shows; its stored
  // header value is blank.
  EXPECT_EQ(std::get<mcp::HttpEndpoint>(stored[1].endpoint).headers.at("Authorization"), "");
  const ServerEntry full = runUntil(withSecrets(stored[1]));
  EXPECT_EQ(std::get<mcp::HttpEndpoint>(full.endpoint).headers.at("Authorization"),
            "Bearer s3cret-1");

  // Saves tokens for home, then removes and re-adds it with an empty header, to show that neither
  // the old header nor the tokens survive removal.
  runUntil(saveTokens("home", R"({"access_token":"t"})"));
  runUntil(removeServer("home"));
  runUntil(saveServer(withToken("home", "")));
  const ServerEntry again = runUntil(withSecrets(*storedServer("home")));
  EXPECT_EQ(std::get<mcp::HttpEndpoint>(again.endpoint).headers.at("Authorization"), "");
  EXPECT_EQ(runUntil(loadTokens("home")), std::nullopt);
}

// A choice or a confirmation changes the settings and leaves the keyring's part alone.
TEST_F(ServerStoreTest, ChangesOneSettingWithoutLosingTheSecrets) {
  ServerEntry program{.name = "files",
                      .endpoint = mcp::StdioEndpoint{.command = "server-files",
                                                     .environment = {{"KEY", "s3cret"}}}};
  runUntil(saveServer(program));
  runUntil(setToolChoice("files", "write", ToolChoice::off));
  // A confirmation that does not match the command line leaves the entry needing confirmation.
  runUntil(confirmCommand("files", "an earlier command"));
  EXPECT_TRUE(needsConfirmation(*storedServer("files")));
  runUntil(confirmCommand("files", commandLine(program)));
  runUntil(setEnabled("files", false));

  // After four separate changes, all of them hold and the environment secret is still filled back
  // in.
  const ServerEntry stored = runUntil(withSecrets(*storedServer("files")));
  EXPECT_EQ(stored.choiceFor("write"), ToolChoice::off);
  EXPECT_FALSE(needsConfirmation(stored));
  EXPECT_FALSE(stored.enabled);
  EXPECT_EQ(std::get<mcp::StdioEndpoint>(stored.endpoint).environment.at("KEY"), "s3cret");
}

}  // namespace
}  // namespace quorix::tool_servers

/*
 * Checks how a ServerEntry is split into stored JSON holding no secret values and a separate
 * secrets part meant for the keyring, and how the two join again. toStored and fromStored carry
 * everything else, while secretsOf and applySecrets carry environment values, headers and the
 * client secret. It also checks lenient reading of odd stored JSON. Last, it checks the
 * shell-quoted command line that needsConfirmation compares with confirmedCommand.
 */
#include "quorix_app/core/tool_servers/server_entry.h"

#include <gtest/gtest.h>

#include "tessel/json/json.h"

namespace quorix::tool_servers {
namespace {

ServerEntry program() {
  return {.name = "files",
          .endpoint = mcp::StdioEndpoint{.command = "npx",
                                         .args = {"-y", "server files", "it's"},
                                         .environment = {{"API_TOKEN", "s3cret-env"}},
                                         .workingFolder = "/srv"},
          .toolChoices = {{"read", ToolChoice::alwaysAllow}, {"write", ToolChoice::off}}};
}

ServerEntry webServer() {
  return {.name = "remote",
          .endpoint = mcp::HttpEndpoint{.url = "https://example.com/mcp",
                                        .headers = {{"Authorization", "Bearer s3cret-header"}},
                                        .clientId = "app-id",
                                        .clientSecret = "s3cret-client"},
          .enabled = false};
}

TEST(ServerEntry, StoresNoSecretAndGetsEverythingBackWithTheKeyringsPart) {
  // One entry of each endpoint kind, with secrets in three places between them: an environment
  // value, a header and a client secret.
  for (const ServerEntry& entry : {program(), webServer()}) {
    const std::string stored = tessel::json::write(toStored(entry));
    // Every secret value contains s3cret, so one search finds any that leaked into the stored
    // text.
    EXPECT_EQ(stored.find("s3cret"), std::string::npos) << stored;

    ServerEntry back = fromStored(entry.name, tessel::json::parse(stored));
    // The names of the secrets stay, so the person sees what the keyring lacks on another
    // machine.
    EXPECT_EQ(tessel::json::write(toStored(back)), stored);
    applySecrets(back, secretsOf(entry));
    EXPECT_EQ(secretsOf(back), secretsOf(entry)) << entry.name;
    EXPECT_EQ(back.endpoint, entry.endpoint) << entry.name;
    EXPECT_EQ(back.enabled, entry.enabled);
    EXPECT_EQ(back.toolChoices, entry.toolChoices);
  }
}

TEST(ServerEntry, ReadsWhatItCanOfAStrangeStoredValue) {
  const ServerEntry entry = fromStored(
      "odd", tessel::json::parse(
                 R"({"command": 5, "args": ["a", 1], "enabled": "yes", "tools": {"t": "never"}})"));
  const auto& stdio = std::get<mcp::StdioEndpoint>(entry.endpoint);
  EXPECT_EQ(stdio.command, "");
  EXPECT_EQ(stdio.args, std::vector<std::string>{"a"});
  // A non-bool enabled falls back to true, and an unknown tool choice falls back to ask.
  EXPECT_TRUE(entry.enabled);
  EXPECT_EQ(entry.choiceFor("t"), ToolChoice::ask);
  // Secrets for names the entry does not keep are no part of it.
  ServerEntry withSecrets = entry;
  applySecrets(withSecrets, R"({"env": {"SNEAKED": "in"}})");
  EXPECT_TRUE(std::get<mcp::StdioEndpoint>(withSecrets.endpoint).environment.empty());
  // Text that is not JSON must not throw.
  applySecrets(withSecrets, "not json");
}

TEST(ServerEntry, AsksAgainForACommandLineThatChanged) {
  ServerEntry entry = program();
  // Arguments with a space or an apostrophe are wrapped in single quotes, and an inner apostrophe
  // becomes '\'' so it's turns into 'it'\''s'. Plain arguments such as -y stay bare.
  EXPECT_EQ(commandLine(entry), "npx -y 'server files' 'it'\\''s'");
  EXPECT_TRUE(needsConfirmation(entry));
  entry.confirmedCommand = commandLine(entry);
  EXPECT_FALSE(needsConfirmation(entry));
  std::get<mcp::StdioEndpoint>(entry.endpoint).args.push_back("--write");
  EXPECT_TRUE(needsConfirmation(entry));
  // Nothing runs on this computer for a web address.
  EXPECT_FALSE(needsConfirmation(webServer()));
}

}  // namespace
}  // namespace quorix::tool_servers
